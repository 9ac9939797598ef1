/*
 * Parses S-record firmware files and drives a receiver's boot loader through loading, version
 * comparison, boot entry and flashing. ParseSRecord sorts each line into a sound record, a skipped
 * line or a refusal. loadImage reads four type-0 header records, then passes twice over the data
 * records: first to find the address range, then to fill a DataBuffer based at the lowest address.
 * CompareVersion matches header bytes 4 to 6 against the version the receiver reports,
 * StartBootLoader pings the receiver into its boot loader, and ProgramImage sends the image in
 * chunks, checks its CRC, waits for the flash reports and resets. Each phase writes status_ and
 * reports through report, step and restart, after resetting steps_ to 0.
 */
#include "NavComBoot.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <limits>
#include <new>
#include <thread>
#include <vector>

#include <sys/stat.h>

#include "BootFrame.h"
#include "Satiohelper.h"

namespace vexacfg {

namespace {

// The first header record holds the image name and the next three fill header_; all four must be
// type 0, and the second pass skips them unparsed.
constexpr std::size_t kHeaderRecords = 4;
// Matches the size of SRecord::data, so a longer record is refused before it could be stored.
constexpr std::size_t kMaxDataBytes = 32;

// Types 1, 2 and 3 are the data records, with 2-, 3- and 4-byte addresses.
bool isDataType(std::uint8_t type) { return type >= 1 && type <= 3; }

// Address bytes by record type; 0 for the types that are never read (4, 6 and non-digits).
std::size_t addressBytes(std::uint8_t type) {
    // A result of 0 makes ParseSRecord return Skipped before any field is read; for example,
    // "S4..." is never a record.
    switch (type) {
        case 0: case 1: case 5: case 9: return 2;
        case 2: case 8: return 3;
        case 3: case 7: return 4;
        default: return 0;
    }
}

// Reads a decimal number from the start of `text` (leading zeros allowed); stops at the first
// non-digit and keeps the largest value rather than wrapping.
std::uint32_t decimalValue(std::string_view text) {
    // Accumulates in 64 bits so the limit test runs before the value could wrap: "4294967296"
    // returns 4294967295 at its last digit.
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        if (value > std::numeric_limits<std::uint32_t>::max()) return std::numeric_limits<std::uint32_t>::max();
    }
    return static_cast<std::uint32_t>(value);
}

// The text before the first `separator`, moving `rest` past it; the whole of `rest` without one.
std::string_view takeUntil(std::string_view& rest, char separator) {
    const std::size_t at = rest.find(separator);
    const std::string_view field = rest.substr(0, at);
    // Without a separator, rest becomes empty, so later calls return empty fields, which
    // decimalValue reads as 0.
    rest = at == std::string_view::npos ? std::string_view() : rest.substr(at + 1);
    return field;
}

}  // namespace

void ReadSRecordLine(std::FILE* file, std::string& line) {
    line.clear();
    int c;
    // Only CR LF or end of file ends a line. An empty result therefore means end of file, and
    // dataPass stops on it.
    while ((c = std::fgetc(file)) != EOF) {
        line.push_back(static_cast<char>(c));
        // The CR LF stays in line. If a byte count claims more digits than the line holds, hexPair
        // reaches the CR, which is not a hex digit, and fails.
        if (line.size() >= 2 && line[line.size() - 2] == '\r' && line.back() == '\n') return;
    }
}

std::uint8_t HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0');
    if (c >= 'A' && c <= 'F') return static_cast<std::uint8_t>(c - 'A' + 10);
    if (c >= 'a' && c <= 'f') return static_cast<std::uint8_t>(c - 'a' + 10);
    // Any value above 15 is what hexPair rejects.
    return 255;
}

std::uint32_t HexFieldValue(std::string_view digits) {
    std::uint32_t value = 0;
    // Unsigned arithmetic wraps modulo 2^32 when there are more than eight digits.
    for (char c : digits) value = value * 16u + HexDigitValue(c);
    return value;
}

SRecordParse ParseSRecord(std::string_view line) {
    SRecordParse result;
    // kind defaults to Skipped, so a short line or one not starting with 'S' is not a record.
    if (line.size() < 2 || line[0] != 'S') return result;
    const std::uint8_t type = HexDigitValue(line[1]);
    // A type character of 'A' to 'F' gives 10 to 15 and any other non-digit gives 255; the test
    // sends all of them to 0 address bytes.
    const std::size_t addrBytes = type <= 9 ? addressBytes(type) : 0;
    if (addrBytes == 0) return result;
    // A damaged data record refuses the file; other damaged lines are not records.
    const SRecordParse::Kind damaged = isDataType(type) ? SRecordParse::Refused : SRecordParse::Skipped;
    // Every early return from here carries this kind until the record proves sound.
    result.kind = damaged;

    // Reads two hex digits at `at`. It fails if they run past the line or either is not a hex
    // digit; out is written only on success.
    auto hexPair = [&](std::size_t at, std::uint8_t& out) {
        if (at + 2 > line.size()) return false;
        const std::uint8_t hi = HexDigitValue(line[at]);
        const std::uint8_t lo = HexDigitValue(line[at + 1]);
        if (hi > 15 || lo > 15) return false;
        out = static_cast<std::uint8_t>(hi * 16 + lo);
        return true;
    };

    std::uint8_t byteCount = 0;
    if (!hexPair(2, byteCount)) return result;
    // The count covers address, data and checksum, so it must hold at least the address and one
    // checksum byte. For example, an S1 record with count 03 has 0 data bytes.
    if (byteCount < addrBytes + 1) return result;
    const std::size_t count = byteCount - addrBytes - 1;
    // An S3 record with count 0x25 gives 37 - 4 - 1 = 32 data bytes, the most allowed; a count of
    // 0x26 is damaged.
    if (count > kMaxDataBytes) return result;

    unsigned sum = byteCount;
    std::uint32_t address = 0;
    // Position 4 comes after 'S', the type digit and the two count digits.
    std::size_t at = 4;
    for (std::size_t i = 0; i < addrBytes; ++i, at += 2) {
        std::uint8_t b = 0;
        if (!hexPair(at, b)) return result;
        // Address bytes are big-endian: the S2 bytes 01 23 45 give 0x012345.
        address = address << 8 | b;
        sum += b;
    }
    SRecord& record = result.record;
    for (std::size_t i = 0; i < count; ++i, at += 2) {
        if (!hexPair(at, record.data[i])) return result;
        sum += record.data[i];
    }
    std::uint8_t checksum = 0;
    if (!hexPair(at, checksum)) return result;
    // A data record must lie inside the 32-bit address space: its end is kept as address + count.
    if (isDataType(type) && std::uint64_t{address} + count > std::numeric_limits<std::uint32_t>::max()) return result;
    // The checksum is the ones' complement of the low byte of the sum of count, address and data.
    if (((sum + checksum) & 0xFFu) != 0xFFu) {
        // For "S1030000FC" the sum is 0x03, and 0x03 + 0xFC = 0xFF passes. Any other checksum
        // refuses the line, header records included.
        result.kind = SRecordParse::Refused;
        return result;
    }
    // type, count and address are set only for a sound record.
    record.type = type;
    record.count = static_cast<std::uint8_t>(count);
    record.address = address;
    result.kind = SRecordParse::Record;
    return result;
}

NavComBoot::NavComBoot(SatioHelper* device, BootProgressCallback progress, Timeouts timeouts)
    : progress_(std::move(progress)), device_(device), timeouts_(timeouts) {}

NavComBoot::~NavComBoot() = default;

void NavComBoot::report(std::int32_t position, std::int32_t total) {
    // Without a callback, progress is kept only in status_.
    if (progress_) progress_(status_, position, total);
}

// steps_ grows on each call, so successive reports give 0, 1, 2, … with total 0, advancing an
// open-ended bar.
void NavComBoot::step() { report(steps_++, 0); }

void NavComBoot::restart() { report(0, 0); }

// The returned state picks the last report: a file error drops any image and restarts the bar, a
// wrong software type advances it, and a loaded file restarts it.
std::uint8_t NavComBoot::LoadImage(const std::string& fileName) {
    steps_ = 0;
    status_ = "Loading FW-image:" + fileName;
    step();
    // The pause comes before the file is opened, so it also runs when the file is missing.
    std::this_thread::sleep_for(std::chrono::milliseconds(timeouts_.loadPause));

    // Only a regular file: a folder opens here as well, and would read as an empty, invalid file.
    std::FILE* file = std::fopen(fileName.c_str(), "rb");
    struct stat info {};
    if (file && (::fstat(::fileno(file), &info) != 0 || !S_ISREG(info.st_mode))) {
        std::fclose(file);
        file = nullptr;
    }
    if (!file) {
        state_ = BootFileError;
        status_ = "Can't open file for reading!";
        restart();
        return state_;
    }
    std::uint8_t result;
    // Exceptions while reading become a file error with their text as the status, so the file is
    // closed on every path.
    try {
        result = loadImage(file);
    } catch (const DataBufferError& e) {
        status_ = e.what();
        result = BootFileError;
    } catch (const std::bad_alloc&) {
        status_ = "Out of memory!";
        result = BootFileError;
    }
    std::fclose(file);
    state_ = result;
    if (result == BootFileError) {
        image_.reset();
        restart();
    } else if (result == BootWrongSoftwareType) {
        step();
    } else {
        restart();
    }
    return state_;
}

// Reads the open file into the image. Reports only the steps inside; the caller makes the last
// report, sets the state and closes the file.
std::uint8_t NavComBoot::loadImage(std::FILE* file) {
    std::string line;
    // header_ and imageName_ are cleared first, so a failed load keeps nothing of an earlier file.
    header_.fill(0);
    imageName_.clear();
    std::size_t headerBytes = 0;
    for (std::size_t n = 0; n < kHeaderRecords; ++n) {
        ReadSRecordLine(file, line);
        const SRecordParse parsed = ParseSRecord(line);
        // Any of the first four lines that is not a sound type-0 record fails the file, a blank
        // line at end of file included.
        if (parsed.kind != SRecordParse::Record || parsed.record.type != 0) {
            status_ = "Invalid file format";
            return BootFileError;
        }
        const SRecord& r = parsed.record;
        if (n == 0) {
            // The first record's data bytes, at most 32, are taken as the name exactly as they
            // stand.
            imageName_.assign(reinterpret_cast<const char*>(r.data.data()), r.count);
            continue;
        }
        // Header bytes beyond the 64th are not kept.
        for (std::size_t i = 0; i < r.count && headerBytes < header_.size(); ++i) header_[headerBytes++] = r.data[i];
    }
    // Header byte 7 is the software type. Values above SoftwareNav (2) give BootWrongSoftwareType
    // rather than a file error.
    if (header_[7] > SoftwareNav) {
        status_ = "Wrong swtype, skipping file...";
        return BootWrongSoftwareType;
    }

    // Two passes over the data records: the address range first, so that the store is made once
    // with its final base, then the data.
    auto dataPass = [&](auto&& onRecord) -> bool {
        std::uint32_t lines = 0;
        for (;;) {
            ReadSRecordLine(file, line);
            if (line.empty()) return true;
            if (++lines % 101 == 0) step();
            const SRecordParse parsed = ParseSRecord(line);
            if (parsed.kind == SRecordParse::Refused) return false;
            if (parsed.kind == SRecordParse::Record && isDataType(parsed.record.type)) onRecord(parsed.record);
        }
    };

    // Starting from the extreme values lets the first data record set both ends.
    imageStart_ = 0xFFFFFFFF;
    imageEnd_ = 0;
    status_ = "Resolving image address range...";
    const bool sound = dataPass([&](const SRecord& r) {
        if (r.count == 0) return;   // a data record without data bytes holds nothing of the image
        if (r.address < imageStart_) imageStart_ = r.address;
        // imageEnd_ is one past the last byte: a record at 0x1000 with 16 bytes gives 0x1010. The
        // parser's range check keeps this sum within 32 bits.
        if (r.address + r.count > imageEnd_) imageEnd_ = r.address + r.count;
    });
    if (!sound) {
        status_ = "Invalid file format";
        return BootFileError;
    }

    image_.reset();
    // The buffer is made once, based at the lowest data address, and filled by absolute address in
    // the second pass.
    image_ = std::make_unique<DataBuffer>(8, imageStart_);

    std::rewind(file);
    // After the rewind, the four header lines are read again without parsing, since they were
    // already checked.
    for (std::size_t n = 0; n < kHeaderRecords; ++n) ReadSRecordLine(file, line);
    status_ = "Reading image data...";
    DataBuffer& image = *image_;
    // The second pass's result is not checked, because the first pass already stopped on any
    // refused line.
    dataPass([&](const SRecord& r) {
        for (std::size_t i = 0; i < r.count; ++i) image[r.address + static_cast<std::uint32_t>(i)] = r.data[i];
    });
    status_ = "File succesfully loaded...";
    return BootFileLoaded;
}

int NavComBoot::CompareVersion() {
    steps_ = 0;
    status_ = "Comparing file version...";
    step();
    const char* query = nullptr;
    // A header type outside the three known ones leaves query null, and the check fails without
    // sending anything.
    switch (header_[7]) {
        case SoftwareBoot1: query = "[VERSION]BOOT1"; break;
        case SoftwareBoot2: query = "[VERSION]BOOT2"; break;
        case SoftwareNav: query = "[VERSION]NAV"; break;
        default: break;
    }
    std::vector<char> reply(256, '\0');
    const int got = query && device_ ? device_->SendAndWait(query, "[VERSION]", MsgNctAscii, reply.data(),
                                                            static_cast<int>(reply.size()),
                                                            static_cast<int>(timeouts_.version))
                                     : 0;
    if (got <= 0) {
        status_ = "File version check failed...";
        restart();
        return VersionCheckFailed;
    }
    step();
    // got is bounded by the buffer, and the text is cut at its first NUL.
    std::string_view rest(reply.data(), std::min<std::size_t>(static_cast<std::size_t>(got), reply.size()));
    rest = rest.substr(0, rest.find('\0'));
    // Two comma-separated fields are dropped and leading spaces removed. A reply "tag,field,
    // 1.2.3,rest" gives receiver version 1, 2, 3.
    takeUntil(rest, ',');
    takeUntil(rest, ',');
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    receiverVersion_[0] = decimalValue(takeUntil(rest, '.'));
    receiverVersion_[1] = decimalValue(takeUntil(rest, '.'));
    receiverVersion_[2] = decimalValue(takeUntil(rest, ','));

    int result = VersionEqual;
    for (std::size_t i = 0; i < 3; ++i) {
        // The file's version is header bytes 4, 5 and 6, compared from the first part on, and the
        // first difference decides. File 2.1.0 against receiver 2.0.9 gives VersionFileNewer.
        const std::uint32_t file = header_[4 + i];
        if (file == receiverVersion_[i]) continue;
        result = file < receiverVersion_[i] ? VersionReceiverNewer : VersionFileNewer;
        break;
    }
    switch (result) {
        case VersionReceiverNewer:
            status_ = "Current fw version is newer than file, ask for user decision...";
            break;
        case VersionFileNewer: status_ = "File is newer than current version,starting upload..."; break;
        default: status_ = "Current fw version is up to date..."; break;
    }
    restart();
    return result;
}

}  // namespace vexacfg

namespace vexacfg {

namespace {

constexpr char kBootReplyTag[] = "[BOOTLOADB]";
// Reports of the flash phase that may wait unread; a boot loader sends a handful.
constexpr std::size_t kFlashReportBacklog = 32;
using SteadyClock = std::chrono::steady_clock;

}  // namespace

// Sends a boot command and waits for its reply: a frame whose id is the command's id + 1. Other
// boot frames arriving meanwhile (a late reply to an earlier command) are passed over for the rest
// of the wait. Returns the reply's length, or 0 or less when none came.
int NavComBoot::exchange(const std::vector<std::uint8_t>& command, platform::Millis timeoutMs) {
    if (!device_) return 0;
    // The id wraps as a byte: a command with id 0xFF expects a reply with id 0x00.
    const std::uint8_t expected = static_cast<std::uint8_t>(BootFrameIdOf(command.data(), command.size()) + 1);
    // The deadline covers the send and every later receive, so extra receives get only the time
    // left.
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(timeoutMs);
    std::vector<char> out(command.begin(), command.end());
    int got = device_->SendAndWait(out.data(), kBootReplyTag, MsgNctBoot, reinterpret_cast<char*>(reply_.data()),
                                   static_cast<int>(reply_.size()), static_cast<int>(timeoutMs),
                                   static_cast<int>(out.size()));
    // A frame with another id is dropped and the next one awaited; a failed receive ends the loop
    // with its value.
    while (got > 0 && BootFrameIdOf(reply_.data(), static_cast<std::size_t>(got)) != expected) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
        if (left <= 0) return 0;
        got = device_->Receive(kBootReplyTag, MsgNctBoot, reinterpret_cast<char*>(reply_.data()),
                               static_cast<int>(reply_.size()), static_cast<int>(left));
    }
    return got;
}

// Both read the last reply in reply_, so they mean something only after a successful exchange or a
// flash report.
std::uint8_t NavComBoot::replyStatus() const { return BootFrameStatus(reply_.data(), reply_.size()); }

std::uint32_t NavComBoot::replyParameter() const { return BootFrameParameter(reply_.data(), reply_.size()); }

std::uint8_t NavComBoot::StartBootLoader(bool changeRate) {
    steps_ = 0;
    status_ = "Starting solaris bootloader2...";
    step();
    if (!device_) {
        state_ = BootStartFailed;
        return state_;
    }
    // The entry text goes again for as long as the running software answers it.
    char text[256];
    // The first entry text left unanswered ends the loop, and pinging begins.
    for (int attempt = 0; attempt < timeouts_.entryAttempts; ++attempt) {
        step();
        if (device_->SendAndWait(kBootEntryCommand, "[BOOTLOADA]", MsgNctAscii, text, sizeof text,
                                 static_cast<int>(timeouts_.entry)) <= 0)
            break;
    }
    bool answered = false;
    // Pings up to pingAttempts times; only a reply with status 1 counts.
    for (int attempt = 0; attempt < timeouts_.pingAttempts && !answered; ++attempt) {
        const int got = exchange(BootPingFrame(), timeouts_.ping);
        step();
        answered = got > 0 && replyStatus() == 1;
    }
    if (!answered) {
        state_ = BootStartFailed;
        return state_;
    }
    status_ = "Bootloader started...";
    step();
    if (changeRate) {
        status_ = "Changing baudrate...";
        step();
        const int got = exchange(BootBaudFrame(kBootFastBaud), timeouts_.baud);
        // A refused rate change keeps 57600 and still starts. No reply at all also falls through
        // to BootStarted at the old rate.
        if (got > 0 && replyStatus() != 1) {
            status_ = "Can't change receiver baudrate, using 57600 baud...";
            step();
        } else if (got > 0) {
            // SetBaud returning 0 counts as failure on the PC side.
            if (device_->SetBaud(static_cast<int>(kBootFastBaud)) == 0) {
                status_ = "Can't change PC baudrate...";
                step();
                state_ = BootStartFailed;
                return state_;
            }
            // At the new rate the boot loader must answer a ping, each waited for pingFast.
            for (int attempt = 0; attempt < timeouts_.pingAttempts; ++attempt) {
                step();
                if (exchange(BootPingFrame(), timeouts_.pingFast) > 0 && replyStatus() == 1) {
                    status_ = "Bootloader started (115200)...";
                    step();
                    state_ = BootStarted;
                    return state_;
                }
            }
            status_ = "Ping command failed, no response with new baudrate...";
            step();
            state_ = BootStartFailed;
            return state_;
        }
    }
    status_ = "Bootloader started ...";
    step();
    state_ = BootStarted;
    return state_;
}

std::uint8_t NavComBoot::failProgram(std::int32_t position, std::int32_t total) {
    // Reports the position reached, then sets BootProgramFailed; the caller sets status_ first.
    report(position, total);
    state_ = BootProgramFailed;
    return state_;
}

std::uint8_t NavComBoot::ProgramImage() {
    steps_ = 0;
    if (!image_ || !device_) {
        state_ = BootProgramFailed;
        return state_;
    }
    // Image length in bytes: from 0x1000 to 0x1400 gives 1024.
    const std::int32_t total = static_cast<std::int32_t>(imageEnd_ - imageStart_);
    status_ = "Setting up address range...";
    step();
    int got = exchange(BootSetupFrame(imageStart_, imageEnd_), timeouts_.setup);
    if (got <= 0) {
        status_ = "No response to setup command...";
        return failProgram(0, 0);
    }
    if (replyStatus() != 1) {
        status_ = "Invalid address range...";
        return failProgram(0, 0);
    }
    status_ = "Address range set...";
    step();

    status_ = "Loading image data to receiver...";
    report(0, total);
    // The sequence starts at 1 and advances only after an acknowledged chunk, so a resent chunk
    // keeps its number.
    std::uint8_t sequence = 1;
    std::vector<std::uint8_t> chunk;
    // a runs in 64 bits, so adding kBootLoadChunk near the top of the address space cannot wrap
    // back below imageEnd_.
    for (std::uint64_t a = imageStart_; a < imageEnd_; a += kBootLoadChunk) {
        const auto address = static_cast<std::uint32_t>(a);
        const std::int32_t position = static_cast<std::int32_t>(address - imageStart_);
        report(position, total);
        // Every chunk is full except possibly the last, which holds only the bytes left before
        // imageEnd_.
        const std::uint32_t n = std::min<std::uint32_t>(imageEnd_ - address, kBootLoadChunk);
        chunk.resize(n);
        for (std::uint32_t i = 0; i < n; ++i) chunk[i] = static_cast<std::uint8_t>((*image_)[address + i]);
        const auto frame = BootLoadDataFrame(sequence, address, chunk);
        int attempt = 0;
        // The same frame is sent up to loadAttempts times while no reply comes; any reply ends the
        // retries and its status decides.
        for (;;) {
            got = exchange(frame, timeouts_.load);
            if (got > 0) break;
            if (++attempt >= timeouts_.loadAttempts) {
                status_ = "No response to load command...";
                return failProgram(position, total);
            }
        }
        // Only status 0 fails a chunk; any other status is accepted.
        if (replyStatus() == 0) {
            status_ = "Load command failed:" + BootErrorText(replyParameter());
            return failProgram(position, total);
        }
        sequence = NextLoadSequence(sequence);
    }

    status_ = "Checking image CRC...";
    restart();
    got = exchange(BootCheckCrcFrame(), timeouts_.check);
    if (got <= 0) {
        status_ = "No response to CRC command...";
        return failProgram(0, 0);
    }
    // After a failed CRC the boot loader is reset. Only an acknowledged reset brings the PC port
    // back to the default rate; the state stays BootProgramFailed.
    if (replyStatus() == 0) {
        status_ = "CRC check failed: " + BootErrorText(replyParameter());
        failProgram(0, 0);
        if (exchange(BootResetFrame(), timeouts_.reset) > 0 && replyStatus() != 0)
            device_->SetBaud(SatioHelper::kDefaultBaud);
        return state_;
    }
    status_ = "CRC check OK...";
    restart();

    // The reports after the program command (busy reports, the erase and the write results) can
    // follow the command and each other by microseconds: one receive after another would miss
    // what comes while none is armed, and the flash would then be reported as timed out. A waiter
    // armed before the command keeps them, in order, until each is read.
    const int replyCapacity = static_cast<int>(reply_.size());
    // The deleter removes the waiter on every return from the flash loop; the explicit reset after
    // the loop removes it before the reset exchange.
    std::unique_ptr<WaitableRcv, std::function<void(WaitableRcv*)>> reports(
        device_->AddQueuedWaiter(kBootReplyTag, MsgNctBoot, reinterpret_cast<char*>(reply_.data()), replyCapacity,
                                 kFlashReportBacklog),
        [this](WaitableRcv* w) { device_->RemoveWaiter(w); });
    const auto program = BootProgramFrame();
    std::vector<char> out(program.begin(), program.end());
    // Sent without waiting; the replies are read from the queued waiter.
    device_->Send(out.data(), static_cast<int>(out.size()));
    status_ = "Erasing flash...";
    restart();
    std::int32_t flashSteps = 0;
    auto flashStep = [&] { report(flashSteps++, 0); };
    for (bool written = false; !written;) {
        // flashGap limits the silence between two reports, not the whole flash.
        if (!reports->event.wait(timeouts_.flashGap)) {
            status_ = "Program command timed out...";
            return failProgram(0, 0);
        }
        // The reported size is clamped to the buffer before the id is read.
        got = std::clamp(reports->size, 0, replyCapacity);
        const std::uint8_t id = BootFrameIdOf(reply_.data(), static_cast<std::size_t>(got));
        const std::uint8_t status = replyStatus();
        // An erase or write report with status 0 fails. A good write report ends the loop, busy
        // reports only advance the bar, and other ids are ignored.
        if (id == NB_EraseRep) {
            status_ = status == 0 ? "Flash erase failed..." : "Writing flash...";
            flashStep();
            if (status == 0) {
                state_ = BootProgramFailed;
                return state_;
            }
        } else if (id == NB_WriteFRep) {
            status_ = status == 0 ? "Flash write failed..." : "Flash write OK...";
            flashStep();
            if (status == 0) {
                state_ = BootProgramFailed;
                return state_;
            }
            written = true;
        } else if (id == NB_Working) {
            flashStep();
        }
        // Rearmed after every report, before the next wait, into the same reply_ buffer.
        device_->Rearm(*reports, replyCapacity, MsgNctBoot);
    }
    reports.reset();

    got = exchange(BootResetFrame(), timeouts_.reset);
    if (got <= 0) {
        status_ = "No response to reset command...";
        return failProgram(0, 0);
    }
    if (replyStatus() == 0) {
        status_ = "Reset command failed...";
        return failProgram(0, 0);
    }
    // The PC port returns to the default rate only after the reset is acknowledged.
    device_->SetBaud(SatioHelper::kDefaultBaud);
    status_ = "Firmware succesfully updated...";
    restart();
    state_ = BootFirmwareUpdated;
    return state_;
}

}  // namespace vexacfg
