// A rectangular pattern of drill holes laid out from a start point and a direction, and its
// drill plan in the IREDES DrillRig V1.0 exchange format.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

struct TDrillPatternInput {
    double OriginX = 0, OriginY = 0, OriginZ = 0;   // start point (X north, Y east), metres
    double Direction = 0;        // radians; the unit vector in (X, Y) is (sin, cos)
    int RowCount = 1;            // rows, offset sideways from the start point
    double RowSpacing = 1;       // metres between rows
    int ColumnCount = 1;         // holes per row, along the direction
    double ColumnSpacing = 2;    // metres between the holes of a row
    bool DualDir = true;         // centred on the start point instead of starting at it
};

struct TDrillHole {
    int Row = 0, Index = 0;      // q and i
    double X = 0, Y = 0, Z = 0;
};

// The index range of one count: 0..count-1, or with DualDir 1-h..h-1 where h is the count halved
// (odd counts rounded up), so an even count gives one index less. Counts below 1 count as 1.
void DrillIndexRange(int count, bool dualDir, int& first, int& last);

// The holes row by row (rising q), each row by rising hole index.
std::vector<TDrillHole> DrillPattern(const TDrillPatternInput& in);

// "DrillPlan_yyyy-mm-dd hh.mm.ss.xml" for a local time.
std::string DrillPlanFileName(int year, int month, int day, int hour, int minute, int second);

// The plan's lines, each without its line end.
std::vector<std::string> DrillPlanLines(const std::vector<TDrillHole>& holes);

// Writes the plan to `path` through a temporary file in the same folder that is renamed into
// place when complete; on failure no file of that name is left and `error` says why.
bool WriteDrillPlan(const std::filesystem::path& path, const std::vector<TDrillHole>& holes, std::string& error);
