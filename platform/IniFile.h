// INI files with the semantics of the Windows private-profile functions, which the settings file,
// the per-project files and the stream lists were written for:
//  - section and key names match without regard to case; the first match wins;
//  - values are trimmed of blanks and tabs, and one pair of matching surrounding quotes is removed;
//  - a missing file, section or key gives the caller's default;
//  - a write creates the file, the section and the key as needed, keeps every other line and the
//    order of the file, ends lines with CRLF, and replaces the file atomically (temp file + rename);
//  - a file that exists but cannot be read (a folder, no permission) is never written over.
// Every call goes to the file (no cache), so two writers of the same file see each other, except
// inside a batch (beginBatch/endBatch): there the file is read once, reads are answered from
// memory, and the writes reach the file together, in one atomic rewrite when the batch ends.
#pragma once
#include <cstdint>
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
    // Sets (section, key) = value. False when the file cannot be written. Inside a batch the value
    // is only kept in memory (true) until the batch ends.
    static bool writeString(const std::string& path, std::string_view section, std::string_view key,
                            std::string_view value);
    static bool deleteKey(const std::string& path, std::string_view section, std::string_view key);
    static bool deleteSection(const std::string& path, std::string_view section);
    // Section names in file order; keys of one section in file order (first occurrence of each).
    static std::vector<std::string> sections(const std::string& path);
    static std::vector<std::string> keys(const std::string& path, std::string_view section);

    // Batches nest; the file is read at the first call that needs it and written (when anything
    // changed) by the endBatch that closes the outermost batch, which returns false when that
    // write failed. Other threads using the same path meanwhile see the batch's contents.
    static void beginBatch(const std::string& path);
    static bool endBatch(const std::string& path);

    // Why an existing file cannot be read ("is not a regular file", the system's reason), or
    // nothing when it can be read or does not exist.
    static std::optional<std::string> readProblem(const std::string& path);

    // How many times a file has been read and parsed by this module in this process.
    static uint64_t parseCount();
};

}  // namespace platform
