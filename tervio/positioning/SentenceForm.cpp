#include "SentenceForm.h"

#include "NmeaChecksum.h"
#include "Numbers.h"
#include "ReceiverInput.h"

#include <cmath>
#include <limits>
#include <span>

bool IsNumberIn(std::string_view field, double lowest, double highest) {
    size_t digits = 0, marks = 0;
    for (size_t i = 0; i < field.size(); ++i) {
        const char c = field[i];
        if (c >= '0' && c <= '9')
            ++digits;
        else if (c == '.')
            ++marks;
        else if (i != 0 || (c != '-' && c != '+'))
            return false;
    }
    if (digits == 0 || marks > 1) return false;
    double value = 0.0;
    constexpr platform::TDecimalRule kFieldDecimal{false, false, platform::PlusSign::BeforeNumber};
    return platform::ParseDecimal(field, value, kFieldDecimal) && value >= lowest && value <= highest;
}

namespace {

struct TRange {
    double lowest, highest;
};

// The ranges are those of the formats, not of a usual receiver: a field is held only as far as a
// reader reads it. Heights, separations, grid coordinates, DOP and ages have no bound in their
// formats; a DOP or an age is never negative.
constexpr double kUnbounded = std::numeric_limits<double>::max();
constexpr TRange kSigned{-kUnbounded, kUnbounded};
constexpr TRange kNonNegative{0.0, kUnbounded};
constexpr TRange kHeadingDeg{0.0, 360.0};
constexpr TRange kSignedHeadingDeg{-360.0, 360.0};
constexpr double kWholeMax = 2147483647.0;   // the readers read whole fields into 32 bits

enum class Kind : uint8_t {
    Word,        // one of the words, separated by '|' ("N|S")
    Latitude,    // ddmm.mmm; a plain number when the receiver writes a local grid
    Longitude,   // dddmm.mmm; likewise
    Degrees,     // degrees and minutes, the minutes' two digits before the '.', any degree digits, a sign
    Number,      // a decimal number in its range
    Count,       // digits only, at most the range's highest
};

struct TFieldRule {
    size_t index;
    Kind kind;
    TRange range{};
    std::string_view words{};
    size_t prefix = 0;           // a label before the number ("H12.750", "EHT+25.478"); alone, no number
    bool emptyAllowed = true;
    size_t maxChars = 0;         // the reader reads only this many characters (0: the whole field)
    bool geographicOnly = false; // in a local grid no reader reads the field
};

constexpr TFieldRule word(size_t i, std::string_view words, bool emptyAllowed = true) {
    return {i, Kind::Word, {}, words, 0, emptyAllowed};
}
// A hemisphere letter, read only where the coordinates are degrees and minutes.
constexpr TFieldRule hemisphere(size_t i, std::string_view words) {
    return {i, Kind::Word, {}, words, 0, true, 0, true};
}
constexpr TFieldRule number(size_t i, TRange r, size_t prefix = 0) { return {i, Kind::Number, r, {}, prefix}; }
// A count read from the whole field.
constexpr TFieldRule whole(size_t i, size_t prefix = 0) { return {i, Kind::Count, {0.0, kWholeMax}, {}, prefix}; }
// A count or code of which the reader reads only the first `chars` characters.
constexpr TFieldRule leading(size_t i, size_t chars) { return {i, Kind::Count, {0.0, kWholeMax}, {}, 0, true, chars}; }
constexpr TFieldRule latitude(size_t i) { return {i, Kind::Latitude}; }
constexpr TFieldRule longitude(size_t i) { return {i, Kind::Longitude}; }
constexpr TFieldRule degrees(size_t i, double highest) { return {i, Kind::Degrees, {-highest, highest}}; }
constexpr TFieldRule grid(size_t i) { return number(i, kSigned); }

// Where the fields stand in the line.
enum class Layout : uint8_t {
    Nmea,    // fields up to "*hh"
    Log,     // a '#' log: its header up to ';', the fields after it up to "*crc"
    Plain,   // a text message without a checksum: the whole line
};

enum class Coordinates : uint8_t { Any, Geographic, LocalGrid };

using FieldList = std::vector<std::string_view>;

struct TSentenceForm {
    std::string_view prefix;   // the start the readers dispatch on; '?' stands for any character
    std::string_view header;   // the whole first field; '?' stands for a capital letter or a digit
    Layout layout;
    Coordinates coordinates;
    size_t minFields, maxFields;   // counting the header; of a log, its fields after ';'
    // The message of the kind that the readers take (nullptr: every one); the kind's other messages
    // only hold no delimiter in their fields.
    bool (*onlyWhen)(std::string_view line, const FieldList& fields);
    std::span<const TFieldRule> rules;   // fields not listed hold no sentence delimiter
};

constexpr size_t kAnyCount = SIZE_MAX;

// Only the fields some reader reads are listed; the time, the units, the reference station and the
// like only hold no delimiter.
// GGA: latitude, N/S, longitude, E/W, fix indicator (its first character read; the two-digit
// indicators 10..13 read as 1, and whole by the UTM reader), satellites (the first two characters),
// DOP, height, geoid separation, correction age. Fields 1 time, 10 and 12 units, 14 station (left
// off by some receivers, letters or digits).
constexpr TFieldRule kGga[] = {
    latitude(2),   hemisphere(3, "N|S"),    longitude(4),        hemisphere(5, "E|W"),
    leading(6, 2), leading(7, 2),           number(8, kNonNegative), number(9, kSigned),
    number(11, kSigned), number(13, kNonNegative),
};
// $PNCTGGA: the GGA fields, then the mode field: StarFire satellite and navigation mode, two digits each.
constexpr TFieldRule kPnctgga[] = {
    latitude(2),   hemisphere(3, "N|S"),    longitude(4),        hemisphere(5, "E|W"),
    leading(6, 2), leading(7, 2),           number(8, kNonNegative), number(9, kSigned),
    number(11, kSigned), number(13, kNonNegative), leading(15, 4),
};
constexpr TFieldRule kHdt[] = {number(1, kHeadingDeg)};
constexpr TFieldRule kAt[] = {number(3, kHeadingDeg)};
// $PASHR position: satellites, DOP, latitude, longitude, height (the solution code is compared as text).
constexpr TFieldRule kPashr[] = {
    whole(4),        number(5, kNonNegative), latitude(6), word(7, "N|S"),
    longitude(8),    word(9, "E|W"),          number(10, kSigned),
};
// $PTNL,PJK: north, east, quality (first character), satellites (first two), DOP, a three-letter
// label ("EHT", "GHT") and the height, the label alone when there is none.
constexpr TFieldRule kPjk[] = {
    word(1, "PJK", false), grid(4), grid(6), leading(8, 2), leading(9, 2), number(10, kNonNegative),
    number(11, kSigned, 3),
};
// $G?LLK / $G?LLQ: east, north, quality, satellites, DOP or coordinate quality, height.
constexpr TFieldRule kLlk[] = {
    grid(3), grid(5), whole(7), whole(8), number(9, kNonNegative), number(10, kSigned),
};
// $PLEIR,ORP: quality, DOP, GPS and GLONASS satellites, both antennas, the heading.
constexpr TFieldRule kOrpGeographic[] = {
    word(1, "ORP", false), whole(4),        number(11, kNonNegative), whole(12),          whole(13),
    degrees(14, 90.0),     degrees(15, 180.0), number(16, kSigned),   degrees(24, 90.0), degrees(25, 180.0),
    number(31, kSignedHeadingDeg),
};
constexpr TFieldRule kOrpLocalGrid[] = {
    word(1, "ORP", false), whole(4), number(11, kNonNegative), whole(12), whole(13),
    grid(14),              grid(15), number(16, kSigned),      grid(25),  grid(26),
    number(32, kSignedHeadingDeg),
};
// #BESTUTMA after ';': north, east, height, undulation, satellites tracked.
constexpr TFieldRule kBestUtm[] = {
    grid(4), grid(5), number(6, kSigned), number(7, kSigned), whole(15),
};
// GRIL MP: north, east, a letter and the height. NP: error value, satellites and VDOP after a letter, HDOP.
constexpr TFieldRule kGrilMp[] = {grid(8), grid(9), number(10, kSigned, 1)};
constexpr TFieldRule kGrilNp[] = {whole(4), whole(6, 1), number(14, kNonNegative), number(15, kNonNegative, 1)};

bool pashrPosition(std::string_view, const FieldList& f) { return StrictInt(FieldAt(f, 4)).has_value(); }
bool trimblePjk(std::string_view, const FieldList& f) { return FieldAt(f, 1) == "PJK"; }
bool leicaOrp(std::string_view, const FieldList& f) { return FieldAt(f, 1) == "ORP"; }
bool grilMp(std::string_view line, const FieldList&) { return CountChar(line, ',') == 11; }
bool grilNp(std::string_view line, const FieldList&) { return CountChar(line, ',') == 27; }

// In the order the readers tell the kinds apart.
constexpr TSentenceForm kForms[] = {
    {"$??GGA", "$??GGA", Layout::Nmea, Coordinates::Any, 14, 15, nullptr, kGga},
    {"$PNCTGGA", "$PNCTGGA", Layout::Nmea, Coordinates::Any, 16, 16, nullptr, kPnctgga},
    {"???HDT", "$??HDT", Layout::Nmea, Coordinates::Any, 2, 3, nullptr, kHdt},
    {"???AT,", "$??AT", Layout::Nmea, Coordinates::Any, 4, kAnyCount, nullptr, kAt},
    {"$PASHR", "$PASHR", Layout::Nmea, Coordinates::Any, 18, kAnyCount, pashrPosition, kPashr},
    {"$PTNL,", "$PTNL", Layout::Nmea, Coordinates::Any, 12, kAnyCount, trimblePjk, kPjk},
    {"$G?LLK", "$G?LLK", Layout::Nmea, Coordinates::Any, 12, 12, nullptr, kLlk},
    {"$G?LLQ", "$G?LLQ", Layout::Nmea, Coordinates::Any, 12, 12, nullptr, kLlk},
    {"$PLEIR,", "$PLEIR", Layout::Nmea, Coordinates::Geographic, 17, kAnyCount, leicaOrp, kOrpGeographic},
    {"$PLEIR,", "$PLEIR", Layout::Nmea, Coordinates::LocalGrid, 17, kAnyCount, leicaOrp, kOrpLocalGrid},
    {"#BESTUTMA", "#BESTUTMA", Layout::Log, Coordinates::Any, 16, kAnyCount, nullptr, kBestUtm},
    {"MP", "MP", Layout::Plain, Coordinates::Any, 12, 12, grilMp, kGrilMp},
    {"NP", "NP", Layout::Plain, Coordinates::Any, 28, 28, grilNp, kGrilNp},
};

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isAddressChar(char c) { return isDigit(c) || (c >= 'A' && c <= 'Z'); }
bool isDelimiter(char c) { return c == '$' || c == '#' || c == '*'; }

bool startsLike(std::string_view line, std::string_view prefix) {
    if (line.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (prefix[i] != '?' && prefix[i] != line[i]) return false;
    return true;
}

bool isHeader(std::string_view field, std::string_view header) {
    if (field.size() != header.size()) return false;
    for (size_t i = 0; i < header.size(); ++i)
        if (header[i] == '?' ? !isAddressChar(field[i]) : header[i] != field[i]) return false;
    return true;
}

bool isWord(std::string_view field, std::string_view words) {
    for (const std::string_view w : SplitFields(words, '|'))
        if (field == w) return true;
    return false;
}

bool isAllDigits(std::string_view field) {
    if (field.empty()) return false;
    for (char c : field)
        if (!isDigit(c)) return false;
    return true;
}

// Degrees and minutes as the readers take them: with `degreeDigits` fixed (0: all digits but the
// two before the '.'), minutes below 60 and the angle within `highest`.
bool isDegreesMinutes(std::string_view field, size_t degreeDigits, double highest, bool signAllowed) {
    if (signAllowed && !field.empty() && (field[0] == '-' || field[0] == '+')) field.remove_prefix(1);
    const size_t dot = field.find('.');
    const std::string_view whole = field.substr(0, dot);
    if (!isAllDigits(whole) || whole.size() < 2 + (degreeDigits == 0 ? 0 : degreeDigits)) return false;
    if (degreeDigits != 0 && whole.size() != degreeDigits + 2) return false;
    if (dot != std::string_view::npos && !isAllDigits(field.substr(dot + 1))) return false;
    const size_t minutesAt = whole.size() - 2;
    double minutes = 0.0;
    if (!IsNumberIn(field.substr(minutesAt), 0.0, 60.0)) return false;
    platform::ParseDecimal(field.substr(minutesAt), minutes, platform::kExactDecimal);
    double deg = 0.0;
    for (char c : whole.substr(0, minutesAt)) deg = deg * 10.0 + (c - '0');
    return minutes < 60.0 && deg + minutes / 60.0 <= highest;
}

bool holdsNoDelimiter(std::string_view text) {
    for (char c : text)
        if (isDelimiter(c)) return false;
    return true;
}

bool fieldHasForm(std::string_view field, const TFieldRule& rule, bool localGrid) {
    if (rule.geographicOnly && localGrid) return holdsNoDelimiter(field);
    if (field.empty()) return rule.emptyAllowed;
    if (rule.prefix > 0) {
        if (field.size() < rule.prefix) return false;
        for (char c : field.substr(0, rule.prefix))
            if (isDelimiter(c) || c == ',') return false;
        field.remove_prefix(rule.prefix);
        if (field.empty()) return rule.emptyAllowed;   // the label alone: no number, as an empty field
    }
    if (rule.maxChars > 0 && field.size() > rule.maxChars) return false;
    switch (rule.kind) {
    case Kind::Word: return isWord(field, rule.words);
    case Kind::Latitude:
        return localGrid ? IsNumberIn(field, kSigned.lowest, kSigned.highest) : isDegreesMinutes(field, 2, 90.0, false);
    case Kind::Longitude:
        return localGrid ? IsNumberIn(field, kSigned.lowest, kSigned.highest) : isDegreesMinutes(field, 3, 180.0, false);
    case Kind::Degrees: return isDegreesMinutes(field, 0, rule.range.highest, true);
    case Kind::Number: return IsNumberIn(field, rule.range.lowest, rule.range.highest);
    case Kind::Count: return isAllDigits(field) && IsNumberIn(field, 0.0, rule.range.highest);
    }
    return false;
}

// A '$' sentence and a '#' log start with their address: capital letters and digits.
bool hasAddress(std::string_view line) {
    if (line.empty() || (line[0] != '$' && line[0] != '#')) return true;
    const std::string_view address = line.substr(1, line.find_first_of(",;*") - 1);
    if (address.empty()) return false;
    for (char c : address)
        if (!isAddressChar(c)) return false;
    return true;
}

const TSentenceForm* formOf(std::string_view line, bool localGrid) {
    for (const TSentenceForm& form : kForms) {
        if (!startsLike(line, form.prefix)) continue;
        if (form.coordinates == Coordinates::Geographic && localGrid) continue;
        if (form.coordinates == Coordinates::LocalGrid && !localGrid) continue;
        return &form;
    }
    return nullptr;
}

}  // namespace

bool HasSentenceForm(std::string_view line, bool localGrid) {
    if (!hasAddress(line)) return false;
    const TSentenceForm* form = formOf(line, localGrid);
    if (form == nullptr) return true;
    // The fields as the readers split them.
    FieldList fields;
    std::string_view head;
    switch (form->layout) {
    case Layout::Nmea: fields = SplitFields(SentenceBody(line)); head = fields[0]; break;
    case Layout::Plain: fields = SplitFields(line); head = fields[0]; break;
    case Layout::Log: {
        const size_t semicolon = line.find(';');
        if (semicolon == std::string_view::npos) return false;
        const std::string_view logHeader = line.substr(0, semicolon);
        if (!holdsNoDelimiter(logHeader.substr(1))) return false;
        head = logHeader.substr(0, logHeader.find(','));
        fields = SplitFields(SentenceBody(line.substr(semicolon + 1)));
        break;
    }
    }
    // A message of the kind that holds no position (a $PASHR attitude) is still one sentence.
    if (form->onlyWhen != nullptr && !form->onlyWhen(line, fields)) {
        for (size_t i = 1; i < fields.size(); ++i)
            if (!holdsNoDelimiter(fields[i])) return false;
        return true;
    }
    if (!isHeader(head, form->header)) return false;
    if (fields.size() < form->minFields || fields.size() > form->maxFields) return false;
    const size_t firstField = form->layout == Layout::Log ? 0 : 1;
    for (size_t i = firstField; i < fields.size(); ++i) {
        const TFieldRule* rule = nullptr;
        for (const TFieldRule& r : form->rules)
            if (r.index == i) rule = &r;
        if (rule != nullptr ? !fieldHasForm(fields[i], *rule, localGrid) : !holdsNoDelimiter(fields[i])) return false;
    }
    return true;
}

bool IsWholeGga(std::string_view line) {
    return startsLike(line, "$??GGA,") && platform::PassesNmeaChecksum(line) && HasSentenceForm(line, false);
}
