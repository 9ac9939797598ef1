// The DXF reader on its own: what a sink is handed and when. The import tests (scene/DxfImportTest)
// cover what the scene makes of it; these rows pin the reader's side of the contract that the scene
// cannot show: the order of the calls, groups it leaves unread, and the face estimate.
#include "DxfReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Built in one piece: files of megabytes are made of these.
std::string G(int code, const std::string& value) {
    char c[16];
    const int n = std::snprintf(c, sizeof c, "%3d\n", code);
    std::string pair;
    pair.reserve(static_cast<size_t>(n) + value.size() + 1);
    pair.append(c, static_cast<size_t>(n)).append(value).push_back('\n');
    return pair;
}

std::string Entities(const std::string& entities) {
    return G(0, "SECTION") + G(2, "ENTITIES") + entities + G(0, "ENDSEC") + G(0, "EOF");
}

std::string Xyz(const TWorldXYZ& p) {
    char s[96];
    std::snprintf(s, sizeof s, "%g,%g,%g", p.X, p.Y, p.Z);
    return s;
}

// Every call as one short word, in order.
class Recorder final : public DxfSink {
public:
    explicit Recorder(bool texts) : texts_(texts) {}
    void FirstCoordinate(const TWorldXYZ& p) override { Log("first " + Xyz(p)); }
    void ExpectFaces(int64_t faces) override { Expected.push_back(faces); }
    void Face(const TWorldXYZ& a, const TWorldXYZ& b, const TWorldXYZ& c) override {
        Log("face " + Xyz(a) + " " + Xyz(b) + " " + Xyz(c));
    }
    void Point(const TWorldXYZ& p) override { Log("point " + Xyz(p)); }
    void Circle(const TWorldXYZ& c, double r) override { Log("circle " + Xyz(c) + " r" + std::to_string(int(r))); }
    void Line(const TWorldXYZ& a, const TWorldXYZ& b) override { Log("line " + Xyz(a) + " " + Xyz(b)); }
    void PolylineBegin() override { Log("begin"); }
    void Vertex(const TWorldXYZ& p, double bulge) override {
        Log("vertex " + Xyz(p) + (bulge != 0 ? " bulge" : ""));
    }
    void PolylineEnd() override { Log("end"); }
    bool WantsTexts() override { return texts_; }
    void Text(const DxfText& t) override { Log("text " + Xyz(t.Position) + " '" + std::string(t.Text) + "'"); }

    std::string Calls;
    std::vector<int64_t> Expected;

private:
    void Log(const std::string& s) { Calls += (Calls.empty() ? "" : " | ") + s; }
    bool texts_;
};

TEST(DxfReader, CallsInFileOrder) {
    const std::string point = G(0, "POINT") + G(10, "1") + G(20, "2") + G(30, "3");
    struct Row {
        const char* name;
        std::string entities;
        bool swapXY, texts;
        const char* calls;
        bool ok;
    };
    const Row rows[] = {
        {"the first coordinate comes once, before its entity", point + point, false, false,
         "first 1,2,3 | point 1,2,3 | point 1,2,3", true},
        {"the axis order exchanges x and y of every corner",
         G(0, "LINE") + G(10, "1") + G(20, "2") + G(30, "3") + G(11, "4") + G(21, "5") + G(31, "6"), true, false,
         "first 2,1,3 | line 2,1,3 5,4,6", true},
        // A vertex offers the first coordinate at its height, with the x and y read before it.
        {"a vertex's height offers what was read up to it",
         G(0, "POLYLINE") + G(66, "1") + G(0, "VERTEX") + G(30, "7") + G(10, "1") + G(20, "2") + G(0, "VERTEX") +
             G(10, "3") + G(20, "4") + G(0, "VERTEX") + G(10, "5") + G(20, "6") + G(30, "8") + G(42, "1") +
             G(0, "SEQEND"),
         false, false, "begin | first 0,0,7 | vertex 1,2,7 | vertex 5,6,8 bulge | end", true},
        {"a polyline ended by another entity hands that entity on",
         G(0, "POLYLINE") + G(0, "VERTEX") + G(10, "1") + G(20, "1") + G(30, "1") + point, false, false,
         "begin | first 1,1,1 | vertex 1,1,1 | end | point 1,2,3", true},
        {"a bad number ends the reading inside a polyline without its end",
         G(0, "POLYLINE") + G(0, "VERTEX") + G(10, "1") + G(20, "1") + G(30, "1") + G(0, "VERTEX") + G(10, "1,5") +
             point,
         false, false, "begin | first 1,1,1 | vertex 1,1,1", false},
        // Texts not wanted are not read at all, so a bad number in one is no error.
        {"texts not wanted leave their groups unread",
         G(0, "TEXT") + G(10, "x") + G(20, "2") + G(30, "3") + G(1, "T") + point, false, false,
         "first 1,2,3 | point 1,2,3", true},
        {"texts wanted are read", G(0, "ATTRIB") + G(10, "1") + G(20, "2") + G(30, "3") + G(1, "T") + point, false,
         true, "first 1,2,3 | text 1,2,3 'T' | point 1,2,3", true},
        {"a text wanted with a bad number ends the reading", G(0, "TEXT") + G(10, "x") + point, false, true, "",
         false},
        {"an entity without a plan coordinate is skipped, not offered",
         G(0, "POINT") + G(10, "9") + G(30, "9") + point, false, false, "first 1,2,3 | point 1,2,3", true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const std::string file = Entities(r.entities);
        DxfLines lines(file);
        Recorder sink(r.texts);
        DxfReadOptions options;
        options.SwapXY = r.swapXY;
        const DxfReadResult res = ReadDxfEntities(lines, options, sink);
        EXPECT_EQ(sink.Calls, r.calls);
        EXPECT_EQ(res.Ok, r.ok) << res.Error;
    }
}

// The scene reserves its mesh from the first face: the estimate must cover every face that follows
// (or the mesh grows step by step, copying its vertices); it is judged by the groups the reader
// reads of that face, so it lies above the true count, not far.
TEST(DxfReader, FaceEstimateCoversTheRestOfTheFile) {
    std::string faces;
    constexpr int kFaces = 5000;
    for (int i = 0; i < kFaces; ++i) {
        faces += G(0, "3DFACE") + G(8, "TIN");
        for (int code : {10, 20, 30, 11, 21, 31, 12, 22, 32, 13, 23, 33})
            faces += G(code, std::to_string(412000 + i) + "." + std::to_string(code % 7) + "25");
    }
    const std::string file = Entities(faces);
    for (const bool sizeKnown : {true, false}) {
        SCOPED_TRACE(sizeKnown ? "size known" : "size unknown");
        DxfLines lines(file);
        Recorder sink(false);
        DxfReadOptions options;
        options.Size = sizeKnown ? static_cast<int64_t>(file.size()) : 0;
        ASSERT_TRUE(ReadDxfEntities(lines, options, sink).Ok);
        if (!sizeKnown) {
            EXPECT_TRUE(sink.Expected.empty());
            continue;
        }
        ASSERT_EQ(sink.Expected.size(), 1u);
        EXPECT_GE(sink.Expected[0], kFaces - 1);
        EXPECT_LE(sink.Expected[0], 2 * kFaces);
    }
}

// The line splitter finds line ends sixteen bytes at a time (a group's two lines in one look), the
// decimal parser reads integer and fraction digits in two runs and group codes of three characters
// take a short road; all are held against their plain forms (byte by byte) on seeded random texts:
// the same lines from memory and from a file read in chunks of every size class, one at a time and
// in pairs, the same numbers bit for bit, the same codes, and the same refusals.
namespace plain {

std::vector<std::string> Lines(const std::string& s) {
    std::vector<std::string> out;
    std::string cur;
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c != '\n' && c != '\r') {
            cur += c;
            continue;
        }
        out.push_back(cur);
        cur.clear();
        if (c == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
    }
    if (!cur.empty()) out.push_back(cur);
    return out;
}

bool Decimal(std::string_view t, double& value) {
    static constexpr double kPow10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    size_t i = 0;
    const bool negative = !t.empty() && t[0] == '-';
    if (negative) ++i;
    uint64_t m = 0;
    int digits = 0, fraction = -1;
    for (; i < t.size(); ++i) {
        const char c = t[i];
        if (c >= '0' && c <= '9') {
            m = m * 10 + static_cast<uint64_t>(c - '0');
            ++digits;
            if (fraction >= 0) ++fraction;
        } else if (c == '.' && fraction < 0) {
            fraction = 0;
        } else {
            return false;
        }
    }
    if (digits == 0 || digits > 15) return false;
    const double v = static_cast<double>(m) / kPow10[fraction < 0 ? 0 : fraction];
    value = negative ? -v : v;
    return true;
}

bool Real(std::string_view t, double& value) {
    if (Decimal(t, value)) return true;
    while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
    bool negative = false;
    if (!t.empty() && (t.front() == '+' || t.front() == '-')) {
        negative = t.front() == '-';
        t.remove_prefix(1);
    }
    if (t.empty() || !((t.front() >= '0' && t.front() <= '9') || t.front() == '.')) return false;
    double v = 0;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v, std::chars_format::general);
    if (ec != std::errc{} || end != t.data() + t.size()) return false;
    value = negative ? -v : v;
    return true;
}

// A group code: blanks, an optional sign, decimal digits within 32 bits; ErrorPos as the reader's.
int32_t GroupCode(std::string_view t, int& errorPos) {
    size_t i = 0;
    while (i < t.size() && (t[i] == ' ' || t[i] == '\t')) ++i;
    bool negative = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
    if (i == t.size()) {
        errorPos = static_cast<int>(i) + 1;
        return 0;
    }
    int64_t v = 0;
    for (; i < t.size(); ++i) {
        if (t[i] < '0' || t[i] > '9' || v > (int64_t{1} << 31)) {
            errorPos = static_cast<int>(i) + 1;
            return 0;
        }
        v = v * 10 + (t[i] - '0');
    }
    if (negative) v = -v;
    if (v > INT32_MAX || v < INT32_MIN) {
        errorPos = static_cast<int>(t.size());
        return 0;
    }
    errorPos = 0;
    return static_cast<int32_t>(v);
}

}  // namespace plain

std::string RandomNumberText(std::mt19937& rng) {
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    static const char kOdd[] = " \t+-.eE,xN";
    std::string t;
    if (pick(3) == 0) t += '-';
    const int whole = pick(12), fraction = pick(4) ? pick(10) : -1;
    for (int i = 0; i < whole; ++i) t += static_cast<char>('0' + pick(10));
    if (fraction >= 0) {
        t += '.';
        for (int i = 0; i < fraction; ++i) t += static_cast<char>('0' + pick(10));
    }
    if (pick(5) == 0) t += "e" + std::to_string(pick(40) - 20);
    if (!t.empty() && pick(6) == 0) t[static_cast<size_t>(pick(static_cast<int>(t.size())))] = kOdd[pick(static_cast<int>(sizeof kOdd - 1))];
    if (pick(10) == 0) t.insert(t.begin() + pick(static_cast<int>(t.size()) + 1), kOdd[pick(static_cast<int>(sizeof kOdd - 1))]);
    return t;
}

TEST(DxfReader, NumbersAsThePlainForm) {
    std::mt19937 rng(8123);
    int accepted = 0;
    constexpr int kTexts = 20000;
    for (int i = 0; i < kTexts; ++i) {
        const std::string t = RandomNumberText(rng);
        double expected = -7, got = -7;
        const bool ok = plain::Real(t, expected);
        ASSERT_EQ(ParseDxfReal(t, got), ok) << "'" << t << "'";
        if (!ok) continue;
        ++accepted;
        ASSERT_EQ(std::bit_cast<uint64_t>(got), std::bit_cast<uint64_t>(expected)) << "'" << t << "'";
    }
    EXPECT_GT(accepted, kTexts / 2);
    EXPECT_LT(accepted, kTexts - kTexts / 10);
}

// Group codes as writers put them (three characters) take a short road; every text, of those
// three characters or any other length, must give the plain form's value and error position.
TEST(DxfReader, GroupCodesAsThePlainForm) {
    std::mt19937 rng(9311);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    static const char kChars[] = "0123456789  \t+-x.";
    int valid = 0;
    constexpr int kTexts = 20000;
    for (int i = 0; i < kTexts; ++i) {
        std::string t;
        if (pick(2) == 0) {
            char c[8];
            std::snprintf(c, sizeof c, "%3d", pick(3) ? pick(100) : pick(1100));   // as written
            t = c;
        }
        const int length = t.empty() ? (pick(4) ? 3 : pick(7)) : 0;
        for (int k = 0; k < length; ++k) t += kChars[pick(static_cast<int>(sizeof kChars - 1))];
        if (!t.empty() && pick(8) == 0) t[static_cast<size_t>(pick(static_cast<int>(t.size())))] = kChars[pick(static_cast<int>(sizeof kChars - 1))];
        int expectedErr = -1, gotErr = -1;
        const int32_t expected = plain::GroupCode(t, expectedErr);
        const int32_t got = ParseGroupCode(t, gotErr);
        ASSERT_EQ(gotErr, expectedErr) << "'" << t << "'";
        ASSERT_EQ(got, expected) << "'" << t << "'";
        valid += expectedErr == 0;
    }
    EXPECT_GT(valid, kTexts / 2);
    EXPECT_LT(valid, kTexts - kTexts / 10);
}

TEST(DxfReader, LinesAsThePlainForm) {
    std::mt19937 rng(4417);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    static const char* const kEnds[] = {"\n", "\r\n", "\r", "\n\r"};
    for (int round = 0; round < 40; ++round) {
        std::string text;
        for (int line = pick(300); line > 0; --line) {
            const int length = pick(8) ? pick(20) : pick(400);   // mostly short, as DXF lines are
            for (int i = 0; i < length; ++i) text += static_cast<char>(pick(8) ? ' ' + pick(95) : pick(256));
            text += kEnds[pick(8) ? 0 : pick(4)];
        }
        if (pick(2)) text += RandomNumberText(rng);   // a last line without its end
        const std::vector<std::string> expected = plain::Lines(text);
        auto check = [&](DxfLines& lines, const char* source) {
            SCOPED_TRACE(testing::Message() << "round " << round << " " << source);
            std::string_view line;
            std::string previous;
            size_t n = 0;
            while (lines.Next(line)) {
                ASSERT_LT(n, expected.size());
                ASSERT_EQ(std::string(line), expected[n]) << "line " << n;
                if (n > 0) {
                    ASSERT_EQ(std::string(lines.Previous()), previous);
                }
                previous = expected[n++];
            }
            EXPECT_EQ(n, expected.size());
            EXPECT_EQ(lines.Consumed(), static_cast<int64_t>(text.size()));
        };
        // A group's two lines at once (both line ends looked for together where they are LFs).
        auto checkPairs = [&](DxfLines& lines, const char* source) {
            SCOPED_TRACE(testing::Message() << "round " << round << " " << source << ", in pairs");
            size_t n = 0;
            while (lines.NextTwo()) {
                ASSERT_LT(n + 1, expected.size());
                ASSERT_EQ(std::string(lines.Previous()), expected[n]) << "line " << n;
                ASSERT_EQ(std::string(lines.Last()), expected[n + 1]) << "line " << n + 1;
                n += 2;
                ASSERT_EQ(lines.LineNo(), static_cast<int64_t>(n));
            }
            EXPECT_EQ(n + expected.size() % 2, expected.size());
            EXPECT_EQ(lines.LineNo(), static_cast<int64_t>(expected.size()));
            EXPECT_EQ(lines.Consumed(), static_cast<int64_t>(text.size()));
        };
        DxfLines fromMemory(text);
        check(fromMemory, "memory");
        DxfLines pairsFromMemory(text);
        checkPairs(pairsFromMemory, "memory");
        for (const size_t chunk : {size_t{1}, size_t{15}, size_t{17}, size_t{64}, DxfLines::kChunkBytes}) {
            std::FILE* f = std::tmpfile();
            ASSERT_NE(f, nullptr);
            std::fwrite(text.data(), 1, text.size(), f);
            std::rewind(f);
            DxfLines fromFile(f, chunk);
            check(fromFile, chunk == 1 ? "file, chunk 1" : chunk < 64 ? "file, small chunks" : "file, large chunks");
            std::rewind(f);
            DxfLines pairsFromFile(f, chunk);
            checkPairs(pairsFromFile, chunk == 1 ? "file, chunk 1" : chunk < 64 ? "file, small chunks" : "file, large chunks");
            std::fclose(f);
        }
    }
}


// A large source is read on several threads, a window at a time, cut at group 0 lines; what the
// sink is handed, and when, must be what the reading on one thread hands it, bit for bit. Seeded
// random files with every kind of entity, entities cut short, odd and bad group codes, comments,
// empty sections, layers named "0" (a value line reading 0 that looks like a group 0), texts,
// bad numbers and mixed line ends, read with windows small enough to cut entities everywhere.
namespace parallel {

void AppendBits(std::string& out, double v) {
    char s[24];
    const int n = std::snprintf(s, sizeof s, "%llx", static_cast<unsigned long long>(std::bit_cast<uint64_t>(v)));
    out.append(s, static_cast<size_t>(n));
}
void AppendBits(std::string& out, const TWorldXYZ& p) {
    AppendBits(out, p.X);
    out += ',';
    AppendBits(out, p.Y);
    out += ',';
    AppendBits(out, p.Z);
}
std::string Bits(double v) {
    std::string s;
    AppendBits(s, v);
    return s;
}
std::string Bits(const TWorldXYZ& p) {
    std::string s;
    AppendBits(s, p);
    return s;
}

// Every call but the progress with its numbers bit for bit; the progress apart. Written straight
// into Calls, without a string for each number: readings of megabytes hand over a hundred
// thousand faces.
class Log final : public DxfSink {
public:
    explicit Log(bool texts) : texts_(texts) {}
    void FirstCoordinate(const TWorldXYZ& p) override { Call("first ", p); }
    void ExpectFaces(int64_t faces) override { Calls += "expect " + std::to_string(faces) + "\n"; }
    void Face(const TWorldXYZ& a, const TWorldXYZ& b, const TWorldXYZ& c) override {
        Calls += "face ";
        AppendBits(Calls, a);
        Calls += ' ';
        AppendBits(Calls, b);
        Calls += ' ';
        AppendBits(Calls, c);
        Calls += '\n';
    }
    void Point(const TWorldXYZ& p) override { Call("point ", p); }
    void Circle(const TWorldXYZ& c, double r) override { Call("circle ", c, r); }
    void Line(const TWorldXYZ& a, const TWorldXYZ& b) override {
        Calls += "line ";
        AppendBits(Calls, a);
        Calls += ' ';
        AppendBits(Calls, b);
        Calls += '\n';
    }
    void PolylineBegin() override { Calls += "begin\n"; }
    void Vertex(const TWorldXYZ& p, double bulge) override { Call("vertex ", p, bulge); }
    void PolylineEnd() override { Calls += "end\n"; }
    bool WantsTexts() override {
        Calls += "texts?\n";
        return texts_;
    }
    void Text(const DxfText& t) override {
        Calls += "text " + Bits(t.Position) + " " + Bits(t.HeightM) + " " + Bits(t.RotationDeg) + " '" +
                 std::string(t.Text) + "'\n";
    }
    void Progress(int percent) override { Percents.push_back(percent); }

    std::string Calls;
    std::vector<int> Percents;

private:
    void Call(const char* name, const TWorldXYZ& p) {
        Calls += name;
        AppendBits(Calls, p);
        Calls += '\n';
    }
    void Call(const char* name, const TWorldXYZ& p, double v) {
        Calls += name;
        AppendBits(Calls, p);
        Calls += ' ';
        AppendBits(Calls, v);
        Calls += '\n';
    }

    bool texts_;
};

class Maker {
public:
    explicit Maker(uint32_t seed) : rng_(seed) {}
    int Pick(int n) { return static_cast<int>(rng_() % static_cast<unsigned>(n)); }

    // Ends: the line end of every line, as an index of kEnds; -1 a line end picked for each line;
    // by default picked.
    std::string File(int ends = -2) {
        ends_ = ends != -2 ? ends : Pick(3) == 0 ? -1 : Pick(3);
        std::string f;
        if (Pick(3)) f += Pair("0", "SECTION") + Pair("2", "HEADER") + Pair("9", "$ACADVER") + Pair("1", "AC1009") + Pair("0", "ENDSEC");
        if (Pick(4) == 0) f += Pair("0", "SECTION") + Pair("2", "TABLES") + Pair("0", "ENDSEC");
        if (Pick(12) == 0) return f + Pair("0", "EOF");   // no entities at all
        f += Pair("0", "SECTION") + Pair("2", "ENTITIES");
        const int entities = Pick(8) == 0 ? 0 : Pick(120);
        for (int i = 0; i < entities; ++i) f += Entity();
        if (Pick(6)) f += Pair("0", "ENDSEC");
        if (Pick(3)) f += Pair("0", "SECTION") + Pair("2", "OBJECTS") + Entity() + Pair("0", "ENDSEC");
        if (Pick(5)) f += Pair("0", "EOF");
        else if (Pick(2)) f += "  0";   // a last line without its end
        return f;
    }

private:
    std::string End() {
        static const char* const kEnds[] = {"\n", "\r\n", "\r"};
        return kEnds[ends_ >= 0 ? ends_ : Pick(3)];
    }
    std::string Code(int code) {
        static const char* const kForms[] = {"%3d", "%d", "%-3d", " %03d"};
        char c[16];
        std::snprintf(c, sizeof c, kForms[Pick(6) == 0 ? Pick(4) : 0], code);
        return c;
    }
    std::string Pair(const std::string& code, const std::string& value) { return code + End() + value + End(); }
    std::string G(int code, const std::string& value) { return Pair(Code(code), value); }
    std::string Number() {
        if (Pick(300) == 0) return Pick(2) ? "1,5" : "x";   // not a number: the reading ends
        char s[48];
        switch (Pick(5)) {
        case 0: std::snprintf(s, sizeof s, "%.3f", 412000 + Pick(1000) + Pick(1000) / 1000.0); break;
        case 1: std::snprintf(s, sizeof s, "%d", Pick(200) - 100); break;
        case 2: std::snprintf(s, sizeof s, "%.17g", (Pick(2000) - 1000) / 7.0); break;
        case 3: std::snprintf(s, sizeof s, " %.2e ", (Pick(2000) - 1000) * 1.5); break;
        default: std::snprintf(s, sizeof s, "%s", Pick(2) ? "-0" : "0.0"); break;
        }
        return s;
    }
    // Filler groups between the coordinates: layer (often "0"), colour, comments, odd codes.
    std::string Filler() {
        switch (Pick(9)) {
        case 0: return G(8, Pick(2) ? "0" : "TIN");
        case 1: return G(62, std::to_string(Pick(256)));
        case 2: return G(999, Pick(2) ? "comment" : "0");
        case 3: return Pair("abc", "0");
        case 4: return G(-5, "3DFACE");
        case 5: return Pair("", "");
        default: return "";
        }
    }
    std::string Groups(std::initializer_list<int> codes) {
        std::string out;
        for (int code : codes) {
            if (Pick(20) == 0) continue;   // a group left out
            out += Filler();
            out += G(code, Number());
            if (Pick(40) == 0) out += G(code, Number());   // a group given twice
        }
        return out;
    }
    std::string Entity() {
        switch (Pick(16)) {
        case 0: return G(0, "POINT") + Groups({10, 20, 30});
        case 1: return G(0, "LINE") + Groups({10, 20, 30, 11, 21, 31});
        case 2: return G(0, "CIRCLE") + Groups({10, 20, 30, 40});
        case 3:
        case 4: {
            std::string p = G(0, "POLYLINE") + G(66, "1") + Filler();
            for (int v = Pick(5); v > 0; --v) p += G(0, "VERTEX") + Groups({10, 20, 30}) + (Pick(3) ? "" : G(42, Number()));
            if (Pick(4)) p += G(0, "SEQEND");
            return p;
        }
        case 5: return G(0, Pick(2) ? "TEXT" : "ATTRIB") + Groups({10, 20, 30}) + G(1, Pick(3) ? "label" : "0") + (Pick(2) ? G(40, Number()) : "") + (Pick(2) ? G(50, Number()) : "");
        case 6: return G(0, Pick(2) ? "LWPOLYLINE" : "INSERT") + G(8, "0") + G(10, Number()) + G(20, Number());
        case 7: return G(0, "VERTEX") + Groups({10, 20, 30});   // outside a polyline
        default: return G(0, "3DFACE") + Filler() + Groups({10, 20, 30, 11, 21, 31, 12, 22, 32, 13, 23, 33});
        }
    }

    std::mt19937 rng_;
    int ends_ = 0;
};

struct Reading {
    DxfReadResult Result;
    std::string Calls;
    std::vector<int> Percents;
    TWorldXYZ Min{1e300, 1e300, 1e300}, Max{-1e300, -1e300, -1e300};
    int64_t LineNo = 0, Consumed = 0;
};

Reading Read(const std::string& text, bool fromFile, size_t chunk, bool swapXY, bool texts, bool sizeKnown,
             int64_t parallelFrom, int64_t window, int threads) {
    Reading r;
    std::FILE* f = nullptr;
    std::optional<DxfLines> lines;
    if (fromFile) {
        f = std::tmpfile();
        std::fwrite(text.data(), 1, text.size(), f);
        std::rewind(f);
        lines.emplace(f, chunk);
    } else {
        lines.emplace(text);
    }
    Log sink(texts);
    DxfReadOptions options;
    options.SwapXY = swapXY;
    options.Size = sizeKnown ? static_cast<int64_t>(text.size()) : 0;
    options.ExtentMin = &r.Min;
    options.ExtentMax = &r.Max;
    options.ParallelFrom = parallelFrom;
    options.WindowBytes = window;
    options.Threads = threads;
    r.Result = ReadDxfEntities(*lines, options, sink);
    r.Calls = std::move(sink.Calls);
    r.Percents = std::move(sink.Percents);
    r.LineNo = lines->LineNo();
    r.Consumed = lines->Consumed();
    if (f) std::fclose(f);
    return r;
}

void ExpectSame(const Reading& a, const Reading& b) {
    EXPECT_EQ(a.Calls, b.Calls);
    EXPECT_EQ(a.Result.Ok, b.Result.Ok);
    EXPECT_EQ(a.Result.Error, b.Result.Error);
    EXPECT_EQ(a.Result.ErrorLine, b.Result.ErrorLine);
    EXPECT_EQ(a.Result.EntitiesFound, b.Result.EntitiesFound);
    EXPECT_EQ(a.Result.SectionEnded, b.Result.SectionEnded);
    EXPECT_EQ(a.Result.MissingHeights, b.Result.MissingHeights);
    EXPECT_EQ(a.Result.SkippedIncomplete, b.Result.SkippedIncomplete);
    EXPECT_EQ(a.Result.FirstNoHeight, b.Result.FirstNoHeight);
    EXPECT_EQ(a.Result.FirstIncomplete, b.Result.FirstIncomplete);
    EXPECT_EQ(a.Result.PolylinesWithoutEnd, b.Result.PolylinesWithoutEnd);
    EXPECT_EQ(a.Result.FirstPolylineWithoutEnd, b.Result.FirstPolylineWithoutEnd);
    EXPECT_EQ(Bits(a.Min), Bits(b.Min));
    EXPECT_EQ(Bits(a.Max), Bits(b.Max));
    if (a.Result.Ok) {
        EXPECT_EQ(a.LineNo, b.LineNo);
        EXPECT_EQ(a.Consumed, b.Consumed);
    }
    // The progress comes in fewer steps, rising, at least as far as the reading on one thread
    // takes it (which shows the last step only where a check falls).
    EXPECT_TRUE(std::is_sorted(b.Percents.begin(), b.Percents.end()) &&
                std::adjacent_find(b.Percents.begin(), b.Percents.end()) == b.Percents.end());
    if (a.Result.Ok && !a.Percents.empty()) {
        ASSERT_FALSE(b.Percents.empty());
        EXPECT_GE(b.Percents.back(), a.Percents.back());
    }
}

}  // namespace parallel

// Numbers at the edges of the shapes the reader takes in one look, and texts next to them.
const char* const kNumberEdges[] = {
    "0", "-0", "-0.000", "5.", "-5.", ".5", "-.5", ".", "-.", "-", "", "12345678", "123456789", "12345678.1234567",
    "1234567.12345678", "-1234567.1234567", "-12345678.123456", "99999999.9999999", "12345678.12345678",
    "00000000.00000001", ".12345678", "12345678.", "-.123456789", "6712000.000", "-6712000.000", "412000.5",
    "1..2", "1.2.3", "+1.5", " 1.5", "1.5 ", "1.5\t", "1e5", "1,5", "--1", "1-", "0x10", "inf", "4120000000000.5",
    "1234567890123456", "123456789012345", "0.000000000000001", "100.123\x80", "1:5", "12:00", "1/5", "/5",
    "9:", "0/", "-123456789012345", "123456789012345.", ".123456789012345", "-.12345678901234", "1234567890.12345",
    "-999999999999999", "000000000000000"};

// The edge texts, then seeded texts up to 3000: half of them any text a number might be, half
// coordinates as writers put them (up to `mantissas` units, shifted by up to `shifts` places).
std::vector<std::string> NumberTexts(unsigned seed, int mantissas, int shifts) {
    std::mt19937 rng(seed);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    std::vector<std::string> texts(std::begin(kNumberEdges), std::end(kNumberEdges));
    while (texts.size() < 3000) {
        if (pick(2) == 0) {
            texts.push_back(RandomNumberText(rng));
        } else {
            char c[48];
            std::snprintf(c, sizeof c, "%.*f", pick(9), (pick(3) == 0 ? -1.0 : 1.0) * pick(mantissas) / std::pow(10.0, pick(shifts)));
            texts.push_back(c);
        }
    }
    return texts;
}

// Reads `file` from memory (chunk 0) or from a file read in pieces of `chunk` bytes.
DxfReadResult ReadText(const std::string& file, size_t chunk, const DxfReadOptions& options, parallel::Log& sink) {
    if (chunk == 0) {
        DxfLines lines(file);
        return ReadDxfEntities(lines, options, sink);
    }
    std::FILE* f = std::tmpfile();
    if (!f) {
        ADD_FAILURE() << "no temporary file";
        return {};
    }
    std::fwrite(file.data(), 1, file.size(), f);
    std::rewind(f);
    DxfLines lines(f, chunk);
    DxfReadResult r = ReadDxfEntities(lines, options, sink);
    std::fclose(f);
    return r;
}

// The reader takes the common shapes (a sign, up to eight digits either side of a point) sixteen
// bytes at a time from where the value stands in the file, with bytes of the next lines after it:
// every text, of those shapes or not, at every place in a file (just before its end too), must give
// the plain form's bits, and a text that is none stops the reading there.
TEST(DxfReader, NumbersInAFileAsThePlainForm) {
    const std::vector<std::string> texts = NumberTexts(6113, 100000000, 6);
    int stopped = 0;
    for (size_t k = 0; k < texts.size(); ++k) {
        const std::string& t = texts[k];
        double expected = 0;
        const bool ok = plain::Real(t, expected);
        // The value as a point's x, its y or its height, the last ones just before the end of the file.
        const int slot = static_cast<int>(k % 3);
        std::string body = G(0, "POINT");
        for (int axis = 0; axis < 3; ++axis) body += G(10 * (axis + 1), axis == slot ? t : std::to_string(axis));
        // (An empty last value would be no line at all there.)
        const std::string file = k % 5 == 0 && !t.empty() ? G(0, "SECTION") + G(2, "ENTITIES") + body.substr(0, body.size() - 1)
                                            : Entities(body);
        for (const bool fromFile : {false, true}) {
            SCOPED_TRACE(testing::Message() << k << " '" << t << "' " << (fromFile ? "file" : "memory"));
            parallel::Log sink(false);
            DxfReadOptions options;
            options.Size = static_cast<int64_t>(file.size());
            const DxfReadResult r = ReadText(file, fromFile ? 1 + k % 97 : 0, options, sink);
            ASSERT_EQ(r.Ok, ok) << r.Error;
            if (!ok) {
                EXPECT_EQ(r.Error, "'" + t + "' is not a valid number");
                ++stopped;
                continue;
            }
            double v[3] = {0, 1, 2};
            v[slot] = expected;
            const std::string point = "point " + parallel::Bits(TWorldXYZ{v[0], v[1], v[2]}) + "\n";
            ASSERT_NE(sink.Calls.find(point), std::string::npos) << sink.Calls;
        }
    }
    EXPECT_GT(stopped, 100);
}

// A face's coordinates in the order writers put them are read from the sixteen bytes that end
// with each value, which reach back over its code line and the line before: every text, at each of
// the nine places of a face, must give the plain form's bits, and a text that is none stops the
// reading there. From memory and from a file read in chunks of every size, so that values also
// stand at the very start of what the lines hold; no progress check falls within the faces.
TEST(DxfReader, FaceNumbersAsThePlainForm) {
    const std::vector<std::string> texts = NumberTexts(6114, 1000000000, 8);
    static const char* const kOthers[] = {"412000.5", "6712000.25", "100.125"};
    int stopped = 0;
    for (size_t k = 0; k < texts.size(); ++k) {
        const std::string& t = texts[k];
        double expected = 0;
        const bool ok = plain::Real(t, expected);
        const int slot = static_cast<int>(k % 9);
        auto face = [&](bool tested) {
            std::string f = G(0, "3DFACE") + (k % 4 ? G(8, k % 3 ? "TIN" : "0") : "");
            for (int i = 0; i < 12; ++i) f += G(10 * (i % 3 + 1) + i / 3, tested && i == slot ? t : kOthers[i % 3]);
            return f;
        };
        const std::string file = Entities(face(false) + face(true) + face(false));
        double v[9];
        for (int i = 0; i < 9; ++i) plain::Real(kOthers[i % 3], v[i]);
        const std::string others = "face " + parallel::Bits(TWorldXYZ{v[0], v[1], v[2]}) + " " +
                                   parallel::Bits(TWorldXYZ{v[3], v[4], v[5]}) + " " + parallel::Bits(TWorldXYZ{v[6], v[7], v[8]}) + "\n";
        v[slot] = expected;
        const std::string tested = "face " + parallel::Bits(TWorldXYZ{v[0], v[1], v[2]}) + " " +
                                   parallel::Bits(TWorldXYZ{v[3], v[4], v[5]}) + " " + parallel::Bits(TWorldXYZ{v[6], v[7], v[8]}) + "\n";
        for (const size_t chunk : {size_t{0}, 1 + k % 97, 200 + k % 301}) {
            SCOPED_TRACE(testing::Message() << k << " '" << t << "' at " << slot << (chunk ? " file, chunk " : " memory") << chunk);
            parallel::Log sink(false);
            DxfReadOptions options;
            options.Size = int64_t{1} << 40;   // progress checks far apart
            options.Threads = 1;
            const DxfReadResult r = ReadText(file, chunk, options, sink);
            ASSERT_EQ(r.Ok, ok) << r.Error;
            std::string calls;
            for (size_t at = sink.Calls.find("face "); at != std::string::npos; at = sink.Calls.find("face ", at + 1))
                calls += sink.Calls.substr(at, sink.Calls.find('\n', at) + 1 - at);
            if (!ok) {
                EXPECT_EQ(r.Error, "'" + t + "' is not a valid number");
                EXPECT_EQ(calls, others);
                ++stopped;
                continue;
            }
            EXPECT_EQ(calls, others + tested + others);
        }
        if (HasFailure()) break;
    }
    EXPECT_GT(stopped, 300);
}

TEST(DxfReader, OnSeveralThreadsAsOnOne) {
    parallel::Maker make(20261213);
    constexpr int64_t kNever = int64_t{1} << 60;
    int errors = 0, faces = 0;
    for (int round = 0; round < 1500; ++round) {
        const std::string text = make.File();
        const bool swapXY = make.Pick(4) == 0, texts = make.Pick(2), sizeKnown = make.Pick(6) != 0;
        const int threads = 2 + make.Pick(4);
        const int64_t window = make.Pick(5) == 0 ? int64_t{1} << 20 : 64 + make.Pick(2000);
        // Now and then a file below the size read on several threads.
        const int64_t from = make.Pick(10) == 0 ? static_cast<int64_t>(text.size()) + 1 : make.Pick(200);
        const bool fromFile = make.Pick(3) == 0;
        const size_t chunk = make.Pick(2) ? 1 + static_cast<size_t>(make.Pick(300)) : DxfLines::kChunkBytes;
        SCOPED_TRACE(testing::Message() << "round " << round << " threads " << threads << " window " << window
                                        << (fromFile ? " file" : " memory"));
        const parallel::Reading one = parallel::Read(text, false, 0, swapXY, texts, sizeKnown, kNever, 0, 1);
        const parallel::Reading several =
            parallel::Read(text, fromFile, chunk, swapXY, texts, sizeKnown, from, window, threads);
        parallel::ExpectSame(one, several);
        if (HasFailure()) break;
        errors += !one.Result.Ok;
        faces += one.Calls.find("face ") != std::string::npos;
    }
    // The rows reach what they are for: files that end early with an error, files with faces.
    EXPECT_GT(errors, 60);
    EXPECT_GT(faces, 700);
}

// The same text with CRLF line ends (a CRLF in it stays one), which the reader takes the general
// way throughout; appended to `out`, a line at a time.
void AppendWithCrlf(std::string& out, std::string_view text) {
    size_t at = 0;
    for (size_t lf; (lf = text.find('\n', at)) != std::string_view::npos; at = lf + 1) {
        out.append(text, at, lf - at);
        if (out.empty() || out.back() != '\r') out += '\r';
        out += '\n';
    }
    out.append(text, at);
}
std::string WithCrlf(const std::string& text) {
    std::string crlf;
    crlf.reserve(text.size() * 2);
    AppendWithCrlf(crlf, text);
    return crlf;
}

// A reading with LF line ends against the general way (CRLF): the same calls with their numbers
// bit for bit, counts, lines, errors and extents; the face estimate and the progress go by bytes,
// which differ.
void ExpectAsTheGeneralWay(const parallel::Reading& lf, const parallel::Reading& general) {
    auto withoutEstimate = [](const std::string& calls) {
        std::string out;
        for (size_t at = 0; at < calls.size();) {
            const size_t end = calls.find('\n', at);
            const std::string line = calls.substr(at, end - at);
            if (line.rfind("expect ", 0) != 0) out += line + "\n";
            at = end == std::string::npos ? calls.size() : end + 1;
        }
        return out;
    };
    EXPECT_EQ(withoutEstimate(lf.Calls), withoutEstimate(general.Calls));
    EXPECT_EQ(lf.Result.Ok, general.Result.Ok);
    EXPECT_EQ(lf.Result.Error, general.Result.Error);
    EXPECT_EQ(lf.Result.ErrorLine, general.Result.ErrorLine);
    EXPECT_EQ(lf.Result.EntitiesFound, general.Result.EntitiesFound);
    EXPECT_EQ(lf.Result.SectionEnded, general.Result.SectionEnded);
    EXPECT_EQ(lf.Result.MissingHeights, general.Result.MissingHeights);
    EXPECT_EQ(lf.Result.SkippedIncomplete, general.Result.SkippedIncomplete);
    EXPECT_EQ(lf.Result.FirstNoHeight, general.Result.FirstNoHeight);
    EXPECT_EQ(lf.Result.FirstIncomplete, general.Result.FirstIncomplete);
    EXPECT_EQ(lf.Result.PolylinesWithoutEnd, general.Result.PolylinesWithoutEnd);
    EXPECT_EQ(lf.Result.FirstPolylineWithoutEnd, general.Result.FirstPolylineWithoutEnd);
    EXPECT_EQ(parallel::Bits(lf.Min), parallel::Bits(general.Min));
    EXPECT_EQ(parallel::Bits(lf.Max), parallel::Bits(general.Max));
    EXPECT_EQ(lf.LineNo, general.LineNo);
}

// The groups of a surface as writers put them (a code of three characters and an LF, a value whose
// LF comes within its first sixteen bytes) are read in one look at each value's bytes, which also
// finds its end; every other form goes the general way, pair by pair. A file with LF line ends must
// read as the same file with CRLF line ends, which goes the general way throughout: the same calls
// with their numbers bit for bit, the same counts, lines, errors and extents (the face estimate and
// the progress go by bytes, which differ). The short road stops before a pair that brings the
// progress up to date; a large header (of a size that is most of the file) spaces those out.
TEST(DxfReader, LineFeedsAsTheGeneralWay) {
    parallel::Maker make(20261215);
    constexpr int64_t kNever = int64_t{1} << 60;
    // Numbers of every length around the sixteen bytes, and the shapes next to the common ones.
    static const char* const kValues[] = {"412345.678", "-6712000.125", "1234567.12345678", "12345678.1234567",
                                          "123456789.123456", "1234567890123456", "12345678901234567", "-.5", "5.",
                                          "0", "-0", "1e3", " 7.5", "7.5 ", "", "99999999.99999999"};
    int faces = 0, errors = 0;
    // Kept from round to round: a fresh megabyte or two each round would take most of the time in
    // page faults under the sanitizers.
    std::string text, crlf;
    for (int round = 0; round < 400; ++round) {
        std::string body = make.File(0);
        // Faces of the listed values now and then, before the rest.
        const size_t entities = body.find("ENTITIES\n");
        if (entities != std::string::npos && make.Pick(2)) {
            std::string extra;
            for (int i = make.Pick(30); i > 0; --i) {
                extra += G(0, "3DFACE") + G(8, "TIN");
                for (int code : {10, 20, 30, 11, 21, 31, 12, 22, 32, 13, 23, 33})
                    extra += G(code, make.Pick(3) ? std::to_string(412000 + make.Pick(1000)) + "." +
                                                        std::to_string(100 + make.Pick(900))
                                                  : kValues[make.Pick(static_cast<int>(std::size(kValues)))]);
            }
            body.insert(entities + 9, extra);
        }
        text.clear();
        if (make.Pick(4)) text.append("999\n").append(static_cast<size_t>(make.Pick(1'000'000)), 'h').append("\n");   // G(999, ...)
        text.append(body);
        crlf.clear();
        AppendWithCrlf(crlf, text);
        const bool swapXY = make.Pick(4) == 0, texts = make.Pick(2), fromFile = make.Pick(2);
        const size_t chunk = make.Pick(2) ? 1 + static_cast<size_t>(make.Pick(300)) : DxfLines::kChunkBytes;
        SCOPED_TRACE(testing::Message() << "round " << round << (fromFile ? " file" : " memory") << " chunk " << chunk);
        const parallel::Reading general = parallel::Read(crlf, false, 0, swapXY, texts, true, kNever, 0, 1);
        const parallel::Reading lf = parallel::Read(text, fromFile, chunk, swapXY, texts, true, kNever, 0, 1);
        ExpectAsTheGeneralWay(lf, general);
        if (HasFailure()) break;
        faces += lf.Calls.find("face ") != std::string::npos;
        errors += !lf.Result.Ok;
    }
    EXPECT_GT(faces, 200);
    EXPECT_GT(errors, 20);
}

// A face's coordinates in the order writers put them (10, 20, 30, 11, ... 32 after the layer) and
// its fourth corner after them are taken by their place in that order; any pair out of it leaves
// the rest of the face to the general loop. Each way of leaving it, at each pair of a face among
// others, reads as the same file with CRLF line ends (the general way throughout), with the axes
// as written and exchanged. A large header first spaces out the progress checks, before which the
// short road also stops; without it they fall within most faces.
TEST(DxfReader, FaceOutOfOrderAsTheGeneralWay) {
    struct Way {
        const char* Name;
        // The face's pairs (code, value) and the place k in them to change.
        void (*Change)(std::vector<std::pair<std::string, std::string>>& pairs, size_t k);
    };
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    static const Way kWays[] = {
        {"as written", [](Pairs&, size_t) {}},
        {"a colour before it", [](Pairs& p, size_t k) { p.insert(p.begin() + static_cast<ptrdiff_t>(k), {" 62", "7"}); }},
        {"a layer before it", [](Pairs& p, size_t k) { p.insert(p.begin() + static_cast<ptrdiff_t>(k), {"  8", "0"}); }},
        {"its code without the blank", [](Pairs& p, size_t k) { p[k].first.erase(0, p[k].first.find_first_not_of(' ')); }},
        {"its code of four characters", [](Pairs& p, size_t k) { p[k].first = " " + p[k].first; }},
        {"its value with a blank after it", [](Pairs& p, size_t k) { p[k].second += " "; }},
        // Where the face before had its LF: the width of a value is taken from there.
        {"its value ending in a CRLF", [](Pairs& p, size_t k) { p[k].second += "\r"; }},
        {"its value past sixteen bytes", [](Pairs& p, size_t k) { p[k].second = "412345.1234567891"; }},
        {"its value in another shape", [](Pairs& p, size_t k) { p[k].second = "4.12e5"; }},
        {"its value negative zero", [](Pairs& p, size_t k) { p[k].second = "-0"; }},
        {"its value far out", [](Pairs& p, size_t k) { p[k].second = "-99999999999.5"; }},
        {"its value no number", [](Pairs& p, size_t k) { p[k].second = "1,5"; }},
        {"given twice", [](Pairs& p, size_t k) { p.insert(p.begin() + static_cast<ptrdiff_t>(k), p[k]); }},
        {"left out", [](Pairs& p, size_t k) { p.erase(p.begin() + static_cast<ptrdiff_t>(k)); }},
        {"after the next", [](Pairs& p, size_t k) {
             if (k + 1 < p.size()) std::swap(p[k], p[k + 1]);
         }},
        {"a group 0 there", [](Pairs& p, size_t k) { p.insert(p.begin() + static_cast<ptrdiff_t>(k), {"  0", "POINT"}); }},
        {"the face ends there", [](Pairs& p, size_t k) { p.resize(k); }},
    };
    auto face = [](int i) {
        Pairs p{{"  8", "TIN"}};
        const double x = 412000 + i, y = 6712000 + i, z = 100 + i * 0.125;
        for (int corner = 0; corner < 4; ++corner)
            for (int axis = 0; axis < 3; ++axis) {
                char code[8], value[32];
                std::snprintf(code, sizeof code, "%3d", 10 * (axis + 1) + corner);
                std::snprintf(value, sizeof value, "%.3f", (axis == 0 ? x : axis == 1 ? y : z) + corner % 3);
                p.emplace_back(code, value);
            }
        return p;
    };
    auto text = [](const Pairs& p) {
        std::string t = G(0, "3DFACE");
        for (const auto& [code, value] : p) t += code + "\n" + value + "\n";
        return t;
    };
    const std::string header = G(999, std::string(size_t{1} << 20, 'h')), headerCrlf = WithCrlf(header);
    std::string plain, crlf;
    int faces = 0, errors = 0;
    for (const Way& way : kWays)
        for (size_t k = 0; k < face(0).size(); ++k)
            for (const bool spaced : {true, false})
                for (const bool swapXY : {false, true}) {
                    Pairs changed = face(1);
                    way.Change(changed, k);
                    const std::string body = text(face(0)) + text(changed) + text(face(2));
                    // The last face also at the very end of the source, with no room after it.
                    const std::string lf = Entities(body + text(face(3)));
                    const std::string end = G(0, "SECTION") + G(2, "ENTITIES") + body;
                    for (const std::string* t : {&lf, &end}) {
                        SCOPED_TRACE(testing::Message() << way.Name << " at pair " << k << (spaced ? ", spaced" : "")
                                                        << (swapXY ? ", axes exchanged" : "")
                                                        << (t == &end ? ", at the end" : ""));
                        constexpr int64_t kNever = int64_t{1} << 60;
                        // Into blocks kept from one reading to the next: a new megabyte for each would
                        // take most of the time in page faults (so no `spaced ? header : ""`, which
                        // makes a copy of the header first).
                        crlf.clear(), plain.clear();
                        if (spaced) crlf.append(headerCrlf), plain.append(header);
                        crlf.append(WithCrlf(*t));
                        plain.append(*t);
                        const parallel::Reading general = parallel::Read(crlf, false, 0, swapXY, false, true, kNever, 0, 1);
                        const parallel::Reading read = parallel::Read(plain, false, 0, swapXY, false, true, kNever, 0, 1);
                        ExpectAsTheGeneralWay(read, general);
                        if (HasFailure()) return;
                        faces += static_cast<int>(std::count(read.Calls.begin(), read.Calls.end(), 'f'));
                        errors += !read.Result.Ok;
                    }
                }
    // The rows reach what they are for: faces read, and the faces cut short by a bad number.
    EXPECT_GT(faces, 2000);
    EXPECT_GT(errors, 50);
}

// Windows of megabytes from a file on disk are taken a part per thread; a text among the faces
// makes the calling thread read on across the windows it has taken already.
TEST(DxfReader, LargeFileOnSeveralThreadsAsOnOne) {
    std::string faces;
    for (int i = 0; faces.size() < (size_t{7} << 20); ++i) {
        faces += G(0, "3DFACE") + G(8, "0");
        for (int code : {10, 20, 30, 11, 21, 31, 12, 22, 32, 13, 23, 33})
            faces += G(code, std::to_string(412000 + i % 997) + "." + std::to_string((i * code) % 1000));
        if (i % 20000 == 19999) faces += G(0, "TEXT") + G(10, "1") + G(20, "2") + G(30, "3") + G(1, "label");
    }
    const std::string text = Entities(faces);
    for (const bool texts : {false, true}) {
        SCOPED_TRACE(texts ? "texts wanted" : "texts not wanted");
        const parallel::Reading one = parallel::Read(text, false, 0, false, texts, true, int64_t{1} << 60, 0, 1);
        const parallel::Reading several = parallel::Read(text, true, DxfLines::kChunkBytes, false, texts, true, 0,
                                                         int64_t{5} << 20, 4);
        parallel::ExpectSame(one, several);
        EXPECT_NE(one.Calls.find("texts?"), std::string::npos);
    }
}

}  // namespace
