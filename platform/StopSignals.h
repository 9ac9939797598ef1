// The requests of the system to end the program (SIGTERM, SIGINT, SIGHUP), turned into bytes on a
// pipe that the event loop watches, so that the program ends by its ordinary shut-down on its own
// thread. The handler does nothing else: it writes the signal number to the pipe. A second
// request while the first is pending or being served ends the process at once by the signal's
// default action, for an operator or service manager that will not wait.
#pragma once

namespace platform {

// Installs the handlers once per process; later calls return the same descriptor. Returns the
// read end of the pipe (non-blocking, closed on exec), or -1 when the pipe cannot be made (the
// signals then keep their default action).
int InstallStopSignals();

// Reads what is waiting on the pipe. Returns the number of the first signal read, or 0 when
// nothing was waiting.
int TakeStopSignal(int fd);

}  // namespace platform
