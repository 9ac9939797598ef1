// The form of the sentences the readers take: a sentence cut short and run into the next whole one
// never becomes a position, a heading or a quality, even when the joined line's checksum matches;
// whole sentences, no-fix ones included, are still taken.
#include <gtest/gtest.h>

#include "ReceiverTestSupport.h"
#include "Satio.h"
#include "SentenceForm.h"

#include <fstream>
#include <random>

using rxtest::Rig;
using rxtest::withChecksum;

namespace {

// The first `n` lines of a capture that start with `prefix` and whose second field is not empty.
std::vector<std::string> captureLines(const std::string& name, const std::string& prefix, size_t n) {
    std::ifstream in(std::string(TERVIO_CAPTURES) + "/" + name, std::ios::binary);
    std::vector<std::string> lines;
    std::string line;
    while (lines.size() < n && std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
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
        {"$GPGGA,253519,5230.5000,S,01330.0000,W,4,08,0.9,545.4,M,46.9,M,1.5,0000", false, false},   // hour 25
        {"$GPGGA,123519,5230.5000,X,01330.0000,W,4,08,0.9,545.4,M,46.9,M,1.5,0000", false, false},
        {"$GPGGA,123519,5230.5000,S,01330.0000,W,4,8.0,0.9,545.4,M,46.9,M,1.5,0000", false, false},  // count
        {"$GPGGA,123519,5230.5000,S,01330.0000,W,4,08,0.9,545.4M,M,46.9,M,1.5,0000", false, false},  // unit
        {"$GPGGA,123519,5230.5000,S,01330.0000,W,4,08,0.9,5.4.4,M,46.9,M,1.5,0000", false, false},
        {"$GPGGA,123519,5230.5000,S,01330.0000,W,4,08,0.9,545.4,M,346.9,M,1.5,0000", false, false},  // geoid
        {"$GPGGA,123519,5230.5000,S,01330.0000,W,4,08,0.9,545.4,M,46.9,M,1.5", false, true},
        {"$GPGGA,123519,5230.5000,S,01330.0000,W,4,08,0.9,545.4,M,46.9,M,1.5,0000,1", false, false},  // a field more
        {"$GPHDT,361.0,T", false, false},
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
