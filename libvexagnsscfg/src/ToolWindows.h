// The tool's windows besides the main one. The main window makes them all when it is made, in one
// order, and destroys them in one order before its device wrapper goes; each window's own
// destruction stops the threads it started. A window that this build does not have is skipped.
#pragma once
#include <array>
#include <functional>
#include <string>
#include <vector>

namespace vexacfg {

enum class ToolWindow {
    Terminal,
    SerialSetup,
    About,
    MsgInput,
    Progressor,
    RtkStatus,
    NtripServer,
    ReceiverSettings,
    MultiStreamConfig,
    ServerInput,
};

struct ToolWindowEntry {
    ToolWindow window;
    const char* name;        // the window's form name
    int destroyRank;         // position in the destruction order
};

// In creation order. The server entry dialog is destroyed last, with the main window it belongs to.
inline constexpr std::array<ToolWindowEntry, 10> kToolWindows = {{
    {ToolWindow::Terminal, "TerminalForm", 0},
    {ToolWindow::SerialSetup, "SerialSetup", 1},
    {ToolWindow::About, "AboutForm", 2},
    {ToolWindow::MsgInput, "MsgInputForm", 3},
    {ToolWindow::Progressor, "Progressor", 4},
    {ToolWindow::RtkStatus, "RtkStatusForm", 5},
    {ToolWindow::NtripServer, "MPNtripServerForm", 6},
    {ToolWindow::ReceiverSettings, "ReceiverSettings", 7},
    {ToolWindow::MultiStreamConfig, "MultiStreamConfigform", 8},
    {ToolWindow::ServerInput, "ServerInputForm", 9},
}};

// The windows of one run. Make and Destroy run the given functions in the table's orders.
class ToolWindows {
public:
    struct Parts {
        std::function<void()> make;
        std::function<void()> destroy;
    };
    // Sets what makes and destroys a window of this build.
    void Provide(ToolWindow window, Parts parts);
    void MakeAll();
    // Destroys what MakeAll made; a second call does nothing.
    void DestroyAll();

private:
    std::array<Parts, kToolWindows.size()> parts_;
    std::vector<ToolWindow> made_;
};

}  // namespace vexacfg
