// The test surfaces of the quadtree tests: a grid of cells one unit wide over gentle waves, two
// triangles a cell, its inner vertices jittered by up to 0.3 unless they are to stay on whole
// numbers (so that triangles meet cell lines).
#pragma once
#include "quadtree.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <random>
#include <vector>

namespace wavegrid {

inline void AddGrid(std::vector<TAffineVector>& v, std::mt19937& rng, int cells, bool wholeNumbers = false) {
    std::uniform_real_distribution<float> jitter(-0.3f, 0.3f);
    std::vector<TAffineVector> points;
    for (int j = 0; j <= cells; ++j)
        for (int i = 0; i <= cells; ++i) {
            const bool edge = wholeNumbers || i == 0 || j == 0 || i == cells || j == cells;
            const float x = float(i) + (edge ? 0 : jitter(rng)), y = float(j) + (edge ? 0 : jitter(rng));
            points.push_back({x, y, 3 * std::sin(x * 0.3f) + 2 * std::cos(y * 0.2f)});
        }
    const auto at = [&](int i, int j) { return points[std::size_t(j) * std::size_t(cells + 1) + std::size_t(i)]; };
    for (int j = 0; j < cells; ++j)
        for (int i = 0; i < cells; ++i) {
            v.insert(v.end(), {at(i, j), at(i + 1, j), at(i + 1, j + 1)});
            v.insert(v.end(), {at(i, j), at(i + 1, j + 1), at(i, j + 1)});
        }
}

// Puts the triangles in a random order, as importers deliver them.
inline void ShuffleTriangles(std::vector<TAffineVector>& v, std::mt19937& rng) {
    std::vector<std::array<TAffineVector, 3>> tris(v.size() / 3);
    for (std::size_t t = 0; t < tris.size(); ++t) tris[t] = {v[3 * t], v[3 * t + 1], v[3 * t + 2]};
    std::shuffle(tris.begin(), tris.end(), rng);
    v.clear();
    for (const auto& t : tris) v.insert(v.end(), t.begin(), t.end());
}

}  // namespace wavegrid
