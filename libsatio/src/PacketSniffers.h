// Framers that cut a receiver's byte stream into messages, one per message kind. Several run side
// by side on the same bytes (one per type a hook asked for), each with its own fixed buffer, and
// each keeps its partial frame between reads, so a frame may span any number of reads.
//
// Error policy: a byte that cannot continue the frame under way drops it (Probe returns 0) and the
// sniffer looks for the next start byte; receivers repeat their messages, so nothing is gained by
// guessing. Length fields are bounded as soon as they are read. Recognising a frame and trusting it
// are separate: RTCM 3 (CRC-24Q), RTCM 2 (word parity) and NMEA ("*hh", platform/NmeaChecksum.h)
// are tested here; CMR and the receiver's binary and boot-loader checksums are left to consumers.
//
// Probe(byte) returns 0 (the byte belongs to no frame, or a partial frame was dropped), 1 (inside a
// frame) or 3 (the byte completed a frame). After 3, frame()/frameLength()/frameType() describe the
// frame in place, valid until the next byte.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "ThirtyBitWord.h"
#include "satio.h"

namespace satio {

constexpr int kProbeIdle = 0;
constexpr int kProbeInFrame = 1;
constexpr int kProbeComplete = 3;

class PacketSniffer;
class NMEASniffer;
class NCTASCSniffer;
class NCTBINSniffer;
class NCTBOOTSniffer;
class CMRSniffer;
class RTCM2Sniffer;
class RTCM3Sniffer;
class NCTRTKSniffer;

// Receiver of completed frames during Scan.
struct FrameSink {
    void (*fn)(void* context, const PacketSniffer& sniffer);
    void* context;
    void operator()(const PacketSniffer& s) const { fn(context, s); }
};

class PacketSniffer {
public:
    PacketSniffer(int maskBit, SerMsgType type, std::uint8_t* buffer, int capacity)
        : maskBit_(maskBit), type_(type), buf_(buffer), capacity_(capacity) {}
    PacketSniffer(const PacketSniffer&) = delete;
    PacketSniffer& operator=(const PacketSniffer&) = delete;
    virtual ~PacketSniffer() = default;

    virtual int Probe(char byte) = 0;
    // Feeds n bytes in order; calls sink for every completed frame. Same results as Probe per byte,
    // but skips quickly over bytes that cannot start a frame.
    virtual void Scan(const std::uint8_t* data, std::size_t n, FrameSink sink);

    int maskBit() const { return maskBit_; }
    const std::uint8_t* frame() const { return buf_; }
    int frameLength() const { return frameLen_; }
    SerMsgType frameType() const { return type_; }
    int lastResult() const { return last_; }
    int capacity() const { return capacity_; }
    // A frame is under way: the last byte began or continued one. Otherwise the sniffer waits for a
    // start byte, and bytes before the next one cannot matter to it (RTCM 2 aside, whose search
    // carries the last bytes over).
    bool framing() const { return last_ == kProbeInFrame; }

protected:
    friend class SnifferSet;
    int complete(int length) {
        frameLen_ = length;
        return last_ = kProbeComplete;
    }
    int drop() { return last_ = kProbeIdle; }

    const int maskBit_;
    const SerMsgType type_;
    std::uint8_t* const buf_;
    const int capacity_;
    int len_ = 0;       // bytes held of the frame under way
    int frameLen_ = 0;
    int last_ = kProbeIdle;
};

// CRC-24Q of RTCM 3 (polynomial 0x1864CFB, initial value 0).
std::uint32_t crc24q(const std::uint8_t* data, std::size_t n);
// The same by tables alone, as on a processor without carry-less multiplication.
std::uint32_t crc24qByTable(const std::uint8_t* data, std::size_t n);

// Sniffers for one hook's mask, one per framed type it names, in the fixed order NMEA, receiver
// ASCII, receiver binary, boot loader, CMR, RTCM 2, RTCM 3, receiver RTK.
std::vector<std::unique_ptr<PacketSniffer>> makeSniffers(int mask);

// One hook's sniffers (makeSniffers(mask)) framing the same reads. A read of up to 64 bytes is
// classified once for all of them (where the start bytes of each kind lie, and NMEA's body stops),
// so a sniffer waiting for a start byte the read does not hold is passed over without being
// entered. The frames are the ones each sniffer's own Scan gives, in the same order: the sniffers
// one after the other over the whole read.
class SnifferSet {
public:
    SnifferSet() = default;
    explicit SnifferSet(int mask);

    // stop, when given, is looked at before each sniffer: once it is true the read goes no further.
    void Scan(const std::uint8_t* data, std::size_t n, FrameSink sink, const bool* stop = nullptr);

    std::size_t size() const { return sniffers_.size(); }
    bool empty() const { return sniffers_.empty(); }
    PacketSniffer& operator[](std::size_t i) const { return *sniffers_[i]; }
    auto begin() const { return sniffers_.begin(); }
    auto end() const { return sniffers_.end(); }

    // Where the bytes of each class lie in a read of up to 64 bytes, bit i for byte i. For RTCM 2,
    // the bytes that may begin a preamble word and the 6-of-8 bytes.
    struct Marks {
        std::uint64_t dollar = 0, nmeaStop = 0, bracket = 0, stx = 0, rtcm3 = 0, rtcm2Start = 0, sixOfEight = 0;
    };

private:
    // A sniffer waiting for a start byte goes to the first one the read holds, or is left idle.
    template <class S>
    static void feed(S& s, const std::uint8_t* data, std::size_t n, std::uint64_t starts, FrameSink sink);
    template <class S>
    static void feedFrom(S& s, const std::uint8_t* data, std::size_t n, std::uint64_t starts, FrameSink sink);
    // Scan of a read of at most 64 bytes by a set whose sniffers look for the byte classes C; Kinds,
    // when not 0, is the set's exact mask, so the kinds it holds are known without a look.
    template <unsigned C, int Kinds>
    void scanAs(const std::uint8_t* data, std::size_t n, FrameSink sink, const bool* stop);
    // Most reads need no decision from any sniffer of the main program's set (Kinds, NMEA and the
    // receiver's framers alone): each is idle and the read holds none of its start bytes, or the read
    // lies wholly inside its body. Such a read of 16 to 32 bytes is taken here, and All returned;
    // None, and nothing done, for any other, which goes to scanAsApart.
    // When only the NMEA sniffer needs to decide on the read, nothing is done and the answer names
    // that sniffer's state: AllButNmeaIdle (the read holds a '$'), AllButNmeaBody (it holds a byte
    // below '+', as every stop is), AllButNmeaAddress, AllButNmeaChecksum (within "*hh"); AllButNmea
    // for any other. AllButBinary: in the set of NMEA and receiver binary alone, the NMEA sniffer is
    // idle, and the binary sniffer has to decide (a '[' while idle, or its frame's end).
    enum class Quiet { All, AllButNmea, AllButNmeaIdle, AllButNmeaBody, AllButNmeaAddress, AllButNmeaChecksum, AllButBinary, None };
    template <unsigned C, int Kinds>
    Quiet scanQuiet(const std::uint8_t* data, std::size_t n);
    // The share of the others when the read is quiet for them: store(dst) stores the read at dst.
    template <int Kinds, class Store>
    void takeQuiet(std::size_t n, Store store);
    template <int Kinds>
    void scanNmeaAlone(const std::uint8_t* data, std::size_t n, FrameSink sink, const bool* stop);
    // The read of scanNmeaAlone whose NMEA sniffer is in a sentence's body, taken in one pass when
    // the sentence ends in it as most do; N, when not 0, is the read's size.
    template <int Kinds, std::size_t N>
    void scanNmeaBody(const std::uint8_t* data, std::size_t n, FrameSink sink, const bool* stop);
    // The same for a read of 32 bytes with 256-bit vectors, on processors that have them; with
    // Checksum, the same for scanNmeaChecksum's read.
    template <int Kinds, bool Checksum = false>
    void scanNmeaBodyWide(const std::uint8_t* data, std::size_t n, FrameSink sink, const bool* stop);
    template <int Kinds>
    void scanNmeaChecksum(const std::uint8_t* data, std::size_t n, FrameSink sink, const bool* stop);
    template <int Kinds>
    void scanNmeaAddress(const std::uint8_t* data, std::size_t n, FrameSink sink, const bool* stop);
    // Their reads that are not taken with 256-bit vectors, kept apart so that those that are save no
    // registers for them.
    template <int Kinds>
    void scanNmeaChecksumNarrow(const std::uint8_t* data, std::size_t n, FrameSink sink, const bool* stop);
    template <int Kinds>
    void scanNmeaAddressNarrow(const std::uint8_t* data, std::size_t n, FrameSink sink, const bool* stop);
    template <int Kinds>
    void scanNmeaIdle(const std::uint8_t* data, std::size_t n, FrameSink sink, const bool* stop);
    template <int Kinds>
    void scanNmeaStart(const std::uint8_t* data, std::size_t n, FrameSink sink, const bool* stop);
    // The read of AllButBinary whose '$' bytes, if any, the NMEA sniffer drops at once: the binary
    // sniffer's tags, headers and frame ends taken from the read's flags; any other read as scanAsApart.
    template <int Kinds>
    void scanBinary(const std::uint8_t* data, std::size_t n, FrameSink sink, const bool* stop);
    template <unsigned C, int Kinds>
    void scanAsApart(const std::uint8_t* data, std::size_t n, FrameSink sink, const bool* stop);
    template <unsigned C, int Kinds>
    void scanKnown(const std::uint8_t* data, std::size_t n, FrameSink sink, const bool* stop);
    void scanEach(const std::uint8_t* data, std::size_t n, FrameSink sink, const bool* stop);
    // The main program's read of 32 bytes that Scan's wide tests leave, as scanKnown takes it.
    void scanKnownWide(const std::uint8_t* data, std::size_t n, FrameSink sink, const bool* stop);
    // Scan's reads other than those of 32 bytes that the main program's set and the set of all eight
    // take with 256-bit vectors.
    void scanOthers(const std::uint8_t* data, std::size_t n, FrameSink sink, const bool* stop);
    // A read of 32 bytes by the set of all eight kinds, classified with AVX2 (see SelectWideFraming)
    // or with the baseline's sixteen bytes at a time; then the sniffers in turn as scanAs takes them,
    // a sniffer waiting for a start byte the read does not hold passed over with one test, and stop
    // looked at only after a sniffer that may have handed on a frame (the others cannot set it).
    // (n is 32; taken so that the call passes Scan's arguments as they stand.)
    void scanEightWide(const std::uint8_t* data, std::size_t n, FrameSink sink, const bool* stop);
    void scanEightNarrow(const std::uint8_t* data, std::size_t n, FrameSink sink, const bool* stop);
    void scanEightMarked(const std::uint8_t* data, const Marks& marks, FrameSink sink, const bool* stop);
    // feed, and whether the sniffer was entered beyond its quick cases (and so may have handed on a
    // frame).
    template <class S>
    static bool feedEntered(S& s, const std::uint8_t* data, std::size_t n, std::uint64_t starts, FrameSink sink);

    std::vector<std::unique_ptr<PacketSniffer>> sniffers_;
    unsigned classes_ = 0;   // the byte classes the sniffers look for
    int kinds_ = 0;          // the types of the sniffers
    // The size of the reads the main program's set takes with 256-bit vectors: 32 in that set on a
    // processor that has them (see SelectWideFraming), else a size no read has, so that one compare
    // of a read's size tests the set, the size and the processor.
    std::size_t wideMainReads_ = ~std::size_t{0};
    // The same for the reads of 32 bytes that the set of all eight classifies with AVX2.
    std::size_t wideEightReads_ = ~std::size_t{0};
    // The same sniffers by kind, so a read calls each directly; null for a kind the mask leaves out.
    NMEASniffer* nmea_ = nullptr;
    NCTASCSniffer* ascii_ = nullptr;
    NCTBINSniffer* binary_ = nullptr;
    NCTBOOTSniffer* boot_ = nullptr;
    CMRSniffer* cmr_ = nullptr;
    RTCM2Sniffer* rtcm2_ = nullptr;
    RTCM3Sniffer* rtcm3_ = nullptr;
    NCTRTKSniffer* rtk_ = nullptr;
};
// Whether sets take reads with 256-bit vector instructions where the processor has them (the
// default): the set of all eight classifies its reads of 32 bytes so, and the main program's set
// takes its reads of 32 bytes so; the frames are the same either way. False makes every processor
// take them as one without, in sets made after the call.
// Returns whether the set of all eight will use them. For tests, which check both; not for use
// while another thread makes sets.
bool SelectWideFraming(bool wide);

// One sniffer for one type bit (2, 4, 8, 16, 32, 64, 128, 256); nullptr for any other value.
std::unique_ptr<PacketSniffer> makeSniffer(int typeBit);

// --- the eight framers ---------------------------------------------------------------------------

class NMEASniffer final : public PacketSniffer {
public:
    static constexpr int kCapacity = 512;
    explicit NMEASniffer(int maskBit = MsgNmea) : PacketSniffer(maskBit, MsgNmea, storage_ + kFrontRoom, kCapacity) {}
    int Probe(char byte) override;
    void Scan(const std::uint8_t* data, std::size_t n, FrameSink sink) override;

private:
    int step(std::uint8_t byte);   // Probe without the virtual call
    // Scan's parts: bytes taken without a decision, and the loop from the first byte that needs one.
    const std::uint8_t* skip(const std::uint8_t* p, const std::uint8_t* end);
    void scanLoop(const std::uint8_t* p, const std::uint8_t* end, FrameSink sink);
    // Scan of a read of at most 64 bytes whose '$' bytes (starts) and control or '*' bytes (stops)
    // are already flagged, bit i for byte i.
    friend class SnifferSet;
    // The loop is out of line unless Inline, for a caller that does little else.
    template <bool Inline = false>
    void scanMarked(const std::uint8_t* data, std::size_t n, std::uint64_t starts, std::uint64_t stops, FrameSink sink);
    void scanMarkedLoop(const std::uint8_t* data, std::size_t n, std::uint64_t starts, std::uint64_t stops, FrameSink sink);
    void scanMarkedLoopInline(const std::uint8_t* data, std::size_t n, std::uint64_t starts, std::uint64_t stops, FrameSink sink);
    // Stores data[from, to) of a read of n bytes at len_, the bytes of the read before it being the
    // sentence's or lying before its '$'; len_ is left to the caller.
    void storeRun(const std::uint8_t* data, std::size_t n, std::size_t from, std::size_t to);
    // The common reads that need a decision, taken without the loop when they are what they seem.
    bool takeEndAndStart(const std::uint8_t* data, std::size_t n, std::uint64_t starts, std::uint64_t stops, FrameSink sink);
    bool takeSplitEnd(const std::uint8_t* data, std::size_t n, std::uint64_t starts, std::uint64_t stops, FrameSink sink);
    bool takeFirstStart(const std::uint8_t* data, std::size_t n, std::uint64_t starts, std::uint64_t stops);
    void endAndStart(unsigned sum, int hi, int lo, const std::uint8_t* data, std::size_t n, std::size_t after, std::size_t dollar, FrameSink sink);
    void takeStart(const std::uint8_t* data, std::size_t n, std::size_t dollar);
    enum class State { Idle, Address, Body, Checksum1, Checksum2 };
    State state_ = State::Idle;
    // Room on both sides of the buffer: a run is stored by copying its whole read of at most 32
    // bytes so that the run lands in place, the bytes around it falling on held bytes that equal them
    // or on this room; and the checksum is summed sixteen bytes at a time, masked, over at least the
    // first 96 bytes. The front room is 96 bytes: a sentence's end with 256-bit vectors loads its
    // held bytes in three pieces of 32 that end where the read is stored, the lowest of them
    // starting up to 95 bytes before the buffer.
    static constexpr int kFrontRoom = 96;
    std::uint8_t storage_[kFrontRoom + kCapacity + 32];
};

class NCTASCSniffer final : public PacketSniffer {
public:
    static constexpr int kCapacity = 512;
    explicit NCTASCSniffer(int maskBit = MsgNctAscii) : PacketSniffer(maskBit, MsgNctAscii, storage_, kCapacity) {}
    int Probe(char byte) override;
    void Scan(const std::uint8_t* data, std::size_t n, FrameSink sink) override;

private:
    int step(std::uint8_t byte);   // Probe without the virtual call
    friend class SnifferSet;
    bool takeWhole(const std::uint8_t*, std::size_t) { return false; }   // text stops at a CR: never taken blind
    bool wholeFits(std::size_t) const { return false; }
    enum class State { Idle, Tag, Text };
    State state_ = State::Idle;
    std::uint8_t storage_[kCapacity];
};

class NCTBINSniffer final : public PacketSniffer {
public:
    static constexpr int kCapacity = 2048;
    explicit NCTBINSniffer(int maskBit = MsgNctBinary) : PacketSniffer(maskBit, MsgNctBinary, storage_, kCapacity) {}
    int Probe(char byte) override;
    void Scan(const std::uint8_t* data, std::size_t n, FrameSink sink) override;

private:
    int step(std::uint8_t byte);   // Probe without the virtual call
    // A read of n bytes (at most 64) that lies wholly before the last byte of a body of known
    // length is stored at once; false (and nothing done) otherwise.
    friend class SnifferSet;
    bool takeWhole(const std::uint8_t* data, std::size_t n);
    bool wholeFits(std::size_t n) const;   // takeWhole's test alone
    // A read of n bytes (at most 64) that holds the frame's last byte: the frame is stored, completed
    // and handed to sink, and the bytes taken returned; 0 (and nothing done) otherwise.
    std::size_t takeTail(const std::uint8_t* data, std::size_t n, FrameSink sink);
    // From a '[' at p while idle: the tag and the length taken at once when [p, end) holds them.
    const std::uint8_t* takeHead(const std::uint8_t* p, const std::uint8_t* end);
    // The same, and as much of the body as follows the head; what Scan does from a '[' while idle.
    const std::uint8_t* takeHeadAndBody(const std::uint8_t* p, const std::uint8_t* end);
    enum class State { Idle, Tag, Header, Rest };
    State state_ = State::Idle;
    int lengthEnd_ = 0;   // buffer index after the header's two length bytes
    int frameEnd_ = 0;    // total frame length, known once the header length is read
    std::uint8_t storage_[kCapacity];
};

class NCTBOOTSniffer final : public PacketSniffer {
public:
    static constexpr int kCapacity = 256;
    explicit NCTBOOTSniffer(int maskBit = MsgNctBoot) : PacketSniffer(maskBit, MsgNctBoot, storage_, kCapacity) {}
    int Probe(char byte) override;
    void Scan(const std::uint8_t* data, std::size_t n, FrameSink sink) override;

private:
    int step(std::uint8_t byte);   // Probe without the virtual call
    // A read of n bytes (at most 64) that lies wholly before the last byte of a body of known
    // length is stored at once; false (and nothing done) otherwise.
    friend class SnifferSet;
    bool takeWhole(const std::uint8_t* data, std::size_t n);
    bool wholeFits(std::size_t n) const;   // takeWhole's test alone
    // As the receiver binary sniffer's: the frame's last byte in the read completes it at once.
    std::size_t takeTail(const std::uint8_t* data, std::size_t n, FrameSink sink);
    enum class State { Idle, Tag, Length, Rest };
    State state_ = State::Idle;
    int lengthAt_ = 0;
    int frameEnd_ = 0;
    std::uint8_t storage_[kCapacity];
};

class CMRSniffer final : public PacketSniffer {
public:
    static constexpr int kCapacity = 512;
    explicit CMRSniffer(int maskBit = MsgCmr) : PacketSniffer(maskBit, MsgCmr, storage_, kCapacity) {}
    int Probe(char byte) override;
    void Scan(const std::uint8_t* data, std::size_t n, FrameSink sink) override;

private:
    int step(std::uint8_t byte);   // Probe without the virtual call
    // A read of n bytes (at most 64) that lies wholly before the last byte of a body of known
    // length is stored at once; false (and nothing done) otherwise.
    friend class SnifferSet;
    bool takeWhole(const std::uint8_t* data, std::size_t n);
    // In the header, the index of the byte of a read of n bytes that the header check surely drops
    // the frame on (the sniffer idle after it, that byte consumed); n when the read cannot tell.
    std::size_t dropsHeader(const std::uint8_t* data, std::size_t n) const;
    enum class State { Idle, Header, Body };
    int probe(std::uint8_t byte);
    int refeed();
    State state_ = State::Idle;
    int frameEnd_ = 0;
    std::uint8_t storage_[kCapacity];
};

class NCTRTKSniffer final : public PacketSniffer {
public:
    static constexpr int kCapacity = 512;
    explicit NCTRTKSniffer(int maskBit = MsgNctRtk) : PacketSniffer(maskBit, MsgNctRtk, storage_, kCapacity) {}
    int Probe(char byte) override;
    void Scan(const std::uint8_t* data, std::size_t n, FrameSink sink) override;

private:
    int step(std::uint8_t byte);   // Probe without the virtual call
    // A read of n bytes (at most 64) that lies wholly before the last byte of a body of known
    // length is stored at once; false (and nothing done) otherwise.
    friend class SnifferSet;
    bool takeWhole(const std::uint8_t* data, std::size_t n);
    // In the header, the index of the byte of a read of n bytes that the header check surely drops
    // the frame on (the sniffer idle after it, that byte consumed); n when the read cannot tell.
    std::size_t dropsHeader(const std::uint8_t* data, std::size_t n) const;
    enum class State { Idle, Header, Body };
    State state_ = State::Idle;
    int frameEnd_ = 0;
    std::uint8_t storage_[kCapacity];
};

class RTCM3Sniffer final : public PacketSniffer {
public:
    static constexpr int kCapacity = 2048;
    explicit RTCM3Sniffer(int maskBit = MsgRtcm3) : PacketSniffer(maskBit, MsgRtcm3, storage_, kCapacity) {}
    int Probe(char byte) override;
    void Scan(const std::uint8_t* data, std::size_t n, FrameSink sink) override;

private:
    int step(std::uint8_t byte);   // Probe without the virtual call
    // A read of n bytes (at most 64) that lies wholly before the last byte of a body of known
    // length is stored at once; false (and nothing done) otherwise.
    friend class SnifferSet;
    bool takeWhole(const std::uint8_t* data, std::size_t n);
    // A read of n bytes (at most 64) that holds the frame's last byte: the frame is stored and its
    // CRC tested, then handed to sink or dropped, and the bytes taken returned; 0 (and nothing done)
    // otherwise.
    std::size_t takeTail(const std::uint8_t* data, std::size_t n, FrameSink sink);
    // From the preamble at p while idle: the length taken at once when [p, end) holds it, and as much
    // of the body as follows; the bytes of a length the read cuts are held.
    const std::uint8_t* takeHeadAndBody(const std::uint8_t* p, const std::uint8_t* end);
    // In the length, the rest of it from the read when the read holds it and it is one: the bytes
    // taken (the sniffer then in the body); 0 (and nothing done) otherwise.
    std::size_t takeRestOfLength(const std::uint8_t* data, std::size_t n);
    enum class State { Idle, Length, Body };
    State state_ = State::Idle;
    int frameEnd_ = 0;
    std::uint8_t storage_[kCapacity];
};

class RTCM2Sniffer final : public PacketSniffer {
public:
    static constexpr int kCapacity = 172;
    explicit RTCM2Sniffer(int maskBit = MsgRtcm2) : PacketSniffer(maskBit, MsgRtcm2, storage_, kCapacity) {}
    int Probe(char byte) override;
    void Scan(const std::uint8_t* data, std::size_t n, FrameSink sink) override;

private:
    int step(std::uint8_t byte);   // Probe without the virtual call
    enum class State { Searching, Header2, Data };
    int dropToSearch();
    // Scan of a read of at most 64 bytes whose possible preamble starts and 6-of-8 bytes are flagged.
    friend class SnifferSet;
    void scanMarked(const std::uint8_t* data, std::size_t n, std::uint64_t candidates, std::uint64_t sixOfEight, FrameSink sink);
    // The common read of scanMarked, searching with no candidate in the read nor one carried over,
    // the read ending in fewer than five 6-of-8 bytes: taken at once, and true; false (and nothing
    // done) for any other.
    bool takeQuiet(const std::uint8_t* data, std::size_t n, std::uint64_t candidates, std::uint64_t sixOfEight);
    // Whether one of the last bytes of the run of 6-of-8 bytes the search holds may begin a preamble.
    bool carriesCandidate() const;
    State state_ = State::Searching;
    ThirtyBitWord word_;
    std::uint32_t savedWord_ = 0;   // the word at the end of the last frame
    int validRun_ = 0;              // consecutive 6-of-8 bytes seen while searching
    std::uint8_t window_[5] = {};
    int frameEnd_ = 0;
    std::uint8_t storage_[kCapacity];
};

}  // namespace satio
