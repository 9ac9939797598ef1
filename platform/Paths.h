// Paths written on Windows (backslashes, drive letters, any letter case) used on Linux.
#pragma once
#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

// The program's settings file, and the folder that holds it when the program folder has none.
inline constexpr const char* kSettingsFileName = "Trendal.ini";
inline constexpr const char* kSettingsFallbackFolder = "/etc/tervio";

// $TERVIO_HOME when set, else the folder of the running executable. No trailing separator.
std::filesystem::path programFolder();

// The settings file of the program folder when it has one, else the fallback folder's when that
// has one (letter case of the file name ignored); empty when neither exists. For the libraries,
// which are not handed the file by the program.
std::string findSettingsFile(const std::filesystem::path& programFolder,
                             const std::filesystem::path& fallbackFolder = kSettingsFallbackFolder);

// Backslashes become '/'; a leading drive letter ("C:") is dropped.
std::string toNativePath(std::string_view stored);

// Finds an existing file or folder whose components match `p` without regard to letter case,
// starting from the first existing ancestor. Returns `p` itself (converted) when nothing matches.
std::filesystem::path resolveCaseInsensitive(const std::filesystem::path& p);

// Writes `text` as the whole new content of `path`: first into `temp`, which then replaces `path`
// in one step, so a reader never sees half a file. False, with `error` set and no temporary left,
// when the write or the replacement fails.
bool replaceFileContents(const std::filesystem::path& path, const std::filesystem::path& temp, std::string_view text,
                         std::string& error);

// Case-insensitive ASCII comparison and upper-casing, shared by INI, design and file-name code.
bool iequals(std::string_view a, std::string_view b);
std::string toUpperAscii(std::string_view s);
std::string toLowerAscii(std::string_view s);

}  // namespace platform
