// The machine link: fixed binary records exchanged with the machine-control program on the same
// computer, over two record sockets that the machine-control program serves.
//
//   "vexa_OUT2"    machine program -> us: 120-byte records. Machine records (joint angles and tool
//                  geometry of the excavator) and, with byte 1 = 0xFF, simulated positions that
//                  stand in for the GNSS receiver. Read by a thread of our own.
//   "DuctraV1_sIn" us -> machine program: typed records (1, 2, 101) behind an 8-byte header,
//                  written by the main thread.
//
// Everything on the wire is little-endian and packed. Received bytes are read field by field at
// their offsets and checked before use: a record of the wrong length, or with a value that is not a
// finite number of sane size, is reported and dropped. Machine records are published as whole
// 160-byte `TMachineData` copies under a lock; readers always get a copy, never a half-written
// record. The peer must run as the same user as this program (checked on every connect).
#pragma once
#include "Clock.h"
#include "MachineData.h"
#include "UnixSeqPacket.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <unistd.h>

inline constexpr std::string_view kReadPipeName = "vexa_OUT2";
inline constexpr std::string_view kWritePipeName = "DuctraV1_sIn";

// A simulated position (record with byte 1 = 0xFF): local grid metres, heading as received.
struct TSimulatedPosition {
    std::uint8_t Quality = 0;
    double X = 0, Y = 0, Z = 0;
    float Heading = 0;
};

// Largest magnitude accepted for a value of a machine record: far beyond any angle or machine
// length, and small enough that value x 1000 (millimetres) still fits an int32.
inline constexpr double kMaxMachineValue = 1.0e6;
// Largest magnitude of a simulated coordinate (m): beyond every grid, and x 100 (centimetres)
// still fits an int32.
inline constexpr double kMaxSimulatedCoordinate = 2.0e7;

bool IsSimulatedPositionRecord(std::span<const std::uint8_t> record);
// Fills the first 120 bytes' fields of `data` from a machine record (its other fields are left
// as they are). False, with the reason in `error` and `data` unchanged, for a record that is not
// 120 bytes or holds a value that is not finite or exceeds kMaxMachineValue.
bool DecodeMachineRecord(std::span<const std::uint8_t> record, TMachineData& data, std::string& error);
bool DecodeSimulatedPosition(std::span<const std::uint8_t> record, TSimulatedPosition& position, std::string& error);

// The bucket name field's characters up to the first zero.
std::string BucketNameText(const TMachineData& data);
// The bucket name as it may be used as a settings key: only printable ASCII, without the
// characters that end or start INI syntax ([ ] = ;) or separate paths (/ \), outer blanks
// trimmed. A name with nothing left becomes kUnnamedBucketKey.
inline constexpr std::string_view kUnnamedBucketKey = "Unnamed";
std::string BucketNameKey(const TMachineData& data);

// ---- Records to the machine program ----------------------------------------------------------

// Every record starts with four uint16: 0, type, total length in bytes, 0.
struct TMachineRecordLayout {
    static constexpr std::size_t kHeaderSize = 8;
    // Type 1, pipe-laying system.
    static constexpr std::size_t k1LineDzMm = 8, k1CrossSlope = 12, k1SideFlipped = 16, k1Padding = 17, k1Size = 20;
    // Type 2: two fixed bytes.
    static constexpr std::size_t k2Payload = 8, k2Size = 10;
    // Type 101, excavator system.
    static constexpr std::size_t k101Dz = 8, k101Target = 16, k101Gps1 = 40, k101Quality1 = 64,
                                 k101CentreDirectionDeg = 68, k101Gps2 = 76, k101Quality2 = 100,
                                 k101Heading2 = 104, k101Center = 112, k101BucketEdge = 128,
                                 k101HeadingFromCentre = 132, k101GroundSpeed = 136, k101Size = 144;
};
// Each field follows the previous one without a gap and the last one ends the record.
static_assert(TMachineRecordLayout::k1LineDzMm == TMachineRecordLayout::kHeaderSize &&
              TMachineRecordLayout::k1CrossSlope == TMachineRecordLayout::k1LineDzMm + 4 &&
              TMachineRecordLayout::k1SideFlipped == TMachineRecordLayout::k1CrossSlope + 4 &&
              TMachineRecordLayout::k1Padding == TMachineRecordLayout::k1SideFlipped + 1 &&
              TMachineRecordLayout::k1Size == TMachineRecordLayout::k1Padding + 3);
static_assert(TMachineRecordLayout::k2Size == TMachineRecordLayout::k2Payload + 2);
static_assert(TMachineRecordLayout::k101Dz == TMachineRecordLayout::kHeaderSize &&
              TMachineRecordLayout::k101Target == TMachineRecordLayout::k101Dz + 8 &&
              TMachineRecordLayout::k101Gps1 == TMachineRecordLayout::k101Target + 24 &&
              TMachineRecordLayout::k101Quality1 == TMachineRecordLayout::k101Gps1 + 24 &&
              TMachineRecordLayout::k101CentreDirectionDeg == TMachineRecordLayout::k101Quality1 + 4 &&
              TMachineRecordLayout::k101Gps2 == TMachineRecordLayout::k101CentreDirectionDeg + 8 &&
              TMachineRecordLayout::k101Quality2 == TMachineRecordLayout::k101Gps2 + 24 &&
              TMachineRecordLayout::k101Heading2 == TMachineRecordLayout::k101Quality2 + 4 &&
              TMachineRecordLayout::k101Center == TMachineRecordLayout::k101Heading2 + 8 &&
              TMachineRecordLayout::k101BucketEdge == TMachineRecordLayout::k101Center + 16 &&
              TMachineRecordLayout::k101HeadingFromCentre == TMachineRecordLayout::k101BucketEdge + 4 &&
              TMachineRecordLayout::k101GroundSpeed == TMachineRecordLayout::k101HeadingFromCentre + 4 &&
              TMachineRecordLayout::k101Size == TMachineRecordLayout::k101GroundSpeed + 8);

using TMachineRecord1 = std::array<std::uint8_t, TMachineRecordLayout::k1Size>;
using TMachineRecord2 = std::array<std::uint8_t, TMachineRecordLayout::k2Size>;
using TMachineRecord101 = std::array<std::uint8_t, TMachineRecordLayout::k101Size>;

// The program's current values that the outgoing records carry; the caller fills them from the
// guidance step, the status window and the receiver records.
struct TMachineSendValues {
    double BucketZ = 0;                        // BucketPos.Z (m)
    double AlignmentHeight = 0;                // height of the current alignment sample (m)
    float CrossSlope = 0;                      // %
    bool SideFlipped = false;                  // the last two direction calculations both flipped by 200 gon
    double CurrentDZ = 0;                      // dZ of the bucket to the design (m)
    std::array<double, 3> TargetPoint{};       // in the order the status window keeps it
    std::array<double, 3> Gps1{};              // X, Y, Z of the position receiver
    std::int32_t Quality1 = 0;
    double CentreDirectionGon = 0;             // rotation centre -> antenna
    std::array<double, 3> Gps2{};              // X, Y, Z of the direction receiver
    std::int32_t Quality2 = 0;
    double Heading2Gon = 9999.0;               // 9999.0: none
    double CenterX = 0, CenterY = 0;           // CenterPos
    std::int32_t BucketEdge = 0;               // -1, 0, 1
    std::int32_t HeadingSource = 0;            // 2: direction from the calibrated centre
    double GroundSpeed = 0;                    // m/s
};

// Truncation toward zero that refuses what an int32 cannot hold (NaN, infinities, out of range).
std::optional<std::int32_t> TruncToInt32(double value);

// Type 1: LineDZ = BucketZ - AlignmentHeight in whole millimetres (truncated); no record when
// that is not a number or does not fit. The padding bytes are zero.
std::optional<TMachineRecord1> EncodeMachineRecord1(const TMachineSendValues& v);
TMachineRecord2 EncodeMachineRecord2();
TMachineRecord101 EncodeMachineRecord101(const TMachineSendValues& v);

// ---- The link ---------------------------------------------------------------------------------

// Systems whose records go to the machine program (3 excavator: type 101, 9 pipe layer: type 1)
// open the write side, once the machine program reports a `Bno` above 99.
bool WriteSideWanted(int exaSyst, std::uint8_t bno);

enum class TSendResult {
    Sent,
    NotOpen,      // built but not written: the write side is closed
    WriteFailed,  // the write side was closed; housekeeping reopens it
    BadValue,     // a value could not be put into the record; nothing written
    UnknownType,  // not 1, 2 or 101: nothing done
};

struct TMachineLinkConfig {
    std::string Folder;                           // empty: platform::seqPacketFolder()
    uid_t OwnUid = ::geteuid();                   // the user the peer must run as
    const platform::Clock* Clock = nullptr;       // null: platform::steadyClock()
};

class TMachineLink {
public:
    explicit TMachineLink(TMachineLinkConfig config = {});
    ~TMachineLink();
    TMachineLink(const TMachineLink&) = delete;
    TMachineLink& operator=(const TMachineLink&) = delete;

    // Once a second, from the housekeeping step: opens the read side (and starts its reader)
    // while it is closed, and the write side when WriteSideWanted. A missing machine program is
    // not an error: the next second tries again.
    void OpenPipes(int exaSyst);
    // Stops the reader (bounded) and closes both sides.
    void Close();

    bool ReadPipeOpen() const { return readOpen_.load(); }
    bool WritePipeOpen() const { return write_.isOpen(); }  // main thread only

    // Called on the reader thread with a copy of each simulated position; the program hands it
    // on to the main thread. Set it before the first OpenPipes.
    void SetSimulatedPositionHandler(std::function<void(const TSimulatedPosition&)> handler);

    // The published block, as one consistent copy.
    TMachineData MachineData() const;
    // Test-and-clear of NewMachineData, together with the copy that goes with it and the reader
    // session it came on.
    bool TakeNewMachineData(TMachineData& copy, std::uint64_t* session = nullptr);
    // Counts the connections of the read side: a new one for each reader started (0: none yet).
    // Machine data of an earlier session is what the machine program said before it went.
    std::uint64_t ReaderSession() const { return readerSession_.load(); }
    bool NewMachineData() const;
    // The main thread's own writes to the block (joystick simulation).
    void SetMachineData(const TMachineData& data);
    // The joystick mode's copy of the block into the receive buffer: its bytes after the first
    // 120 go into every record published from then on.
    void CopyToReceiveBuffer(const TMachineData& data);

    // Set each time a reader starts (the model is rescaled on the next machine-data step).
    bool TakeGeometryChanged() { return geometryChanged_.exchange(false); }
    bool GeometryChanged() const { return geometryChanged_.load(); }
    bool SimulationMode() const { return simulationMode_.load(); }
    // Simulated positions have stopped (5 s without one) or a project load begins: the serial
    // receiver input is read again.
    void ClearSimulationMode() { simulationMode_ = false; }
    platform::Millis LastMachineDataTick() const { return lastMachineDataTick_.load(); }
    platform::Millis LastSimTick() const { return lastSimTick_.load(); }

    // Records dropped because of their length or values, and the last such reason or refusal.
    std::uint64_t BadRecordCount() const { return badRecords_.load(); }
    std::string LastError() const;

    // Builds the record of the given type and writes it when the write side is open. A failed
    // write closes the write side.
    TSendResult SendMachineRecord(int recordType, const TMachineSendValues& values);

    std::string ReadPath() const;
    std::string WritePath() const;

private:
    void readerLoop(platform::SeqPacketSocket socket, std::uint64_t session);
    void handleRecord(std::span<const std::uint8_t> record, std::uint64_t session);
    void reportBad(const std::string& why);
    void setError(const std::string& text, bool warn);
    bool writeRecord(std::span<const std::uint8_t> record);

    TMachineLinkConfig config_;
    const platform::Clock& clock_;

    mutable std::mutex dataMutex_;        // guards machineData_, newMachineData_, receiveTail_
    TMachineData machineData_;
    bool newMachineData_ = false;
    std::uint64_t machineDataSession_ = 0;  // the reader session machineData_ came on
    TMachineData receiveTail_{};          // its bytes after 120 complete each published record

    mutable std::mutex errorMutex_;       // guards lastError_, simHandler_
    std::string lastError_;
    std::function<void(const TSimulatedPosition&)> simHandler_;

    std::thread reader_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> readOpen_{false};
    std::atomic<std::uint64_t> readerSession_{0};
    std::atomic<bool> geometryChanged_{false};
    std::atomic<bool> simulationMode_{false};
    std::atomic<bool> lastRecordBad_{false};
    std::atomic<platform::Millis> lastMachineDataTick_{0};
    std::atomic<platform::Millis> lastSimTick_{0};
    std::atomic<std::uint64_t> badRecords_{0};

    platform::SeqPacketSocket write_;     // main thread only
};

// The program's machine link.
TMachineLink& MachineLink();

// The per-tick sender: when now is past nextSendTick, system 9 sends type 1 and system 3 type
// 101 (due again at once, so once per main-timer tick); other systems send nothing and are due
// again one timer period later.
void CheckSendHalvoric(TMachineLink& link, int exaSyst, platform::Millis now, platform::Millis timerPeriodMs,
                       platform::Millis& nextSendTick, const TMachineSendValues& values);
