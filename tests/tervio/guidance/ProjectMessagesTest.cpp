// The project's messages.log: the line parser, the local times per time zone, the scan against
// the acknowledged stamp of side.ini, the change log, and the watcher thread's hand-over and end.
#include "ProjectMessages.h"

#include "../support/TempFolder.h"
#include "WaitFor.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <mutex>

namespace {

// Sets TZ for one test and puts the old one back.
class TimeZone {
public:
    explicit TimeZone(const char* zone) {
        if (const char* old = std::getenv("TZ")) old_ = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~TimeZone() {
        if (old_) ::setenv("TZ", old_->c_str(), 1);
        else ::unsetenv("TZ");
        ::tzset();
    }

private:
    std::optional<std::string> old_;
};

TEST(MessageLine, Fields) {
    struct Case {
        std::string line;
        bool parses, bad;
        int64_t stamp;
        std::string tag, sender, text;
    };
    const std::string long300(300, 'x');
    const Case cases[] = {
        {"1700000000|INFO|x|office|New design", true, false, 1700000000, "INFO", "office", "New design"},
        {"1700000000|INFO|x|office|a|b|c", true, false, 1700000000, "INFO", "office", "a|b|c"},
        {"1700000000|INFO", true, false, 1700000000, "INFO", "", ""},
        {"no separator here", false, false, 0, "", "", ""},
        {"17000x|INFO|x|office|text", false, true, 0, "", "", ""},
        {"|INFO|x|office|text", false, true, 0, "", "", ""},
        {"4102444800|T|x|s|after 2038", true, false, 4102444800, "T", "s", "after 2038"},
        {"1|T|x|s|" + long300, true, false, 1, "T", "s", std::string(255 - 6, 'x')},
    };
    for (const Case& c : cases) {
        bool bad = false;
        const auto m = ParseMessageLine(c.line, &bad);
        EXPECT_EQ(m.has_value(), c.parses) << c.line;
        EXPECT_EQ(bad, c.bad) << c.line;
        if (!m) continue;
        EXPECT_EQ(m->Stamp, c.stamp);
        EXPECT_EQ(m->Tag, c.tag);
        EXPECT_EQ(m->Sender, c.sender);
        EXPECT_EQ(m->Text, c.text) << c.line.substr(0, 40);
    }
}

TEST(MessageLine, LocalTimesFromTheZoneDatabase) {
    struct Case {
        const char* zone;
        int64_t stamp;
        std::string text;
    };
    const Case cases[] = {
        {"Europe/Berlin", 1700000000, "14.11.23 23:13"},
        {"Europe/Berlin", 1690000000, "22.07.23 06:26"},   // summer: UTC+2
        {"Australia/Sydney", 1705000000, "12.01.24 06:06"},   // January is daylight time there: UTC+11
        {"UTC", 1699920000, "14.11.23"},                     // exact midnight shows the date alone
        {"UTC", 4102444800, "01.01.00"},                     // 2100: the full 64-bit stamp
    };
    for (const Case& c : cases) {
        TimeZone tz(c.zone);
        EXPECT_EQ(FormatMessageTime(c.stamp), c.text) << c.zone << ' ' << c.stamp;
    }
    TimeZone tz("Europe/Berlin");
    TProjectMessage m{1700000000, "INFO", "", "office", "New <b>design</b>"};
    EXPECT_EQ(FormatMessage(m, false), "14.11.23 23:13 [INFO] from:office\r\n    --New <b>design</b>");
    EXPECT_EQ(FormatMessage(m, true), "14.11.23 23:13 [INFO] from:office\r\n    -->New <b>design</b>");
}

TEST(MessageScan, OnlyNewerThanTheAcknowledgedStampAndBadLinesSkipped) {
    TimeZone tz("UTC");
    TempFolder dir;
    const std::string folder = dir.path().string() + "/";
    dir.write("messages.log", "1700000000|A|x|s|one\r\nbad|B|x|s|two\r\n1600000000|C|x|s|three\r\n"
                              "no bar\r\n1700000100|D|x|s|four\r\n");
    EXPECT_EQ(ReadLastTimeStamp(folder), 0) << "no side.ini";
    dir.write("side.ini", "[Messages]\r\nLastTimeStamp=1650000000\r\n");
    EXPECT_EQ(ReadLastTimeStamp(folder), 1650000000);
    const TMessageScan s = ScanMessages(folder, ReadLastTimeStamp(folder));
    ASSERT_EQ(s.Lines.size(), 2u);
    EXPECT_NE(s.Lines[0].find("[A]"), std::string::npos);
    EXPECT_NE(s.Lines[1].find("[D]"), std::string::npos) << "read on after the bad line";
    EXPECT_EQ(s.Newest, 1700000100);
    // SIDE.INI in capitals is the same file.
    std::filesystem::rename(dir.file("side.ini"), dir.file("SIDE.INI"));
    EXPECT_TRUE(WriteLastTimeStamp(folder, s.Newest));
    EXPECT_EQ(ReadLastTimeStamp(folder), 1700000100);
    EXPECT_FALSE(std::filesystem::exists(dir.file("side.ini")));
    EXPECT_TRUE(ScanMessages(folder, ReadLastTimeStamp(folder)).Lines.empty());
    EXPECT_EQ(LoadHistory(folder).size(), 3u);
    EXPECT_TRUE(ScanMessages(dir.file("none") + "/", 0).Lines.empty());
}

TEST(MessagesWatcher, OffersNewLinesWaitsForTheAnswerAndEndsAtOnce) {
    TempFolder dir;
    dir.write("messages.log", "1700000000|A|x|s|one\r\n");
    std::mutex lock;
    std::vector<TMessageOffer> offers;
    {
        TMessagesLogWatcher w(10, [&](TMessageOffer o) {
            std::lock_guard<std::mutex> lk(lock);
            offers.push_back(std::move(o));
        }, 0);
        w.SetProjectPath(dir.path().string());
        const auto count = [&] {
            std::lock_guard<std::mutex> lk(lock);
            return offers.size();
        };
        ASSERT_TRUE(testwait::waitFor([&] { return count() == 1; }));
        {
            std::lock_guard<std::mutex> lk(lock);
            EXPECT_TRUE(offers[0].FirstScan);
            EXPECT_EQ(offers[0].Scan.Newest, 1700000000);
            EXPECT_EQ(offers[0].Folder, dir.path().string() + "/");
        }
        // Unanswered, no further scan runs; "later" brings the same lines back.
        EXPECT_EQ(w.Scans(), 1);
        offers[0].Done();
        ASSERT_TRUE(testwait::waitFor([&] { return count() == 2; }));
        EXPECT_FALSE(offers[1].FirstScan);
        EXPECT_EQ(offers[1].Scan.Lines, offers[0].Scan.Lines);
        // Destroyed while it waits for an answer: it ends without one.
    }
    // A late answer after the watcher is gone does nothing.
    offers[1].Done();
    {
        // Destroyed while it waits a long period: it ends without the period passing.
        TMessagesLogWatcher w(3600000, [](TMessageOffer) {}, 0);
        w.SetProjectPath(dir.path().string() + "/none");
        ASSERT_TRUE(testwait::waitFor([&] { return w.Scans() == 1; }));
    }
    // And before its first delay ran out, or before any project.
    { TMessagesLogWatcher w(3600000, [](TMessageOffer) {}, 3600000); w.SetProjectPath(dir.path().string()); }
    { TMessagesLogWatcher w(3600000, [](TMessageOffer) {}, 3600000); }
}

}  // namespace
