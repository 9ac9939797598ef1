// A Surfer 6 binary grid ("DSBB"), read in place from its bytes: a 56-byte header (tag "DSBB",
// int16 nx, int16 ny, float64 xlo, xhi, ylo, yhi, zlo, zhi, all little-endian), then nx * ny float32
// values row by row from ylo upwards, x fastest. Node (i, j) lies at
// (xlo + i * (xhi - xlo) / (nx - 1), ylo + j * (yhi - ylo) / (ny - 1)).
#pragma once
#include <cstddef>
#include <cstdint>

namespace korvo {

// Failure codes of an interpolation; the caller says which grid failed (1 x, 2 y, 3 quasi-geoid).
constexpr int kGridNotDsbb = 4;

class DsbbGrid {
public:
    static constexpr std::size_t kHeaderBytes = 56;

    DsbbGrid() = default;
    // The bytes are not copied and must outlive the grid.
    DsbbGrid(const unsigned char* bytes, std::size_t size);

    // Bicubic Catmull-Rom (cubic convolution, a = -0.5) over the 4 x 4 nodes around (x, y).
    // Returns 0 with the value; kGridNotDsbb when the bytes are not a usable DSBB grid; failCode when
    // the point lies within one node spacing of the edge or outside, or when any of the 16 nodes is
    // outside [zlo - 0.0001, zhi + 0.0001] (Surfer's blank, 1.70141e38, always is). Value 0 on failure.
    int interpolate(double x, double y, int failCode, double& value) const;

    bool usable() const { return usable_; }
    int nx() const { return nx_; }
    int ny() const { return ny_; }
    double xlo() const { return xlo_; }
    double xhi() const { return xhi_; }
    double ylo() const { return ylo_; }
    double yhi() const { return yhi_; }
    double zlo() const { return zlo_; }
    double zhi() const { return zhi_; }
    float node(int i, int j) const;

private:
    const unsigned char* values_ = nullptr;
    bool usable_ = false;
    int nx_ = 0, ny_ = 0;
    double xlo_ = 0, xhi_ = 0, ylo_ = 0, yhi_ = 0, zlo_ = 0, zhi_ = 0;
    double dx_ = 0, dy_ = 0;
};

}  // namespace korvo
