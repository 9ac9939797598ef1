// The waiter pool with its owners on their own threads, fed by libSatio's reader thread from the
// fake receiver: each message lands in exactly one free waiter of each pool (a second stream's pool
// has its own key), and an ordinary waiter sees every message, in arrival order. Also run under ThreadSanitizer (scripts/test).
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "FakeNavcom.h"
#include "FreshPort.h"
#include "Satiohelper.h"
#include "ToolEnv.h"
#include "WaitFor.h"

using fakereceiver::FakeNavcom;
using testwait::waitFor;
using vexacfg::SatioHelper;
using vexacfg::WaitableRcv;

namespace {

// Message i is sent as "[MSG]i", which gives each message a distinct text so it can be counted
// below.
constexpr int kMessages = 24;
// With three owners per pool, the test shows that each message goes to exactly one of them rather
// than to all three.
constexpr int kPool = 3;

// One owner: a waiter, the thread that waits on it, and what it took.
struct Owner {
    // This is handed to AddWaiter together with buffer, and run holds it while reading buffer and
    // fillNumber.
    std::mutex mutex;
    char buffer[128] = {};
    WaitableRcv* waiter = nullptr;
    std::vector<std::string> taken;
    // This records fillNumber at each take; for the ordinary waiter these must rise from message
    // to message.
    std::vector<std::uint64_t> fills;
    // It is atomic because the test thread reads it in waitFor while the owner's thread increments
    // it.
    std::atomic<int> count{0};
    std::thread thread;

    void run(const std::atomic<bool>& stop) {
        while (!stop) {
            // The bounded wait lets the loop check stop again, so join can return once stop is
            // set.
            if (!waiter->event.wait(50)) continue;
            {
                std::lock_guard lock(mutex);
                taken.emplace_back(buffer);
                fills.push_back(waiter->fillNumber);
            }
            ++count;
            // The waiter is rearmed only after the copy and the count, so it can take the next
            // message.
            waiter->Rearm(sizeof buffer, MsgNctAscii);
        }
    }
};

}  // namespace

TEST(WaiterPoolThreads, EachMessageLandsInOneWaiterOfEachPoolAndTheOrdinaryWaiterSeesAll) {
    vexatest::ToolEnv env;
    auto rx = std::make_unique<FakeNavcom>();
    ::setenv("SATIO_EXTRA_PORTS", rx->slavePath().c_str(), 1);
    SatioHelper helper;
    ASSERT_GT(vexatest::openFresh(rx, [&] { return helper.OpenByFileName(rx->slavePath(), SatioHelper::kDefaultBaud); }), 0);
    ASSERT_TRUE(waitFor([&] { return helper.GetDeviceState() >= PortConnected; }));

    // Owner holds a mutex and an atomic and cannot be moved, so these vectors are sized once here
    // and never grow; the threads keep references into them.
    std::vector<Owner> pool(kPool), other(kPool);
    Owner ordinary;
    for (auto& o : pool) o.waiter = helper.AddWaiter("[", MsgNctAscii, &o.mutex, o.buffer, sizeof o.buffer, true);
    for (auto& o : other)
        o.waiter = helper.AddWaiter("[", MsgNctAscii, &o.mutex, o.buffer, sizeof o.buffer, true, &other);
    // With false this waiter is not pooled, and it must see every message.
    ordinary.waiter = helper.AddWaiter("[", MsgNctAscii, &ordinary.mutex, ordinary.buffer, sizeof ordinary.buffer, false);
    std::atomic<bool> stop{false};
    for (auto& o : pool) o.thread = std::thread([&o, &stop] { o.run(stop); });
    for (auto& o : other) o.thread = std::thread([&o, &stop] { o.run(stop); });
    ordinary.thread = std::thread([&ordinary, &stop] { ordinary.run(stop); });

    auto total = [](std::vector<Owner>& owners) {
        int n = 0;
        for (auto& o : owners) n += o.count.load();
        return n;
    };
    for (int i = 0; i < kMessages; ++i) {
        ASSERT_TRUE(rx->send(FakeNavcom::textLine("[MSG]" + std::to_string(i))));
        // Each message must be counted in all three groups before the next is sent; streaming << i
        // names the message that went missing.
        ASSERT_TRUE(waitFor([&] { return total(pool) == i + 1 && total(other) == i + 1 && ordinary.count.load() == i + 1; })) << i;
    }
    stop = true;
    for (auto& o : pool) o.thread.join();
    for (auto& o : other) o.thread.join();
    ordinary.thread.join();

    // Multisets are used so that a message delivered twice shows a count of 2.
    std::multiset<std::string> inPool, inOther;
    for (auto& o : pool) inPool.insert(o.taken.begin(), o.taken.end());
    for (auto& o : other) inOther.insert(o.taken.begin(), o.taken.end());
    ASSERT_EQ(inPool.size(), static_cast<std::size_t>(kMessages));
    ASSERT_EQ(inOther.size(), static_cast<std::size_t>(kMessages));
    for (int i = 0; i < kMessages; ++i) {
        const std::string m = "[MSG]" + std::to_string(i);
        EXPECT_EQ(inPool.count(m), 1u) << m;
        EXPECT_EQ(inOther.count(m), 1u) << m;
        // Indexing is within bounds because the last waitFor saw ordinary.count reach kMessages.
        EXPECT_EQ(ordinary.taken[static_cast<std::size_t>(i)], m);
        if (i > 0) {
            EXPECT_GT(ordinary.fills[static_cast<std::size_t>(i)], ordinary.fills[static_cast<std::size_t>(i) - 1]);
        }
    }
    EXPECT_GT(pool[0].count.load(), 0) << "the first free waiter in registration order takes a message";
    for (auto& o : pool) helper.RemoveWaiter(o.waiter);
    for (auto& o : other) helper.RemoveWaiter(o.waiter);
    helper.RemoveWaiter(ordinary.waiter);
    // Removing all seven waiters must leave the helper with none.
    EXPECT_EQ(helper.WaiterCount(), 0u);
}
