/*
 * Decides per message whether a correction stream may send it. ClassifyHeader reads the number and
 * length from a header of the configured format, and refuses unknown numbers or headers that claim
 * more bytes than were received. Classify then updates the shared per-number statistics under the
 * info's mutex, and TakeSnapshot copies them under that same mutex.
 */
#include "CorrectionClassifier.h"

#include "satio.h"

namespace vexacfg {

namespace {

// Accepted RTCM 3 numbers, both ends included.
constexpr std::uint32_t kRtcm3First = 1001;
constexpr std::uint32_t kRtcm3Last = 1033;
// The CMR number is the top three bits of byte 5 (0 to 7); only 0 to 5 pass.
constexpr std::uint32_t kCmrLastType = 5;
constexpr int kRtcm2WordBytes = 5;

// Rolls bytes [from, to) of the message into the word, as far as they were received.
void feed(satio::ThirtyBitWord& word, const std::uint8_t* message, int received, int from, int to) {
    for (int i = from; i < to && i < received; ++i) word.append(message[i]);
}

std::optional<MessageHeader> rtcm2(const std::uint8_t* m, int received, satio::ThirtyBitWord& word) {
    feed(word, m, received, 0, kRtcm2WordBytes);
    // Under two words the header is incomplete, but the bytes that did arrive are still fed so the
    // word stays in step with the stream.
    if (received < 2 * kRtcm2WordBytes) {
        feed(word, m, received, kRtcm2WordBytes, received);
        return std::nullopt;
    }
    const std::uint32_t number = (word.value() >> 16) & 0x3F;
    feed(word, m, received, kRtcm2WordBytes, 2 * kRtcm2WordBytes);
    const std::uint32_t words = (word.value() >> 9) & 0x1F;
    // Two header words plus one five-byte word per data word: a word count of 3 gives 25 bytes,
    // while the returned length counts data bytes only, 15.
    const int total = 2 * kRtcm2WordBytes + kRtcm2WordBytes * static_cast<int>(words);
    // The data words are not looked at, but they keep the word's last bits in step with the stream.
    feed(word, m, received, 2 * kRtcm2WordBytes, total);
    if (number == 0 || total > received) return std::nullopt;
    return MessageHeader{number, static_cast<std::uint32_t>(kRtcm2WordBytes) * words};
}

}  // namespace

std::optional<MessageHeader> ClassifyHeader(std::uint16_t format, const std::uint8_t* m, int received,
                                            satio::ThirtyBitWord& rtcm2Word) {
    if (!m || received <= 0) return std::nullopt;
    switch (format) {
    case MsgCmr: {
        if (received < 6) return std::nullopt;
        const std::uint32_t number = m[5] >> 5;
        const std::uint32_t length = static_cast<std::uint32_t>(m[3]) + 6;
        if (m[1] != 0 || number > kCmrLastType || length > static_cast<std::uint32_t>(received)) return std::nullopt;
        return MessageHeader{number, length};
    }
    case MsgRtcm3: {
        if (received < 5) return std::nullopt;
        const std::uint32_t field = static_cast<std::uint32_t>(m[1]) << 8 | m[2];
        const std::uint32_t length = (field + 6) & 0xFFFF;
        const std::uint32_t number = static_cast<std::uint32_t>(m[3]) << 4 | m[4] >> 4;
        // A length of 2048 or more sets a bit of 0xF800 and is refused. The number is the 12 bits
        // after the length field, so bytes 0x3E, 0xD0 give 1005.
        if ((length & 0xF800) != 0 || number < kRtcm3First || number > kRtcm3Last ||
            length > static_cast<std::uint32_t>(received))
            return std::nullopt;
        return MessageHeader{number, length};
    }
    case MsgNctRtk: {
        if (received < 6) return std::nullopt;
        const std::uint32_t length = (static_cast<std::uint32_t>(m[4]) | static_cast<std::uint32_t>(m[5]) << 8) + 4;
        if (length > static_cast<std::uint32_t>(received)) return std::nullopt;
        return MessageHeader{m[3], length};
    }
    case MsgRtcm2:
        return rtcm2(m, received, rtcm2Word);
    default:
        return std::nullopt;
    }
}

bool MessageClassifier::Classify(const char* message, int received) {
    const auto header = ClassifyHeader(format_, reinterpret_cast<const std::uint8_t*>(message), received, rtcm2Word_);
    if (!header) return false;
    const std::uint32_t k = header->number;
    std::lock_guard lock(info_.Mutex);
    ++info_.MsgCount[k];
    const platform::Millis now = clock_.nowMs();
    const auto last = info_.MsgLastTick.find(k);
    // Seconds since the same number was last seen, so ticks 11500 then 12500 give 1.0; -1 marks
    // its first message.
    info_.MsgInterval[k] = last != info_.MsgLastTick.end() ? static_cast<float>(now - last->second) * 0.001f : -1.0f;
    info_.MsgLastTick[k] = now;
    info_.MsgLength[k] = header->length;
    return true;
}

NtripServerSnapshot TakeSnapshot(const cNtripServerInfo& info) {
    std::lock_guard lock(info.Mutex);
    return NtripServerSnapshot{info.BytesSent, info.StatusText, info.MsgCount, info.MsgInterval, info.MsgLength};
}

}  // namespace vexacfg
