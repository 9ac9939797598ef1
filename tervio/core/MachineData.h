// The machine-data block: the excavator's joint angles and tool geometry as the machine-control
// program last sent them, with the fields this program keeps beside them. The machine link fills
// it; guidance, the status texts and the machine model read copies of it.
#pragma once
#include <cstddef>
#include <cstdint>

inline constexpr std::size_t kMachineLinkRecordSize = 120;   // a machine record on the wire
inline constexpr std::size_t kMachineDataSize = 160;

// The first 120 bytes are the machine record as received (with `Slew`
// turned into gon and `BucketTilt` stored as 270 - received value); the rest is not on the wire.
// Angles in degrees unless said otherwise, lengths in metres.
struct TMachineData {
    std::uint8_t Spare0 = 0;             // not read
    std::uint8_t SimMarker = 0;          // 0xFF: the record was a simulated position (never published)
    std::uint8_t Bno = 0;                // "Bno"; above 99 the write side may open
    std::uint8_t BucketChange = 0;       // "CC": a new value means another bucket
    float CentreAngle = 0;               // direction of the bucket centre point relative to the machine
    float CentreDist = 0;                // horizontal distance antenna - bucket centre point
    float CentreHeight = 0;              // height of that point relative to the antenna
    float TipAngle = 0;                  // direction of the bucket tip relative to the machine ("k")
    float TipDist = 0;                   // horizontal distance antenna - bucket tip ("L")
    float TipHeight = 0;                 // height of the tip relative to the antenna ("H")
    float Spare28[2] = {0, 0};           // not read
    float Slew = 0;                      // gon once received (degrees on the wire)
    float Pitch = 0;                     // "P"
    float Roll = 0;                      // "R"
    float BoomAngle = 0;                 // "Ba"
    float Spare52 = 0;                   // not read
    float ArmAngle = 0;                  // stick, "Aa"
    float BucketAngle = 0;               // "BUa"
    float BucketTilt = 0;                // 270 - received value, "BUTa"
    float GpsOff = 0;
    float CenterOffset = 0;
    float CentDistOffset = 0;
    float MainBoom = 0;
    float Boom2 = 0;
    float DipperStick = 0;
    float CurrentBucketLength = 0;
    float CurrentBucketWidthLeft = 0;
    float CurrentBucketWidthRight = 0;
    char BucketName[16] = {};            // zero-padded characters
    std::uint8_t Reserved120[12] = {};
    std::int32_t BucketChangeClass = 0;  // "CCls"; -1 until the first machine record
    double ProtocolVersion = 0;
    std::uint8_t Reserved144[16] = {};
};
static_assert(sizeof(TMachineData) == kMachineDataSize);
static_assert(offsetof(TMachineData, SimMarker) == 1 && offsetof(TMachineData, Bno) == 2 &&
              offsetof(TMachineData, BucketChange) == 3);
static_assert(offsetof(TMachineData, CentreAngle) == 4 && offsetof(TMachineData, CentreDist) == 8 &&
              offsetof(TMachineData, CentreHeight) == 12 && offsetof(TMachineData, TipAngle) == 16 &&
              offsetof(TMachineData, TipDist) == 20 && offsetof(TMachineData, TipHeight) == 24 &&
              offsetof(TMachineData, Spare28) == 28);
static_assert(offsetof(TMachineData, Slew) == 36 && offsetof(TMachineData, Pitch) == 40 &&
              offsetof(TMachineData, Roll) == 44 && offsetof(TMachineData, BoomAngle) == 48 &&
              offsetof(TMachineData, Spare52) == 52 && offsetof(TMachineData, ArmAngle) == 56 &&
              offsetof(TMachineData, BucketAngle) == 60 && offsetof(TMachineData, BucketTilt) == 64);
static_assert(offsetof(TMachineData, GpsOff) == 68 && offsetof(TMachineData, CenterOffset) == 72 &&
              offsetof(TMachineData, CentDistOffset) == 76 && offsetof(TMachineData, MainBoom) == 80 &&
              offsetof(TMachineData, Boom2) == 84 && offsetof(TMachineData, DipperStick) == 88 &&
              offsetof(TMachineData, CurrentBucketLength) == 92 &&
              offsetof(TMachineData, CurrentBucketWidthLeft) == 96 &&
              offsetof(TMachineData, CurrentBucketWidthRight) == 100 && offsetof(TMachineData, BucketName) == 104);
static_assert(offsetof(TMachineData, Reserved120) == kMachineLinkRecordSize &&
              offsetof(TMachineData, BucketChangeClass) == 132 && offsetof(TMachineData, ProtocolVersion) == 136 &&
              offsetof(TMachineData, Reserved144) == 144);

// The block before any record arrived: all zero, `BucketChangeClass` -1.
TMachineData StartMachineData();
