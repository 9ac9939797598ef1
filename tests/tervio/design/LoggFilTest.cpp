// The rotating log file in a temporary folder: its two names for each sign of the limit, which file
// it goes on with (file dates set here), the turns at the limit, and failures that must show.
#include "LoggFil.h"

#include "../support/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace fs = std::filesystem;

namespace {

// A positive limit puts 1 and 2 before the last extension, a negative one keeps the given name for
// the first file and adds _ before the extension for the second; a.b.csv shows only the last dot
// counts.
struct NamingCase {
    const char* name;
    int32_t limit;
    const char* file1;
    const char* file2;
};

class LoggFilNaming : public ::testing::TestWithParam<NamingCase> {};

TEST_P(LoggFilNaming, ChoosesTheTwoNamesAndCreatesTheFirst) {
    const NamingCase& c = GetParam();
    TempFolder dir;
    TLoggFil log(dir.file(c.name), c.limit);
    EXPECT_EQ(log.FileName1(), dir.file(c.file1));
    EXPECT_EQ(log.FileName2(), dir.file(c.file2));
    EXPECT_EQ(log.Current(), 1);
    // Construction creates the first file at once and leaves the second for the first turn.
    EXPECT_TRUE(fs::exists(dir.file(c.file1)));
    EXPECT_FALSE(fs::exists(dir.file(c.file2)));
}

INSTANTIATE_TEST_SUITE_P(Names, LoggFilNaming,
                         ::testing::Values(NamingCase{"log.txt", 100, "log1.txt", "log2.txt"},
                                           NamingCase{"log.txt", -100, "log.txt", "log_.txt"},
                                           NamingCase{"X.xml", 10000000, "X1.xml", "X2.xml"},
                                           NamingCase{"a.b.csv", -1, "a.b.csv", "a.b_.csv"}));

// A limit of 0 throws invalid_argument before a file is made under either naming.
TEST(LoggFil, RefusesALimitOfZero) {
    TempFolder dir;
    EXPECT_THROW(TLoggFil(dir.file("log.txt"), 0), std::invalid_argument);
    EXPECT_FALSE(fs::exists(dir.file("log1.txt")));
    EXPECT_FALSE(fs::exists(dir.file("log.txt")));
}

// Which file goes on when one or both exist: the newer one, at its end.
struct ResumeCase {
    const char* legend;
    bool have1, have2;
    int newer;   // 1 or 2 when both exist; 0: same date
    int expected;
};

class LoggFilResume : public ::testing::TestWithParam<ResumeCase> {};

TEST_P(LoggFilResume, GoesOnWithTheNewerFileAtItsEnd) {
    const ResumeCase& c = GetParam();
    TempFolder dir;
    const std::string f1 = dir.file("log1.txt"), f2 = dir.file("log2.txt");
    if (c.have1) dir.write("log1.txt", "one");
    if (c.have2) dir.write("log2.txt", "two!");
    if (c.have1 && c.have2) {
        // Both dates are set 48 hours back and one hour apart, so the choice rests on these times
        // and not on when the files were written; with equal dates file 2 is used.
        const auto base = fs::file_time_type::clock::now() - std::chrono::hours(48);
        fs::last_write_time(f1, c.newer == 1 ? base + std::chrono::hours(1) : base);
        fs::last_write_time(f2, c.newer == 2 ? base + std::chrono::hours(1) : base);
    }
    TLoggFil log(dir.file("log.txt"), 100);
    EXPECT_EQ(log.Current(), c.expected);
    // WriteString appends and returns the file size after writing: 3 + 1 = 4 for file 1, 4 + 1 = 5
    // for file 2.
    EXPECT_EQ(log.WriteString("+"), c.expected == 1 ? 4 : 5);
    EXPECT_EQ(TempFolder::read(c.expected == 1 ? f1 : f2), c.expected == 1 ? "one+" : "two!+");
    // The file not chosen keeps its content.
    if (c.have1 && c.expected == 2) {
        EXPECT_EQ(TempFolder::read(f1), "one");
    }
    if (c.have2 && c.expected == 1) {
        EXPECT_EQ(TempFolder::read(f2), "two!");
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, LoggFilResume,
                         ::testing::Values(ResumeCase{"only1", true, false, 0, 1},
                                           ResumeCase{"only2", false, true, 0, 2},
                                           ResumeCase{"both_1_newer", true, true, 1, 1},
                                           ResumeCase{"both_2_newer", true, true, 2, 2},
                                           ResumeCase{"both_same_date", true, true, 0, 2}),
                         [](const auto& info) { return std::string(info.param.legend); });

// With limit 100 the first 50 bytes give size 50 and the next 50 reach 100, so that write returns
// 0 and the log turns to file 2, which is emptied.
TEST(LoggFil, TurnsToTheOtherFileAtTheLimitAndEmptiesIt) {
    TempFolder dir;
    TLoggFil log(dir.file("log.txt"), 100);
    const std::string fifty(50, 'a');
    EXPECT_EQ(log.WriteString(fifty), 50);
    EXPECT_EQ(log.WriteString(fifty), 0) << "100 bytes: the files turn";
    EXPECT_EQ(log.Current(), 2);
    EXPECT_EQ(fs::file_size(dir.file("log2.txt")), 0u);
    // WriteLine adds CR LF, so 98 + 2 = 100 bytes land in file 2, which keeps them while the log
    // turns back to file 1 and empties it.
    EXPECT_EQ(log.WriteLine(std::string(98, 'b')), 0) << "98 bytes and CR LF reach the limit again";
    EXPECT_EQ(TempFolder::read(dir.file("log2.txt")), std::string(98, 'b') + "\r\n");
    EXPECT_EQ(log.Current(), 1);
    EXPECT_EQ(fs::file_size(dir.file("log1.txt")), 0u) << "file 1 is emptied and used again";
    EXPECT_EQ(log.WriteLine("c"), 3);
    EXPECT_EQ(TempFolder::read(dir.file("log1.txt")), "c\r\n");
}

// With limit -4 each four-byte write reaches the limit: log.txt, log_.txt, then log.txt again,
// each turn emptying the file turned to, so it ends on an empty log_.txt with 1234 in log.txt.
TEST(LoggFil, ANegativeLimitTurnsBetweenTheTwoNamesItChose) {
    TempFolder dir;
    TLoggFil log(dir.file("log.txt"), -4);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(log.WriteString("1234"), 0);
    EXPECT_EQ(log.Current(), 2);
    EXPECT_EQ(TempFolder::read(dir.file("log.txt")), "1234");
    EXPECT_EQ(TempFolder::read(dir.file("log_.txt")), "");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2)
        << "no third file (lo1.txt, lo2.txt)";
}

// WriteChar returns true on success and writes no zero byte; with limit 2, x makes size 1 and y
// makes 2, which turns the log to file 2.
TEST(LoggFil, WriteCharSkipsZeroAndChecksTheSize) {
    TempFolder dir;
    TLoggFil log(dir.file("log.txt"), 2);
    EXPECT_TRUE(log.WriteChar(0));
    EXPECT_TRUE(log.WriteChar('x'));
    EXPECT_EQ(fs::file_size(dir.file("log1.txt")), 1u);
    EXPECT_TRUE(log.WriteChar('y'));
    EXPECT_EQ(log.Current(), 2);
    EXPECT_EQ(TempFolder::read(dir.file("log1.txt")), "xy");
}

TEST(LoggFil, WritesAfterAFailedTurnReportFailure) {
    TempFolder dir;
    fs::create_directory(dir.file("log2.txt"));   // the other file cannot be created
    TLoggFil log(dir.file("log.txt"), 3);
    EXPECT_EQ(log.WriteString("ab"), 2);
    // log2.txt is a folder, so c still lands in file 1 and reaches the limit of 3, the turn fails
    // and closes the stream, this write returns -1 and every later write fails.
    EXPECT_EQ(log.WriteString("c"), -1) << "the turn failed: the stream is closed";
    EXPECT_FALSE(log.IsOpen());
    EXPECT_EQ(log.WriteLine("d"), -1);
    EXPECT_FALSE(log.WriteChar('e'));
    EXPECT_EQ(TempFolder::read(dir.file("log1.txt")), "abc");
}

// A path into a folder that does not exist makes the constructor throw runtime_error.
TEST(LoggFil, AFileThatCannotBeOpenedThrows) {
    TempFolder dir;
    EXPECT_THROW(TLoggFil(dir.file("missing/log.txt"), 10), std::runtime_error);
}

}  // namespace
