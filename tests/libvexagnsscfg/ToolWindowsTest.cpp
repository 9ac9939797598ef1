/*
 * Checks ToolWindows: make and destroy callbacks given through Provide are run by MakeAll and
 * DestroyAll in a fixed window order, each window is destroyed once however often DestroyAll is
 * called, and windows with no callbacks are skipped.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ToolWindows.h"

using namespace vexacfg;

TEST(ToolWindows, MadeAndDestroyedInTheirOrders) {
    std::vector<std::string> log;
    ToolWindows windows;
    // Each lambda captures its entry by value, so it still logs that entry's name after the loop
    // has moved on.
    for (const ToolWindowEntry& e : kToolWindows)
        windows.Provide(e.window, {[&log, e] { log.push_back(std::string("make ") + e.name); },
                                   [&log, e] { log.push_back(std::string("destroy ") + e.name); }});
    windows.MakeAll();
    windows.DestroyAll();
    // The second call must log nothing: the expected list names each destroy only once.
    windows.DestroyAll();
    const std::vector<std::string> expected = {
        "make TerminalForm",       "make SerialSetup",          "make AboutForm",
        "make MsgInputForm",       "make Progressor",           "make RtkStatusForm",
        "make MPNtripServerForm",  "make ReceiverSettings",     "make MultiStreamConfigform",
        "make ServerInputForm",    "destroy TerminalForm",      "destroy SerialSetup",
        "destroy AboutForm",       "destroy MsgInputForm",      "destroy Progressor",
        "destroy RtkStatusForm",   "destroy MPNtripServerForm", "destroy ReceiverSettings",
        "destroy MultiStreamConfigform", "destroy ServerInputForm",
    };
    EXPECT_EQ(log, expected);
}

TEST(ToolWindows, WindowsNotInTheBuildAreSkipped) {
    std::vector<std::string> log;
    ToolWindows windows;
    windows.Provide(ToolWindow::ReceiverSettings, {[&] { log.push_back("make settings"); }, [&] { log.push_back("destroy settings"); }});
    windows.Provide(ToolWindow::Progressor, {[&] { log.push_back("make progress"); }, [&] { log.push_back("destroy progress"); }});
    // Nothing has been made yet, so no destroy callback may run.
    windows.DestroyAll();
    EXPECT_TRUE(log.empty()) << "nothing made, nothing destroyed";
    windows.MakeAll();
    windows.DestroyAll();
    // Progress comes before settings although settings was provided first, so the order comes from
    // ToolWindows and not from the order of the Provide calls.
    EXPECT_EQ(log, (std::vector<std::string>{"make progress", "make settings", "destroy progress", "destroy settings"}));
}
