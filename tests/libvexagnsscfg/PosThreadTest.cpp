// The position poller against the fake receiver over a pseudo-terminal and the real libSatio:
// what it hands on, silence, stop and restart. Also run under ThreadSanitizer (scripts/test).
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "FakeNavcom.h"
#include "FreshPort.h"
#include "PosThread.h"
#include "Satiohelper.h"
#include "ToolEnv.h"
#include "WaitFor.h"

using fakereceiver::FakeNavcom;
using testwait::waitFor;
using vexacfg::PosThread;
using vexacfg::SatioHelper;

namespace {

struct Sentences {
    std::mutex mutex;
    std::vector<std::string> got;
    void add(std::string s) {
        std::lock_guard lock(mutex);
        got.push_back(std::move(s));
    }
    std::size_t size() {
        std::lock_guard lock(mutex);
        return got.size();
    }
    std::string last() {
        std::lock_guard lock(mutex);
        return got.empty() ? std::string() : got.back();
    }
};

class PosThreadPty : public ::testing::Test {
protected:
    PosThreadPty() {
        ::setenv("SATIO_EXTRA_PORTS", rx->slavePath().c_str(), 1);
        vexatest::openFresh(rx, [&] { return helper.OpenByFileName(rx->slavePath(), SatioHelper::kDefaultBaud); });
    }
    bool connected() { return waitFor([&] { return helper.GetDeviceState() >= PortConnected; }); }

    vexatest::ToolEnv env;
    std::unique_ptr<FakeNavcom> rx = std::make_unique<FakeNavcom>();
    SatioHelper helper;
    Sentences sentences;
};

TEST_F(PosThreadPty, HandsOnACopyOfEachGgaAndStartsAfreshAfterAStop) {
    ASSERT_TRUE(connected());
    PosThread poller(helper, [&](std::string s) { sentences.add(std::move(s)); });
    poller.Stop();   // never ran: nothing to wait for
    EXPECT_FALSE(poller.IsRunning());
    EXPECT_EQ(rx->count("OUTPUT"), 0u);

    ASSERT_EQ(poller.Start(), PosThread::kStarted);
    ASSERT_TRUE(waitFor([&] { return sentences.size() >= 2; }));
    EXPECT_EQ(rx->commands().front().bytes, "[OUTPUT]NMEAGGA,ONCE\r\n");
    EXPECT_EQ(sentences.last().rfind("$GPGGA,", 0), 0u);
    EXPECT_NE(sentences.last().find(",12,0.8,"), std::string::npos);
    EXPECT_EQ(poller.Start(), PosThread::kStartRefusedRunning);
    poller.Stop();
    EXPECT_FALSE(poller.IsRunning());

    // A start after the stop polls again on a new thread; the new fields come through.
    FakeNavcom::Gga noFix;
    noFix.talker = "GN";
    noFix.time = noFix.latitude = noFix.ns = noFix.longitude = noFix.ew = noFix.altitude = "";
    noFix.quality = "0";
    noFix.satellites = "00";
    noFix.hdop = "99.9";
    rx->setGga(noFix);
    ASSERT_EQ(poller.Start(), PosThread::kStarted);
    EXPECT_TRUE(waitFor([&] { return sentences.last().rfind("$GNGGA,,,,,,0,00,99.9,", 0) == 0; }))
        << sentences.last();
}

TEST_F(PosThreadPty, ASilentReceiverGivesNothingAndTheStopIsSeen) {
    ASSERT_TRUE(connected());
    rx->setSilent("OUTPUT", true);
    {
        PosThread poller(helper, [&](std::string s) { sentences.add(std::move(s)); });
        ASSERT_EQ(poller.Start(), PosThread::kStarted);
        ASSERT_TRUE(waitFor([&] { return rx->count("OUTPUT") >= 2; }));
        EXPECT_EQ(sentences.size(), 0u) << "nothing is handed on after a time-out";
    }   // destroyed: its thread has ended, so nothing more is handed on
    const std::size_t after = sentences.size();
    rx->setSilent("OUTPUT", false);
    ASSERT_TRUE(rx->sendGga());
    EXPECT_EQ(sentences.size(), after);
}

}  // namespace

// A command that waits for a bare "[OK]" holds the poller back, so that a receiver acknowledging
// the polls as well cannot answer it with a poll's "[OK]": unanswered it fails; answered it is
// done; the polls go on afterwards. Run on the poller's and the caller's threads at once.
TEST_F(PosThreadPty, AnAcknowledgedCommandIsAnsweredOnlyByItsOwnAcknowledgement) {
    ASSERT_TRUE(connected());
    ASSERT_GT(helper.Send("[OUTPUT]OK,ONCHANGE"), 0);
    ASSERT_TRUE(waitFor([&] { return rx->acknowledging(); }));
    rx->setAcknowledgingPolls(true);
    PosThread poller(helper, [&](std::string s) { sentences.add(std::move(s)); });
    poller.Start();
    ASSERT_TRUE(waitFor([&] { return sentences.size() >= 2; }));
    for (const bool answered : {false, true}) {
        SCOPED_TRACE(answered ? "answered" : "unanswered");
        rx->setSilent("PROFILE", !answered);
        const std::size_t polls = rx->count("OUTPUT");
        const int result = helper.SendAndWaitAck("[PROFILE]SAVEAS,\"X\"", testwait::scaledMs(2500));
        EXPECT_EQ(result, answered ? 0 : -1);
        EXPECT_LE(rx->count("OUTPUT"), polls + 1) << "no poll while the command waits (one may have been under way)";
        const std::size_t after = rx->count("OUTPUT");
        EXPECT_TRUE(waitFor([&] { return rx->count("OUTPUT") > after; })) << "the polls go on";
    }
    poller.Stop();
}

// Acknowledgements that come after their request's wait had ended: a poll answered and
// acknowledged after the poller gave up, or an earlier command acknowledged after its own wait.
// Either still counts to its own request, so a command never answered fails instead of being
// taken as done; the polls go on afterwards.
TEST_F(PosThreadPty, ALateAcknowledgementDoesNotAnswerALaterCommand) {
    ASSERT_TRUE(connected());
    ASSERT_GT(helper.Send("[OUTPUT]OK,ONCHANGE"), 0);
    ASSERT_TRUE(waitFor([&] { return rx->acknowledging(); }));
    rx->setAcknowledgingPolls(true);

    // The poller's request answered at 700 ms and acknowledged at 750 ms; it waits 500 ms.
    rx->setPollTiming(std::chrono::milliseconds(700), std::chrono::milliseconds(750));
    {
        PosThread poller(helper, [&](std::string s) { sentences.add(std::move(s)); });
        ASSERT_EQ(poller.Start(), PosThread::kStarted);
        const std::size_t polls = rx->count("OUTPUT");
        ASSERT_TRUE(waitFor([&] { return rx->count("OUTPUT") > polls; })) << "a poll goes out";
        rx->setSilent("PROFILE", true);
        EXPECT_EQ(helper.SendAndWaitAck("[PROFILE]SAVEAS,\"X\"", testwait::scaledMs(2500)), -1)
            << "a save never answered is not done on the poll's late acknowledgement";
        const std::size_t after = rx->count("OUTPUT");
        EXPECT_TRUE(waitFor([&] { return rx->count("OUTPUT") > after; })) << "the polls go on";
        poller.Stop();
    }
    rx->setPollTiming(std::chrono::milliseconds(0), std::chrono::milliseconds(0));

    // A command acknowledged 600 ms after it came, by a waiter that gave up at 300 ms; the next
    // command is never answered.
    rx->setSilent("PROFILE", false);
    rx->setDelay("PROFILE", std::chrono::milliseconds(600));
    EXPECT_EQ(helper.SendAndWaitAck("[PROFILE]SAVEAS,\"X\"", 300), -1);
    rx->setSilent("REFNAME", true);
    EXPECT_EQ(helper.SendAndWaitAck("[REFNAME]\"Y\"", testwait::scaledMs(2500)), -1)
        << "the earlier command's late acknowledgement is not the next one's";
    EXPECT_EQ(rx->savedProfiles().size(), 1u);
    // Answered, the next command is done as before.
    rx->setSilent("REFNAME", false);
    EXPECT_EQ(helper.SendAndWaitAck("[REFNAME]\"Y\"", testwait::scaledMs(2500)), 0);
}
