// The form of the sentences the readers take: a sentence cut short and run into the next whole one
// never becomes a position, a heading or a quality, even when the joined line's checksum matches,
// and never reaches the NTRIP caster; whole sentences as real receivers send them, no-fix ones
// included, are taken by every reader of their kind with the quality of its row.
#include <gtest/gtest.h>

#include "ReceiverTestSupport.h"
#include "Satio.h"
#include "satio.h"
#include "SentenceForm.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <set>

using rxtest::Rig;
using rxtest::withChecksum;

namespace {

// The first `n` lines of a capture that start with `prefix` and whose second field is not empty.
std::vector<std::string> captureLines(const std::string& name, const std::string& prefix, size_t n) {
    std::vector<std::string> lines;
    for (const std::string& line : rxtest::captureLines(name)) {
        if (lines.size() == n) break;
        if (line.starts_with(prefix) && line.size() > prefix.size() + 1 && line[prefix.size() + 1] != ',')
            lines.push_back(line);
    }
    return lines;
}

enum class Path { Port, HeadingPort, Device };

struct Reader {
    const char* name;
    int32_t gpsType;
    int32_t style;
    Path path = Path::Port;
};

// What a sentence can move: the position record's position and quality, the direction record's heading.
struct Reading {
    double x, y, z, latitude, longitude, height, heading;
    int32_t quality, newPosition, fixType;
    size_t forwarded;
    bool operator==(const Reading&) const = default;
};

Reading readingOf(const Rig& rig) {
    const aGPS& p = rig.position;
    return {p.X, p.Y, p.Z, p.Latitude, p.Longitude, p.Height, rig.direction.Heading,
            p.Quality, p.NewPosition, p.FixType, rig.forwarded.size()};
}

void feedTo(Rig& rig, const Reader& reader, const std::string& line) {
    rig.settings.GpsType = reader.gpsType;
    rig.settings.GpsJavadStyle = reader.style;
    TReceiverContext ctx = rig.ctx();
    if (reader.path == Path::Device) {
        DecodePNCTGGA(ctx, line + std::string(1, '\0'), rig.position);
        return;
    }
    TBytePort port(line + "\r\n");
    if (reader.path == Path::HeadingPort)
        ReadHeadingPort(ctx, port.InCount(), port, rig.position);
    else
        ReadReceiverPort(ctx, port.InCount(), port, rig.position);
}

std::vector<std::string> splitAt(const std::string& text, char c) {
    std::vector<std::string> parts(1);
    for (char x : text) {
        if (x == c)
            parts.emplace_back();
        else
            parts.back() += x;
    }
    return parts;
}

std::string joined(const std::vector<std::string>& parts, char c) {
    std::string text;
    for (size_t i = 0; i < parts.size(); ++i) text += (i ? std::string(1, c) : "") + parts[i];
    return text;
}

// The same sentence as a receiver might have sent it at another moment: every decimal fraction gets
// other digits and another length (degrees and minutes keep at least two decimals, other numbers
// may lose their point), the checksum is written anew. Nothing but digits and points changes.
std::string variant(const std::string& sentence, std::mt19937& rng) {
    const size_t star = sentence.rfind('*');
    std::vector<std::string> f = splitAt(sentence.substr(0, star), ',');
    for (size_t i = 1; i < f.size(); ++i) {
        const std::string& v = f[i];
        const size_t dot = v.find('.');
        if (dot == std::string::npos || dot == 0) continue;
        const size_t signs = v[0] == '-' || v[0] == '+' ? 1 : 0;
        const std::string whole = v.substr(signs, dot - signs);
        if (whole.empty() || whole.find_first_not_of("0123456789") != std::string::npos ||
            v.find_first_not_of("0123456789", dot + 1) != std::string::npos)
            continue;
        const bool degreesMinutes = whole.size() == 4 || whole.size() == 5;
        const int decimals = std::uniform_int_distribution<int>(degreesMinutes ? 2 : 0, 4)(rng);
        std::string out = v.substr(0, dot);
        if (decimals > 0) out += '.';
        for (int d = 0; d < decimals; ++d) out += static_cast<char>('0' + rng() % 10);
        f[i] = out;
    }
    return withChecksum(joined(f, ','));
}

struct Cut {
    std::string line;    // the cut part run into the whole sentence
    bool checksumOfTheWhole;   // the line ends in the whole sentence's own "*hh", which matches
};

// A variant of the cut sentence with where its fields start and the XOR of every prefix after '$'.
struct Variant {
    std::string line;
    std::vector<size_t> fieldStart;
    std::vector<unsigned> prefixXor;   // [n]: XOR of characters 1 .. n-1
};

std::vector<Variant> variantsOf(const std::string& a, std::mt19937& rng) {
    std::vector<Variant> out;
    if (!a.starts_with('$')) return out;
    for (int i = 0; i < 300; ++i) {
        Variant v{variant(a, rng), {0}, {0, 0}};
        for (size_t c = 0; c < v.line.size(); ++c)
            if (v.line[c] == ',') v.fieldStart.push_back(c + 1);
        for (size_t c = 1; c < v.line.size(); ++c)
            v.prefixXor.push_back(v.prefixXor.back() ^ static_cast<unsigned char>(v.line[c]));
        out.push_back(std::move(v));
    }
    return out;
}

// The sentence `a` cut at byte `k` and run into `b`. A joined line's checksum matches when the XOR
// of the cut part after its '$' equals '$'. Among variants of `a` the search takes one cut at the
// same place in the same field that meets this; when the letters before the cut are odd in number
// none can (bit 6 of the XOR counts them, and only digits and points vary), and the joined line gets
// a checksum of its own instead, so that every cut still shows what the form alone refuses.
Cut cutAndJoin(const std::string& a, size_t k, const std::string& b, const std::vector<Variant>& variants) {
    if (!a.starts_with('$')) return {a.substr(0, k) + b, false};   // logs and messages without "*hh"
    size_t field = 0, start = 0;
    for (size_t i = 0; i < k; ++i)
        if (a[i] == ',') ++field, start = i + 1;
    const size_t offset = k - start;
    for (const Variant& v : variants) {
        if (field >= v.fieldStart.size()) continue;
        const size_t end = field + 1 < v.fieldStart.size() ? v.fieldStart[field + 1] - 1 : v.line.size();
        const size_t at = v.fieldStart[field] + offset;
        if (at > end) continue;
        if (v.prefixXor[at] == '$') return {v.line.substr(0, at) + b, true};
    }
    const std::string part = a.substr(0, k);
    return {withChecksum(part + b.substr(0, b.rfind('*'))), false};
}

struct Kind {
    const char* name;
    std::vector<Reader> readers;
    std::string a, b;   // two whole sentences of the kind
};

std::vector<std::string> orpFields(bool localGrid) {
    std::vector<std::string> f(localGrid ? 27 : 34, "");
    f[0] = "$PLEIR";
    f[1] = "ORP";
    f[2] = "120000.00";
    f[4] = "254";
    f[11] = "1.2";
    f[12] = "9";
    f[13] = "6";
    if (localGrid) {
        f[14] = "6537589.672";
        f[15] = "764413.024";
        f[16] = "324.110";
        f[25] = "6537590.672";
        f[26] = "764413.024";
    } else {
        f[14] = "5230.5000";
        f[15] = "01330.0000";
        f[16] = "45.000";
        f[24] = "5230.5008";
        f[25] = "01330.0001";
        f[31] = "90.00";
    }
    return f;
}

std::string orp(bool localGrid, const char* north) {
    std::vector<std::string> f = orpFields(localGrid);
    f[14] = north;
    return withChecksum(joined(f, ','));
}

std::string grilNp(const char* hdop) {
    std::string s = "NP,a,b,c,0,F,S12";
    for (int i = 7; i <= 13; ++i) s += ",0";
    s += std::string(",") + hdop + ",V0.8";
    for (int i = 16; i <= 27; ++i) s += ",0";
    return s;
}

const std::string kBestUtm =
    "#BESTUTMA,COM1,0,73.0,FINESTEERING,1419,336209.000,00000040,eb16,2724;SOL_COMPUTED,NARROW_INT,11,U,"
    "5666936.4417,707279.3875,1063.8401,-16.2712,WGS84,0.0135,0.0084,0.0173,\"AAAA\",1.000,0.000,8,8,8,8,0,01,0,"
    "03*a6d06321";

std::vector<Kind> kinds() {
    const std::vector<std::string> gga = captureLines("nmea-fuzzy-cases.log", "$GPGGA", 2);
    const std::vector<std::string> hdt = captureLines("hemi.log", "$GPHDT", 2);
    const std::string pnct = "$PNCTGGA,123519.00,5230.5000,S,01330.0000,W,4,12,1.3,45.000,M,40.000,M,2.0,0000,0132";
    return {
        {"GGA",
         {{"generic", 2, 1}, {"sirf", 13, 1}, {"ashtech", 5, 1}, {"datagrid", 9, 1}, {"datagrid local grid", 9, 2},
          {"sokkia", 7, 1}, {"sokkia fix only", 7, 2}},
         gga.at(0), gga.at(1)},
        {"PNCTGGA", {{"serial", 12, 1}, {"device", 12, 1, Path::Device}}, withChecksum(pnct),
         withChecksum("$PNCTGGA,123520.00,5231.5000,S,01331.0000,W,4,12,1.3,46.000,M,40.000,M,2.0,0000,0132")},
        {"HDT", {{"generic", 2, 1}, {"trimble", 1, 2}, {"heading port", 0, 1, Path::HeadingPort}}, hdt.at(0), hdt.at(1)},
        {"AT", {{"heading port", 0, 1, Path::HeadingPort}}, withChecksum("$PSAT,HPR,123519.00,180.52,-1.20,0.35,N"),
         withChecksum("$PSAT,HPR,123519.20,181.25,-1.10,0.30,N")},
        {"PASHR", {{"ashtech", 6, 1}},
         withChecksum("$PASHR,POS,0,123519.00,07,1.6,5230.5000,S,01330.0000,W,45.25,,,,,,,221"),
         withChecksum("$PASHR,POS,0,123520.00,08,1.5,5231.5000,S,01331.0000,W,46.25,,,,,,,221")},
        {"PJK", {{"trimble", 1, 2}},
         withChecksum("$PTNL,PJK,202831.50,011112,+805083.350,N,+388997.346,E,3,15,1.2,EHT+25.478,M"),
         withChecksum("$PTNL,PJK,202832.50,011112,+805090.000,N,+388990.000,E,3,15,1.2,EHT+26.000,M")},
        {"LLK", {{"leica", 3, 2}},
         withChecksum("$GPLLK,113616.00,041006,764413.024,M,6537589.672,M,3,08,0.010,324.11,M"),
         withChecksum("$GPLLK,113617.00,041006,764420.000,M,6537580.000,M,3,08,0.010,325.00,M")},
        {"LLQ", {{"leica", 3, 2}},
         withChecksum("$GPLLQ,113616.00,041006,764414.000,M,6537590.000,M,3,09,0.020,324.50,M"),
         withChecksum("$GPLLQ,113617.00,041006,764420.000,M,6537580.000,M,3,09,0.020,325.00,M")},
        {"ORP geographic", {{"leica", 3, 1}}, orp(false, "5230.5000"), orp(false, "5231.5000")},
        {"ORP local grid", {{"leica", 3, 2}}, orp(true, "6537589.672"), orp(true, "6537600.000")},
        {"BESTUTMA", {{"sokkia", 7, 2}}, kBestUtm,
         "#BESTUTMA,COM1,0,73.0,FINESTEERING,1419,336210.000,00000040,eb16,2724;SOL_COMPUTED,NARROW_INT,11,U,"
         "5666940.0000,707280.0000,1064.0000,-16.2712,WGS84,0.0135,0.0084,0.0173,\"AAAA\",1.000,0.000,8,8,8,8,0,01,0,"
         "03*00000000"},
        {"GRIL MP", {{"generic", 2, 2}}, "MP,1,2,3,4,5,6,7,6500123.250,150321.500,H12.750,0",
         "MP,1,2,3,4,5,6,7,6500130.000,150330.000,H13.000,0"},
        {"GRIL NP", {{"generic", 2, 2}}, grilNp("0.6"), grilNp("0.9")},
    };
}

}  // namespace

// Every byte position of one sentence, cut there and run into the next whole sentence, through
// every reader that takes the kind: the record reads as after the whole sentence alone.
TEST(SentenceForm, CutSentenceRunIntoAWholeOneIsNeverTaken) {
    std::mt19937 rng(70);
    const Rig fresh;
    for (const Kind& kind : kinds()) {
        SCOPED_TRACE(kind.name);
        const std::vector<Variant> variants = variantsOf(kind.a, rng);
        std::vector<Cut> cuts;
        for (size_t k = 1; k <= kind.a.size(); ++k) cuts.push_back(cutAndJoin(kind.a, k, kind.b, variants));
        for (const Reader& reader : kind.readers) {
            SCOPED_TRACE(reader.name);
            Rig rig;
            rig.position.ForwardAtOnce = 1;
            feedTo(rig, reader, kind.b);
            ASSERT_EQ(rig.state.FormRejected, 0u) << "the whole sentence is taken";
            ASSERT_EQ(rig.position.LastSentence, kind.b);
            ASSERT_NE(readingOf(rig), readingOf(fresh)) << "the whole sentence is read";
            bool primed = true;   // the record holds the whole sentence's reading, nothing since
            for (size_t k = 1; k <= cuts.size(); ++k) {
                const Cut& cut = cuts[k - 1];
                SCOPED_TRACE(cut.line);
                if (!primed) feedTo(rig, reader, kind.b);
                rig.position.NewPosition = 0;
                const Reading before = readingOf(rig);
                const uint64_t formRejected = rig.state.FormRejected, checksumRejected = rig.state.ChecksumRejected;
                feedTo(rig, reader, cut.line);
                primed = rig.state.FormRejected > formRejected;   // a refused line leaves the record as it was
                if (reader.gpsType == 13 && k == kind.a.size()) continue;   // Sirf reads the first, whole sentence
                EXPECT_EQ(readingOf(rig), before);
                // The Sirf reader ends a sentence two characters after the first '*' and drops one of
                // 100 characters before it gets there.
                const bool sirfEndsItFirst =
                    reader.gpsType == 13 && (k > kind.a.rfind('*') || cut.line.find('*') >= 100);
                if (kind.a[0] == '$' && !sirfEndsItFirst) {
                    EXPECT_EQ(rig.state.FormRejected, formRejected + 1);
                    EXPECT_EQ(rig.state.ChecksumRejected, checksumRejected);
                }
            }
        }
        // The cut falls at every place of every field, and joined lines that carry the whole
        // sentence's own checksum, matching, are among them.
        size_t matching = 0;
        for (const Cut& cut : cuts) matching += cut.checksumOfTheWhole;
        if (kind.a[0] == '$') {
            EXPECT_GT(matching, 0u);
        }
        std::printf("%-16s %3zu cuts, %3zu with the whole sentence's checksum matching\n", kind.name, cuts.size(),
                    matching);
    }
}

// Whole sentences as receivers send them, with and without a fix, are still taken; a single field
// that is no whole number, or lies outside its range, drops the sentence.
TEST(SentenceForm, WholeSentencesAreTakenAndOneBadFieldIsNot) {
    struct Case {
        const char* line;
        bool localGrid;
        bool taken;
    };
    const Case cases[] = {
        {"$GPGGA,123519,5230.5000,S,01330.0000,W,4,08,0.9,545.4,M,46.9,M,1.5,0000", false, true},
        {"$GPGGA,,,,,,0,,,,M,,M,,", false, true},                                  // no fix
        {"$GPGGA,123519,,,,,0,00,99.99,,M,,M,,", false, true},                     // no fix, time known
        {"$GPGGA,130711,5012.790800,N,00806.879600,W,2,,,,,,,", false, true},     // station left off
        {"$GNGGA,055234.400,4739.71890,N,12219.58361,W,1,14,0.9,76.5,M,-21.6,M,,", false, true},
        {"$GPGGA,123519,764413.024,N,6537589.672,E,4,08,0.9,545.4,M,46.9,M,,", true, true},   // local grid
        {"$PNCTGGA,123519.00,5230.5000,S,01330.0000,W,0,00,1.3,45.000,M,40.000,M,2.0,0000,0000", false, true},
        {"$GPHDT,,T", false, true},
        {"$GPHDT,274.07,T", false, true},
        {"$PSAT,HPR,123519.00,180.52,-1.20,0.35,N", false, true},
        {"$PASHR,204132.000,010.51,T,+00.39,-00.79,-00.84,0.151,0.075,0.555,1,0", false, true},   // attitude
        {"$GLLLK,113616.00,041006,,M,,M,3,05,0.010,,M", false, true},
        {"$GPLLQ,113616.00,041006,764414.000,M,6537590.000,M,3,09,0.020,,M", true, true},
        {"$PLEIR,ORP,120000.00,1,1,,,,,,,1.2,9,6,5230.5000,01330.0000,45.0,,,,,,,,,,,,,,,90.0,,", false, true},
        {"$GPRMC,132820.60,A,4134.49821229,N,09345.03351845,W,3.252,92.308,180320,11.5985,E,D", false, true},
        {"MP,1,2,3,4,5,6,7,6500123.250,150321.500,H12.750,0", true, true},
        {"$GPGGA,123519,52x0.5000,S,01330.0000,W,4,08,0.9,545.4,M,46.9,M,1.5,0000", false, false},
        {"$GPGGA,123519,5260.5000,S,01330.0000,W,4,08,0.9,545.4,M,46.9,M,1.5,0000", false, false},   // 60 minutes
        {"$GPGGA,123519,5230.5000,S,18030.0000,W,4,08,0.9,545.4,M,46.9,M,1.5,0000", false, false},   // past 180
        {"$GPGGA,253519,5230.5000,S,01330.0000,W,4,08,0.9,545.4,M,46.9,M,1.5,0000", false, true},   // time: not read
        {"$GPGGA,123519,5230.5000,X,01330.0000,W,4,08,0.9,545.4,M,46.9,M,1.5,0000", false, false},
        {"$GPGGA,123519,5230.5000,S,01330.0000,W,4,8.0,0.9,545.4,M,46.9,M,1.5,0000", false, false},  // count
        {"$GPGGA,123519,5230.5000,S,01330.0000,W,4,08,0.9,545.4M,M,46.9,M,1.5,0000", false, false},  // unit
        {"$GPGGA,123519,5230.5000,S,01330.0000,W,4,08,0.9,5.4.4,M,46.9,M,1.5,0000", false, false},
        {"$GPGGA,123519,5230.5000,S,01330.0000,W,4,08,0.9,545.4,M,346.9,M,1.5,0000", false, true},  // no bound
        {"$GPGGA,123519,5230.5000,S,01330.0000,W,4,108,0.9,545.4,M,46.9,M,1.5,0000", false, false},  // read "10"
        {"$GPGGA,123519,5230.5000,S,01330.0000,W,101,08,0.9,545.4,M,46.9,M,1.5,0000", false, false},
        {"$GPGGA,123519,5230.5000,S,01330.0000,W,4,08,-0.9,545.4,M,46.9,M,1.5,0000", false, false},  // DOP
        {"$GPGGA,123519,5230.5000,S,01330.0000,W,4,08,0.9,545.4,M,46.9,M,-1.5,0000", false, false},  // age
        {"$GPGGA,123519,5230.5000,S,01330.0000,W,4,08,0.9,545.4,M,46.9,M,1.5,00$0", false, false},
        {"$GPGGA,123519,5230.5000,S,01330.0000,W,4,08,0.9,545.4,M,46.9,M,1.5", false, true},
        {"$GPGGA,123519,5230.5000,S,01330.0000,W,4,08,0.9,545.4,M,46.9,M,1.5,0000,1", false, false},  // a field more
        {"$GPHDT,361.0,T", false, false},
        // Fields no reader reads hold anything but a delimiter; a field read by its first characters
        // holds no more of them than are read.
        {"$GPLLK,113616,,764413.024,M,6537589.672,M,3,08,0.010,324.11,M", true, true},
        {"$PASHR,POS,0,,07,1.6,5230.5000,S,01330.0000,W,45.25,,,,,,,RTK", false, true},
        {"MP,1,2,3,4,5,6,7,6500123.250,150321.500,H-12.750,0", true, true},
        {"MP,1,2,3,4,5,6,7,6500123.250,150321.500,H,0", true, true},
        {"$PTNL,PJK,202831.50,011112,+805083.350,N,+388997.346,E,3,123,1.2,EHT+25.478,M", true, false},
        {"$PTNL,PJK,202831.50,011112,+805083.350,N,+388997.346,E,3,15,1.2,EH*+25.478,M", true, false},
        {"$PNCTGGA,123519.00,5230.5000,S,01330.0000,W,4,12,1.3,45.000,M,40.000,M,2.0,AAAA,01320", false, false},
        {"$PNCTGGA,123519.00,5230.5000,S,01330.0000,W,4,12,1.3,45.000,M,40.000,M,2.0,0000", false, false},
        {"$GPG$GPGGA,123519,5230.5000,S,01330.0000,W,4,08,0.9,545.4,M,46.9,M,1.5,0000", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        if (c.line[0] == '$') {
            EXPECT_EQ(HasSentenceForm(withChecksum(c.line), c.localGrid), c.taken);
        }
        EXPECT_EQ(HasSentenceForm(c.line, c.localGrid), c.taken) << "without a checksum";
    }
    EXPECT_TRUE(HasSentenceForm(kBestUtm, true));
    EXPECT_TRUE(IsNumberIn("-31.442", -200, 200));
    EXPECT_TRUE(IsNumberIn("+805083.350", -1e8, 1e8));
    for (const char* notWhole : {"", "-", ".", "1e3", " 1", "1 ", "--1", "1-", "0x10", "inf", "1.2.3", "1,5"})
        EXPECT_FALSE(IsNumberIn(notWhole, -1e9, 1e9)) << notWhole;
    EXPECT_FALSE(IsNumberIn("200.01", -200, 200));
}

// ---- What real receivers send ------------------------------------------------------------------------

namespace {


const char* const kNmeaCaptures[] = {"nmea-rtk.log", "hemi.log", "rst39.log", "saab-r4.log", "skytraq-PX1172RH_DS.log",
                                     "quectel-l76k-nmea.log", "nmea-fuzzy-cases.log"};

// Whether "*hh" ends the sentence and matches, worked out here apart from the readers.
bool checksumMatches(const std::string& s) {
    const size_t star = s.rfind('*');
    if (!s.starts_with('$') || star == std::string::npos || star + 3 != s.size()) return false;
    unsigned x = 0;
    for (size_t i = 1; i < star; ++i) x ^= static_cast<unsigned char>(s[i]);
    return std::strtoul(s.substr(star + 1).c_str(), nullptr, 16) == x;
}

std::string fieldOf(const std::string& sentence, size_t n) {
    const std::vector<std::string> f = splitAt(sentence.substr(0, sentence.rfind('*')), ',');
    return n < f.size() ? f[n] : std::string();
}

// The quality mapping of one reader, written out from the receiver records' table: the indicator
// read from the field's first character (the two-digit indicators 10 to 13 read as 1), or, on the
// UTM reader, from the whole field; a row starts from 4 or keeps the quality it had.
struct QualityReader {
    Reader reader;
    std::string_view reads;          // the sentences whose quality it reads
    bool keep, wholeField;
    std::vector<std::pair<int, int>> map;

    size_t minChars = 50;            // shorter sentences hold no position

    int32_t expected(const std::string& line, int32_t before) const {
        if (!line.starts_with(reads) || line.size() < minChars) return before;
        const std::string field = fieldOf(line, line.starts_with("$PTNL") ? 8 : 6);
        std::optional<int> indicator;
        if (wholeField) {
            if (!field.empty()) indicator = std::stoi(field);
        } else if (!field.empty() && std::isdigit(static_cast<unsigned char>(field[0]))) {
            indicator = field[0] - '0';
        } else if (!line.starts_with("$PTNL")) {
            indicator = 0;   // a GGA without an indicator reads as 0: the record's fix type was 0
        }
        const int32_t start = keep ? before : 4;
        if (!indicator) return start;
        for (const auto& [from, to] : map)
            if (from == *indicator) return to;
        return start;
    }
};

const std::vector<std::pair<int, int>> kDataGridRow = {{0, 0}, {1, 5}, {2, 9}, {3, 6}, {4, 1},
                                                       {5, 2}, {6, 4}, {7, 4}, {8, 4}};

const QualityReader kGgaReaders[] = {
    {{"generic", 2, 1}, "$GPGGA", false, false, {{0, 0}, {1, 5}, {2, 9}, {3, 3}, {4, 1}, {5, 2}}},
    {{"sirf", 13, 1}, "$GPGGA", false, false, {{1, 1}, {2, 1}, {4, 0}, {5, 0}}},
    {{"ashtech", 5, 1}, "$GPGGA", false, false, {{0, 0}, {1, 6}, {2, 9}, {3, 0}, {4, 1}}},
    {{"datagrid", 9, 1}, "$GPGGA", false, false, kDataGridRow},
    {{"datagrid local grid", 9, 2}, "$GPGGA", false, false, kDataGridRow},
    {{"sokkia", 7, 1}, "$GPGGA", false, false, {{0, 0}, {1, 2}, {2, 1}, {3, 1}, {4, 1}}},
    {{"sokkia UTM", 7, 2}, "$GPGGA", true, true,
     {{0, 0}, {1, 1}, {2, 0}, {3, 0}, {4, 1}, {5, 2}, {6, 0}, {7, 0}, {8, 0}, {9, 0}}, 0},
};
const QualityReader kPnctggaReaders[] = {
    {{"navcom serial", 12, 1}, "$PNCTGGA", false, false, kDataGridRow},
    {{"navcom device", 12, 1, Path::Device}, "$PNCTGGA", false, false, kDataGridRow},
};
const QualityReader kPjkReaders[] = {
    {{"trimble", 1, 2}, "$PTNL,PJK", true, false,
     {{1, 6}, {2, 2}, {3, 1}, {4, 9}, {5, 2}, {6, 2}, {7, 1}, {8, 2}, {9, 2}}},
};

// The readers that hand a GGA to the NTRIP client, and the talkers each hands.
struct NtripReader {
    Reader reader;
    bool anyTalker;
};
const NtripReader kNtripReaders[] = {
    {{"generic", 2, 1}, false}, {{"ashtech", 5, 1}, false}, {{"navcom", 12, 1}, false},
    {{"leica", 3, 1}, false},   {{"trimble", 1, 2}, true},
};

// Published examples of receiver makers' and format documentation, each with its own checksum.
const char* const kPublishedGga[] = {
    "$GPGGA,134658.00,5106.9792,N,11402.3003,W,2,09,1.0,1048.47,M,-16.27,M,08,AAAA*60",   // station in letters
    "$GPGGA,202530.00,5109.0262,N,11401.8407,W,5,40,0.5,1097.36,M,-17.00,M,18,TSTR*61",
    "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47",
    "$GPGGA,172814.0,3723.46587704,N,12202.26957864,W,2,6,1.2,18.893,M,-25.669,M,2.0,0031*4F",
    "$GPGGA,092725.00,4717.11399,N,00833.91590,E,1,08,1.01,499.6,M,48.0,M,,*5B",
    "$GPGGA,,,,,,0,00,99.99,,,,,,*48",
    "$GPGGA,002153.000,3342.6618,N,11751.3858,W,1,10,1.2,27.0,M,-34.2,M,,0000*5E",
    "$GPGGA,161229.487,3723.2475,N,12158.3416,W,1,07,1.0,9.0,M,,,,0000*18",
    "$GPGGA,001038.00,3334.2313457,N,11211.0576940,W,2,04,5.4,354.682,M,-26.574,M,7.0,0138*79",
    "$GPGGA,115739.00,4158.8441367,N,09147.4416929,W,4,13,0.9,255.747,M,-32.00,M,01,0000*6E",
    "$GPGGA,184353.07,1929.045,S,02410.506,E,1,04,2.6,100.00,M,-33.9,M,,0000*6D",
    "$GNGGA,001043.00,4404.14036,N,12118.85961,W,1,12,0.98,1113.0,M,-21.3,M,,*47",
    "$GPGGA,123519.00,4807.03812,N,01131.00012,E,10,08,0.9,545.4,M,46.9,M,1.0,0000*76",   // indicator 10
};

// Whole GGA sentences grown from the format: every talker, every fix indicator from 0 to 13, 0 to 8
// decimals, heights and separations below zero, times with and without decimals, correction age
// and station present, empty, left off and in letters, no fix with empty fields, checksums in
// either case.
std::vector<std::string> grownGga() {
    std::vector<std::string> out;
    const char* const talkers[] = {"GP", "GN", "GL", "GA", "GB", "GQ", "GI", "BD"};
    const char* const stations[] = {",1.0,0000", ",08,AAAA", ",,", ",", ",12.5,REF1", ",99,0031", ",2,0"};
    const char* const times[] = {"123519", "123519.0", "123519.00", "123519.000", ""};
    const char* const heights[] = {"545.4,M,46.9", "-12.345,M,-45.678", "0.0,M,0.0", "1048,M,-16", "-431.50,M,19.2"};
    int n = 0;
    for (const char* talker : talkers) {
        const bool read = talker == std::string_view("GP") || talker == std::string_view("GN");
        for (int fix = 0; fix <= 13; fix += read ? 1 : 5) {
            for (int decimals = read ? 0 : fix % 9; decimals <= 8; decimals += read ? 1 : 9) {
                std::string lat = "4807", lon = "01131";
                if (decimals > 0) {
                    lat += ".";
                    lon += ".";
                    for (int d = 0; d < decimals; ++d) lat += static_cast<char>('0' + (d * 3 + fix) % 10),
                                                     lon += static_cast<char>('0' + (d * 7 + n) % 10);
                }
                const char* hemispheres[][2] = {{"N", "E"}, {"S", "W"}};
                const auto& h = hemispheres[n % 2];
                const std::string body = std::string("$") + talker + "GGA," + times[n % 5] + "," + lat + "," + h[0] +
                                         "," + lon + "," + h[1] + "," + std::to_string(fix) + "," +
                                         (n % 3 == 0 ? "08" : n % 3 == 1 ? "4" : "12") + ",0.9," + heights[n % 5] +
                                         ",M" + stations[n % 7];
                out.push_back(withChecksum(body, n % 4 == 3));
                ++n;
            }
        }
    }
    // No fix: the fields the receiver does not know are left empty.
    for (const char* talker : talkers) {
        out.push_back(withChecksum(std::string("$") + talker + "GGA,,,,,,0,,,,,,,,"));
        out.push_back(withChecksum(std::string("$") + talker + "GGA,235959.99,,,,,0,00,99.99,,M,,M,,", true));
        out.push_back(withChecksum(std::string("$") + talker + "GGA,000000,,,,,,,,,,,,,"));   // no indicator
    }
    return out;
}

// The captures' GGA lines, each once.
std::vector<std::string> captureGga() {
    std::set<std::string> lines;
    for (const char* name : kNmeaCaptures)
        for (const std::string& line : rxtest::captureLines(name))
            if (line.size() > 6 && line.substr(3, 3) == "GGA" && checksumMatches(line)) lines.insert(line);
    return {lines.begin(), lines.end()};
}

// One whole sentence through one reader: taken (neither rule drops it, it is the last sentence),
// and the quality its row gives. The rig is the reader's own, its record set back to no fix type.
void expectTaken(Rig& rig, const QualityReader& q, const std::string& line) {
    constexpr int32_t kBefore = 77;   // shows a quality that was kept
    rig.position.Quality = kBefore;
    rig.position.FixType = 0;
    rig.position.NavMode = 0;
    rig.state.FormRejected = rig.state.ChecksumRejected = 0;
    feedTo(rig, q.reader, line);
    if (rig.state.FormRejected != 0 || rig.state.ChecksumRejected != 0 || rig.position.LastSentence != line)
        ADD_FAILURE() << q.reader.name << " refused " << line;
    if (const int32_t want = q.expected(line, kBefore); rig.position.Quality != want)
        ADD_FAILURE() << q.reader.name << " read " << line << " with quality " << rig.position.Quality << ", not " << want;
}

}  // namespace

// Whole sentences that real receivers send are taken by every reader of their kind and read with
// the quality of the reader's row: published examples, sentences grown from the formats, and every
// GGA line of the receiver captures.
TEST(SentenceForm, WhatRealReceiversSendIsTakenWithTheQualityOfItsRow) {
    std::vector<std::string> gga(std::begin(kPublishedGga), std::end(kPublishedGga));
    for (const std::string& s : gga) ASSERT_TRUE(checksumMatches(s)) << s;
    for (std::string& s : grownGga()) gga.push_back(std::move(s));
    const size_t captured = gga.size();
    for (std::string& s : captureGga()) gga.push_back(std::move(s));
    EXPECT_GT(gga.size() - captured, 300u) << "the captures' GGA lines";
    std::vector<Rig> rigs(std::size(kGgaReaders)), ntripRigs(std::size(kNtripReaders));
    for (size_t k = 0; k < gga.size(); ++k) {
        const std::string& line = gga[k];
        for (size_t i = 0; i < std::size(kGgaReaders); ++i) {
            if (kGgaReaders[i].reader.gpsType == 13 && line.size() >= 100) continue;   // the Sirf reader's own limit
            expectTaken(rigs[i], kGgaReaders[i], line);
        }
        // The whole GGA goes to the caster as it is, from the readers that hand it over (the
        // captures' talkers are among the grown ones).
        if (k >= captured) continue;
        const bool gpOrGn = line.starts_with("$GPGGA") || line.starts_with("$GNGGA");
        for (size_t i = 0; i < std::size(kNtripReaders); ++i) {
            Rig& rig = ntripRigs[i];
            rig.ntrip.clear();
            feedTo(rig, kNtripReaders[i].reader, line);
            const bool handed = gpOrGn || kNtripReaders[i].anyTalker;
            if (rig.ntrip != (handed ? std::vector<std::string>{line} : std::vector<std::string>{}))
                ADD_FAILURE() << kNtripReaders[i].reader.name << " handed " << rig.ntrip.size() << " for " << line;
        }
    }

    // $PNCTGGA: every indicator, the station in letters or empty, the mode field.
    std::vector<std::string> pnct;
    const char* const stations[] = {"0000", "AAAA", "", "0031"};
    const char* const modes[] = {"0132", "0000", "0320", "0916"};
    for (int fix = 0; fix <= 13; ++fix)
        pnct.push_back(withChecksum("$PNCTGGA,134658.00,5106.9792,N,11402.3003,W," + std::to_string(fix) +
                                        ",09,1.0,1048.47,M,-16.27,M,08," + stations[fix % 4] + "," + modes[fix % 4],
                                    fix % 2 == 1));
    pnct.push_back(withChecksum("$PNCTGGA,,,,,,0,00,,,M,,M,,,0000"));
    for (const QualityReader& q : kPnctggaReaders) {
        Rig rig;
        for (const std::string& line : pnct) expectTaken(rig, q, line);
    }

    // $PTNL,PJK: the maker's example (indicator 10, a geoid height), every indicator, a no-fix
    // sentence whose height is its label alone.
    std::vector<std::string> pjk = {"$PTNL,PJK,202831.50,011112,+805083.350,N,+388997.346,E,10,09,1.5,GHT+25.478,M*77"};
    ASSERT_TRUE(checksumMatches(pjk[0]));
    for (int fix = 0; fix <= 13; ++fix)
        pjk.push_back(withChecksum("$PTNL,PJK,202831.50,011112,-805083.350,N,+388997.3,E," + std::to_string(fix) +
                                   ",15,1.2,EHT-25.478,M", fix % 2 == 1));
    pjk.push_back(withChecksum("$PTNL,PJK,202831.50,011112,,N,,E,0,00,,EHT,M"));
    pjk.push_back(withChecksum("$PTNL,PJK,202831.50,011112,,N,,E,0,4,99.9,EHT,M"));
    for (const QualityReader& q : kPjkReaders) {
        Rig rig;
        for (const std::string& line : pjk) expectTaken(rig, q, line);
    }
}

// Every other line of the receiver captures whose checksum holds (their GGA lines are in the table
// above) is taken by the readers of its kind: headings by the generic, Trimble and heading readers,
// $PASHR by the Ashtech reader, and the kinds no reader reads by a reader in either coordinate style.
TEST(SentenceForm, EveryCaptureLineIsTakenByTheReadersOfItsKind) {
    const std::vector<Reader> headingReaders = {
        {"generic", 2, 1}, {"trimble", 1, 2}, {"heading port", 0, 1, Path::HeadingPort}};
    const std::vector<Reader> pashrReaders = {{"ashtech", 6, 1}};
    const std::vector<Reader> anyReaders = {{"generic", 2, 1}, {"generic local grid", 2, 2}};
    std::map<std::string, Rig> rigs;   // one per reader, kept over the lines as on a port
    size_t lines = 0, headings = 0;
    for (const char* name : kNmeaCaptures) {
        for (const std::string& line : rxtest::captureLines(name)) {
            if (line.size() <= 10 || (line.starts_with('$') && !checksumMatches(line))) continue;
            if (line.substr(3, 3) == "GGA") continue;
            ++lines;
            const bool heading = line.substr(3, 3) == "HDT";
            headings += heading;
            const std::vector<Reader>& readers = heading ? headingReaders
                                                 : line.starts_with("$PASHR") ? pashrReaders
                                                                              : anyReaders;
            for (const Reader& reader : readers) {
                Rig& rig = rigs[reader.name];
                feedTo(rig, reader, line);
                if (rig.state.FormRejected != 0 || rig.state.ChecksumRejected != 0 || rig.position.LastSentence != line)
                    ADD_FAILURE() << name << ": " << reader.name << " refused " << line;
                rig.state.FormRejected = rig.state.ChecksumRejected = 0;
            }
        }
    }
    EXPECT_GT(lines, 2500u);
    EXPECT_GT(headings, 200u);
}

// The caster is given only whole GGA sentences: a sentence cut short at any byte and run into a
// whole GGA, its checksum made to match where the letters allow, reaches it from no reader that
// hands GGA over and not from the device library's callback; the whole GGA reaches it as it is.
TEST(SentenceForm, OnlyWholeGgaSentencesReachTheCaster) {
    std::mt19937 rng(73);
    const std::string whole = withChecksum("$GPGGA,101515.20,5542.3222,N,01310.1234,E,4,12,0.7,45.1,M,38.2,M,1.0,AAAA");
    const std::string wholeGn = withChecksum("$GNGGA,101515.40,5542.3223,N,01310.1235,E,5,14,0.7,45.2,M,38.2,M,,");
    const std::vector<std::string> cutSources = {
        captureLines("nmea-rtk.log", "$GPRMC", 1).at(0),
        withChecksum("$GPGGA,101515.00,5542.3221,N,01310.1233,E,4,12,0.7,45.0,M,38.2,M,1.0,0000"),
        withChecksum("$PNCTGGA,101515.00,5542.3221,N,01310.1233,E,4,12,0.7,45.0,M,38.2,M,1.0,0000,0132"),
        wholeGn,
    };
    const std::vector<Reader> readers = {
        {"generic", 2, 1}, {"ashtech", 5, 1}, {"navcom", 12, 1}, {"leica", 3, 1}, {"trimble", 1, 2}};
    std::vector<Rig> rigs(readers.size());
    std::vector<std::string> fromDevice;
    ReceiverHooks().SetNtripGGA = [&](std::string_view s) { fromDevice.emplace_back(s); };
    aGPS record;
    const auto toDevice = [&](const std::string& frame) {
        std::string bytes = frame + std::string(1, '\0');
        GnssDataCallback(1, MsgNmea, bytes.data(), static_cast<int>(bytes.size()), &record);
    };
    for (const std::string& a : cutSources) {
        SCOPED_TRACE(a);
        const std::vector<Variant> variants = variantsOf(a, rng);
        size_t matching = 0;
        for (size_t k = 1; k <= a.size(); ++k) {
            const Cut cut = cutAndJoin(a, k, k % 2 == 0 ? whole : wholeGn, variants);
            matching += cut.checksumOfTheWhole;
            for (size_t i = 0; i < readers.size(); ++i) feedTo(rigs[i], readers[i], cut.line);
            toDevice(k % 3 == 0 ? cut.line + "\r\n" : cut.line);
        }
        EXPECT_GT(matching, 0u) << "joined lines whose checksum matches are among them";
    }
    for (size_t i = 0; i < readers.size(); ++i)
        EXPECT_EQ(rigs[i].ntrip, std::vector<std::string>{}) << readers[i].name << " handed a joined line over";
    EXPECT_EQ(fromDevice, std::vector<std::string>{}) << "the device callback handed a joined line over";

    for (size_t i = 0; i < readers.size(); ++i) {
        feedTo(rigs[i], readers[i], whole);
        EXPECT_EQ(rigs[i].ntrip, std::vector<std::string>{whole}) << readers[i].name;
    }
    toDevice(whole + "\r\n");
    toDevice(withChecksum("$GLGGA,101515.40,5542.3223,N,01310.1235,E,5,14,0.7,45.2,M,38.2,M,,"));
    ASSERT_EQ(fromDevice.size(), 2u);
    EXPECT_EQ(fromDevice[0], whole);
    EXPECT_TRUE(fromDevice[1].starts_with("$GLGGA")) << "any talker from the device library, as before";
    ReceiverHooks().SetNtripGGA = nullptr;
}
