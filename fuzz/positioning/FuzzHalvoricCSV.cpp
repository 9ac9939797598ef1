// Any bytes as a point-pair file of the coordinate creator: the reader neither crashes nor hangs,
// and whatever it gives is a list of points.
#include "LocalizationPoints.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const TPositionReport r = ReadHalvoricCSVFormat(std::string_view(reinterpret_cast<const char*>(data), size));
    volatile size_t n = r.Points.size();
    (void)n;
    return 0;
}
