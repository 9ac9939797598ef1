// Which correction messages a stream sends, judged by their headers, and the per-number
// statistics of those it accepts. Pure logic apart from the clock, so it is tested on its own.
#pragma once
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "Clock.h"
#include "ThirtyBitWord.h"

namespace vexacfg {

// The statistics and status of one stream, shared between its thread and the window. Every field
// is guarded by Mutex; nothing else is locked while it is held.
struct cNtripServerInfo {
    mutable std::mutex Mutex;
    std::int64_t BytesSent = 0;
    std::string StatusText;
    std::map<std::uint32_t, std::uint32_t> MsgCount;
    std::map<std::uint32_t, float> MsgInterval;
    std::map<std::uint32_t, platform::Millis> MsgLastTick;
    std::map<std::uint32_t, std::uint32_t> MsgLength;
};

// A copy of a stream's statistics, taken under its mutex and used outside it.
struct NtripServerSnapshot {
    std::int64_t BytesSent = 0;
    std::string StatusText;
    std::map<std::uint32_t, std::uint32_t> MsgCount;
    std::map<std::uint32_t, float> MsgInterval;
    std::map<std::uint32_t, std::uint32_t> MsgLength;
};
NtripServerSnapshot TakeSnapshot(const cNtripServerInfo& info);

struct MessageHeader {
    std::uint32_t number;
    std::uint32_t length;
};

// The number and length of a message of `format` (a SerMsgType), or nothing when the stream must
// not send it. `received` bytes are at hand; a header that claims more is refused. RTCM 2 words
// go through `rtcm2Word` (only received bytes), which carries the parity chain across messages.
std::optional<MessageHeader> ClassifyHeader(std::uint16_t format, const std::uint8_t* message, int received,
                                            satio::ThirtyBitWord& rtcm2Word);

class MessageClassifier {
public:
    MessageClassifier(std::uint16_t format, cNtripServerInfo& info, platform::Clock& clock)
        : format_(format), info_(info), clock_(clock) {}

    // True when the message is to be sent; its number's statistics are then updated.
    bool Classify(const char* message, int received);

private:
    std::uint16_t format_;
    cNtripServerInfo& info_;
    platform::Clock& clock_;
    satio::ThirtyBitWord rtcm2Word_;
};

}  // namespace vexacfg
