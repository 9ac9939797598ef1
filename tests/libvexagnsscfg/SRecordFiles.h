// Writes small Motorola S-record firmware files for the updater's tests: the four S0 header
// records the updater expects (name; then header bytes with the version at 4-6 and the software
// type at 7), followed by S1/S2/S3 data records, every line ending in CR LF.
#pragma once
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace vexatest {

struct SRecordLine {
    int type = 1;
    std::uint32_t address = 0;
    std::vector<std::uint8_t> data;
    int byteCountDelta = 0;      // added to the true byte count
    int checksumDelta = 0;       // added to the true checksum
    bool lowerCase = false;
    std::string lineEnd = "\r\n";
};

inline std::string sRecordText(const SRecordLine& r) {
    const int addressBytes = r.type == 2 || r.type == 8 ? 3 : r.type == 3 || r.type == 7 ? 4 : 2;
    const int byteCount = static_cast<int>(r.data.size()) + addressBytes + 1;
    std::vector<std::uint8_t> bytes;
    bytes.push_back(static_cast<std::uint8_t>(byteCount + r.byteCountDelta));
    for (int i = addressBytes - 1; i >= 0; --i) bytes.push_back(static_cast<std::uint8_t>(r.address >> (8 * i)));
    bytes.insert(bytes.end(), r.data.begin(), r.data.end());
    unsigned sum = static_cast<unsigned>(byteCount);
    for (std::size_t i = 1; i < bytes.size(); ++i) sum += bytes[i];
    bytes.push_back(static_cast<std::uint8_t>(~sum + static_cast<unsigned>(r.checksumDelta)));
    std::string text = "S" + std::to_string(r.type);
    char hex[3];
    for (std::uint8_t b : bytes) {
        std::snprintf(hex, sizeof hex, r.lowerCase ? "%02x" : "%02X", b);
        text += hex;
    }
    return text + r.lineEnd;
}

struct FirmwareVersion {
    std::uint8_t major = 1, minor = 2, build = 3, softwareType = 2;
};

// The four header records.
inline std::string sRecordHeaders(FirmwareVersion v = {}, const std::string& name = "NAVFW", std::size_t extraBytes = 16) {
    std::string text = sRecordText({0, 0, std::vector<std::uint8_t>(name.begin(), name.end())});
    std::vector<std::uint8_t> first(16, 0xA0);
    first[4] = v.major;
    first[5] = v.minor;
    first[6] = v.build;
    first[7] = v.softwareType;
    text += sRecordText({0, 0, first});
    for (int n = 0; n < 2; ++n) text += sRecordText({0, 0, std::vector<std::uint8_t>(extraBytes, static_cast<std::uint8_t>(0xB0 + n))});
    return text;
}

inline std::vector<std::uint8_t> patternBytes(std::size_t n, std::uint8_t seed) {
    std::vector<std::uint8_t> bytes(n);
    for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(seed + i * 7);
    return bytes;
}

inline void writeFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

}  // namespace vexatest
