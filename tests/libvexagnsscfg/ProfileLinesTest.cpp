/*
 * Checks the profile-line helpers against tables of inputs and expected results. The helpers
 * covered are the class of a line, the strict order between two lines, filtering and sorting a
 * whole file, the file and profile names taken from replies and paths, the outputs-off test, and
 * the split of file text into counted lines. Each loop streams the failing input after its
 * expectation, so a failed row names itself. The tests share no state.
 */
#include <gtest/gtest.h>

#include "ProfileLines.h"

using namespace vexacfg;

// The class is the index of the first table key found anywhere in the line, searched in table
// order rather than by position in the line. "[OUTPUT]NONE" also contains "[OUTPUT]", but its own
// key comes first, giving 6. The mixed line gets TRACKINGMODE's 1 although RTKMODE appears earlier
// in it. No match, lowercase text or empty text all share class 0 with REFNAME.
TEST(ProfileLines, ClassIsTheFirstKeyInTableOrderFoundAnywhere) {
    const std::pair<const char*, int> rows[] = {
        {"[REFNAME]\"Pohja\"\r\n", 0},
        {"[TRACKINGMODE]AUTO\r\n", 1},
        {"[NAVMEASUSE]L1,ON\r\n", 2},
        {"[TRACKELEVMASK]5\r\n", 3},
        {"[RTKMODE]BASECMR,0,5\r\n", 4},
        {"[PORT]COM1,57600\r\n", 5},
        {"[OUTPUT]NONE\r\n", 6},              // holds "[OUTPUT]" too
        {"[OUTPUT]NMEAGGA,ONTIME,1\r\n", 7},
        {"x [RTKMODE] and [TRACKINGMODE]\r\n", 1},   // anywhere, first key of the table wins
        {"[output]none\r\n", 0},              // case counts
        {"", 0},
    };
    for (const auto& [line, cls] : rows) EXPECT_EQ(ProfileLineClass(line), cls) << line;
}

// The comparison is a strict less-than, as std::sort needs: class first, then bytes as signed
// char, then length. So a prefix precedes its extension, and equal lines give false both ways.
// Signed bytes put 0xC4 (-60) before 'A' (65), and 0x80 (-128) before 0x7F (127).
TEST(ProfileLines, OrderByClassThenSignedBytesThenLength) {
    struct Row {
        std::string a, b;
        bool before;
    };
    const Row rows[] = {
        {"[REFNAME]x", "[RTKMODE]x", true},          // class 0 first
        {"[RTKMODE]x", "[REFNAME]x", false},
        {"[OUTPUT]NONE", "[OUTPUT]NMEAGGA", true},    // class 6 before 7
        {"[PORT]COM1", "[PORT]COM2", true},
        {"[PORT]COM1", "[PORT]COM1,57600", true},     // a prefix first
        {"[PORT]COM1,57600", "[PORT]COM1", false},
        {"[PORT]COM1", "[PORT]COM1", false},          // equal: neither first
        {"[REFNAME]\xC4", "[REFNAME]A", true},        // 0xC4 is -60 as a signed byte
        {"[REFNAME]A", "[REFNAME]\xC4", false},
        {"[REFNAME]\x7F", "[REFNAME]\x80", false},    // 127 after -128
    };
    for (const Row& r : rows) EXPECT_EQ(CompareProfileLines(r.a, r.b), r.before) << r.a << " / " << r.b;
}

// Three of the nine lines are dropped by the filter. The rest follow class order, so RTKMODE (4)
// moves ahead of PORT (5), and the duplicate REFNAME lines both stay.
TEST(ProfileLines, ArrangedFileFiltersAndSortsStably) {
    std::vector<std::string> lines = {
        "[OUTPUT]NMEAGGA,ONTIME,1\r\n", "[RTKMODE]BASECMR,0,5\r\n", "[OUTPUT]NONE\r\n", "[PORT]COM1,57600\r\n",
        "[REFNAME]\"Pohja\"\r\n", "[PORT]COM3,115200,NTRIP\r\n", "[PROFILE_END]\r\n", "[DEBUG]1\r\n",
        "[REFNAME]\"Pohja\"\r\n",
    };
    ArrangeProfileLines(lines);
    EXPECT_EQ(lines, (std::vector<std::string>{"[REFNAME]\"Pohja\"\r\n", "[REFNAME]\"Pohja\"\r\n", "[RTKMODE]BASECMR,0,5\r\n",
                                               "[PORT]COM1,57600\r\n", "[OUTPUT]NONE\r\n", "[OUTPUT]NMEAGGA,ONTIME,1\r\n"}));
}

// Each filter text sits mid-line between other characters, so a match anywhere drops the line
// while its neighbours keep their order. The size check makes any change to the table show up
// here.
TEST(ProfileLines, EveryFilterTextDropsItsLine) {
    for (const char* text : kProfileFilterTexts) {
        std::vector<std::string> lines = {"[PORT]COM1\r\n", std::string("[X]a") + text + "b\r\n", "[OUTPUT]NONE\r\n"};
        FilterProfileLines(lines);
        EXPECT_EQ(lines, (std::vector<std::string>{"[PORT]COM1\r\n", "[OUTPUT]NONE\r\n"})) << text;
    }
    EXPECT_EQ(kProfileFilterTexts.size(), 23u);
}

// The proposed name is the text inside the quotes after the key, or up to the end when the quote
// is unclosed, and each row gets ".npt" appended even when that text is empty.
TEST(ProfileLines, ProposedFileNameAndProfileNameFromFileName) {
    const std::pair<const char*, const char*> proposed[] = {
        {"[USEPROFILE]\"DEFAULT\"", "DEFAULT.npt"},
        {"[USEPROFILE]\"my base\",x", "my base.npt"},
        {"[USEPROFILE]\"open", "open.npt"},
        {"[USEPROFILE]", ".npt"},
        {"", ".npt"},
    };
    for (const auto& [reply, name] : proposed) EXPECT_EQ(ProposedProfileFileName(reply), name) << reply;
    // Only the part after the last '/' counts, and it is cut at its first ".npt". A missing
    // lowercase ".npt" or a one-character name yields Roska.
    const std::pair<const char*, const char*> names[] = {
        {"/home/u/base.NPT", "Roska"},   // no ".npt": case counts
        {"/home/u/x.npt", "Roska"},      // one character
        {"/home/u/site.npt", "site"},
        {"site 1.npt", "site 1"},
        {"/d.npt/ab.npt.npt", "ab"},     // the folder is not part of it; the first ".npt" cuts
        {"/home/u/plain", "Roska"},
        {"", "Roska"},
    };
    for (const auto& [path, name] : names) EXPECT_EQ(ProfileNameFromFileName(path), name) << path;
}

TEST(ProfileLines, OutputsOffInTheThreeSpellings) {
    EXPECT_TRUE(SwitchesOutputsOff("[OUTPUT]NONE"));
    EXPECT_TRUE(SwitchesOutputsOff("[OUTPUT]none,COM1"));
    EXPECT_TRUE(SwitchesOutputsOff("x[output]none"));
    EXPECT_FALSE(SwitchesOutputsOff("[output]NONE"));
    EXPECT_FALSE(SwitchesOutputsOff("[OUTPUT]NMEAGGA"));
}

// Lines end at LF only, and each line's counted bytes include its ending, so the counts sum to the
// input size. A line longer than kProfileLineMax is cut into pieces of that length, the first
// piece counting no ending; the remaining five T's plus CR LF count 7.
TEST(ProfileLines, FileTextSplitsAtLineFeeds) {
    const std::string longLine(kProfileLineMax, 'L');
    const std::string tooLong(kProfileLineMax + 5, 'T');
    struct Row {
        const char* what;
        std::string contents;
        std::vector<std::pair<std::string, std::size_t>> lines;
    };
    const Row rows[] = {
        {"CR LF and LF", "[A]1\r\n[B]2\n[C]3\r\n", {{"[A]1", 6}, {"[B]2", 5}, {"[C]3", 6}}},
        {"an empty line", "[A]1\r\n\r\n[B]2\r\n", {{"[A]1", 6}, {"", 2}, {"[B]2", 6}}},
        {"no end after the last line", "[A]1\r\n[B]2", {{"[A]1", 6}, {"[B]2", 4}}},
        {"a CR alone is text", "[A]1\r[B]2\n", {{"[A]1\r[B]2", 10}}},
        {"the longest line stays whole", longLine + "\r\n[B]\r\n", {{longLine, kProfileLineMax + 2}, {"[B]", 5}}},
        {"a longer one goes in pieces", tooLong + "\r\n", {{tooLong.substr(0, kProfileLineMax), kProfileLineMax}, {"TTTTT", 7}}},
        {"nothing", "", {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const auto got = SplitProfileText(r.contents);
        ASSERT_EQ(got.size(), r.lines.size());
        std::size_t bytes = 0;
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].text, r.lines[i].first) << i;
            EXPECT_EQ(got[i].bytes, r.lines[i].second) << i;
            bytes += got[i].bytes;
        }
        EXPECT_EQ(bytes, r.contents.size()) << "every byte is counted once";
    }
}
