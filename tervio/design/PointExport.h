// Writing the project's points log (PointsLog.csv) and exporting its points.
//
// The log is append-only: point rows, painter-tile rows and export markers (the exported file's
// path followed by one comma). Each row is appended with the file opened and closed, so a killed
// program loses no logged point, and a row that cannot be written whole leaves nothing behind.
//
// An export writes the chosen points as DXF, KOF, CSV, LandXML or GT and then appends its marker;
// the points after the last marker are the ones not yet exported.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The file of a folder whose name matches `name` without regard to case; `folder` + `name` when
// none does. `folder` ends with a separator or is empty.
std::string FindFileNoCase(const std::string& folder, const std::string& name);
// The project's PointsLog.csv, found without regard to case.
std::string PointsLogPathIn(const std::string& folder);

inline constexpr std::string_view kPointsLogHeaderCapitalised =
    "Exports,Pointnr,Code,X,Y,Z,Pdop,System_accuracy,MachineId,Date-Time";

// A logged point: ",N,code,X,Y,Z,dop, ,MachineID,date-time".
std::string FormatPointRow(int32_t number, const std::string& code, double x, double y, double z, double dop,
                           const std::string& machineId, const std::string& dateTime);
// A painter tile: ",N,code,X,Y,Z,dop, , ,date-time".
std::string FormatTileRow(int32_t number, const std::string& code, double x, double y, double z, double dop,
                          const std::string& dateTime);

// Appends `row` and CR LF to `path`. With `createHeader` set, a missing file is created with that
// line first; otherwise a missing file is an error. On any failure the file is left as it was and
// false is returned.
bool AppendLogRow(const std::string& path, const std::string& row, std::string_view createHeader = {});

// Export formats and filters.
enum TExportFormat : int32_t { ExportDxf = 1, ExportKof = 2, ExportCsv = 3, ExportLandXml = 4, ExportGt = 5 };
enum TExportFilter : int32_t { FilterAll = 0, FilterPoints = 1, FilterPainter = 2, FilterTimed = 3 };
// ".dxf", ".kof", ".csv", ".xml", ".gt" for formats 1 to 5.
std::string ExportExtension(int32_t format);
// Whether a code passes a filter; a code without a leading whole number counts as 0.
bool ExportFilterPasses(int32_t filter, const std::string& code);

// One point row of the log as the export reads it; nothing for a row that is not a point row
// (first field not empty, no text), and an empty `Error` tells it converted.
struct TExportRow {
    std::string Number, Code;
    double X = 0, Y = 0, Z = 0;
    std::string DateTime;   // the text after the ninth comma
    bool Converted = false;
};
std::optional<TExportRow> ReadExportRow(std::string_view line);

// What an export needs besides its arguments.
struct TExportContext {
    std::string PointsLogPath;
    std::string MachineID;
    std::string VersionText;      // the program's file version text (KOF head)
    std::string DxfTemplatePath;  // Templates/DXF_start.txt of the program folder
    std::string ProjectFolder;    // the LandXML head's project name
    bool SwapXYInDxf = false;
    double Now = 0;               // day count, the LandXML head's date
};
struct TExportReport {
    int32_t Written = 0;
    int32_t Skipped = 0;          // point rows that could not be converted
    bool TemplateMissing = false;
    std::string Error;            // why the export failed
};
// Writes the export file and appends its marker row. False when PointsLog.csv cannot be read or
// the output cannot be written; no marker row is appended then.
bool ExportLoggedPoints(int32_t Format, const std::string& FileName, int32_t Cumulative, int32_t Filter,
                        const TExportContext& ctx, TExportReport* report = nullptr);
