// The ".geoid" header and row reader on arbitrary bytes, then heights across and around the grid
// of whatever was accepted.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "GeoidModel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    undula::MemoryGeoidSource source(data, size);
    undula::GeoidModel model;
    const undula::GeoidResult r = model.read(source);
    if ((r == undula::GeoidOk) != model.complete()) __builtin_trap();

    double n = 0;
    if (!model.complete()) {
        if (model.height(0.0, 0.0, n) != undula::GeoidBadArgument) __builtin_trap();
        return 0;
    }
    const undula::GeoidHeader& h = model.header();
    const double lat0 = h.rowOrigin, lon0 = h.columnOrigin;
    const double lat1 = lat0 + double{h.rowStep} * (h.rows - 1.0), lon1 = lon0 + double{h.columnStep} * (h.columns - 1.0);
    for (int k = -1; k <= 11; ++k)
        for (int m = -1; m <= 11; ++m) {
            const double lat = lat0 + (lat1 - lat0) * k / 10.0, lon = lon0 + (lon1 - lon0) * m / 10.0;
            model.height(lat, lon, n);
        }
    return 0;
}
