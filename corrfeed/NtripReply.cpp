/*
 * Parses caster replies from the bytes received so far. sourcetableProgress decides whether a
 * sourcetable reply is whole, findStrRecord and strField pull out a mountpoint's stream record and
 * its fields, and parseMountpointReply classifies the start of a stream reply and finds where
 * correction data begin. No function keeps state and each rereads the whole prefix, so a caller
 * appends every receive and calls again with the longer text.
 */
#include "NtripReply.h"

namespace corrfeed {

namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kBlankLine = "\r\n\r\n";
constexpr std::string_view kContentLength = "Content-Length: ";
constexpr std::string_view kEndSourcetable = "ENDSOURCETABLE";

// The decimal value at the start of text; nullopt when there is no digit. Values beyond the cap
// stop counting, so that no digit string can overflow.
std::optional<std::size_t> leadingDecimal(std::string_view text) {
    std::size_t value = 0;
    std::size_t digits = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        // Once value passes the cap it stops growing, so the largest result is cap * 10 + 9, far
        // inside size_t; any such value is above the cap and gets refused by the caller.
        if (value <= kSourcetableCapBytes) value = value * 10 + static_cast<std::size_t>(c - '0');
        ++digits;
    }
    if (digits == 0) return std::nullopt;
    return value;
}

bool isTokenChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
}

// Whether text begins like a header line ("Name:"). Correction data cannot look like this:
// RTCM 3 starts with 0xD3, and RTCM 2 bytes (0x40..0x7F) hold no ':'.
bool startsWithHeaderName(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && isTokenChar(text[i])) ++i;
    return i > 0 && i < text.size() && text[i] == ':';
}

// Whether text may still become a header name once more bytes arrive.
bool onlyTokenChars(std::string_view text) {
    for (char c : text)
        if (!isTokenChar(c)) return false;
    return true;
}

}  // namespace

SourcetableProgress sourcetableProgress(std::string_view received) {
    SourcetableProgress p;
    if (received.size() > kSourcetableCapBytes) {
        p.kind = SourcetableProgress::TooLarge;
        return p;
    }
    const std::size_t headerEnd = received.find(kBlankLine);
    if (headerEnd != std::string_view::npos) {
        // The header view keeps the last header line's CR LF but not the blank line, so a
        // "Content-Length: " inside the body is never taken as a header.
        const std::string_view headers = received.substr(0, headerEnd + kCrLf.size());
        const std::size_t at = headers.find(kContentLength);
        if (at != std::string_view::npos) {
            if (const auto length = leadingDecimal(headers.substr(at + kContentLength.size()))) {
                p.lengthDeclared = true;
                if (*length > kSourcetableCapBytes) {
                    p.kind = SourcetableProgress::TooLarge;
                    return p;
                }
                // Body bytes are what follows the blank line: with headerEnd 40 and 144 bytes
                // received, 144 - 44 = 100, complete for a Content-Length of 100. headerEnd + 4
                // never exceeds received.size(), so this cannot wrap.
                if (received.size() - (headerEnd + kBlankLine.size()) >= *length) {
                    p.kind = SourcetableProgress::Complete;
                    return p;
                }
            }
        }
    }
    // The end marker anywhere in the bytes also completes the table, even when a declared length
    // has not been reached yet.
    if (received.find(kEndSourcetable) != std::string_view::npos) p.kind = SourcetableProgress::Complete;
    return p;
}

std::optional<std::string> findStrRecord(std::string_view table, std::string_view mountpoint) {
    std::size_t lineStart = 0;
    while (lineStart < table.size()) {
        const std::size_t lineEnd = table.find(kCrLf, lineStart);
        if (lineEnd == std::string_view::npos) break;  // a line cut off before its CR LF is not taken
        const std::string_view line = table.substr(lineStart, lineEnd - lineStart);
        if (line.size() > 4 && line.substr(0, 4) == "STR;") {
            const std::string_view rest = line.substr(4);
            const std::size_t sep = rest.find(';');
            // With no second ';', sep is npos and the whole rest is compared, so "STR;mp" matches
            // too; the appended ';' then gives its last field a separator for strField.
            if (rest.substr(0, sep) == mountpoint) return std::string(line) + ';';
        }
        lineStart = lineEnd + kCrLf.size();
    }
    return std::nullopt;
}

std::string_view strField(std::string_view record, int n) {
    // Example: in "STR;AB;C;" field 2 starts after the first ';' at 4 and ends at the ';' at 6,
    // giving "AB".
    if (n < 1) return {};
    std::size_t start = 0;
    for (int i = 1; i < n; ++i) {
        const std::size_t sep = record.find(';', start);
        if (sep == std::string_view::npos) return {};
        start = sep + 1;
    }
    const std::size_t end = record.find(';', start);
    if (end == std::string_view::npos) return {};
    return record.substr(start, end - start);
}

MountpointReply parseMountpointReply(std::string_view received, bool final) {
    MountpointReply r;
    const std::size_t statusEnd = received.find(kCrLf);
    if (statusEnd == std::string_view::npos && !final) return r;
    // When final and no CR LF arrived, substr with npos takes the whole text as the status line.
    r.statusLine = received.substr(0, statusEnd);

    if (r.statusLine.find("ICY 200 OK") == std::string_view::npos) {
        r.kind = r.statusLine.find("SOURCETABLE 200 OK") != std::string_view::npos ? MountpointReply::Sourcetable
                                                                                    : MountpointReply::Other;
        return r;
    }
    r.kind = MountpointReply::Icy;
    if (statusEnd == std::string_view::npos) {
        // A final status line without CR LF carries no data, so the data start at the end.
        r.dataOffset = received.size();
        return r;
    }
    const std::size_t afterStatus = statusEnd + kCrLf.size();
    const std::string_view rest = received.substr(afterStatus);
    // A lone "\r" may be the first half of a blank line's CR LF, so it cannot yet decide between
    // data and headers.
    if (!final && (rest.empty() || rest == "\r")) {
        r.kind = MountpointReply::NeedMore;  // what follows the status line is not known yet
        return r;
    }
    if (rest.substr(0, kCrLf.size()) == kCrLf) {
        r.dataOffset = afterStatus + kCrLf.size();
    } else if (startsWithHeaderName(rest)) {
        const std::size_t blank = received.find(kBlankLine, statusEnd);
        if (blank != std::string_view::npos) {
            r.dataOffset = blank + kBlankLine.size();
        } else if (!final) {
            r.kind = MountpointReply::NeedMore;
        } else {
            r.dataOffset = received.size();  // a header block cut off: there are no data in it
        }
    } else if (!final && onlyTokenChars(rest)) {
        r.kind = MountpointReply::NeedMore;
    } else {
        r.dataOffset = afterStatus;
    }
    return r;
}

}  // namespace corrfeed
