// ezdxf beside our DXF readers: the seconds `ezdxf.readfile` takes on a file, run by Debian's
// /usr/bin/python3 (interpreter start included), so a benchmark can print how much faster ours is.
#pragma once
#include "RunProgram.h"

#include <chrono>
#include <string>
#include <unistd.h>
#include <vector>

namespace bench {

inline constexpr const char* kEzdxfPython = "/usr/bin/python3";

using testsupport::RunProgram;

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
