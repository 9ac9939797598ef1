#include "PacketSniffers.h"

#include <array>
#include <cstring>
#include <string_view>

namespace satio {

namespace {

constexpr std::uint8_t kStx = 0x02;
constexpr std::uint8_t kEtx = 0x03;
constexpr std::uint8_t kCr = 0x0D;
constexpr std::uint8_t kRtcm3Preamble = 0xD3;
constexpr int kTagEndMinLength = 4;   // a ']' ends a tag only as the 4th byte or later
constexpr int kNavcomTailBytes = 5;

bool holds(const std::uint8_t* data, int n, std::string_view what) {
    return std::string_view(reinterpret_cast<const char*>(data), static_cast<std::size_t>(n)).find(what) !=
           std::string_view::npos;
}

constexpr std::array<std::uint32_t, 256> makeCrc24qTable() {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i << 16;
        for (int b = 0; b < 8; ++b) c = (c & 0x800000u) ? ((c << 1) ^ 0x1864CFBu) : (c << 1);
        t[i] = c & 0xFFFFFFu;
    }
    return t;
}
constexpr auto kCrc24qTable = makeCrc24qTable();

// Skips over bytes that cannot start a frame while the sniffer is idle; every other byte goes
// through the sniffer's own Probe (called non-virtually, so it inlines).
template <class Sniffer, class IsIdle>
void scanFromStartByte(Sniffer& s, std::uint8_t start, const std::uint8_t* p, std::size_t n, FrameSink sink,
                       IsIdle isIdle) {
    const std::uint8_t* const end = p + n;
    while (p < end) {
        if (isIdle()) {
            const auto* found = static_cast<const std::uint8_t*>(std::memchr(p, start, static_cast<std::size_t>(end - p)));
            if (!found) return;
            p = found;
        }
        if (s.Sniffer::Probe(static_cast<char>(*p++)) == kProbeComplete) sink(s);
    }
}

}  // namespace

std::uint32_t crc24q(const std::uint8_t* data, std::size_t n) {
    std::uint32_t crc = 0;
    for (std::size_t i = 0; i < n; ++i) crc = ((crc << 8) & 0xFFFFFFu) ^ kCrc24qTable[((crc >> 16) ^ data[i]) & 0xFFu];
    return crc;
}

void PacketSniffer::Scan(const std::uint8_t* data, std::size_t n, FrameSink sink) {
    for (std::size_t i = 0; i < n; ++i)
        if (Probe(static_cast<char>(data[i])) == kProbeComplete) sink(*this);
}

// --- NMEA: "$" + five capitals + text + "*" + two checksum characters --------------------------

namespace {
constexpr int kNmeaAddressEnd = 6;          // "$" and the five capitals
constexpr int kNmeaMaxUpToStar = 509;       // room left for two checksum bytes and the NUL
bool isNmeaChecksumChar(std::uint8_t b) { return b >= 0x30 && b <= 0x46; }
}  // namespace

int NMEASniffer::Probe(char c) {
    const auto b = static_cast<std::uint8_t>(c);
    switch (state_) {
    case State::Idle:
        if (b != '$') return last_ = kProbeIdle;
        buf_[0] = b;
        len_ = 1;
        state_ = State::Address;
        return last_ = kProbeInFrame;
    case State::Address:
        if (b < 'A' || b > 'Z') break;
        buf_[len_++] = b;
        if (len_ == kNmeaAddressEnd) state_ = State::Body;
        return last_ = kProbeInFrame;
    case State::Body:
        if (b < 32 || len_ >= kNmeaMaxUpToStar) break;
        buf_[len_++] = b;
        if (b == '*') state_ = State::Checksum1;
        return last_ = kProbeInFrame;
    case State::Checksum1:
        if (!isNmeaChecksumChar(b)) break;
        buf_[len_++] = b;
        state_ = State::Checksum2;
        return last_ = kProbeInFrame;
    case State::Checksum2:
        if (!isNmeaChecksumChar(b)) break;
        buf_[len_++] = b;
        buf_[len_++] = 0;
        state_ = State::Idle;
        return complete(len_);
    }
    state_ = State::Idle;
    return drop();
}

void NMEASniffer::Scan(const std::uint8_t* data, std::size_t n, FrameSink sink) {
    scanFromStartByte(*this, '$', data, n, sink, [this] { return state_ == State::Idle; });
}

// --- receiver ASCII reply: "[" tag "]" text CR ------------------------------------------------------

int NCTASCSniffer::Probe(char c) {
    const auto b = static_cast<std::uint8_t>(c);
    switch (state_) {
    case State::Idle:
        if (b != '[') return last_ = kProbeIdle;
        buf_[0] = b;
        len_ = 1;
        state_ = State::Tag;
        return last_ = kProbeInFrame;
    case State::Tag:
        if (b < 0x30 || b > 0x60 || len_ >= kCapacity - 1) break;
        buf_[len_++] = b;
        if (b == ']' && len_ >= kTagEndMinLength) {
            if (holds(buf_, len_, "B]")) break;   // a binary tag: not ours
            state_ = State::Text;
        }
        return last_ = kProbeInFrame;
    case State::Text:
        if (b == kCr) {
            buf_[len_++] = 0;   // len_ <= kCapacity - 1 here, so the NUL fits
            state_ = State::Idle;
            return complete(len_);
        }
        if (len_ >= kCapacity - 1) break;
        buf_[len_++] = b;
        return last_ = kProbeInFrame;
    }
    state_ = State::Idle;
    return drop();
}

void NCTASCSniffer::Scan(const std::uint8_t* data, std::size_t n, FrameSink sink) {
    scanFromStartByte(*this, '[', data, n, sink, [this] { return state_ == State::Idle; });
}

// --- receiver binary packet: "[" tag "B]" + 9-byte header (LE16 length L) + L-9 body + 5 tail ------

namespace {
constexpr int kBinHeaderBytes = 9;
constexpr int kBinMaxBody = 2000;
bool isUpperTagChar(std::uint8_t b) { return b >= 0x30 && b <= 0x5A; }
}  // namespace

int NCTBINSniffer::Probe(char c) {
    const auto b = static_cast<std::uint8_t>(c);
    switch (state_) {
    case State::Idle:
        if (b != '[') return last_ = kProbeIdle;
        buf_[0] = b;
        len_ = 1;
        state_ = State::Tag;
        return last_ = kProbeInFrame;
    case State::Tag:
        if (len_ >= kCapacity) break;
        if (b == ']' && len_ + 1 >= kTagEndMinLength) {
            buf_[len_++] = b;
            if (holds(buf_, len_, "BOOTLOADB]") || !holds(buf_, len_, "B]")) break;
            headerEnd_ = len_ + kBinHeaderBytes;
            state_ = State::Header;
            return last_ = kProbeInFrame;
        }
        if (!isUpperTagChar(b)) break;
        buf_[len_++] = b;
        return last_ = kProbeInFrame;
    case State::Header:
        if (len_ >= kCapacity) break;
        buf_[len_++] = b;
        if (len_ == headerEnd_ - kBinHeaderBytes + 2) {
            const int length = buf_[len_ - 2] | (buf_[len_ - 1] << 8);
            const int body = length - kBinHeaderBytes;
            if (body < 1 || body > kBinMaxBody) break;   // bounded the moment it is read
            frameEnd_ = headerEnd_ + body + kNavcomTailBytes;
            if (frameEnd_ > kCapacity) break;
        }
        if (len_ == headerEnd_) state_ = State::Rest;
        return last_ = kProbeInFrame;
    case State::Rest:
        buf_[len_++] = b;
        if (len_ == frameEnd_) {
            state_ = State::Idle;
            return complete(len_);
        }
        return last_ = kProbeInFrame;
    }
    state_ = State::Idle;
    return drop();
}

void NCTBINSniffer::Scan(const std::uint8_t* data, std::size_t n, FrameSink sink) {
    scanFromStartByte(*this, '[', data, n, sink, [this] { return state_ == State::Idle; });
}

// --- boot-loader packet: tag with "BOOTLOADB]" + LE16 length L + L-2 body + 5 tail ------------------

int NCTBOOTSniffer::Probe(char c) {
    const auto b = static_cast<std::uint8_t>(c);
    switch (state_) {
    case State::Idle:
        if (b != '[') return last_ = kProbeIdle;
        buf_[0] = b;
        len_ = 1;
        state_ = State::Tag;
        return last_ = kProbeInFrame;
    case State::Tag:
        if (len_ >= kCapacity) break;
        if (b == ']' && len_ + 1 >= kTagEndMinLength) {
            buf_[len_++] = b;
            if (!holds(buf_, len_, "BOOTLOADB]")) break;
            lengthAt_ = len_;
            state_ = State::Length;
            return last_ = kProbeInFrame;
        }
        if (!isUpperTagChar(b)) break;
        buf_[len_++] = b;
        return last_ = kProbeInFrame;
    case State::Length:
        if (len_ >= kCapacity) break;
        buf_[len_++] = b;
        if (len_ == lengthAt_ + 2) {
            const int body = (buf_[lengthAt_] | (buf_[lengthAt_ + 1] << 8)) - 2;
            if (body < 1) break;
            frameEnd_ = len_ + body + kNavcomTailBytes;
            if (frameEnd_ > kCapacity) break;
            state_ = State::Rest;
        }
        return last_ = kProbeInFrame;
    case State::Rest:
        buf_[len_++] = b;
        if (len_ == frameEnd_) {
            state_ = State::Idle;
            return complete(len_);
        }
        return last_ = kProbeInFrame;
    }
    state_ = State::Idle;
    return drop();
}

void NCTBOOTSniffer::Scan(const std::uint8_t* data, std::size_t n, FrameSink sink) {
    scanFromStartByte(*this, '[', data, n, sink, [this] { return state_ == State::Idle; });
}

// --- CMR: STX status type N data... checksum ETX, N+6 bytes -------------------------------------

namespace {
constexpr int kCmrHeaderBytes = 7;
constexpr int kCmrOverhead = 6;
constexpr int kNeedsRefeed = -1;
constexpr std::uint8_t kRtkSecondByte = 0x99;
}  // namespace

// One step of the CMR machine; kNeedsRefeed when the end byte was not ETX.
int CMRSniffer::probe(std::uint8_t b) {
    switch (state_) {
    case State::Idle:
        if (b != kStx) return kProbeIdle;
        buf_[0] = b;
        len_ = 1;
        state_ = State::Header;
        return kProbeInFrame;
    case State::Header: {
        if (len_ == 1 && b == kRtkSecondByte) break;   // a receiver RTK packet
        buf_[len_++] = b;
        if (len_ < kCmrHeaderBytes) return kProbeInFrame;
        const int messageType = buf_[5] >> 5;
        const int n = buf_[3];
        if (buf_[1] != 0 || messageType == 4 || messageType == 6 || messageType == 7 || n == 0) break;
        frameEnd_ = n + kCmrOverhead;   // at most 261, always within the buffer
        state_ = State::Body;
        if (len_ < frameEnd_) return kProbeInFrame;
        return b == kEtx ? (state_ = State::Idle, kProbeComplete) : kNeedsRefeed;
    }
    case State::Body:
        buf_[len_++] = b;
        if (len_ < frameEnd_) return kProbeInFrame;
        return b == kEtx ? (state_ = State::Idle, kProbeComplete) : kNeedsRefeed;
    }
    state_ = State::Idle;
    return kProbeIdle;
}

// The end byte was wrong: a start byte inside the rejected frame may begin a real one, so every held
// byte after the start byte (the rejected end byte included) goes through the machine again.
// Frames completed on the way are not reported. Iterative, so a nest of bad frames costs no stack.
int CMRSniffer::refeed() {
    std::uint8_t held[kCapacity];
    int count = len_ - 1;
    std::memcpy(held, buf_ + 1, static_cast<std::size_t>(count));
    state_ = State::Idle;
    len_ = 0;
    int frameStart = -1;
    int result = kProbeIdle;
    for (int i = 0; i < count; ++i) {
        const bool wasIdle = state_ == State::Idle;
        result = probe(held[i]);
        if (wasIdle && result == kProbeInFrame) frameStart = i;
        if (result == kNeedsRefeed) {
            state_ = State::Idle;
            len_ = 0;
            i = frameStart;   // resume right after that frame's start byte
            frameStart = -1;
            result = kProbeIdle;
        } else if (result == kProbeComplete) {
            result = kProbeIdle;
        }
    }
    return state_ == State::Idle ? kProbeIdle : kProbeInFrame;
}

int CMRSniffer::Probe(char c) {
    int r = probe(static_cast<std::uint8_t>(c));
    if (r == kNeedsRefeed) r = refeed();
    if (r == kProbeComplete) return complete(len_);
    return last_ = r;
}

void CMRSniffer::Scan(const std::uint8_t* data, std::size_t n, FrameSink sink) {
    scanFromStartByte(*this, kStx, data, n, sink, [this] { return state_ == State::Idle; });
}

// --- receiver RTK packet: STX 0x99 0x66 type(>=0x50) LE16 L ... ETX, L+4 bytes ------------------

int NCTRTKSniffer::Probe(char c) {
    const auto b = static_cast<std::uint8_t>(c);
    switch (state_) {
    case State::Idle:
        if (b != kStx) return last_ = kProbeIdle;
        buf_[0] = b;
        len_ = 1;
        state_ = State::Header;
        return last_ = kProbeInFrame;
    case State::Header: {
        buf_[len_++] = b;
        if (len_ < 7) return last_ = kProbeInFrame;
        const int length = buf_[4] | (buf_[5] << 8);
        if (buf_[1] != 0x99 || buf_[2] != 0x66 || buf_[3] < 0x50 || length < 4 || length > 255) break;
        frameEnd_ = length + 4;
        state_ = State::Body;
        return last_ = kProbeInFrame;
    }
    case State::Body:
        buf_[len_++] = b;
        if (len_ < frameEnd_) return last_ = kProbeInFrame;
        if (b != kEtx) break;
        state_ = State::Idle;
        return complete(len_);
    }
    state_ = State::Idle;
    return drop();
}

void NCTRTKSniffer::Scan(const std::uint8_t* data, std::size_t n, FrameSink sink) {
    scanFromStartByte(*this, kStx, data, n, sink, [this] { return state_ == State::Idle; });
}

// --- RTCM 3: 0xD3, 6 reserved bits + 10-bit length N, N bytes, CRC-24Q ---------------------------

int RTCM3Sniffer::Probe(char c) {
    const auto b = static_cast<std::uint8_t>(c);
    switch (state_) {
    case State::Idle:
        if (b != kRtcm3Preamble) return last_ = kProbeIdle;
        buf_[0] = b;
        len_ = 1;
        state_ = State::Length;
        return last_ = kProbeInFrame;
    case State::Length: {
        buf_[len_++] = b;
        if (len_ < 3) return last_ = kProbeInFrame;
        const int n = (buf_[1] << 8) | buf_[2];
        if (n >= 1024) break;   // reserved bits set: not a frame
        frameEnd_ = n + 6;      // at most 1029, always within the buffer
        state_ = State::Body;
        return last_ = kProbeInFrame;
    }
    case State::Body: {
        buf_[len_++] = b;
        if (len_ < frameEnd_) return last_ = kProbeInFrame;
        const std::uint32_t sent = (std::uint32_t{buf_[len_ - 3]} << 16) | (std::uint32_t{buf_[len_ - 2]} << 8) | buf_[len_ - 1];
        if (crc24q(buf_, static_cast<std::size_t>(len_ - 3)) != sent) break;
        state_ = State::Idle;
        return complete(len_);
    }
    }
    state_ = State::Idle;
    return drop();
}

void RTCM3Sniffer::Scan(const std::uint8_t* data, std::size_t n, FrameSink sink) {
    const std::uint8_t* const end = data + n;
    const std::uint8_t* p = data;
    while (p < end) {
        if (state_ == State::Idle) {
            const auto* found = static_cast<const std::uint8_t*>(std::memchr(p, kRtcm3Preamble, static_cast<std::size_t>(end - p)));
            if (!found) return;
            p = found;
        } else if (state_ == State::Body && frameEnd_ - len_ > 1) {
            // Body bytes need no decision until the last one: copy them in one go.
            const std::size_t take = std::min<std::size_t>(static_cast<std::size_t>(frameEnd_ - len_ - 1), static_cast<std::size_t>(end - p));
            std::memcpy(buf_ + len_, p, take);
            len_ += static_cast<int>(take);
            p += take;
            continue;
        }
        if (RTCM3Sniffer::Probe(static_cast<char>(*p++)) == kProbeComplete) sink(*this);
    }
}

// --- RTCM 2: 6-of-8 bytes, preamble word, second header word with the length, N data words -------

namespace {
constexpr int kRtcm2WordBytes = 5;
bool isSixOfEight(std::uint8_t b) { return (b & 0xC0) == 0x40; }
}  // namespace

int RTCM2Sniffer::dropToSearch() {
    state_ = State::Searching;
    validRun_ = 0;
    word_.setAll(savedWord_);
    len_ = 0;
    return drop();
}

int RTCM2Sniffer::Probe(char c) {
    const auto b = static_cast<std::uint8_t>(c);
    const bool valid = isSixOfEight(b);
    switch (state_) {
    case State::Searching:
        if (!valid) {
            word_.setAll(savedWord_);
            validRun_ = 0;
            return last_ = kProbeIdle;
        }
        std::memmove(window_, window_ + 1, kRtcm2WordBytes - 1);
        window_[kRtcm2WordBytes - 1] = b;
        if (validRun_ < kRtcm2WordBytes) {
            if (++validRun_ < kRtcm2WordBytes) return last_ = kProbeIdle;
            for (std::uint8_t w : window_) word_.append(w);
        } else {
            word_.append(b);
        }
        if (!word_.isHeader()) return last_ = kProbeIdle;
        std::memcpy(buf_, window_, kRtcm2WordBytes);   // the preamble word's parity is not required
        len_ = kRtcm2WordBytes;
        state_ = State::Header2;
        return last_ = kProbeInFrame;
    case State::Header2:
        if (!valid) return dropToSearch();
        word_.append(b);
        buf_[len_++] = b;
        if (len_ == 2 * kRtcm2WordBytes) {
            if (!word_.validParity()) return dropToSearch();
            const int words = static_cast<int>((word_.value2() >> 9) & 0x1Fu);
            if (words == 0) return dropToSearch();
            frameEnd_ = (2 + words) * kRtcm2WordBytes;   // at most 165, within the buffer
            state_ = State::Data;
        }
        return last_ = kProbeInFrame;
    case State::Data:
        if (!valid) return dropToSearch();
        word_.append(b);
        buf_[len_++] = b;
        if (len_ % kRtcm2WordBytes != 0) return last_ = kProbeInFrame;
        if (!word_.validParity()) return dropToSearch();
        if (len_ < frameEnd_) return last_ = kProbeInFrame;
        savedWord_ = word_.all();
        validRun_ = 0;
        state_ = State::Searching;
        return complete(len_);
    }
    return dropToSearch();
}

void RTCM2Sniffer::Scan(const std::uint8_t* data, std::size_t n, FrameSink sink) {
    for (std::size_t i = 0; i < n; ++i)
        if (RTCM2Sniffer::Probe(static_cast<char>(data[i])) == kProbeComplete) sink(*this);
}

// --- factory -----------------------------------------------------------------------------------------

std::unique_ptr<PacketSniffer> makeSniffer(int typeBit) {
    switch (typeBit) {
    case MsgNmea: return std::make_unique<NMEASniffer>();
    case MsgNctAscii: return std::make_unique<NCTASCSniffer>();
    case MsgNctBinary: return std::make_unique<NCTBINSniffer>();
    case MsgNctBoot: return std::make_unique<NCTBOOTSniffer>();
    case MsgCmr: return std::make_unique<CMRSniffer>();
    case MsgRtcm2: return std::make_unique<RTCM2Sniffer>();
    case MsgRtcm3: return std::make_unique<RTCM3Sniffer>();
    case MsgNctRtk: return std::make_unique<NCTRTKSniffer>();
    default: return nullptr;
    }
}

std::vector<std::unique_ptr<PacketSniffer>> makeSniffers(int mask) {
    static constexpr int kOrder[] = {MsgNmea, MsgNctAscii, MsgNctBinary, MsgNctBoot, MsgCmr, MsgRtcm2, MsgRtcm3, MsgNctRtk};
    std::vector<std::unique_ptr<PacketSniffer>> out;
    for (int bit : kOrder)
        if (mask & bit) out.push_back(makeSniffer(bit));
    return out;
}

}  // namespace satio
