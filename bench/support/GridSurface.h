// Benchmark surfaces: a grid of vertices in row order, two triangles per cell, as a
// triangulation export delivers them.
#pragma once
#include "quadtree.h"

#include <cstddef>
#include <vector>

// `grid` holds (cellsX + 1) * (cellsY + 1) vertices, row after row.
inline std::vector<TAffineVector> TriangulateGrid(const std::vector<TAffineVector>& grid, int cellsX, int cellsY) {
    auto at = [&](int i, int j) { return grid[size_t(j) * size_t(cellsX + 1) + size_t(i)]; };
    std::vector<TAffineVector> v;
    v.reserve(size_t(cellsX) * size_t(cellsY) * 6);
    for (int j = 0; j < cellsY; ++j)
        for (int i = 0; i < cellsX; ++i) {
            v.insert(v.end(), {at(i, j), at(i + 1, j), at(i + 1, j + 1)});
            v.insert(v.end(), {at(i, j), at(i + 1, j + 1), at(i, j + 1)});
        }
    return v;
}
