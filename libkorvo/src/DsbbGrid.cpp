#include "DsbbGrid.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ByteOrder.h"

namespace korvo {

using platform::ByteOrder;

namespace {
// Nodes must hold values within the header's range widened by this margin (metres).
constexpr double kRangeMargin = 0.0001;

// Cubic convolution weights for a = -0.5 (Catmull-Rom) at fraction t of the centre span, for the
// nodes at offsets -1, 0, 1 and 2. They reproduce polynomials up to the second degree exactly.
inline void catmullRomWeights(double t, double w[4]) {
    const double t2 = t * t, t3 = t2 * t;
    w[0] = 0.5 * (-t3 + 2 * t2 - t);
    w[1] = 0.5 * (3 * t3 - 5 * t2 + 2);
    w[2] = 0.5 * (-3 * t3 + 4 * t2 + t);
    w[3] = 0.5 * (t3 - t2);
}
}  // namespace

DsbbGrid::DsbbGrid(const unsigned char* b, std::size_t size) {
    if (!b || size < kHeaderBytes || std::memcmp(b, "DSBB", 4) != 0) return;
    nx_ = platform::readI16(b + 4, ByteOrder::Little);
    ny_ = platform::readI16(b + 6, ByteOrder::Little);
    xlo_ = platform::readF64(b + 8, ByteOrder::Little);
    xhi_ = platform::readF64(b + 16, ByteOrder::Little);
    ylo_ = platform::readF64(b + 24, ByteOrder::Little);
    yhi_ = platform::readF64(b + 32, ByteOrder::Little);
    zlo_ = platform::readF64(b + 40, ByteOrder::Little);
    zhi_ = platform::readF64(b + 48, ByteOrder::Little);
    // 4 x 4 nodes must fit, the axes must run upwards, and every value must be present.
    if (nx_ < 4 || ny_ < 4) return;
    for (const double v : {xlo_, xhi_, ylo_, yhi_, zlo_, zhi_})
        if (!std::isfinite(v)) return;
    if (!(xlo_ < xhi_ && ylo_ < yhi_)) return;
    if (size - kHeaderBytes < std::size_t(nx_) * std::size_t(ny_) * 4) return;
    values_ = b + kHeaderBytes;
    dx_ = (xhi_ - xlo_) / (nx_ - 1);
    dy_ = (yhi_ - ylo_) / (ny_ - 1);
    usable_ = true;
}

float DsbbGrid::node(int i, int j) const {
    return platform::readF32(values_ + (std::size_t(j) * std::size_t(nx_) + std::size_t(i)) * 4, ByteOrder::Little);
}

int DsbbGrid::interpolate(double x, double y, int failCode, double& value) const {
    value = 0;
    if (!usable_) return kGridNotDsbb;
    // Strictly more than one node spacing inside, so that all 16 nodes exist (NaN fails here too).
    if (!(x > xlo_ + dx_ && x < xhi_ - dx_ && y > ylo_ + dy_ && y < yhi_ - dy_)) return failCode;

    const double fx = (x - xlo_) / dx_, fy = (y - ylo_) / dy_;
    const int i = std::clamp(static_cast<int>(std::floor(fx)), 1, nx_ - 3);
    const int j = std::clamp(static_cast<int>(std::floor(fy)), 1, ny_ - 3);
    double wx[4], wy[4];
    catmullRomWeights(fx - i, wx);
    catmullRomWeights(fy - j, wy);

    const double lo = zlo_ - kRangeMargin, hi = zhi_ + kRangeMargin;
    double sum = 0;
    for (int r = 0; r < 4; ++r) {
        double row = 0;
        for (int c = 0; c < 4; ++c) {
            const double v = node(i - 1 + c, j - 1 + r);
            if (!(v >= lo && v <= hi)) return failCode;
            row += wx[c] * v;
        }
        sum += wy[r] * row;
    }
    value = sum;
    return 0;
}

}  // namespace korvo
