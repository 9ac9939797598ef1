/*
 * Helpers that the design-file readers share: splitting text into lines and blank-separated
 * fields, reading and locating files whose names may differ in letter case, quoting fields for
 * reports, and limiting how many skipped lines one file names.
 */
#include "DesignText.h"

#include "Paths.h"

#include <filesystem>
#include <fstream>
#include <sstream>

std::vector<std::string_view> SplitDesignLines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '\n' && c != '\r') continue;
        lines.push_back(text.substr(start, i - start));
        // A CR directly followed by LF is one line end, so "a\r\nb\rc" gives "a", "b" and "c",
        // with no empty line between a and b.
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    // Text that ends in a line end adds no empty last line.
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

// Space, tab and every control character separate fields.
static bool isSeparator(char c) { return static_cast<unsigned char>(c) <= 32; }

std::vector<std::string> SplitDesignFields(std::string_view line, size_t maxFields) {
    std::vector<std::string> fields;
    if (maxFields == 0) return fields;
    size_t i = 0;
    while (i < line.size() && !isSeparator(line[i])) ++i;
    fields.emplace_back(line.substr(0, i));
    while (fields.size() < maxFields) {
        while (i < line.size() && isSeparator(line[i])) ++i;
        if (i >= line.size()) break;
        const size_t start = i;
        while (i < line.size() && !isSeparator(line[i])) ++i;
        fields.emplace_back(line.substr(start, i - start));
    }
    return fields;
}

std::string CommasToBlanks(std::string_view line) {
    std::string s(line);
    for (char& c : s)
        if (c == ',') c = ' ';
    return s;
}

bool ReadDesignFile(const std::string& path, std::string& contents) {
    const std::string resolved = ResolveDesignPath(path);
    // A folder opens as a stream that reads nothing, which would pass for an empty file.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(resolved, ec)) return false;
    std::ifstream in(resolved, std::ios::binary);
    if (!in) return false;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    // Reaching the end of the file sets only eof and fail; bad marks a real read error, so a file
    // that is read to its end still counts as read.
    if (in.bad()) return false;
    contents = std::move(buffer).str();
    return true;
}

std::string ResolveDesignPath(const std::string& path) {
    std::error_code ec;
    // The path as given is tried first, then the converted form, and only then the
    // case-insensitive search, so a path that exists as written costs one check.
    if (std::filesystem::exists(path, ec)) return path;
    const std::string native = platform::toNativePath(path);
    if (std::filesystem::exists(native, ec)) return native;
    return platform::resolveCaseInsensitive(native).string();
}

std::string DesignFileName(std::string_view path) {
    // Both separators count, so "C:\d\x.dxf" and "d/x.dxf" both give "x.dxf".
    const size_t slash = path.find_last_of("/\\");
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string DesignFolderOf(std::string_view path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

bool DesignPathExists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(ResolveDesignPath(path), ec);
}

std::string ReportQuote(std::string_view text) {
    constexpr size_t kMaxQuoted = 40;
    std::string out = "'";
    // Bytes of a file of garbage would reach the status line and the log as they are.
    for (const char c : text.substr(0, kMaxQuoted))
        out += static_cast<unsigned char>(c) >= 32 && static_cast<unsigned char>(c) < 127 ? c : '?';
    // Exactly 40 characters get no ellipsis; 41 show the first 40 followed by "...".
    if (text.size() > kMaxQuoted) out += "...";
    return out + "'";
}

bool IsBlankDesignLine(std::string_view line) {
    for (const char c : line)
        if (static_cast<unsigned char>(c) > 32) return false;
    return true;
}

void TSkippedLines::Skip(size_t lineNo, const std::string& why) {
    // The count grows even without a report callback, so Count() stays exact. With 13 skips, the
    // first 10 are named and Finish reports 3 more of 13.
    if (++count_ > kReportedSkipsPerFile || !report_) return;
    report_(file_ + " line " + std::to_string(lineNo) + ": " + why + "; the line is skipped");
}

void TSkippedLines::Finish() {
    if (count_ <= kReportedSkipsPerFile || !report_) return;
    report_(file_ + ": " + std::to_string(count_ - kReportedSkipsPerFile) + " more lines are skipped (" +
            std::to_string(count_) + " in all)");
}
