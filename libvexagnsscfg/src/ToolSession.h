// One run of the tool. The tool's controllers and its device wrapper live on a thread of their own
// with its own event loop; its windows live on the GUI thread and are built and deleted there on
// the tool thread's request. The GUI thread never waits for the tool thread. When the run has
// fully ended (hook removed, threads stopped, wrapper destroyed, windows deleted) the session's
// eventfd becomes readable.
#pragma once
#include <thread>

namespace vexacfg {

class ToolSession {
public:
    // Starts a run on a new thread and returns its eventfd at once, or -1 when a run is already
    // open, the process has no QApplication, or no thread could be started (nothing hooked then).
    // hooked: the run attaches to `device`, which the caller keeps open.
    static int Start(bool hooked, int device);
    // Runs the tool standalone (it opens the port itself) and returns when it has fully ended.
    static void Run();
    // True while a run is open.
    static bool IsOpen();

private:
    static int start(bool hooked, int device, std::thread* keep);
};

}  // namespace vexacfg
