// Diagnostics: one line per call to stderr, switched on by TERVIO_DEBUG (any value but "0").
// Stands in for the system debug-output call of the libraries and the program alike.
#pragma once
#include <string_view>

namespace platform {

bool debugLogEnabled();
// Writes "[module] text" as one line when enabled; safe from any thread.
void debugLog(std::string_view module, std::string_view text);
// Always written: failures an operator or engineer must be able to find afterwards.
void warnLog(std::string_view module, std::string_view text);

}  // namespace platform
