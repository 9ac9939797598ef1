// The one pattern of every exported C function of the geodetic libraries: run the C++ core, and
// turn anything it throws into the function's error result plus one log line, so that no
// exception unwinds into a C caller.
#pragma once
#include <exception>
#include <new>
#include <string>
#include <string_view>

#include "Log.h"

namespace geogrid {

template <typename Result, typename Body>
Result guardedCall(std::string_view module, std::string_view function, Result onError, Body&& body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        platform::warnLog(module, std::string(function) + ": out of memory");
    } catch (const std::exception& e) {
        platform::warnLog(module, std::string(function) + ": " + e.what());
    } catch (...) {
        platform::warnLog(module, std::string(function) + ": unknown failure");
    }
    return onError;
}

}  // namespace geogrid
