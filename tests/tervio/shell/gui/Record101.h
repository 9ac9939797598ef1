// The records 101 a fake machine program received, and their fields read at their offsets.
#pragma once
#include "FakeMachine.h"
#include "MachineLink.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace record101 {

inline double doubleAt(const fakemachine::Received& r, std::size_t at) {
    std::uint64_t u = 0;
    for (std::size_t i = 0; i < 8; ++i) u |= std::uint64_t(r.bytes[at + i]) << (8 * i);
    return std::bit_cast<double>(u);
}

inline std::int32_t int32At(const fakemachine::Received& r, std::size_t at) {
    std::uint32_t u = 0;
    for (std::size_t i = 0; i < 4; ++i) u |= std::uint32_t(r.bytes[at + i]) << (8 * i);
    return static_cast<std::int32_t>(u);
}

// The dZ a record 101 carries.
inline double recordDz(const fakemachine::Received& r) { return doubleAt(r, TMachineRecordLayout::k101Dz); }

// X, Y, Z of the first antenna.
inline std::array<double, 3> recordGps1(const fakemachine::Received& r) {
    return {doubleAt(r, TMachineRecordLayout::k101Gps1), doubleAt(r, TMachineRecordLayout::k101Gps1 + 8),
            doubleAt(r, TMachineRecordLayout::k101Gps1 + 16)};
}

// The receiver quality of the first antenna.
inline std::int32_t recordQuality1(const fakemachine::Received& r) {
    return int32At(r, TMachineRecordLayout::k101Quality1);
}

// The ground speed, m/s.
inline double recordGroundSpeed(const fakemachine::Received& r) {
    return doubleAt(r, TMachineRecordLayout::k101GroundSpeed);
}

// The valid records 101 the peer has received, in order.
inline std::vector<fakemachine::Received> records101(const fakemachine::FakeMachine& machine) {
    std::vector<fakemachine::Received> got = machine.received();
    std::erase_if(got, [](const fakemachine::Received& r) { return !r.valid || r.type != 101; });
    return got;
}

}  // namespace record101
