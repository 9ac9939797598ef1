// Element records of line designs: the elements of a LIN alignment (straights, arcs,
// transitions) and the records of the road design reader that share the layout.
#pragma once
#include "TlPos.h"

#include <array>
#include <string>

struct TTitRecord {
    std::array<std::string, 2> Name;   // up to 15 characters each
    double Unused0 = 0;
    double Station = 0;            // m, station of the element start
    double StartRadius = 0;        // m, signed; 0 = straight
    double EndRadius = 0;          // m, signed; 0 = straight
    double Direction = 0;          // gon, direction at the start
    double ClothoidParameter = 0;  // A, only tested for 0
    double X = 0;                  // m, element start (north)
    double Y = 0;                  // m, element start (east)
    std::array<double, 3> Unused1{};
    double Length = 0;             // m
};

class TListTit : public TCursorList<TTitRecord> {};
