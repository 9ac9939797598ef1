// Paths written on Windows (backslashes, drive letters, any letter case) used on Linux.
#pragma once
#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

// $TERVIO_HOME when set, else the folder of the running executable. No trailing separator.
std::filesystem::path programFolder();

// Backslashes become '/'; a leading drive letter ("C:") is dropped.
std::string toNativePath(std::string_view stored);

// Finds an existing file or folder whose components match `p` without regard to letter case,
// starting from the first existing ancestor. Returns `p` itself (converted) when nothing matches.
std::filesystem::path resolveCaseInsensitive(const std::filesystem::path& p);

// Case-insensitive ASCII comparison and upper-casing, shared by INI, design and file-name code.
bool iequals(std::string_view a, std::string_view b);
std::string toUpperAscii(std::string_view s);
std::string toLowerAscii(std::string_view s);

}  // namespace platform
