/*
 * Tests the settings-file layer: reads that write missing defaults back, strict integer parsing,
 * the length cap on values, suppressed writes, the change journal with its masked passwords, and a
 * single report when writing fails. Every case starts and ends with a fresh global IniState. It
 * sets its clock, failure callback and beep through that state, so nothing depends on the real
 * time, the file system's luck or a sound.
 */
#include "IniUtils.h"

#include "../support/TempFolder.h"

#include <gtest/gtest.h>

#include <climits>
#include <ctime>
#include <sys/stat.h>

namespace {

// Each test starts with the settings layer as the program has it at start.
class IniUtilsFile : public ::testing::Test {
protected:
    // IniState is shared by every call, so resetting it here keeps one case's suppression flag,
    // hooks or earlier failure report from leaking into the next case.
    void SetUp() override {
        IniState() = TIniState{};
        ini = dir.file("Trendal.ini");
        IniState().IniFileName = ini;
    }
    void TearDown() override { IniState() = TIniState{}; }
    TempFolder dir;
    std::string ini;
};

// A stored "?" counts as absent. IniReadInt and IniReadString return the default and write it back
// over the "?", while IniReadIntDef only returns it.
TEST_F(IniUtilsFile, QuestionMarkCountsAsMissingAndGetsTheDefault) {
    dir.write("Trendal.ini", "[Common]\r\nA=?\r\nB=?\r\nC=?\r\n");
    EXPECT_EQ(IniReadInt("Common", "A", 7, ini), 7);
    std::string s;
    IniReadString("Common", "B", "eng", s, ini);
    EXPECT_EQ(s, "eng");
    EXPECT_EQ(IniReadIntDef("Common", "C", 3, ini), 3);
    const std::string text = TempFolder::read(ini);
    EXPECT_NE(text.find("A=7"), std::string::npos);
    EXPECT_NE(text.find("B=eng"), std::string::npos);
    EXPECT_NE(text.find("C=?"), std::string::npos) << "IniReadIntDef writes nothing";
}

// Only an optional minus sign followed by digits within int32 range is accepted; 2147483648, one
// past INT32_MAX, is rejected. Any other text makes IniReadInt throw and IniReadIntDef return the
// default, and neither changes the file.
TEST_F(IniUtilsFile, IniReadIntAcceptsOnlyPlainDecimals) {
    struct Row { const char* stored; bool ok; int32_t value; };
    const Row rows[] = {
        {"-12", true, -12}, {"12", true, 12}, {"0", true, 0}, {"2147483647", true, INT32_MAX},
        {"-2147483648", true, INT32_MIN}, {"2147483648", false, 0}, {"-abc", false, 0}, {"", false, 0},
        {"+5", false, 0}, {"0x10", false, 0}, {"$1F", false, 0}, {"--5", false, 0}, {"1.5", false, 0},
        {"12abc", false, 0},
    };
    for (const Row& r : rows) {
        // Plain \n line endings are read as well as CRLF.
        dir.write("Trendal.ini", std::string("[S]\nK=") + r.stored + "\n");
        SCOPED_TRACE(r.stored);
        if (r.ok) {
            EXPECT_EQ(IniReadInt("S", "K", 99, ini), r.value);
            EXPECT_EQ(IniReadIntDef("S", "K", 99, ini), r.value);
        } else {
            EXPECT_THROW(IniReadInt("S", "K", 99, ini), EIniConvertError);
            EXPECT_EQ(IniReadIntDef("S", "K", 99, ini), 99);
            EXPECT_EQ(TempFolder::read(ini), std::string("[S]\nK=") + r.stored + "\n") << "nothing written back";
        }
    }
}

// A stored value of 350 characters comes back as its first 300.
TEST_F(IniUtilsFile, LongValuesAreCutAt300Characters) {
    const std::string longValue(350, 'x');
    dir.write("Trendal.ini", "[S]\nK=" + longValue + "\n");
    std::string s;
    IniReadString("S", "K", "d", s, ini);
    EXPECT_EQ(s, std::string(300, 'x'));
}

// While writes are suppressed, a logged write neither creates the settings file nor adds a journal
// line. A read of a missing key still writes its default back, so the file exists afterwards.
TEST_F(IniUtilsFile, SuppressedLoggedWritesChangeNothingButDefaultsStillGoBack) {
    const std::string journal = dir.write("Log/Log.csv", "");
    IniState().SuppressIniWrite = true;
    IniWriteLogged("S", "K", "5", journal, ini);
    EXPECT_FALSE(std::filesystem::exists(ini));
    EXPECT_EQ(IniReadInt("S", "Missing", 4, ini), 4);
    EXPECT_NE(TempFolder::read(ini).find("Missing=4"), std::string::npos);
    EXPECT_EQ(TempFolder::read(journal), "");
}

// The clock is fixed through IniState().Now. Each line holds the time, section, key and value,
// ending in CRLF; a comma inside the value is written as it stands. Both password keys show eight
// stars in the journal, while the settings file keeps the real value.
TEST_F(IniUtilsFile, JournalGetsOneLinePerLoggedWriteWithSecretsMasked) {
    const std::string journal = dir.write("Log/Log.csv", "");
    std::tm noon{};
    // tm_mon counts from zero, so 11 is the twelfth month; tm_isdst of -1 lets mktime decide on
    // daylight saving.
    noon.tm_year = 2026 - 1900; noon.tm_mon = 11; noon.tm_mday = 12; noon.tm_hour = 14; noon.tm_min = 5;
    noon.tm_sec = 9; noon.tm_isdst = -1;
    const auto at = std::chrono::system_clock::from_time_t(std::mktime(&noon));
    IniState().Now = [at] { return at; };
    IniWriteLogged("Common", "Justering", "1,5", journal, ini);
    IniWriteLogged("Network", "FtpPassword", "hunter2", journal, ini);
    IniWriteLogged("NTRIP", "Password", "drimpels", journal, ini);
    EXPECT_EQ(TempFolder::read(journal),
              "2026-12-12 14:05:09,Common,Justering,1,5\r\n"
              "2026-12-12 14:05:09,Network,FtpPassword,********\r\n"
              "2026-12-12 14:05:09,NTRIP,Password,********\r\n");
    EXPECT_EQ(IniReadRaw("Network", "FtpPassword", ini), "hunter2") << "the setting itself is stored";
}

// At exactly midnight the time part is left out, and the line starts with the date alone.
TEST_F(IniUtilsFile, JournalLeavesTheTimeOutAtMidnight) {
    std::tm midnight{};
    midnight.tm_year = 2026 - 1900; midnight.tm_mon = 0; midnight.tm_mday = 2; midnight.tm_isdst = -1;
    EXPECT_EQ(JournalLine(std::chrono::system_clock::from_time_t(std::mktime(&midnight)), "A", "B", "C"),
              "2026-01-02,A,B,C");
}

// A journal path of "-1" turns the journal off; the setting is still written.
TEST_F(IniUtilsFile, JournalOffWritesOnlyTheSetting) {
    IniWriteLogged("S", "K", "1", "-1", ini);
    EXPECT_EQ(IniReadIntDef("S", "K", 0, ini), 1);
}

// Without write permission on the folder, each read's write-back of its default fails. Two such
// reads still give exactly one report. Root is skipped because it can write there anyway.
TEST_F(IniUtilsFile, UnwritableSettingsFileIsReportedOncePerRun) {
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    int reports = 0;
    IniState().OnWriteFailure = [&](const std::string&) { ++reports; };
    EXPECT_EQ(IniReadInt("S", "A", 1, ini), 1);
    EXPECT_EQ(IniReadInt("S", "B", 2, ini), 2);
    std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_all);
    EXPECT_EQ(reports, 1);
}

TEST_F(IniUtilsFile, UnwritableSettingsFileIsReportedEvenForRoot) {
    // A path whose folder cannot exist fails for every user.
    const std::string bad = dir.write("blocker", "") + "/Trendal.ini";
    int reports = 0;
    IniState().OnWriteFailure = [&](const std::string&) { ++reports; };
    EXPECT_EQ(IniReadInt("S", "A", 1, bad), 1);
    // A failed logged write counts towards the same single report, not a second one.
    IniWriteLogged("S", "B", "2", "-1", bad);
    EXPECT_EQ(reports, 1);
}

// KeyClick calls the Beep hook only while writes are not suppressed.
TEST_F(IniUtilsFile, KeyClickIsSilentWhileWritesAreSuppressed) {
    int beeps = 0;
    IniState().Beep = [&] { ++beeps; };
    KeyClick();
    IniState().SuppressIniWrite = true;
    KeyClick();
    EXPECT_EQ(beeps, 1);
}

}  // namespace
