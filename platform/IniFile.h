// INI files with the semantics of the Windows private-profile functions, which the settings file,
// the per-project files and the stream lists were written for:
//  - section and key names match without regard to case; the first match wins;
//  - values are trimmed of blanks and tabs, and one pair of matching surrounding quotes is removed;
//  - a missing file, section or key gives the caller's default;
//  - a write creates the file, the section and the key as needed, keeps every other line and the
//    order of the file, ends lines with CRLF, and replaces the file atomically (temp file + rename).
// Every call goes to the file: there is no cache, so two writers of the same file see each other.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class IniFile {
public:
    // Mode for files this module creates. Existing files keep theirs.
    static constexpr unsigned kNewFileMode = 0600;

    // The value of (section, key), cut to maxChars characters, or `def` (also cut) when absent.
    static std::string readString(const std::string& path, std::string_view section, std::string_view key,
                                  std::string_view def, size_t maxChars = 65535);
    // The value, or nothing when the file, section or key is absent.
    static std::optional<std::string> find(const std::string& path, std::string_view section, std::string_view key);
    // Sets (section, key) = value. False when the file cannot be written.
    static bool writeString(const std::string& path, std::string_view section, std::string_view key,
                            std::string_view value);
    static bool deleteKey(const std::string& path, std::string_view section, std::string_view key);
    static bool deleteSection(const std::string& path, std::string_view section);
    // Section names in file order; keys of one section in file order (first occurrence of each).
    static std::vector<std::string> sections(const std::string& path);
    static std::vector<std::string> keys(const std::string& path, std::string_view section);
};

}  // namespace platform
