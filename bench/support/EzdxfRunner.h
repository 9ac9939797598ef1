// ezdxf beside our DXF readers: the seconds `ezdxf.readfile` takes on a file, run by Debian's
// /usr/bin/python3 (interpreter start included), so a benchmark can print how much faster ours is.
#pragma once
#include <chrono>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace bench {

inline constexpr const char* kEzdxfPython = "/usr/bin/python3";

// Runs a program without a shell; its exit status, or -1 when it could not be started.
inline int RunProgram(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline bool HaveEzdxf() { return access(kEzdxfPython, X_OK) == 0 && RunProgram({kEzdxfPython, "-c", "import ezdxf"}) == 0; }

// Seconds of ezdxf.readfile(path), or -1 when it failed (ExitStatus then says how).
inline double EzdxfReadSeconds(const std::string& path, int* ExitStatus = nullptr) {
    const auto t0 = std::chrono::steady_clock::now();
    const int rc = RunProgram({kEzdxfPython, "-c", "import sys, ezdxf; ezdxf.readfile(sys.argv[1])", path});
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (ExitStatus) *ExitStatus = rc;
    return rc == 0 ? s : -1;
}

}  // namespace bench
