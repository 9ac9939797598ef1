// The one pattern of every exported C function of our shared libraries: run the C++ body, and turn
// anything it throws into the function's failure result plus one report, so that no exception
// unwinds into a C caller. Each library says how a fault is reported (a log line, a last-error
// text); the catching is the same everywhere.
#pragma once
#include <exception>
#include <new>
#include <string>
#include <string_view>

#include "Log.h"

namespace platform {

// What a C entry point caught.
enum class CFault {
    OutOfMemory,   // std::bad_alloc
    Exception,     // any other std::exception
    Unknown,       // something not derived from std::exception
};

// Runs `body` and returns its result. If it throws, calls `report(fault, what)` once (`what` is
// the exception's own text, empty for an unknown one) and returns `failure`. A report that throws
// in turn is swallowed: there is no one left to tell.
template <typename Result, typename Body, typename Report>
Result guardCBoundary(Result failure, Body&& body, Report&& report) noexcept {
    const auto tell = [&report](CFault fault, const char* what) noexcept {
        try {
            report(fault, std::string_view(what));
        } catch (...) {
        }
    };
    try {
        return body();
    } catch (const std::bad_alloc& e) {
        tell(CFault::OutOfMemory, e.what());
    } catch (const std::exception& e) {
        tell(CFault::Exception, e.what());
    } catch (...) {
        tell(CFault::Unknown, "");
    }
    return failure;
}

// The usual report: one warning line "<function>: <text>" under the module's name. The text is
// the exception's own, except where the library has its own words for a fault.
struct CFaultLog {
    std::string_view module;
    std::string_view function;
    std::string_view outOfMemory;   // empty: the exception's own text
    std::string_view unknown;

    void operator()(CFault fault, std::string_view what) const {
        std::string_view text = what;
        if (fault == CFault::OutOfMemory && !outOfMemory.empty()) text = outOfMemory;
        if (fault == CFault::Unknown) text = unknown;
        warnLog(module, std::string(function) + ": " + std::string(text));
    }
};

}  // namespace platform
