// A receiver context for tests: a fake clock, a known stand-in transformation, recorded hooks,
// fresh records. Sentences are built with their checksum computed here, apart from the readers.
#pragma once
#include "ReceiverInput.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace rxtest {

#ifdef TERVIO_CAPTURES
// Every line of a receiver capture under the test data, its header lines ('#') left out and its
// line ends cut.
inline std::vector<std::string> captureLines(const std::string& name) {
    std::ifstream in(std::string(TERVIO_CAPTURES) + "/" + name, std::ios::binary);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.starts_with('#')) lines.push_back(line);
    }
    return lines;
}
#endif

// XOR of the characters between '$' and '*', written independently of the readers.
inline std::string withChecksum(const std::string& body, bool lowerCase = false) {
    unsigned x = 0;
    for (size_t i = body[0] == '$' ? 1 : 0; i < body.size(); ++i) x ^= static_cast<unsigned char>(body[i]);
    char cs[4];
    std::snprintf(cs, sizeof cs, lowerCase ? "%02x" : "%02X", x);
    return body + "*" + cs;
}

// Local = (lat * 1000, lon * 1000, height + geoid): easy to see in an expectation.
struct Rig {
    platform::FakeClock clock{5'000'000};
    TReceiverInputState state;
    TReceiverHooks hooks;
    aGPS position, direction;
    TLocalGridOffsets offsets;
    TransformResult transformResult = TransformResult::Done;
    std::vector<std::string> ntrip;
    std::vector<std::array<double, 3>> forwarded;
    TReceiverSettings settings;

    Rig() {
        ClearReceiverRecord(position);
        ClearReceiverRecord(direction);
        hooks.WGS84ToLocal = [this](double lat, double lon, double h, double geoid, TLocalXYZ& out) {
            if (transformResult == TransformResult::Done) out = {lat * 1000.0, lon * 1000.0, h + geoid};
            return transformResult;
        };
        hooks.LocalGridOffsets = [this] { return offsets; };
        hooks.SetNtripGGA = [this](std::string_view s) { ntrip.emplace_back(s); };
        hooks.NewPosition = [this](const TLocalPosition& p) { forwarded.push_back({p.X, p.Y, p.Z}); };
        settings.GpsJavadStyle = 1;
    }
    TReceiverContext ctx() { return TReceiverContext{settings, state, hooks, clock, direction}; }

    // Feeds text through the reader GpsType selects, as one trigger event.
    void feed(const std::string& bytes, aGPS* record = nullptr) {
        TBytePort port(bytes);
        TReceiverContext c = ctx();
        ReadReceiverPort(c, port.InCount(), port, record ? *record : position);
    }
    void feedLine(const std::string& line, aGPS* record = nullptr) { feed(line + "\r\n", record); }
};

}  // namespace rxtest
