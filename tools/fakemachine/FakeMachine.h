// A stand-in for the machine-control program, for the tests and the demo. It serves the two
// record sockets the main program connects to: it sends 120-byte machine records and simulated
// positions on "vexa_OUT2", and receives, checks and records the typed records sent to
// "DuctraV1_sIn". It can go away (close everything, remove the socket files) and come back, as a
// restarted machine program does.
//
// It builds and checks the records itself, byte by byte at their offsets, without the main
// program's codec, so that the two cannot agree on a mistake.
//
// Header only, so that a test executable can use it without linking anything of the tool.
#pragma once
#include "UnixSeqPacket.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <poll.h>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace fakemachine {

inline constexpr const char* kOutName = "vexa_OUT2";     // machine program -> main program
inline constexpr const char* kInName = "DuctraV1_sIn";   // main program -> machine program
inline constexpr std::size_t kRecordSize = 120;
using Record = std::array<std::uint8_t, kRecordSize>;

// The values of one machine record, as the machine program sends them (degrees, metres).
struct MachineValues {
    std::uint8_t bno = 100;
    std::uint8_t bucketChange = 0;
    float centreAngle = 0, centreDist = 0, centreHeight = 0;
    float tipAngle = 0, tipDist = 0, tipHeight = 0;
    float slew = 0, pitch = 0, roll = 0, boomAngle = 0, armAngle = 0, bucketAngle = 0, bucketTilt = 0;
    float gpsOff = 0, centerOffset = 0, centDistOffset = 0, mainBoom = 0, boom2 = 0, dipperStick = 0;
    float bucketLength = 0, bucketWidthLeft = 0, bucketWidthRight = 0;
    std::string bucketName;  // up to 16 characters, zero-padded
};

inline void putFloat(Record& r, std::size_t at, float v) {
    const auto u = std::bit_cast<std::uint32_t>(v);
    for (int i = 0; i < 4; ++i) r[at + i] = std::uint8_t(u >> (8 * i));
}
inline void putDouble(Record& r, std::size_t at, double v) {
    const auto u = std::bit_cast<std::uint64_t>(v);
    for (int i = 0; i < 8; ++i) r[at + i] = std::uint8_t(u >> (8 * i));
}

inline Record machineRecord(const MachineValues& v) {
    Record r{};
    r[2] = v.bno;
    r[3] = v.bucketChange;
    const float fields[] = {v.centreAngle, v.centreDist, v.centreHeight, v.tipAngle, v.tipDist, v.tipHeight};
    for (std::size_t i = 0; i < 6; ++i) putFloat(r, 4 + 4 * i, fields[i]);
    putFloat(r, 36, v.slew);
    putFloat(r, 40, v.pitch);
    putFloat(r, 44, v.roll);
    putFloat(r, 48, v.boomAngle);
    putFloat(r, 56, v.armAngle);
    putFloat(r, 60, v.bucketAngle);
    putFloat(r, 64, v.bucketTilt);
    const float lengths[] = {v.gpsOff, v.centerOffset, v.centDistOffset, v.mainBoom, v.boom2, v.dipperStick,
                             v.bucketLength, v.bucketWidthLeft, v.bucketWidthRight};
    for (std::size_t i = 0; i < 9; ++i) putFloat(r, 68 + 4 * i, lengths[i]);
    std::memcpy(r.data() + 104, v.bucketName.data(), std::min<std::size_t>(16, v.bucketName.size()));
    return r;
}

inline Record simulatedPosition(std::uint8_t quality, double x, double y, double z, float heading) {
    Record r{};
    r[1] = 0xFF;
    r[3] = quality;
    putDouble(r, 4, x);
    putDouble(r, 12, y);
    putDouble(r, 20, z);
    putFloat(r, 28, heading);
    return r;
}

// One record received on "DuctraV1_sIn", with the verdict of the checks.
struct Received {
    std::vector<std::uint8_t> bytes;
    unsigned type = 0;
    bool valid = false;
    std::string problem;  // why it is not valid
};

inline unsigned le16(const std::vector<std::uint8_t>& b, std::size_t at) { return b[at] | (unsigned(b[at + 1]) << 8); }

// Header (0, type, length, 0); the length is that of the record; types 1, 2, 101 have 20, 10, 144
// bytes; type 1 keeps its padding zero and type 2 carries 1, 0.
inline Received checkRecord(std::vector<std::uint8_t> bytes) {
    Received r;
    r.bytes = std::move(bytes);
    const auto& b = r.bytes;
    if (b.size() < 8) {
        r.problem = "shorter than the header";
        return r;
    }
    r.type = le16(b, 2);
    const unsigned expected = r.type == 1 ? 20 : r.type == 2 ? 10 : r.type == 101 ? 144 : 0;
    if (le16(b, 0) != 0 || le16(b, 6) != 0)
        r.problem = "header words 0 and 3 are not zero";
    else if (expected == 0)
        r.problem = "unknown type " + std::to_string(r.type);
    else if (le16(b, 4) != b.size() || b.size() != expected)
        r.problem = "length " + std::to_string(le16(b, 4)) + " in the header, " + std::to_string(b.size()) +
                    " received, " + std::to_string(expected) + " expected";
    else if (r.type == 1 && (b[16] > 1 || b[17] || b[18] || b[19]))
        r.problem = "flag or padding of type 1 not clean";
    else if (r.type == 2 && (b[8] != 1 || b[9] != 0))
        r.problem = "type 2 payload is not 1, 0";
    r.valid = r.problem.empty();
    return r;
}

class FakeMachine {
public:
    // Serves <folder>/vexa_OUT2 and <folder>/DuctraV1_sIn; the folder is made private first.
    explicit FakeMachine(std::string folder) : folder_(std::move(folder)) {
        std::string error;
        platform::ensurePrivateFolder(folder_, error);
        comeBack();
        thread_ = std::thread([this] { run(); });
    }
    ~FakeMachine() {
        stop_ = true;
        thread_.join();
        goAway();
    }
    FakeMachine(const FakeMachine&) = delete;
    FakeMachine& operator=(const FakeMachine&) = delete;

    std::string outPath() const { return folder_ + "/" + kOutName; }
    std::string inPath() const { return folder_ + "/" + kInName; }
    bool listening() const {
        std::lock_guard lock(mutex_);
        return out_.isOpen() && in_.isOpen();
    }

    // Sends one record to the connected reader; false when none is connected or it fails.
    bool send(std::span<const std::uint8_t> record) {
        std::lock_guard lock(mutex_);
        return outClient_.isOpen() && outClient_.send(record, 1000);
    }
    bool send(const Record& r) { return send(std::span<const std::uint8_t>(r)); }

    // Waits until at least `count` readers / writers have connected since the start. A window
    // test asks with a zero limit inside QTest::qWaitFor: the program's link connects from its
    // main loop, once a second, and a wait that blocks that loop leaves the link a single try.
    bool waitForReaders(std::size_t count, std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex_);
        return cv_.wait_for(lock, timeout, [&] { return readersAccepted_ >= count && outClient_.isOpen(); });
    }
    bool waitForWriters(std::size_t count, std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex_);
        return cv_.wait_for(lock, timeout, [&] { return writersAccepted_ >= count && inClient_.isOpen(); });
    }
    // Waits until the connected reader has gone (the main program closed its side).
    bool waitForReaderGone(std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex_);
        return cv_.wait_for(lock, timeout, [&] { return !outClient_.isOpen(); });
    }
    bool waitForReceived(std::size_t count, std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex_);
        return cv_.wait_for(lock, timeout, [&] { return received_.size() >= count; });
    }
    std::vector<Received> received() const {
        std::lock_guard lock(mutex_);
        return received_;
    }
    std::size_t readersAccepted() const {
        std::lock_guard lock(mutex_);
        return readersAccepted_;
    }

    // The machine program ends: connections closed, socket files removed.
    void goAway() {
        std::lock_guard lock(mutex_);
        // Shut down first: the serving thread may be polling these descriptors, which keeps a
        // plain close from taking effect until its poll returns.
        outClient_.shutdownBoth();
        inClient_.shutdownBoth();
        outClient_.close();
        inClient_.close();
        out_.close();
        in_.close();
        cv_.notify_all();
    }
    // The machine program starts again.
    bool comeBack() {
        std::lock_guard lock(mutex_);
        std::string error;
        return out_.listenAt(outPath(), error) && in_.listenAt(inPath(), error);
    }

private:
    void run() {
        std::array<std::uint8_t, 512> buffer{};
        while (!stop_) {
            pollfd fds[3];
            int n = 0;
            {
                std::lock_guard lock(mutex_);
                acceptPending();
                if (inClient_.isOpen()) fds[n++] = {inClient_.fd(), POLLIN, 0};
                if (outClient_.isOpen()) fds[n++] = {outClient_.fd(), POLLIN, 0};
            }
            if (n == 0) {
                ::poll(nullptr, 0, 10);
                continue;
            }
            if (::poll(fds, n, 10) <= 0) continue;
            std::lock_guard lock(mutex_);
            for (int i = 0; i < n; ++i) {
                if (!fds[i].revents) continue;
                if (inClient_.isOpen() && fds[i].fd == inClient_.fd()) {
                    const auto r = inClient_.receive(buffer, 0);
                    if (r.status == platform::RecvStatus::Record)
                        received_.push_back(checkRecord({buffer.begin(), buffer.begin() + std::min(r.size, buffer.size())}));
                    else if (r.status != platform::RecvStatus::Timeout)
                        inClient_.close();
                } else if (outClient_.isOpen() && fds[i].fd == outClient_.fd()) {
                    // The main program sends nothing on this side: readable means it has gone.
                    const auto r = outClient_.receive(buffer, 0);
                    if (r.status != platform::RecvStatus::Timeout) outClient_.close();
                }
            }
            cv_.notify_all();
        }
    }

    // With mutex_ held. A new connection replaces the previous one on the same socket.
    void acceptPending() {
        if (auto c = out_.accept(0); c.isOpen()) {
            outClient_ = std::move(c);
            ++readersAccepted_;
            cv_.notify_all();
        }
        if (auto c = in_.accept(0); c.isOpen()) {
            inClient_ = std::move(c);
            ++writersAccepted_;
            cv_.notify_all();
        }
    }

    std::string folder_;
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    platform::SeqPacketListener out_, in_;
    platform::SeqPacketSocket outClient_, inClient_;
    std::size_t readersAccepted_ = 0, writersAccepted_ = 0;
    std::vector<Received> received_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace fakemachine
