// Text handling shared by the design-file readers: line splitting for any line-end convention,
// the blank-separated field splitter of the line formats and the resolution of file names written on Windows in another letter case.
#pragma once
#include <cstddef>
#include <functional>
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

// Reads a whole file. False when it cannot be opened or read, or is no regular file (a folder).
bool ReadDesignFile(const std::string& path, std::string& contents);
// Something stands at the path in any letter case (a file that may still be unreadable, a folder).
bool DesignPathExists(const std::string& path);

// A field quoted for a report: at most 40 characters, a longer one cut short with "...", bytes
// that are not printable ASCII shown as '?'.
std::string ReportQuote(std::string_view text);
// A line holding nothing but blanks and control characters.
bool IsBlankDesignLine(std::string_view line);

// The lines of one design file that a reader skips, for the load report: the first
// kReportedSkipsPerFile each as "NAME line N: why; the line is skipped", the rest as one count at
// the end of the file, so that a file of garbage does not bury the report.
inline constexpr size_t kReportedSkipsPerFile = 10;
class TSkippedLines {
public:
    TSkippedLines(std::string fileName, std::function<void(const std::string&)> report)
        : file_(std::move(fileName)), report_(std::move(report)) {}
    // lineNo counts from 1.
    void Skip(size_t lineNo, const std::string& why);
    // Once, at the end of the file: the lines skipped beyond those named.
    void Finish();
    size_t Count() const { return count_; }

private:
    std::string file_;
    std::function<void(const std::string&)> report_;
    size_t count_ = 0;
};

// The path as it exists on disk: unchanged when it exists, else the entry whose components match
// without regard to letter case (backslashes read as separators), else the converted path.
std::string ResolveDesignPath(const std::string& path);

// The part after the last '/' or '\'.
std::string DesignFileName(std::string_view path);
// Everything up to and including the last '/' or '\' (empty when there is none).
std::string DesignFolderOf(std::string_view path);
