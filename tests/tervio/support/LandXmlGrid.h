// A generated LandXML design for the loader's tests: big enough to time the reading, simple
// enough to check what was read.
#pragma once
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

// A LandXML surface over a grid of n x n points 1 m apart from (x0, y0), rising 1 % to the north,
// two faces per cell. Points named in `planOnly` have no height (two numbers).
inline std::string gridLandXml(double x0, double y0, int n, const std::vector<int>& planOnly = {}) {
    std::string s;
    s.reserve(static_cast<size_t>(n) * n * 90);
    s += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<LandXML xmlns=\"http://www.landxml.org/schema/LandXML-1.1\" "
         "date=\"2026-12-15\" time=\"10:00:00\" version=\"1.1\">\n<Units>\n<Metric linearUnit=\"meter\"/>\n</Units>\n"
         "<Surfaces name=\"Grid\">\n<Surface name=\"Grid\">\n<Definition surfType=\"TIN\">\n<Pnts>\n";
    char line[160];
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            const int id = i * n + j + 1;
            const double x = x0 + i, y = y0 + j;
            if (std::find(planOnly.begin(), planOnly.end(), id) != planOnly.end())
                std::snprintf(line, sizeof line, "<P id=\"%d\">%.3f %.3f</P>\n", id, x, y);
            else
                std::snprintf(line, sizeof line, "<P id=\"%d\">%.3f %.3f %.3f</P>\n", id, x, y, 20 + 0.01 * i);
            s += line;
        }
    s += "</Pnts>\n<Faces>\n";
    for (int i = 0; i + 1 < n; ++i)
        for (int j = 0; j + 1 < n; ++j) {
            const int a = i * n + j + 1, b = a + 1, c = a + n, d = c + 1;
            std::snprintf(line, sizeof line, "<F>%d %d %d</F>\n<F>%d %d %d</F>\n", a, b, d, a, d, c);
            s += line;
        }
    s += "</Faces>\n</Definition>\n</Surface>\n</Surfaces>\n</LandXML>\n";
    return s;
}
