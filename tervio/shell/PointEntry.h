// The numbers behind the coordinate entry form: a point measured as offsets from the tool, a
// point from the receiver with its antenna height, and the point-log tab's caption.
#pragma once
#include <string>

struct TEnteredPoint {
    double X = 0, Y = 0, Z = 0;
};

// The tool point moved A along and B across the machine heading (gon, 0 = +X), dZ below it; the
// project's model offset is taken off the height like every other logged point.
TEnteredPoint OffsetFromTool(double toolX, double toolY, double toolZ, double headingGon, double a, double b,
                             double dz, double altDiff);

// The receiver's position with the antenna height taken off, and the model offset as above.
TEnteredPoint FromReceiver(double x, double y, double z, double antennaHeight, double altDiff);

// "Log ( Z-<z> m)" while a height is entered, else "Log".
std::string PointLogTabText(double z);
