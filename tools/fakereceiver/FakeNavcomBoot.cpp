/*
 * Simulates the receiver's boot loader by registering handlers for "BOOTLOADA" and "BOOTLOADB" on
 * a FakeNavcom, whose reading thread calls them with each command. entry() counts entry texts and
 * switches the fake into boot mode once the configured number of answers has gone out. boot() then
 * checks each binary frame's length fields and CRC, records its id and answers according to that
 * id with a frame built by frame(). Load frames are appended to the stored image; all state sits
 * under mutex_, shared between these handlers and the test's getters.
 */
#include "FakeNavcomBoot.h"

#include <cstdio>
#include <termios.h>

namespace fakereceiver {

namespace {

// Reads `bytes` bytes at `at` as little-endian, starting from the highest byte, so the bytes 0x34,
// 0x12 give 0x1234.
std::uint32_t le(const std::string& s, std::size_t at, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | static_cast<std::uint8_t>(s[at + static_cast<std::size_t>(i)]);
    return v;
}

}  // namespace

FakeNavcomBoot::FakeNavcomBoot(FakeNavcom& rx, Options options)
    : rx_(rx), options_(std::move(options)), pingsLeftSilent_(options_.silentPings), dropsLeft_(options_.dropTimes) {
    rx_.handle("BOOTLOADA", [this](const FakeNavcom::Command&) { return entry(); });
    rx_.handle("BOOTLOADB", [this](const FakeNavcom::Command& c) { return boot(c); });
}

std::uint16_t FakeNavcomBoot::crc(const std::uint8_t* bytes, std::size_t count) {
    std::uint16_t crc = 0;
    for (std::size_t i = 0; i < count; ++i) {
        crc = static_cast<std::uint16_t>(crc ^ (bytes[i] << 8));
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<std::uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return crc;
}

// Layout: the 11-byte tag, the length field 10 at 11..12, id at 13, status at 14, a zero data
// length at 15..16 and the parameter at 17..20, then "*", four hex CRC digits over bytes 11..20,
// and CR LF: 28 bytes, 26 + 0 plus the line end.
std::string FakeNavcomBoot::frame(std::uint8_t id, std::uint8_t status, std::uint32_t parameter) {
    std::string f = "[BOOTLOADB]";
    f += static_cast<char>(10);
    f += '\0';
    f += static_cast<char>(id);
    f += static_cast<char>(status);
    f += std::string(2, '\0');
    for (int i = 0; i < 4; ++i) f += static_cast<char>(parameter >> (8 * i));
    char check[6];
    // Six chars hold "*", four hex digits and the terminating NUL.
    std::snprintf(check, sizeof check, "*%04X", crc(reinterpret_cast<const std::uint8_t*>(f.data()) + 11, 10));
    return f + check + "\r\n";
}

std::vector<std::string> FakeNavcomBoot::entry() {
    std::lock_guard lock(mutex_);
    ++entries_;
    // Once in boot mode, entry texts get no reply; with entryAnswers 0 the first entry text
    // switches over silently.
    if (inBoot_) return {};
    if (answered_ < options_.entryAnswers) {
        ++answered_;
        if (answered_ == options_.entryAnswers) inBoot_ = true;
        return {"[BOOTLOADA]OK\r\n"};
    }
    inBoot_ = true;
    return {};
}

std::vector<std::string> FakeNavcomBoot::boot(const FakeNavcom::Command& c) {
    std::lock_guard lock(mutex_);
    if (!inBoot_) return {};
    const std::string& b = c.bytes;
    const std::size_t dataLength = le(b, 15, 2);
    // The CR LF the sender adds is left out of the measured length.
    const std::size_t length = b.size() >= 2 && b.compare(b.size() - 2, 2, "\r\n") == 0 ? b.size() - 2 : b.size();
    // Data length L = 128 needs 154 bytes before CR LF and 138 in the length field at 11..12.
    if (length != dataLength + 26 || le(b, 11, 2) != dataLength + 10) {
        faults_.push_back("length");
        return {};
    }
    char check[6];
    std::snprintf(check, sizeof check, "*%04X", crc(reinterpret_cast<const std::uint8_t*>(b.data()) + 11, dataLength + 10));
    // The CRC text follows the data directly, at 21 + L.
    if (b.compare(21 + dataLength, 5, check) != 0) {
        faults_.push_back("crc");
        return {};
    }
    const auto id = static_cast<std::uint8_t>(b[13]);
    const auto status = static_cast<std::uint8_t>(b[14]);
    const std::uint32_t parameter = le(b, 17, 4);
    received_.push_back(id);
    switch (id) {
        case 1:
            if (pingsLeftSilent_ > 0) {
                --pingsLeftSilent_;
                return {};
            }
            return {frame(2, 1, 0)};
        case 3:
            if (options_.rate == Rate::Ignore) return {};
            if (options_.rate == Rate::Refuse) return {frame(4, 0, 1)};
            // The acceptance still goes at the old rate; everything after it at the new one.
            rx_.send(frame(4, 1, 0));
            // From here the program's port must be set to 115200: otherwise FakeReceiver garbles
            // what it sends and drops what it reads.
            rx_.line().setLineRate(B115200);
            return {};
        case 5:
            // The start address comes in the parameter and the end in the four bytes after it; the
            // image and the load sequence start over.
            start_ = parameter;
            end_ = le(b, 21, 4);
            next_ = start_;
            image_.clear();
            sequence_ = 1;
            lastUnanswered_ = false;
            return {frame(6, 1, 0)};
        case 7: {
            loadSizes_.push_back(dataLength);
            // A frame whose reply was dropped and that comes again with the same sequence number
            // and address is answered but not stored a second time.
            const bool resend = lastUnanswered_ && status == lastSequence_ && parameter == lastAddress_;
            if (!resend) {
                if (status != sequence_) faults_.push_back("sequence " + std::to_string(status));
                if (parameter != next_) faults_.push_back("address " + std::to_string(parameter));
                // Widened so that an address near the top of 32 bits cannot wrap past the range
                // check.
                if (std::uint64_t{parameter} + dataLength > end_) faults_.push_back("beyond range");
                image_.insert(image_.end(), b.begin() + 21, b.begin() + 21 + static_cast<std::ptrdiff_t>(dataLength));
                next_ = parameter + static_cast<std::uint32_t>(dataLength);
                sequence_ = sequence_ == 255 ? 1 : static_cast<std::uint8_t>(sequence_ + 1);
                ++loads_;
            }
            lastSequence_ = status;
            lastAddress_ = parameter;
            // loads_ does not grow on a resend, so resends of the dropped load lose their reply
            // too until dropsLeft_ runs out; dropLoad 2 with dropTimes 1 drops only the first
            // reply to load 2.
            if (loads_ == options_.dropLoad && dropsLeft_ > 0) {
                --dropsLeft_;
                lastUnanswered_ = true;
                return {};
            }
            lastUnanswered_ = false;
            return {frame(8, 1, 0)};
        }
        case 9: {
            const bool good = !options_.failCheck && image_ == options_.expected;
            return {frame(10, good ? 1 : 0, good ? 0 : 5)};
        }
        case 11: {
            std::vector<std::string> out;
            if (options_.programReply) out.push_back(frame(12, 1, 0));
            // Spaced frames are queued with their delays; the results follow the last busy report.
            const auto every = options_.workingEvery;
            // With workingEvery 100 ms and two busy reports, these go at 100 and 200 ms and the
            // erase and write results both at 300 ms, while the program reply is returned at once.
            auto put = [&](std::string f, int slot) {
                if (every.count() > 0) rx_.sendLater(std::move(f), every * slot);
                else out.push_back(std::move(f));
            };
            for (int n = 0; n < options_.workingReports; ++n) put(frame(19, 1, 0), n + 1);
            const int last = options_.workingReports + 1;
            if (options_.erase == Result::Never) return out;
            put(frame(14, options_.erase == Result::Pass ? 1 : 0, 6), last);
            // A failed erase ends the sequence without a write result.
            if (options_.erase == Result::Fail || options_.write == Result::Never) return out;
            put(frame(16, options_.write == Result::Pass ? 1 : 0, 7), last);
            return out;
        }
        case 17:
            // Clearing answered_ makes the next entry texts get answered again.
            inBoot_ = false;
            answered_ = 0;
            if (!options_.newVersion.empty()) rx_.setVersion("NAV", options_.newVersion);
            return {frame(18, 1, 0)};
        default: return {};
    }
}

void FakeNavcomBoot::powerCycle() {
    std::lock_guard lock(mutex_);
    inBoot_ = false;
    answered_ = 0;
    rx_.line().setLineRate(B57600);
}

bool FakeNavcomBoot::inBootLoader() const {
    std::lock_guard lock(mutex_);
    return inBoot_;
}
int FakeNavcomBoot::entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
}
std::vector<std::string> FakeNavcomBoot::faults() const {
    std::lock_guard lock(mutex_);
    return faults_;
}
std::vector<std::uint8_t> FakeNavcomBoot::image() const {
    std::lock_guard lock(mutex_);
    return image_;
}
std::vector<int> FakeNavcomBoot::received() const {
    std::lock_guard lock(mutex_);
    return received_;
}
std::vector<std::size_t> FakeNavcomBoot::loadSizes() const {
    std::lock_guard lock(mutex_);
    return loadSizes_;
}

}  // namespace fakereceiver
