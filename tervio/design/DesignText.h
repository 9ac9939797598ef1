// Text handling shared by the design-file readers: line splitting for any line-end convention,
// the blank-separated field splitter of the line formats and the resolution of file names written on Windows in another letter case.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The field tables of the line formats hold 12 entries; further fields of a line are ignored.
inline constexpr size_t kDesignFieldCount = 12;

// Splits text into lines; CRLF, LF and a lone CR each end one line. A last line without a line
// end counts; an empty text has no lines.
std::vector<std::string_view> SplitDesignLines(std::string_view text);

// Splits a line at runs of characters with codes 0..32. Field 0 is whatever precedes the first
// run, so a line that starts with a blank has an empty field 0. A trailing run adds no field.
// At most `maxFields` fields are returned.
std::vector<std::string> SplitDesignFields(std::string_view line, size_t maxFields = kDesignFieldCount);

// Replaces every ',' by a blank.
std::string CommasToBlanks(std::string_view line);

// Reads a whole file. False when it cannot be opened or read.
bool ReadDesignFile(const std::string& path, std::string& contents);

// The path as it exists on disk: unchanged when it exists, else the entry whose components match
// without regard to letter case (backslashes read as separators), else the converted path.
std::string ResolveDesignPath(const std::string& path);

// The part after the last '/' or '\'.
std::string DesignFileName(std::string_view path);
// Everything up to and including the last '/' or '\' (empty when there is none).
std::string DesignFolderOf(std::string_view path);
