/*
 * Carries records between this program and the machine program over two sequenced-packet sockets
 * in a private folder. A reader thread takes fixed-size little-endian records from the read pipe
 * and decodes each one into machine data or a simulated position; the main thread encodes records
 * and sends them on the write pipe. OpenPipes restarts the reader or the writer whenever either is
 * down, so it is meant to be called again and again, and Close stops both. The reader and the
 * callers share the machine data, its tick, its session and the new-data flag under dataMutex_,
 * and the last error and the simulation handler under errorMutex_. CheckSendHalvoric paces the
 * outgoing records for each machine system.
 */
#include "MachineLink.h"

#include "Log.h"
#include "MachineKinds.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr std::string_view kLogModule = "MachineLink";
// The reader looks at its stop flag this often while the machine program is silent.
constexpr int kReaderPollMs = 100;
// How long a write may wait for the machine program to take a record before it counts as failed.
constexpr int kWriteTimeoutMs = 100;
constexpr std::uint8_t kSimulatedMarker = 0xFF;

// Bytes are assembled low byte first, so the result does not depend on the host's byte order.
std::uint32_t getLe32(std::span<const std::uint8_t> b, std::size_t at) {
    return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
           std::uint32_t(b[at + 3]) << 24;
}
std::uint64_t getLe64(std::span<const std::uint8_t> b, std::size_t at) {
    return std::uint64_t(getLe32(b, at)) | std::uint64_t(getLe32(b, at + 4)) << 32;
}
// bit_cast reuses the raw bit pattern: the wire carries IEEE single and double values.
float getSingle(std::span<const std::uint8_t> b, std::size_t at) { return std::bit_cast<float>(getLe32(b, at)); }
double getDouble(std::span<const std::uint8_t> b, std::size_t at) { return std::bit_cast<double>(getLe64(b, at)); }

void putLe16(std::span<std::uint8_t> b, std::size_t at, std::uint16_t v) {
    b[at] = std::uint8_t(v);
    b[at + 1] = std::uint8_t(v >> 8);
}
void putLe32(std::span<std::uint8_t> b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = std::uint8_t(v >> (8 * i));
}
void putLe64(std::span<std::uint8_t> b, std::size_t at, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) b[at + i] = std::uint8_t(v >> (8 * i));
}
void putInt32(std::span<std::uint8_t> b, std::size_t at, std::int32_t v) { putLe32(b, at, std::uint32_t(v)); }
void putSingle(std::span<std::uint8_t> b, std::size_t at, float v) { putLe32(b, at, std::bit_cast<std::uint32_t>(v)); }
void putDouble(std::span<std::uint8_t> b, std::size_t at, double v) { putLe64(b, at, std::bit_cast<std::uint64_t>(v)); }
// Every outgoing record starts with an 8-byte header: a zero word, the record type, the record's
// full size in bytes taken from the span, and another zero word.
void putHeader(std::span<std::uint8_t> b, std::uint16_t type) {
    putLe16(b, 0, 0);
    putLe16(b, 2, type);
    putLe16(b, 4, std::uint16_t(b.size()));
    putLe16(b, 6, 0);
}

// The checked singles of a machine record, with the names the reports use.
struct SingleField {
    std::size_t offset;
    float TMachineData::*member;
    const char* name;
};
// Every single listed here must be finite and within kMaxMachineValue, or the whole record is
// dropped; the spares at 28, 32 and 52 are copied without this check.
constexpr SingleField kCheckedSingles[] = {
    {4, &TMachineData::CentreAngle, "CentreAngle"},
    {8, &TMachineData::CentreDist, "CentreDist"},
    {12, &TMachineData::CentreHeight, "CentreHeight"},
    {16, &TMachineData::TipAngle, "TipAngle"},
    {20, &TMachineData::TipDist, "TipDist"},
    {24, &TMachineData::TipHeight, "TipHeight"},
    {36, &TMachineData::Slew, "Slew"},
    {40, &TMachineData::Pitch, "Pitch"},
    {44, &TMachineData::Roll, "Roll"},
    {48, &TMachineData::BoomAngle, "BoomAngle"},
    {56, &TMachineData::ArmAngle, "ArmAngle"},
    {60, &TMachineData::BucketAngle, "BucketAngle"},
    {64, &TMachineData::BucketTilt, "BucketTilt"},
    {68, &TMachineData::GpsOff, "GpsOff"},
    {72, &TMachineData::CenterOffset, "CenterOffset"},
    {76, &TMachineData::CentDistOffset, "CentDistOffset"},
    {80, &TMachineData::MainBoom, "MainBoom"},
    {84, &TMachineData::Boom2, "Boom2"},
    {88, &TMachineData::DipperStick, "DipperStick"},
    {92, &TMachineData::CurrentBucketLength, "CurrentBucketLength"},
    {96, &TMachineData::CurrentBucketWidthLeft, "CurrentBucketWidthLeft"},
    {100, &TMachineData::CurrentBucketWidthRight, "CurrentBucketWidthRight"},
};

// NaN and infinity fail isfinite; a value exactly at the limit still fits.
bool valueFits(double v, double limit) { return std::isfinite(v) && std::fabs(v) <= limit; }

std::string lengthError(const char* what, std::size_t size) {
    return std::string(what) + " of " + std::to_string(size) + " bytes, expected " +
           std::to_string(kMachineLinkRecordSize);
}

// Copies the bytes after the first 120 of `from` into `to`.
void copyTail(const TMachineData& from, TMachineData& to) {
    // These are the fields that DecodeMachineRecord never writes, so whatever copyTail sets stays
    // in every later decoded record.
    std::memcpy(to.Reserved120, from.Reserved120, sizeof to.Reserved120);
    to.BucketChangeClass = from.BucketChangeClass;
    to.ProtocolVersion = from.ProtocolVersion;
    std::memcpy(to.Reserved144, from.Reserved144, sizeof to.Reserved144);
}

}  // namespace

bool IsSimulatedPositionRecord(std::span<const std::uint8_t> record) {
    return record.size() > 1 && record[1] == kSimulatedMarker;
}

bool DecodeMachineRecord(std::span<const std::uint8_t> record, TMachineData& data, std::string& error) {
    if (record.size() != kMachineLinkRecordSize) {
        error = lengthError("machine record", record.size());
        return false;
    }
    // Decoding into a copy means a record that fails part way leaves `data` as it was.
    TMachineData d = data;
    for (const SingleField& f : kCheckedSingles) {
        const float v = getSingle(record, f.offset);
        if (!valueFits(v, kMaxMachineValue)) {
            error = std::string("machine record: ") + f.name + " = " + std::to_string(v) + " is not a usable value";
            return false;
        }
        d.*f.member = v;
    }
    d.Spare0 = record[0];
    d.SimMarker = record[1];
    d.Bno = record[2];
    d.BucketChange = record[3];
    d.Spare28[0] = getSingle(record, 28);
    d.Spare28[1] = getSingle(record, 32);
    d.Spare52 = getSingle(record, 52);
    std::memcpy(d.BucketName, record.data() + 104, sizeof d.BucketName);
    // The machine program sends the slew in degrees and the tilt from the other side.
    d.Slew = static_cast<float>(double(d.Slew) * 400.0 / 360.0);
    d.BucketTilt = static_cast<float>(270.0 - double(d.BucketTilt));
    data = d;
    return true;
}

bool DecodeSimulatedPosition(std::span<const std::uint8_t> record, TSimulatedPosition& position, std::string& error) {
    if (record.size() != kMachineLinkRecordSize) {
        error = lengthError("simulated position", record.size());
        return false;
    }
    TSimulatedPosition p;
    // Byte 1 holds the simulation marker, and the quality comes from byte 3.
    p.Quality = record[3];
    p.X = getDouble(record, 4);
    p.Y = getDouble(record, 12);
    p.Z = getDouble(record, 20);
    p.Heading = getSingle(record, 28);
    if (!valueFits(p.X, kMaxSimulatedCoordinate) || !valueFits(p.Y, kMaxSimulatedCoordinate) ||
        !valueFits(p.Z, kMaxSimulatedCoordinate) || !valueFits(p.Heading, kMaxMachineValue)) {
        error = "simulated position with a coordinate or heading that is not a usable value";
        return false;
    }
    position = p;
    return true;
}

std::string BucketNameText(const TMachineData& data) {
    const char* end = static_cast<const char*>(std::memchr(data.BucketName, 0, sizeof data.BucketName));
    // A name that fills the whole array with no zero byte is taken in full.
    return std::string(data.BucketName, end ? end : data.BucketName + sizeof data.BucketName);
}

// Drops control and non-ASCII bytes and the characters []=;/\, then trims spaces, so " Big[1] "
// gives "Big1"; a name left empty gives kUnnamedBucketKey.
std::string BucketNameKey(const TMachineData& data) {
    std::string key;
    for (const char c : BucketNameText(data)) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u > 0x7E) continue;
        if (std::string_view("[]=;/\\").find(c) != std::string_view::npos) continue;
        key += c;
    }
    const auto first = key.find_first_not_of(' ');
    if (first == std::string::npos) return std::string(kUnnamedBucketKey);
    key.erase(0, first);
    key.erase(key.find_last_not_of(' ') + 1);
    return key;
}

std::optional<std::int32_t> TruncToInt32(double value) {
    if (!std::isfinite(value)) return std::nullopt;
    // trunc rounds toward zero, so 1234.9 gives 1234 and -0.5 gives 0; NaN, infinity or anything
    // outside the int32 range gives none.
    const double t = std::trunc(value);
    if (t < double(std::numeric_limits<std::int32_t>::min()) || t > double(std::numeric_limits<std::int32_t>::max()))
        return std::nullopt;
    return static_cast<std::int32_t>(t);
}

std::optional<TMachineRecord1> EncodeMachineRecord1(const TMachineSendValues& v) {
    using L = TMachineRecordLayout;
    // With a BucketZ of 10.0125 and an AlignmentHeight of 10.0, the product is 12.5, which becomes
    // 12 mm.
    const auto lineDzMm = TruncToInt32((v.BucketZ - v.AlignmentHeight) * 1000.0);
    if (!lineDzMm) return std::nullopt;
    TMachineRecord1 r{};
    putHeader(r, 1);
    putInt32(r, L::k1LineDzMm, *lineDzMm);
    putSingle(r, L::k1CrossSlope, v.CrossSlope);
    r[L::k1SideFlipped] = v.SideFlipped ? 1 : 0;
    return r;
}

TMachineRecord2 EncodeMachineRecord2() {
    TMachineRecord2 r{};
    putHeader(r, 2);
    r[TMachineRecordLayout::k2Payload] = 1;
    r[TMachineRecordLayout::k2Payload + 1] = 0;
    return r;
}

TMachineRecord101 EncodeMachineRecord101(const TMachineSendValues& v) {
    using L = TMachineRecordLayout;
    TMachineRecord101 r{};
    putHeader(r, 101);
    putDouble(r, L::k101Dz, v.CurrentDZ);
    for (std::size_t i = 0; i < 3; ++i) {
        putDouble(r, L::k101Target + 8 * i, v.TargetPoint[i]);
        putDouble(r, L::k101Gps1 + 8 * i, v.Gps1[i]);
        putDouble(r, L::k101Gps2 + 8 * i, v.Gps2[i]);
    }
    putInt32(r, L::k101Quality1, v.Quality1);
    // Gon are turned into degrees here, so 100 gon is sent as 90.
    putDouble(r, L::k101CentreDirectionDeg, v.CentreDirectionGon / 200.0 * 180.0);
    putInt32(r, L::k101Quality2, v.Quality2);
    putDouble(r, L::k101Heading2, v.Heading2Gon);
    putDouble(r, L::k101Center, v.CenterX);
    putDouble(r, L::k101Center + 8, v.CenterY);
    putInt32(r, L::k101BucketEdge, v.BucketEdge);
    // The flag is 1 only when the heading source is 2.
    putInt32(r, L::k101HeadingFromCentre, v.HeadingSource == 2 ? 1 : 0);
    putDouble(r, L::k101GroundSpeed, v.GroundSpeed);
    return r;
}

// The write side is wanted only for machine control and pipe laying, and only when the machine
// record's Bno is above 99.
bool WriteSideWanted(int exaSyst, std::uint8_t bno) { return (exaSyst == MachineSystem::MachineControl || exaSyst == MachineSystem::PipeLaying) && bno > 99; }

// ---- TMachineLink -----------------------------------------------------------------------------

TMachineLink::TMachineLink(TMachineLinkConfig config)
    : config_(std::move(config)),
      clock_(config_.Clock ? *config_.Clock : platform::steadyClock()),
      machineData_(StartMachineData()) {
    // An empty folder in the config falls back to the platform's default folder.
    if (config_.Folder.empty()) config_.Folder = platform::seqPacketFolder();
}

TMachineLink::~TMachineLink() { Close(); }

std::string TMachineLink::ReadPath() const { return config_.Folder + "/" + std::string(kReadPipeName); }
std::string TMachineLink::WritePath() const { return config_.Folder + "/" + std::string(kWritePipeName); }

void TMachineLink::SetSimulatedPositionHandler(std::function<void(const TSimulatedPosition&)> handler) {
    std::lock_guard lock(errorMutex_);
    simHandler_ = std::move(handler);
}

std::string TMachineLink::LastError() const {
    std::lock_guard lock(errorMutex_);
    return lastError_;
}

void TMachineLink::setError(const std::string& text, bool warn) {
    {
        std::lock_guard lock(errorMutex_);
        // The comparison also suppresses a text that reportBad stored last.
        if (lastError_ == text) return;  // the same cause each second is reported once
        lastError_ = text;
    }
    if (warn)
        platform::warnLog(kLogModule, text);
    else
        platform::debugLog(kLogModule, text);
}

void TMachineLink::OpenPipes(int exaSyst) {
    std::string folderError;
    if (!platform::ensurePrivateFolder(config_.Folder, folderError)) {
        setError(folderError, true);
        return;
    }
    // A std::thread that is still joinable would terminate the program if assigned to, so the old
    // reader is joined before a new one starts.
    if (!readOpen_.load()) {
        if (reader_.joinable()) reader_.join();  // it has cleared readOpen_ and is ending
        std::string error;
        platform::SeqPacketSocket s = platform::SeqPacketSocket::connectTo(ReadPath(), config_.OwnUid, error);
        if (s.isOpen()) {
            stop_ = false;
            readOpen_ = true;
            geometryChanged_ = true;  // every new reader makes the model be rescaled
            // Each reader gets a new session number; TakeNewMachineData hands it out, so the
            // caller can tell which connection a record came from.
            reader_ = std::thread(&TMachineLink::readerLoop, this, std::move(s), ++readerSession_);
        } else {
            // Only "refused" errors are warned about; all others go to the debug log.
            setError(error, error.find("refused") != std::string::npos);
        }
    }
    // The write side uses the current machine data's Bno, so it can stay closed until a record
    // with a high enough Bno has arrived.
    if (!write_.isOpen() && WriteSideWanted(exaSyst, MachineData().Bno)) {
        std::string error;
        write_ = platform::SeqPacketSocket::connectTo(WritePath(), config_.OwnUid, error);
        if (!write_.isOpen()) setError(error, error.find("refused") != std::string::npos);
    }
}

void TMachineLink::Close() {
    // The reader sees stop_ within one kReaderPollMs wait, so the join returns after about 100 ms
    // at most.
    stop_ = true;
    if (reader_.joinable()) reader_.join();
    write_.close();
}

void TMachineLink::readerLoop(platform::SeqPacketSocket socket, std::uint64_t session) {
    std::array<std::uint8_t, kMachineLinkRecordSize> buffer{};
    while (!stop_.load()) {
        const platform::RecvResult r = socket.receive(buffer, kReaderPollMs);
        if (r.status == platform::RecvStatus::Timeout) continue;
        if (r.status != platform::RecvStatus::Record) {
            platform::debugLog(kLogModule, r.status == platform::RecvStatus::Closed
                                               ? "machine program closed the link"
                                               : "read failed: " + std::string(std::strerror(r.error)));
            break;
        }
        // A record of the wrong size is dropped and the loop goes on; a close or a read error ends
        // it.
        if (r.size != buffer.size()) {
            reportBad(lengthError("record", r.size));
            continue;
        }
        handleRecord(buffer, session);
    }
    socket.close();
    // readOpen_ is cleared only after the socket is closed, which lets OpenPipes join this thread
    // and start a new one.
    readOpen_ = false;
}

void TMachineLink::handleRecord(std::span<const std::uint8_t> record, std::uint64_t session) {
    std::string error;
    if (IsSimulatedPositionRecord(record)) {
        TSimulatedPosition p;
        if (!DecodeSimulatedPosition(record, p, error)) return reportBad(error);
        simulationMode_ = true;
        std::function<void(const TSimulatedPosition&)> handler;
        {
            std::lock_guard lock(errorMutex_);
            // The handler is copied under the lock and called outside it, so it can call members
            // that take errorMutex_ without locking it twice.
            handler = simHandler_;
        }
        if (handler) handler(p);
        lastSimTick_ = clock_.nowMs();
        lastRecordBad_ = false;
        return;
    }
    {
        std::lock_guard lock(dataMutex_);
        // Decoding starts from the receive tail, so the fields after the first 120 bytes come from
        // CopyToReceiveBuffer and never from the wire.
        TMachineData next = receiveTail_;
        if (!DecodeMachineRecord(record, next, error)) {
            // fall through to the report outside the lock
        } else {
            // The tick goes with the record: whoever sees the new record sees its tick too.
            lastMachineDataTick_ = clock_.nowMs();
            machineData_ = next;
            machineDataSession_ = session;
            newMachineData_ = true;
        }
    }
    if (!error.empty()) return reportBad(error);
    lastRecordBad_ = false;
}

void TMachineLink::reportBad(const std::string& why) {
    // Every bad record is counted and its text stored, bypassing setError's check for repeats; a
    // good record clears lastRecordBad_, so the next bad run logs again.
    ++badRecords_;
    {
        std::lock_guard lock(errorMutex_);
        lastError_ = why;
    }
    // One line per run of bad records: a peer that sends nothing else would flood the log.
    if (!lastRecordBad_.exchange(true)) platform::warnLog(kLogModule, "record dropped: " + why);
}

TMachineData TMachineLink::MachineData() const {
    std::lock_guard lock(dataMutex_);
    return machineData_;
}

// Reads the flag, clears it and copies the data and the session under one lock, so the session
// always matches the copied data.
bool TMachineLink::TakeNewMachineData(TMachineData& copy, std::uint64_t* session) {
    std::lock_guard lock(dataMutex_);
    if (!newMachineData_) return false;
    newMachineData_ = false;
    copy = machineData_;
    if (session) *session = machineDataSession_;
    return true;
}

bool TMachineLink::NewMachineData() const {
    std::lock_guard lock(dataMutex_);
    return newMachineData_;
}

void TMachineLink::SetMachineData(const TMachineData& data) {
    std::lock_guard lock(dataMutex_);
    // This replaces the data but leaves the new-data flag as it was.
    machineData_ = data;
}

void TMachineLink::CopyToReceiveBuffer(const TMachineData& data) {
    std::lock_guard lock(dataMutex_);
    copyTail(data, receiveTail_);
}

bool TMachineLink::writeRecord(std::span<const std::uint8_t> record) {
    int err = 0;
    // send waits up to kWriteTimeoutMs for the machine program to take the record.
    if (write_.send(record, kWriteTimeoutMs, &err)) return true;
    // The descriptor is given back at once; the housekeeping opens a fresh one.
    write_.close();
    setError(std::string("write to the machine program failed: ") + std::strerror(err), false);
    return false;
}

TSendResult TMachineLink::SendMachineRecord(int recordType, const TMachineSendValues& values) {
    switch (recordType) {
    case 1: {
        // A type-1 value is checked before the socket, so a bad LineDZ reports BadValue even when
        // the pipe is closed.
        const auto r = EncodeMachineRecord1(values);
        if (!r) {
            setError("type-1 record not sent: LineDZ is not a usable value", false);
            return TSendResult::BadValue;
        }
        if (!write_.isOpen()) return TSendResult::NotOpen;
        return writeRecord(*r) ? TSendResult::Sent : TSendResult::WriteFailed;
    }
    case 2: {
        const auto r = EncodeMachineRecord2();
        if (!write_.isOpen()) return TSendResult::NotOpen;
        return writeRecord(r) ? TSendResult::Sent : TSendResult::WriteFailed;
    }
    case 101: {
        const auto r = EncodeMachineRecord101(values);
        if (!write_.isOpen()) return TSendResult::NotOpen;
        return writeRecord(r) ? TSendResult::Sent : TSendResult::WriteFailed;
    }
    default:
        return TSendResult::UnknownType;
    }
}

TMachineLink& MachineLink() {
    // A function-local static is built on the first call, and C++ makes that first build happen
    // only once, even across threads.
    static TMachineLink link;
    return link;
}

void CheckSendHalvoric(TMachineLink& link, int exaSyst, platform::Millis now, platform::Millis timerPeriodMs,
                       platform::Millis& nextSendTick, const TMachineSendValues& values) {
    // For pipe laying and machine control, nextSendTick becomes now, so with now=5000 and a tick
    // of 4990 one record goes out, and a second call at 5000 sends nothing. Any other system sends
    // nothing and only moves the tick forward by the timer period.
    if (now <= nextSendTick) return;
    switch (exaSyst) {
    case MachineSystem::PipeLaying:
        nextSendTick = now;
        link.SendMachineRecord(1, values);
        break;
    case MachineSystem::MachineControl:
        nextSendTick = now;
        link.SendMachineRecord(101, values);
        break;
    default:
        nextSendTick = now + timerPeriodMs;
        break;
    }
}
