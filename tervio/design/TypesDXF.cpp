/*
 * Reads and writes DXF as pairs of lines, a group code and then its value, on the TStream that
 * LoadFromStream or SaveToStream stores in Stream; every read and write helper works on that
 * stored stream, so one of those two must run first. LoadFromStream hands each group to the
 * virtual ProcessGroup until IsEndGroup ends the object, then rewinds so the next reader sees that
 * group again. The number parsers throw EConvertError on bad text, and the colour helpers turn ACI
 * colour numbers into RGB floats from a palette table.
 */
#include "TypesDXF.h"

#include "Log.h"
#include "Numbers.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

std::function<void(const std::string&)> DXFDebugHook;

// Each debug line goes to the platform log, then to DXFDebugHook when one is installed.
void DXFDebug(const std::string& Text) {
    platform::debugLog("DXF", Text);
    if (DXFDebugHook) DXFDebugHook(Text);
}

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool IsBlankLine(const std::string& s) {
    for (char c : s)
        if (!IsBlank(c)) return false;
    return true;
}

// At most 64 characters of the value go into the message, however long the line is; noreturn lets
// callers use this call as their failure branch.
[[noreturn]] void NotANumber(std::string_view Value, const char* kind) {
    std::string shown(Value.substr(0, 64));
    throw EConvertError("'" + shown + "' is not a valid " + kind);
}

constexpr platform::TWholeRule kDXFWhole{true, true, 0, INT32_MIN};

}  // namespace

bool TDXFIOObject::ProcessGroup(int, const std::string&, TTerrainOrigin&, bool, bool) { return false; }

// By default any group with code 0, the start of the next entity or section, ends an object.
bool TDXFIOObject::IsEndGroup(int Code, const std::string&) { return Code == 0; }

void TDXFIOObject::LoadFromStream(TStream& S, TTerrainOrigin& Origin, bool ToLocal, bool XIsEasting) {
    Stream = &S;
    int code = 0;
    std::string value;
    for (;;) {
        const int64_t before = S.Position();
        ReadGroup(code, value);
        // The end group is still handed to ProcessGroup, and the seek below then leaves both its
        // lines for the caller's next read. A stream that runs out first ends in EConvertError,
        // because the empty code line does not parse.
        const bool end = IsEndGroup(code, value);
        ProcessGroup(code, value, Origin, ToLocal, XIsEasting);
        if (end) {
            S.Seek(before, TSeekOrigin::soBeginning);
            return;
        }
    }
}

void TDXFIOObject::SaveToStream(TStream& S) { Stream = &S; }

// A failed read returns 26, the same byte ReadLine treats as the end of a line.
char TDXFIOObject::ReadChar() {
    char c = 26;
    if (Stream->Read(&c, 1) != 1) return 26;
    return c;
}

// Ends a line at LF, CR, CRLF or byte 26, consumes the terminator and leaves it out of Line.
// Returns true when a terminator was met or the stream ended after some bytes, and false only when
// nothing was left. Peek exposes buffered bytes so that a line is found in bulk.
bool TDXFIOObject::ReadLine(std::string& Line) {
    Line.clear();
    const int64_t start = Stream->Position();
    TStream& s = *Stream;
    const char* data = nullptr;
    int64_t length = 0;
    while (s.Peek(data, length)) {
        if (length <= 0) return s.Position() != start;   // the end of the stream ends the line
        int64_t i = 0;
        while (i < length && data[i] != '\n' && data[i] != '\r' && data[i] != 26) ++i;
        // The limit is checked before appending, so a line of exactly kDXFMaxLineBytes bytes
        // passes and one byte more throws.
        if (static_cast<int64_t>(Line.size()) + i > kDXFMaxLineBytes)
            throw EConvertError("a line longer than " + std::to_string(kDXFMaxLineBytes) + " bytes");
        Line.append(data, static_cast<size_t>(i));
        if (i == length) {
            s.Seek(length, TSeekOrigin::soCurrent);
            continue;
        }
        const char end = data[i];
        // When a CR has a following byte in the window, one seek passes the CR and also the LF if
        // that comes next.
        if (end == '\r' && i + 1 < length) {
            s.Seek(i + 1 + (data[i + 1] == '\n' ? 1 : 0), TSeekOrigin::soCurrent);
            return true;
        }
        s.Seek(i + 1, TSeekOrigin::soCurrent);
        if (end == '\r') {   // the LF of a CRLF may start the next piece
            char next = 0;
            if (s.Read(&next, 1) == 1 && next != '\n') s.Seek(-1, TSeekOrigin::soCurrent);
        }
        return true;
    }
    // A stream that offers no bytes in memory: byte by byte.
    for (;;) {
        char c = 0;
        if (s.Read(&c, 1) != 1) return s.Position() != start;
        if (c == '\n' || c == 26) return true;
        if (c == '\r') {
            char next = 0;
            if (s.Read(&next, 1) == 1 && next != '\n') s.Seek(-1, TSeekOrigin::soCurrent);
            return true;
        }
        // Same limit as the buffered path: the check comes before the byte is added.
        if (static_cast<int64_t>(Line.size()) >= kDXFMaxLineBytes)
            throw EConvertError("a line longer than " + std::to_string(kDXFMaxLineBytes) + " bytes");
        Line.push_back(c);
    }
}

// Leading blanks and one sign are allowed, then digits only, so "  -5" gives -5 while "10 " or an
// empty line throws.
int32_t TDXFIOObject::ParseGroupCodeLine(std::string_view Line) {
    size_t i = 0;
    while (i < Line.size() && IsBlank(Line[i])) ++i;
    const std::string_view rest = Line.substr(i);
    size_t k = 0;
    bool negative = false;
    if (k < rest.size() && (rest[k] == '-' || rest[k] == '+')) negative = rest[k++] == '-';
    if (k == rest.size()) NotANumber(Line, "integer value");
    int64_t v = 0;
    for (; k < rest.size(); ++k) {
        const char c = rest[k];
        if (c < '0' || c > '9') NotANumber(Line, "integer value");
        v = v * 10 + (c - '0');
        // The int64 total stops once it is above 2^31, which lets -2147483648 through and rejects
        // 2147483648 at the final check.
        if (v > int64_t{INT32_MAX} + 1) NotANumber(Line, "integer value");
    }
    if (negative) v = -v;
    if (v > INT32_MAX) NotANumber(Line, "integer value");
    return static_cast<int32_t>(v);
}

void TDXFIOObject::ReadGroup(int& Code, std::string& Value) {
    // A line that takes no byte is the end of what the stream can give, whatever its size says.
    bool took = ReadLine(codeLine_);
    // Value still holds what the caller passed in, which is the previous group's value when the
    // same string is reused. Blank code lines are skipped unless that value is EOF or the stream's
    // end is reached.
    while (took && IsBlankLine(codeLine_) && Value != "EOF" && Stream->Position() < Stream->GetSize())
        took = ReadLine(codeLine_);
    Code = ParseGroupCodeLine(codeLine_);
    // The value line is kept as read, blanks included; at the stream's end it is empty.
    ReadLine(Value);
}

// Consumes consecutive 10, 20 and 30 groups into P. Any other code is rewound so the caller reads
// it next, and coordinates that are missing keep P's old values.
void TDXFIOObject::ReadPoint(TAffineVector& P) {
    int code = 0;
    std::string value;
    for (;;) {
        const int64_t before = Stream->Position();
        ReadGroup(code, value);
        switch (code) {
            case 10: P.x = ToSingle(value); break;
            case 20: P.y = ToSingle(value); break;
            case 30: P.z = ToSingle(value); break;
            default: Stream->Seek(before, TSeekOrigin::soBeginning); return;
        }
    }
}

void TDXFIOObject::WriteLine(std::string_view S) {
    std::string line(S);
    line += "\r\n";
    Stream->Write(line.data(), static_cast<int64_t>(line.size()));
}

void TDXFIOObject::WriteGroup(int Code, std::string_view Value) {
    WriteLine(std::to_string(Code));
    WriteLine(Value);
}

// Every coordinate is written, zeros too: other programs read a point only from all its groups.
void TDXFIOObject::WritePoint(const TAffineVector& P, int BaseCode) {
    // With BaseCode 10 the groups are 10, 20 and 30, the codes that ReadPoint and ReadCorner take
    // apart.
    WriteGroup(BaseCode, FloatText(P.x));
    WriteGroup(BaseCode + 10, FloatText(P.y));
    WriteGroup(BaseCode + 20, FloatText(P.z));
}

double TDXFIOObject::ToDouble(const std::string& Value) {
    double v = 0;
    if (!platform::ParseDecimal(Value, v, platform::kPlainDecimal)) NotANumber(Value, "floating point value");
    return v;
}

namespace {
float Single(double v, const std::string& Value) {
    // Magnitudes above the largest float, such as 1e39, throw instead of being cast to infinity.
    if (std::abs(v) > std::numeric_limits<float>::max()) NotANumber(Value, "single-precision value");
    return static_cast<float>(v);
}
float Single(double v) {
    if (std::abs(v) > std::numeric_limits<float>::max()) NotANumber(std::to_string(v), "single-precision value");
    return static_cast<float>(v);
}
}  // namespace

float TDXFIOObject::ToSingle(const std::string& Value) { return Single(ToDouble(Value), Value); }

int32_t TDXFIOObject::ToInteger(const std::string& Value) {
    const std::optional<int32_t> v = platform::ParseWhole(Value, kDXFWhole);
    if (!v) NotANumber(Value, "integer value");
    return *v;
}

// std::to_chars without a format writes the shortest text that reads back to the same double; 32
// bytes hold any such text.
std::string TDXFIOObject::FloatText(double V) {
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, V);
    return std::string(buf, r.ptr);
}

// The float overload rounds at float precision, so 0.1f is written as 0.1 rather than as its
// longer double expansion.
std::string TDXFIOObject::FloatText(float V) {
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, V);
    return std::string(buf, r.ptr);
}

// In local mode x is taken relative to Origin.GetY(), y to Origin.GetX() and z to Origin.GetZ();
// the result must fit a float.
float TDXFIOObject::StoredX(double V, const TTerrainOrigin& Origin, bool ToLocal) {
    const double v = ToLocal ? V - Origin.GetY() : V;
    return Single(v);
}

float TDXFIOObject::StoredY(double V, const TTerrainOrigin& Origin, bool ToLocal) {
    const double v = ToLocal ? V - Origin.GetX() : V;
    return Single(v);
}

float TDXFIOObject::StoredZ(double V, const TTerrainOrigin& Origin, bool ToLocal) {
    const double v = ToLocal ? V - Origin.GetZ() : V;
    return Single(v);
}

bool TDXFIOObject::ReadCorner(int Code, const std::string& Value, int BaseCode, TAffineVector& P,
                              const TTerrainOrigin& Origin, bool ToLocal, bool XIsEasting) {
    // With XIsEasting false, codes BaseCode and BaseCode + 10 trade places first: with BaseCode
    // 10, code 10 becomes 20 and fills P.y through StoredY. Codes other than the three return
    // false and leave P as it was.
    int c = Code;
    if (!XIsEasting) {
        if (c == BaseCode) c = BaseCode + 10;
        else if (c == BaseCode + 10) c = BaseCode;
    }
    if (c == BaseCode) P.x = StoredX(ToDouble(Value), Origin, ToLocal);
    else if (c == BaseCode + 10) P.y = StoredY(ToDouble(Value), Origin, ToLocal);
    else if (c == BaseCode + 20) P.z = StoredZ(ToDouble(Value), Origin, ToLocal);
    else return false;
    return true;
}

// ---- entity, header, layer ----

bool TDXFEntity::ProcessGroup(int Code, const std::string& Value, TTerrainOrigin&, bool, bool) {
    // Group 62 sets the colour as given. Group 8 takes its layer's colour only while ColorSet is
    // false, and when Layers is null or the lookup fails, Layer is left null.
    switch (Code) {
        case 6: LineType = Value; return true;
        case 8:
            Layer = Layers ? Layers->FindLayer(Value) : nullptr;
            if (!ColorSet && Layer) SetColor(Layer->Color);
            return true;
        case 60: Visible = ToInteger(Value) == 0; return true;
        case 62: SetColor(ToInteger(Value)); return true;
        default: return false;
    }
}

// Writes the entity's group-0 name and its subclass groups, then the colour only when ColorSet,
// the layer by name, visibility always and the linetype when it is not empty.
void TDXFEntity::SaveEntityGroups() {
    WriteGroup(0, GetEntityName());
    SaveSubclassStart();
    if (ColorSet) WriteGroup(62, std::to_string(ColorIndex));
    if (Layer) WriteGroup(8, Layer->Name);
    WriteGroup(60, Visible ? "0" : "1");
    if (!LineType.empty()) WriteGroup(6, LineType);
}

void TDXFEntity::SaveToStream(TStream& S) {
    TDXFIOObject::SaveToStream(S);
    SaveEntityGroups();
}

bool TDXFHeader::ProcessGroup(int Code, const std::string& Value, TTerrainOrigin&, bool, bool) {
    // Only group 9 variables are claimed. $EXTMAX and $EXTMIN read their point groups right here,
    // while $CECOLOR is claimed without reading anything after it.
    if (Code != 9) return false;
    if (Value == "$EXTMAX") ReadPoint(ExtMax);
    else if (Value == "$EXTMIN") ReadPoint(ExtMin);
    else if (Value != "$CECOLOR") return false;
    return true;
}

void TDXFHeader::SaveToStream(TStream& S) {
    TDXFIOObject::SaveToStream(S);
    WriteGroup(0, "SECTION");
    WriteGroup(2, "HEADER");
    // A drawing may hold LWPOLYLINEs, which other programs read only from a drawing of this
    // version or later; the reader here passes the variable over.
    WriteGroup(9, "$ACADVER");
    WriteGroup(1, "AC1015");
    WriteGroup(9, "$EXTMAX");
    WritePoint(ExtMax, 10);
    WriteGroup(9, "$EXTMIN");
    WritePoint(ExtMin, 10);
    WriteGroup(0, "ENDSEC");
}

bool TDXFLayer::ProcessGroup(int Code, const std::string& Value, TTerrainOrigin&, bool, bool) {
    switch (Code) {
        // A layer keeps only its name and colour; other groups are left to the caller.
        case 2: Name = Value; return true;
        case 62: Color = ToInteger(Value); return true;
        default: return false;
    }
}

void TDXFLayer::SaveToStream(TStream& S) {
    TDXFIOObject::SaveToStream(S);
    WriteGroup(0, "LAYER");
    if (!Name.empty()) WriteGroup(2, Name);
    WriteGroup(62, std::to_string(Color));
}

// ---- colours ----

namespace {
struct Rgb8 {
    int r, g, b;
};
// The standard DXF palette, numbers 1 to 255.
constexpr Rgb8 kAci[255] = {
    {255, 0, 0}, {255, 255, 0}, {0, 255, 0}, {0, 255, 255}, {0, 0, 255}, {255, 0, 255}, {255, 255, 255}, {128, 128, 128},
    {192, 192, 192}, {255, 0, 0}, {255, 127, 127}, {165, 0, 0}, {165, 82, 82}, {127, 0, 0}, {127, 63, 63}, {76, 0, 0},
    {76, 38, 38}, {38, 0, 0}, {38, 19, 19}, {255, 63, 0}, {255, 159, 127}, {165, 41, 0}, {165, 103, 82}, {127, 31, 0},
    {127, 79, 63}, {76, 19, 0}, {76, 47, 38}, {38, 9, 0}, {38, 23, 19}, {255, 127, 0}, {255, 191, 127}, {165, 82, 0},
    {165, 124, 82}, {127, 63, 0}, {127, 95, 63}, {76, 38, 0}, {76, 57, 38}, {38, 19, 0}, {38, 28, 19}, {255, 191, 0},
    {255, 223, 127}, {165, 124, 0}, {165, 145, 82}, {127, 95, 0}, {127, 111, 63}, {76, 57, 0}, {76, 66, 38}, {38, 28, 0},
    {38, 33, 19}, {255, 255, 0}, {255, 255, 127}, {165, 165, 0}, {165, 165, 82}, {127, 127, 0}, {127, 127, 63}, {76, 76, 0},
    {76, 76, 38}, {38, 38, 0}, {38, 38, 19}, {191, 255, 0}, {223, 255, 127}, {124, 165, 0}, {145, 165, 82}, {95, 127, 0},
    {111, 127, 63}, {57, 76, 0}, {66, 76, 38}, {28, 38, 0}, {33, 38, 19}, {127, 255, 0}, {191, 255, 127}, {82, 165, 0},
    {124, 165, 82}, {63, 127, 0}, {95, 127, 63}, {38, 76, 0}, {57, 76, 38}, {19, 38, 0}, {28, 38, 19}, {63, 255, 0},
    {159, 255, 127}, {41, 165, 0}, {103, 165, 82}, {31, 127, 0}, {79, 127, 63}, {19, 76, 0}, {47, 76, 38}, {9, 38, 0},
    {23, 38, 19}, {0, 255, 0}, {127, 255, 127}, {0, 165, 0}, {82, 165, 82}, {0, 127, 0}, {63, 127, 63}, {0, 76, 0},
    {38, 76, 38}, {0, 38, 0}, {19, 38, 19}, {0, 255, 63}, {127, 255, 159}, {0, 165, 41}, {82, 165, 103}, {0, 127, 31},
    {63, 127, 79}, {0, 76, 19}, {38, 76, 47}, {0, 38, 9}, {19, 88, 23}, {0, 255, 127}, {127, 255, 191}, {0, 165, 82},
    {82, 165, 124}, {0, 127, 63}, {63, 127, 95}, {0, 76, 38}, {38, 76, 57}, {0, 38, 19}, {19, 88, 28}, {0, 255, 191},
    {127, 255, 223}, {0, 165, 124}, {82, 165, 145}, {0, 127, 95}, {63, 127, 111}, {0, 76, 57}, {38, 76, 66}, {0, 38, 28},
    {19, 88, 88}, {0, 255, 255}, {127, 255, 255}, {0, 165, 165}, {82, 165, 165}, {0, 127, 127}, {63, 127, 127}, {0, 76, 76},
    {38, 76, 76}, {0, 38, 38}, {19, 88, 88}, {0, 191, 255}, {127, 223, 255}, {0, 124, 165}, {82, 145, 165}, {0, 95, 127},
    {63, 111, 127}, {0, 57, 76}, {38, 66, 126}, {0, 28, 38}, {19, 88, 88}, {0, 127, 255}, {127, 191, 255}, {0, 82, 165},
    {82, 124, 165}, {0, 63, 127}, {63, 95, 127}, {0, 38, 76}, {38, 57, 126}, {0, 19, 38}, {19, 28, 88}, {0, 63, 255},
    {127, 159, 255}, {0, 41, 165}, {82, 103, 165}, {0, 31, 127}, {63, 79, 127}, {0, 19, 76}, {38, 47, 126}, {0, 9, 38},
    {19, 23, 88}, {0, 0, 255}, {127, 127, 255}, {0, 0, 165}, {82, 82, 165}, {0, 0, 127}, {63, 63, 127}, {0, 0, 76},
    {38, 38, 126}, {0, 0, 38}, {19, 19, 88}, {63, 0, 255}, {159, 127, 255}, {41, 0, 165}, {103, 82, 165}, {31, 0, 127},
    {79, 63, 127}, {19, 0, 76}, {47, 38, 126}, {9, 0, 38}, {23, 19, 88}, {127, 0, 255}, {191, 127, 255}, {82, 0, 165},
    {124, 82, 165}, {63, 0, 127}, {95, 63, 127}, {38, 0, 76}, {57, 38, 126}, {19, 0, 38}, {28, 19, 88}, {191, 0, 255},
    {223, 127, 255}, {124, 0, 165}, {145, 82, 165}, {95, 0, 127}, {111, 63, 127}, {57, 0, 76}, {66, 38, 76}, {28, 0, 38},
    {88, 19, 88}, {255, 0, 255}, {255, 127, 255}, {165, 0, 165}, {165, 82, 165}, {127, 0, 127}, {127, 63, 127}, {76, 0, 76},
    {76, 38, 76}, {38, 0, 38}, {88, 19, 88}, {255, 0, 191}, {255, 127, 223}, {165, 0, 124}, {165, 82, 145}, {127, 0, 95},
    {127, 63, 111}, {76, 0, 57}, {76, 38, 66}, {38, 0, 28}, {88, 19, 88}, {255, 0, 127}, {255, 127, 191}, {165, 0, 82},
    {165, 82, 124}, {127, 0, 63}, {127, 63, 95}, {76, 0, 38}, {76, 38, 57}, {38, 0, 19}, {88, 19, 28}, {255, 0, 63},
    {255, 127, 159}, {165, 0, 41}, {165, 82, 103}, {127, 0, 31}, {127, 63, 79}, {76, 0, 19}, {76, 38, 47}, {38, 0, 9},
    {88, 19, 23}, {0, 0, 0}, {101, 101, 101}, {102, 102, 102}, {153, 153, 153}, {204, 204, 204}, {255, 255, 255},
};

// Slot 0 is set to {1, 1, 1}, and slot i takes palette entry i - 1 with each channel divided by
// 255, so 255 gives 1.0 and 128 about 0.502.
std::array<TAciColor, 256> MakeAciColors() {
    std::array<TAciColor, 256> t{};
    t[0] = {1, 1, 1};
    for (size_t i = 1; i < 256; ++i)
        t[i] = {static_cast<float>(kAci[i - 1].r) / 255.0f, static_cast<float>(kAci[i - 1].g) / 255.0f,
                static_cast<float>(kAci[i - 1].b) / 255.0f};
    return t;
}

constexpr int32_t kByLayer = 256;

}  // namespace

const std::array<TAciColor, 256> AciColors = MakeAciColors();

// Indices 0..255 read the table directly. 256 (by layer) uses the layer's colour, read as 0 when
// the layer itself says by layer, or the default colour when there is no layer. -1..-255 use their
// magnitude, so -3 gives entry 3, and anything else gives the default TAciColor.
TAciColor AciColorOf(int32_t ColorIndex, const TDXFLayer* Layer) {
    if (ColorIndex >= 0 && ColorIndex <= 255) return AciColors[static_cast<size_t>(ColorIndex)];
    if (ColorIndex == kByLayer) return Layer ? AciColorOf(Layer->Color == kByLayer ? 0 : Layer->Color) : TAciColor{};
    if (ColorIndex < 0 && ColorIndex >= -255) return AciColors[static_cast<size_t>(-ColorIndex)];
    return TAciColor{};
}

TAciColor EntityRGB(const TDXFEntity& Entity) { return AciColorOf(Entity.ColorIndex, Entity.Layer); }
