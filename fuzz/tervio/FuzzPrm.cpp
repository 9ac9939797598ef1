// Any bytes as a coordinate-system file: loading it and transforming a position with whatever it
// set up must neither crash nor hang; a failure is a refused file or an invalid position.
#include "GPS.h"
#include "Transformation.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = "/tmp/fuzz_prm_" + std::to_string(::getpid()) + ".prm";
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        if (size) std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    (void)LoadTransformation(path, false);
    static aGPS gps;
    gps.Latitude = 52.155;
    gps.Longitude = 5.387;
    gps.Height = 43.0;
    (void)WGS84ToLocal(gps);
    ::unlink(path.c_str());
    return 0;
}
