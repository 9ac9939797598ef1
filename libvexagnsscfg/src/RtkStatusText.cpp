/*
 * Turns the three binary RTK replies into label texts by reading fields at fixed byte offsets. The
 * u8 to f32 readers build little-endian values byte by byte, so the host's byte order does not
 * matter. Each decoder checks the reply's size against the last byte it reads before it reads
 * anything. Numbers are formatted through to_chars, so the process locale never changes the
 * decimal point. A result lists only the labels that change, together with whether the search
 * labels show.
 */
#include "RtkStatusText.h"

#include <bit>
#include <charconv>
#include <cmath>

namespace vexacfg {

namespace {

// A raw vector value of 2048 is 1.00 m; -4096 is -2.00 m.
constexpr float kVectorUnit = 1.0f / 2048.0f;   // 2^-11 m
constexpr std::size_t kRtkEntryBytes = 12;

// Each reader takes bytes at an offset the caller has already bounds-checked. u16 of 0x34,0x12
// gives 0x1234.
std::uint8_t u8(std::string_view r, std::size_t at) { return static_cast<std::uint8_t>(r[at]); }
std::uint16_t u16(std::string_view r, std::size_t at) {
    return static_cast<std::uint16_t>(u8(r, at) | (u8(r, at + 1) << 8));
}
std::uint32_t u32(std::string_view r, std::size_t at) {
    return static_cast<std::uint32_t>(u8(r, at)) | (static_cast<std::uint32_t>(u8(r, at + 1)) << 8) |
           (static_cast<std::uint32_t>(u8(r, at + 2)) << 16) | (static_cast<std::uint32_t>(u8(r, at + 3)) << 24);
}
std::int32_t i32(std::string_view r, std::size_t at) { return static_cast<std::int32_t>(u32(r, at)); }
float f32(std::string_view r, std::size_t at) { return std::bit_cast<float>(u32(r, at)); }

// printf's "%.Nf" in the C locale, whatever the process's locale is.
std::string fixed(double v, int decimals) {
    // The largest double printed in fixed notation with up to six decimals needs about 317
    // characters (309 digits, sign, point, decimals), so 400 is enough; "?" covers any other
    // to_chars failure.
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    if (r.ec != std::errc()) return "?";
    return std::string(buf, r.ptr);
}

std::string num(long long v) { return std::to_string(v); }

const char* const kModes[] = {"Non differential", "DGPS", "StarFire dual", "RTK float", "RTK extend",
                              "RTK wide lenght fixed", "RTK L1 fixed", "RTK dual fixed", "StarFire degrade"};
const char* const kSources[] = {"(WAAS)", "(WAAS_TEST_MODE)", "(SF)", "(RTCM1)", "(RTCM9)", "(EGNOS)", "(MSAS)", "(GAGAN)"};
const char* const kFormats[] = {"(NCT5B)", "(NCT5E)", "(RTCM1819)", "(RTCM2021)", "(CMR)", "(CMR+)",
                                "(RTCM3 L1-compact)", "(RTCM3 L1-full)", "(RTCM3 dual-compact)",
                                "(RTCM3 dual-full)", "(RTCM3.1)"};
const char* const kSearch[] = {"Fix not ready", "Too few satellites", "Bad rms", "Bad PDOP", "Too few sats search",
                               "Nothing to fix", "Waiting for consistent winner", "Fix success",
                               "Status singular mattrix"};
const char* const kConstellations[] = {"none", "GPS", "GLONASS", "GPS+GLONASS", "SBAS", "GPS+SBAS", "GLONASS+SBAS",
                                       "GPS+GLO+SBAS"};

// 0 to 3 grade as Excellent, 4 to 12 as Good, and 13 or more as Weak; a figure of 4 gives "North:
// Good (4)".
std::string accuracy(const char* axis, std::uint8_t figure) {
    const char* grade = figure > 12 ? "Weak" : figure >= 4 ? "Good" : "Excellent";
    return std::string(axis) + grade + " (" + num(figure) + ")";
}

}  // namespace

// This is a linear search by name in which the first match wins. The order of the labels does not
// matter to callers that look texts up by name.
std::optional<std::string> RtkTexts::Text(std::string_view name) const {
    for (const RtkLabel& l : labels)
        if (l.name == name) return l.text;
    return std::nullopt;
}

// For codes 0 to 7 this is the number of set bits, matching the constellation table (1 GPS, 2
// GLONASS, 4 SBAS). Code 7, and any code of 8 or more, skips three entries.
int RtkEntrySkip(std::uint8_t code) {
    switch (code) {
    case 0: return 0;
    case 1: case 2: case 4: return 1;
    case 3: case 5: case 6: return 2;
    default: return 3;
    }
}

std::optional<RtkTexts> DecodeRtkStatus(std::string_view r) {
    constexpr std::size_t kCode = 36;
    if (r.size() <= kCode) return std::nullopt;
    const std::uint8_t code = u8(r, kCode);
    // For example, code 3 (GPS+GLONASS) skips two 12-byte entries, so the vector starts at 61 and
    // the age at 73, and the reply must hold at least 75 bytes. Code 0 needs 51. Every fixed
    // offset read below lies under 51, so this check covers them too.
    const std::size_t vector = 37 + kRtkEntryBytes * static_cast<std::size_t>(RtkEntrySkip(code));
    const std::size_t age = vector + 12;
    if (r.size() < age + 2) return std::nullopt;

    RtkTexts t;
    // Bits 0 to 4, 6 and 7 add text; bit 5 adds none. Flags 0x05 give "Status: Nav valid,3D".
    const std::uint8_t flags = u8(r, 22);
    std::string status = "Status: ";
    const std::pair<int, const char*> flagTexts[] = {{0, "Nav valid"}, {1, ",SET"},    {2, ",3D"},     {3, ",Dual freq"},
                                                     {4, ",User datum"}, {6, ",Geoid99"}, {7, ",GGM02"}};
    for (const auto& [bit, text] : flagTexts)
        if (flags & (1u << bit)) status += text;
    t.labels.push_back({"Label1", status});

    const std::uint8_t solution = u8(r, 23);
    // The high nibble is the mode and the low nibble its source or format. 0x34 gives mode 3 with
    // format 4: "Solution: RTK float(CMR)". Mode 1 takes a source suffix, modes above 2 a format
    // suffix, and mode 2 neither.
    const int mode = solution >> 4, low = solution & 0x0F;
    std::string sol = std::string("Solution: ") + (mode < 9 ? kModes[mode] : "unknown");
    if (mode == 1 && low < 8) sol += kSources[low];
    if (mode > 2 && low < 11) sol += kFormats[low];
    t.labels.push_back({"Label2", sol});

    // The search state shows only below mode 5, that is, before any fixed solution; otherwise
    // searchShown is false and the window hides Label3 and Label4.
    t.searchShown = mode < 5;
    if (mode < 5) {
        const std::uint16_t search = u16(r, 30);
        t.labels.push_back({"Label3", std::string("RTK search flag: ") + (search < 9 ? kSearch[search] : "unknown")});
        t.labels.push_back({"Label4", "RTK search duration:" + num(i32(r, 32))});
    }
    // The age is counted in hundredths, so a raw value of 150 shows as "1.50".
    t.labels.push_back({"Label5", "RTK correction age:" + fixed(u16(r, age) * 0.01, 2)});
    t.labels.push_back({"Label6", std::string("Constellation: ") + (code < 8 ? kConstellations[code] : "unknown")});

    const float north = static_cast<float>(i32(r, vector)) * kVectorUnit;
    const float east = static_cast<float>(i32(r, vector + 4)) * kVectorUnit;
    const float up = static_cast<float>(i32(r, vector + 8)) * kVectorUnit;
    t.labels.push_back({"Label7", "North: " + fixed(north, 2) + " m"});
    t.labels.push_back({"Label8", "East: " + fixed(east, 2) + " m"});
    t.labels.push_back({"Label9", "Up: " + fixed(up, 2) + " m"});
    // The distance is computed from the rounded-from-raw float components, not from the raw
    // integers.
    t.labels.push_back({"Label12", "Distance: " + fixed(std::sqrt(north * north + east * east + up * up), 2) + " m"});
    t.labels.push_back({"Label10", "Rover: " + num(u8(r, 27)) + " satellites"});
    t.labels.push_back({"Label11", "Base: " + num(u8(r, 26)) + " satellites"});
    return t;
}

std::string ArcText(const char* prefix, std::int32_t v) {
    // Every quotient truncated toward zero: south and west give negative parts throughout.
    const std::int64_t value = v;
    // 60°30'15.5" is 446086144: seconds is 217815, degrees 60, and rest 3718144, so minutes is
    // 3718144/2048 = 1815, then /60 = 30. secs is 31744/2048 = 15.5, giving "60º 30' 15.500000".
    // For -2048*3601, rest is -2048, minutes 0 and secs -1, giving "-1º 0' -1.000000".
    const std::int64_t seconds = value / 2048;
    const std::int64_t degrees = seconds / 3600;
    const std::int64_t rest = value - degrees * 3600 * 2048;
    const std::int64_t minutes = (rest / 2048) / 60;
    const float secs = static_cast<float>(rest - minutes * 60 * 2048) * (1.0f / 2048.0f);
    return std::string(prefix) + num(degrees) + "\u00BA " + num(minutes) + "' " + fixed(secs, 6) + "\"";
}

std::optional<RtkTexts> DecodePvt(std::string_view r) {
    constexpr std::size_t kUse = 65;
    if (r.size() <= kUse) return std::nullopt;
    const std::uint8_t use = u8(r, kUse);
    // Byte 65 selects the solution masks. A single bit from 1 to 16 means one mask at 66, and 3,
    // 5, 6 or 7 mean a second at 74. Any other value reads neither mask and needs only 66 bytes.
    const bool one = use == 1 || use == 2 || use == 4 || use == 8 || use == 16;
    const bool several = use == 3 || use == 5 || use == 6 || use == 7;
    if ((one && r.size() < 70) || (several && r.size() < 78)) return std::nullopt;

    RtkTexts t;
    t.labels.push_back({"Label13", ArcText("Lat: ", i32(r, 17))});
    t.labels.push_back({"Label14", ArcText("Lon: ", i32(r, 21))});
    // The height is in millimetres: 123456 shows as "Height:123.456 m".
    t.labels.push_back({"Label15", "Height:" + fixed(i32(r, 26) * 0.001, 3) + " m"});
    t.labels.push_back({"Label16", accuracy("North: ", u8(r, 39))});
    t.labels.push_back({"Label17", accuracy("East: ", u8(r, 40))});
    t.labels.push_back({"Label18", accuracy("Up: ", u8(r, 41))});
    t.labels.push_back({"Label19", "Position FOM: " + num(u8(r, 57)) + " cm"});
    if (one) {
        // The count is the set bits of the 32-bit mask; 0x0000000F gives 4.
        t.labels.push_back({"Label20", "Position solution: " + num(std::popcount(u32(r, 66)))});
    } else if (several) {
        // Masks with 4 and 3 bits set give "Position solution: 7 (4/3)".
        const int first = std::popcount(u32(r, 66)), second = std::popcount(u32(r, 74));
        t.labels.push_back({"Label20", "Position solution: " + num(first + second) + " (" + num(first) + "/" +
                                           num(second) + ")"});
    }
    return t;
}

std::optional<RtkTexts> DecodeMbRtk(std::string_view r) {
    // The last field read is the u16 at 65 and 66, hence 67 bytes.
    if (r.size() < 67) return std::nullopt;
    RtkTexts t;
    // Bit 0 means fixed, bits 1 to 3 index the differential mode and bits 4 and 5 the base mode.
    // The masks keep both indices inside their tables. For example, 0x2B gives "Status: 3D, MBRTK
    // without latency, RTK, fixed", and diff indices 6 and 7 add nothing.
    const std::uint8_t s = u8(r, 24);
    const bool fixedSolution = (s & 1) != 0;
    const char* const baseModes[] = {" Not in MBRTK mode,", " Unknown,", " MBRTK without latency,", " MBRTK with latency,"};
    const char* const diffModes[] = {" non diff", " DGPS code", " WAAS", " WCT", " RTG", " RTK", "", ""};
    std::string status = "Status: ";
    if (fixedSolution) status += "3D,";
    status += baseModes[(s >> 4) & 3];
    status += diffModes[(s >> 1) & 7];
    status += fixedSolution ? ", fixed" : ", float";
    t.labels.push_back({"Label21", status});
    t.labels.push_back({"Label22", "Heading: " + fixed(f32(r, 25), 2) + " deg (RMS error: " + fixed(f32(r, 29), 2) + " deg)"});
    const float n = f32(r, 33), e = f32(r, 37), u = f32(r, 41);
    t.labels.push_back({"Label23", "Baseline:  N " + fixed(n, 3) + " m, E " + fixed(e, 3) + " m, U " + fixed(u, 3) +
                                       " m, distance " + fixed(std::sqrt(n * n + e * e + u * u), 3) + " m"});
    t.labels.push_back({"Label24", "Baseline RMS errors:  N " + num(u16(r, 45)) + " mm, E " + num(u16(r, 47)) + " mm, U " +
                                       num(u16(r, 49)) + " mm,"});
    t.labels.push_back({"Label25", "Baseline velocity:  N " + fixed(f32(r, 51), 3) + " m/s, E " + fixed(f32(r, 55), 3) +
                                       " m/s, U " + fixed(f32(r, 59), 3) + " m/s"});
    t.labels.push_back({"Label26", "RTK latency: " + num(u16(r, 63)) + " ms, Base delta pos latency " + num(u16(r, 65)) + " ms"});
    return t;
}

// Only Label1 changes and searchShown stays unset, so the other labels keep their last decoded
// texts.
RtkTexts RtkStatusTimeout() { return {{{"Label1", "Status: REQUEST TIMEOUT!"}}, std::nullopt}; }

// Only the position labels change; the accuracy, FOM and solution labels keep their earlier texts.
RtkTexts PvtTimeout() {
    return {{{"Label13", "Lat: REQUEST TIMEOUT!"}, {"Label14", "Lon: REQUEST TIMEOUT!"}, {"Label15", "Height: REQUEST TIMEOUT!"}},
            std::nullopt};
}

RtkTexts MbRtkTimeout() { return {{{"Label21", "Status: REQUEST TIMEOUT!"}}, std::nullopt}; }

}  // namespace vexacfg
