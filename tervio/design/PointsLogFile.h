// The project's points log (PointsLog.csv) as the display reads it, and the conversion of the
// older binary points file (points.log: records of four little-endian doubles X, Y, Z, code).
//
// Date-times are one fixed, locale-independent text, "yyyy-mm-dd hh:mm:ss", the form the log's
// writer uses; as numbers they are day counts from 1899-12-30 (Dates.h).
#pragma once
#include "terrainorigin.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

inline constexpr std::string_view kPointsLogHeader = "exports,pointnr,code,x,y,z,pdop,system_accuracy,,Date-Time";

enum class TPointsLogLineKind {
    Ignored,    // blank, or without a comma: neither a point nor an export mark
    NonPoint,   // the header, or a line with an entry in the exports column
    Point,
};

struct TPointsLogLine {
    TPointsLogLineKind Kind = TPointsLogLineKind::Ignored;
    int32_t Number = 0;
    std::string Code;
    TWorldXYZ P;
    std::optional<double> Time;   // day count; none when the date-time does not read
};

// One line of the log (a trailing CR is dropped).
TPointsLogLine ParsePointsLogLine(std::string_view line);

// Painter points: codes 10001 through 100003.
bool IsPainterCode(int32_t code);

// "yyyy-mm-dd hh:mm:ss" (surrounding blanks allowed) as a day count; nothing when it is not one.
std::optional<double> ParseLogDateTime(std::string_view text);
// A day count as "yyyy-mm-dd hh:mm:ss".
std::string FormatLogDateTime(double dayCount);

struct TPointsConversion {
    std::vector<std::string> Lines;   // the log lines of the full records, without line ends
    bool CutShort = false;            // the file ended inside a record (that part is dropped)
};
// The log lines of the binary records in `bytes`, numbered from 1; `now` is the date-time text
// they carry.
TPointsConversion ConvertPointsRecords(std::string_view bytes, const std::string& now);

// The name the converted binary file gets: "points" + the date-time without '-', ':' and blanks
// ("points20261213_141502.old"), valid as a file name.
std::string ConvertedPointsFileName(double dayCount);
