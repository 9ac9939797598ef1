// Road widenings of a VL1 road design: the PLF companion file (same name, extension PLF).
//
// Each row names a cross-section point (the "surface", by its column label; left-side labels
// begin with '-'), a station (the "position", m) and an offset (m). The offset is added to the
// named point and to every point outward of it on its side, in the sections at that station.
// Between two rows the offset is interpolated linearly; every surface starts and ends at offset 0
// one metre before its first row and after its last (the check adds those rows).
//
// The rows are kept as the texts the editor shows, so that what the operator typed is what is
// saved; numbers are read from their leading digits, and a text that is no number counts as 0.
// Nothing here touches a widget: the VL1 reader applies the rows headless, and the editor form
// is a view of the same rows.
#pragma once
#include "TlTVV.h"

#include <string>
#include <string_view>
#include <vector>

struct TPlfRow {
    std::string Surface;    // point label, '-' first on the left side
    std::string Position;   // station, m
    std::string Offset;     // m, added outward from the point
};
using TPlfRows = std::vector<TPlfRow>;

// Positions and offsets of the saved form differ by at least this much to count (m).
inline constexpr double kPlfStationSlackM = 0.1;
// Offsets above this mark slope points and special points; a widening never moves them.
inline constexpr double kPlfSpecialOffsetM = 9990.0;

// The number a row's text stands for (its leading number, 0 when there is none).
double PlfNumber(std::string_view text);

// The PLF path of a design file: its last three characters replaced by "PLF", found in any
// letter case when such a file exists.
std::string PlfPathOf(const std::string& designPath);

// The rows of a PLF text: two header lines, then one row per line that is not blank. Missing
// fields read "0"; fields are separated by blanks or tabs, a fourth field and beyond are ignored.
TPlfRows ParsePLFRows(std::string_view text);

// Reads the PLF file at `path` into `rows`. A file that is missing or cannot be read leaves no
// rows (so one road's widenings never stay on for another) and answers false.
bool LoadPLFFile(const std::string& path, TPlfRows& rows);

// Brings the rows into the form ApplyPLF expects: every surface's offsets start at 0 one metre
// before its first row and end at 0 one metre after its last. With `trim`, surface names lose
// blanks around them. Returns one line per row added, for the editor's message box:
// "insert row at end of list", "insert row at start of surface", "insert row at end of surface".
std::vector<std::string> CheckPLFFile(TPlfRows& rows, bool trim);

// The file text of the rows: the two header lines, then each row with its fields left-aligned to
// 10 characters and one blank between them; lines end with CRLF.
std::string PLFFileText(const TPlfRows& rows);

// Writes the rows to `path`, replacing the file only once the whole text is written. False, with
// the reason in `error`, when it cannot be written; the old file then stays as it was.
bool SavePLFFile(const std::string& path, const TPlfRows& rows, std::string& error);

// Adds `offset` to the point labelled `surface` and to every point beyond it on its side ('-'
// first: from the centre point leftwards, else rightwards), except offsets above 9990.
// Nothing happens when no point on that side carries the label.
void ApplyPLFOffset(TTVVRecord& section, const std::string& surface, double offset);

// Applies checked rows to the sections: a section is inserted at every row's position that has
// none within 0.1 m (a copy of the next section), then the offsets of each pair of consecutive
// rows are applied to the sections between them. Returns "add Pos 125.000 " for each section
// added. Sections keep their station order.
std::vector<std::string> ApplyPLFRows(const TPlfRows& rows, TListTVV& sections);

// The widenings of a design file applied to its sections, as the road reader runs it: the PLF
// file beside the design file is loaded, checked and applied. No PLF file: nothing changes.
struct TPlfApplied {
    bool FileRead = false;
    TPlfRows Rows;                   // the checked rows
    std::vector<std::string> Memo;   // the check's and the insertions' messages
};
TPlfApplied ApplyPLF(const std::string& designPath, TListTVV& sections);
