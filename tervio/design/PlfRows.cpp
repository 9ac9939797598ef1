/*
 * Reads, checks, writes and applies the rows of a PLF widening file. Rows stay as text, and
 * numbers are taken from them through PlfNumber only when a step needs them. ApplyPLF runs the
 * steps in order: LoadPLFFile, then CheckPLFFile, which adds zero-offset ramp rows in place, then
 * ApplyPLFRows. ApplyPLFRows first inserts sections at row stations, then interpolates each pair
 * of rows' offsets into the sections' points through ApplyPLFOffset. SavePLFFile writes the same
 * rows through PLFFileText.
 */
#include "PlfRows.h"

#include "DesignText.h"
#include "Numbers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <unistd.h>

namespace {

// The two header lines are skipped on reading and written back by PLFFileText.
constexpr size_t kPlfHeaderLines = 2;
constexpr size_t kPlfFieldWidth = 10;
// The boundary rows of a surface lie this far before its first and after its last row (m).
constexpr double kPlfRampM = 1.0;
constexpr const char* kPlfZeroOffset = "0.0";

// Every byte up to 32 counts as blank, so a CR left from CRLF line ends is stripped along with
// blanks and tabs.
bool isSpaceOrControl(char c) { return static_cast<unsigned char>(c) <= 32; }

std::string_view stripped(std::string_view s) {
    while (!s.empty() && isSpaceOrControl(s.front())) s.remove_prefix(1);
    while (!s.empty() && isSpaceOrControl(s.back())) s.remove_suffix(1);
    return s;
}

// Cuts the first field (up to a blank or tab) off `rest`; an empty rest gives "0".
std::string nextField(std::string_view& rest) {
    rest = stripped(rest);
    if (rest.empty()) return "0";
    const size_t end = rest.find_first_of(" \t");
    const std::string field(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
    return field;
}

// Three decimals, e.g. station 124.5 plus the 1 m ramp gives "125.500".
std::string positionText(double station) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.3f", station);
    return buf;
}

// A field of 10 or more characters is kept whole, so it pushes the later columns right rather than
// being cut.
std::string padded(const std::string& field) {
    return field.size() >= kPlfFieldWidth ? field : field + std::string(kPlfFieldWidth - field.size(), ' ');
}

}  // namespace

double PlfNumber(std::string_view text) {
    // A result that is not finite also counts as 0, so no infinite or NaN station or offset
    // reaches the sections.
    const long double v = StrToFloatPrefix(stripped(text));
    return std::isfinite(static_cast<double>(v)) ? static_cast<double>(v) : 0.0;
}

std::string PlfPathOf(const std::string& designPath) {
    // Example: "road.VL1" gives "road.PLF" before resolving; a name under three characters gives
    // an empty path, which LoadPLFFile rejects.
    if (designPath.size() < 3) return {};
    return ResolveDesignPath(designPath.substr(0, designPath.size() - 3) + "PLF");
}

TPlfRows ParsePLFRows(std::string_view text) {
    TPlfRows rows;
    const auto lines = SplitDesignLines(text);
    for (size_t i = kPlfHeaderLines; i < lines.size(); ++i) {
        // A blank line would read as surface "0" at station 0 and put a section there.
        if (IsBlankDesignLine(lines[i])) continue;
        std::string_view rest = lines[i];
        TPlfRow row;
        row.Surface = nextField(rest);
        row.Position = nextField(rest);
        row.Offset = nextField(rest);
        rows.push_back(std::move(row));
    }
    return rows;
}

bool LoadPLFFile(const std::string& path, TPlfRows& rows) {
    // Cleared before the checks, so a failed load leaves no rows.
    rows.clear();
    std::string text;
    if (path.empty() || !ReadDesignFile(path, text)) return false;
    rows = ParsePLFRows(text);
    return true;
}

std::vector<std::string> CheckPLFFile(TPlfRows& rows, bool trim) {
    std::vector<std::string> memo;
    if (trim)
        for (TPlfRow& r : rows) r.Surface = std::string(stripped(r.Surface));
    if (rows.empty()) return memo;
    // Example: a last row "-K1 200 0.5" gets "-K1 201.000 0.0" appended, before the loop, so the
    // loop sees it as the list's last row.
    if (PlfNumber(rows.back().Offset) != 0) {
        const TPlfRow& last = rows.back();
        rows.push_back({last.Surface, positionText(PlfNumber(last.Position) + kPlfRampM), kPlfZeroOffset});
        memo.push_back("insert row at end of list");
    }
    std::string previous = "???";
    // The bound re-reads the size on each pass, so inserted rows are covered; the last row is only
    // looked at as rows[i + 1].
    for (size_t i = 0; i + 1 < rows.size(); ++i) {
        if (rows[i].Surface != previous && PlfNumber(rows[i].Offset) != 0) {
            const TPlfRow first = rows[i];
            // The ramp row goes in before row i; ++i returns to the original row, so previous and
            // the end check below use it. The ramp row's offset 0 never triggers another
            // insertion.
            rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(i),
                        {first.Surface, positionText(PlfNumber(first.Position) - kPlfRampM), kPlfZeroOffset});
            memo.push_back("insert row at start of surface");
            ++i;
        }
        previous = rows[i].Surface;
        if (rows[i + 1].Surface != rows[i].Surface && PlfNumber(rows[i].Offset) != 0) {
            const TPlfRow last = rows[i];
            rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(i + 1),
                        {last.Surface, positionText(PlfNumber(last.Position) + kPlfRampM), kPlfZeroOffset});
            memo.push_back("insert row at end of surface");
            ++i;
        }
    }
    return memo;
}

std::string PLFFileText(const TPlfRows& rows) {
    std::string text = "hejflate/surface Profilnr.    offset  FileVersion1\r\n";
    text += "Field delimiter is space or tab\r\n";
    for (const TPlfRow& r : rows)
        text += padded(r.Surface) + ' ' + padded(r.Position) + ' ' + padded(r.Offset) + "\r\n";
    return text;
}

bool SavePLFFile(const std::string& path, const TPlfRows& rows, std::string& error) {
    if (path.empty()) {
        error = "no file name";
        return false;
    }
    // The temporary file sits beside the target, with the process id in its name, so the rename
    // stays on one file system and two processes do not share a temporary name.
    const std::string tmp = path + ".tmp" + std::to_string(::getpid());
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) {
            error = "cannot write " + tmp;
            return false;
        }
        out << PLFFileText(rows);
        // Flushing before the check makes write errors show while the temporary file can still be
        // removed; the scope closes it before the rename.
        out.flush();
        if (!out) {
            out.close();
            std::error_code ignored;
            std::filesystem::remove(tmp, ignored);
            error = "cannot write " + tmp;
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(tmp, path, ec);
    if (ec) {
        std::error_code ignored;
        std::filesystem::remove(tmp, ignored);
        error = "cannot replace " + path + ": " + ec.message();
        return false;
    }
    return true;
}

void ApplyPLFOffset(TTVVRecord& section, const std::string& surface, double offset) {
    // PointCount is clamped, so Points[k - 1] stays in range; point numbers start at 1.
    const int32_t count = std::clamp(section.PointCount, 0, kTVVMaxPoints);
    const int32_t centre = section.CentreIndex;
    const bool left = !surface.empty() && surface.front() == '-';
    const int32_t step = left ? -1 : 1;
    bool found = false;
    // The walk starts one point outward of the centre, so the centre never moves. Once the label
    // is met, every point further out is shifted too.
    for (int32_t k = centre + step; k >= 1 && k <= count; k += step) {
        TTVVPoint& p = section.Points[k - 1];
        if (!found && section.PointNames[k - 1].Label == surface) found = true;
        if (found && p.Offset <= kPlfSpecialOffsetM) p.Offset += offset;
    }
}

std::vector<std::string> ApplyPLFRows(const TPlfRows& rows, TListTVV& sections) {
    std::vector<std::string> memo;
    // Example: sections at 100 and 150 and a row at 125: 100 is skipped, 150 lies over 0.1 m
    // beyond, so a section is added at 125 with the note "add Pos 125.000 ". A row within 0.1 m of
    // a section, or past all of them, adds none.
    for (const TPlfRow& row : rows) {
        const double P = PlfNumber(row.Position);
        if (!sections.First()) break;
        TTVVRecord s;
        do {
            sections.Get(s);
            if (s.Station + kPlfStationSlackM < P) continue;
            if (P <= s.Station - kPlfStationSlackM) {
                sections.InsertAfter(s);
                s.Station = P;
                sections.Overwrite(s);
                memo.push_back("add Pos " + positionText(P) + " ");
            }
            break;
        } while (sections.Next());
    }
    // Example: rows at 100 (offset 0) and 120 (offset 2) give a section at 110 an offset of
    // 2·10/20 = 1.0. After the check, a pair of rows from two surfaces is 0 at both ends and adds
    // nothing.
    for (size_t k = 0; k + 1 < rows.size(); ++k) {
        const double P1 = PlfNumber(rows[k].Position), V1 = PlfNumber(rows[k].Offset);
        const double P2 = PlfNumber(rows[k + 1].Position), V2 = PlfNumber(rows[k + 1].Offset);
        if (!sections.First()) break;
        TTVVRecord s;
        do {
            sections.Get(s);
            const double S = s.Station;
            // A section within 0.1 m below P2 is left to the next pair; when P2 does not exceed
            // P1, the window is empty.
            if (!(P1 - kPlfStationSlackM < S && S < P2 - kPlfStationSlackM)) continue;
            // The window keeps S more than 0.2 m inside a span that reaches this branch.
            const double offset = S <= P1 + kPlfStationSlackM ? V1 : V1 + (V2 - V1) * (S - P1) / (P2 - P1);
            ApplyPLFOffset(s, rows[k].Surface, offset);
            sections.Overwrite(s);
        } while (sections.Next());
    }
    return memo;
}

TPlfApplied ApplyPLF(const std::string& designPath, TListTVV& sections) {
    TPlfApplied result;
    result.FileRead = LoadPLFFile(PlfPathOf(designPath), result.Rows);
    if (!result.FileRead) return result;
    // Trimming keeps stray blanks from making one surface look like two.
    result.Memo = CheckPLFFile(result.Rows, true);
    for (std::string& line : ApplyPLFRows(result.Rows, sections)) result.Memo.push_back(std::move(line));
    return result;
}
