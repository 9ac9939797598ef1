// The program's point record, passed between the readers, the point pickers and the dialogs
// that want a point.
#pragma once
#include <cstdint>
#include <string>

struct xyzID {
    double X = 0, Y = 0, Z = 0;   // metres; X north, Y east
    int32_t ID = 0;
    std::string Text;
};
