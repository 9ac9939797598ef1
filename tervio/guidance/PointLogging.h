// The rules of point logging that need no window: the project's log-button descriptor, the code a
// design file's name carries, the painter tile of the terrain colouring, the automatic exports'
// schedule and names, and the activity that the housekeeping timer reports.
#pragma once
#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

// One of the four log buttons of a ".desc" descriptor ([Button1] .. [Button4]).
struct TLogButton {
    bool Visible = false;   // Visible's leading whole number is 1
    std::string Name;       // caption
    int32_t Code = 0;       // leading whole number of Code, 0 when absent
};
struct TLogButtonDescriptor {
    std::array<TLogButton, 4> Buttons;
    int32_t Count = 0;      // visible buttons
};
TLogButtonDescriptor ReadLogButtonDescriptor(const std::string& path);

// The code between a "#" of the active design file's path and the path's first "."
// ("/Road/Site/ditch#25.dxf" gives "25"); empty when a "." comes first. Nothing without a "#".
std::optional<std::string> FileCodeFromPath(const std::string& path);

// The painter-tile code for a height difference `dz` against the tolerance `t` (m): "10001"
// within the tolerance, "10002" above and "10003" below it, as far as the margin reaches (0.1 m,
// none when only green points are logged); nothing beyond.
std::optional<std::string> TerrainTileCode(double dz, double t, bool logOnlyGreen);
// The 0.5 m cell of a coordinate.
double TerrainCell(double coordinate);

// Points between two exports by count: 10, 50, 100 or 500 for the setting's 0 to 3.
int32_t AutoExportStep(int32_t countIndex);
// Whether `days` since the last export make a timed export due for the setting's 0 to 3 (one
// hour, a day, a week, 30 days).
bool AutoExportTimeDue(double days, int32_t timeIndex);

// A local calendar date and its day count (day 0 is 1899-12-30).
struct TLocalDate {
    int Year = 0, Month = 0, Day = 0;
    double DayCount = 0;
};
TLocalDate LocalDateOf(std::chrono::system_clock::time_point t);
// "yyyy-mm-dd hh:mm:ss" of the local time, the log's date-time text.
std::string LogDateTimeOf(std::chrono::system_clock::time_point t);

// The file names of one automatic export.
struct TAutoExportNames {
    std::string Points;     // MachineID_1-N_D.ext or MachineID_(last+1)-N_D.ext
    std::string Terrain;    // R_MachineID_Terrain.ext
    std::string Time;       // R_MachineID_Time.ext
};
TAutoExportNames AutoExportNames(const std::string& machineId, int32_t lastExported, int32_t pointNo,
                                 bool cumulative, const TLocalDate& today, const std::string& extension);

// The housekeeping timer's activity report.
struct TActivityInput {
    double Latitude = 0, Longitude = 0, BucketAngle = 0;
    int32_t Quality = 0;
};
struct TActivity {
    bool Gps = false, Any = false, Bucket = false;
};
TActivity ComputeActivity(const TActivityInput& now, const TActivityInput& last);

// The code entry: at most 99999, through single precision, toward zero.
int32_t CodeEntryValue(double entered);
