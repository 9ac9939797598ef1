// NavComBoot: replaces the software of a NavCom receiver (first- or second-stage boot loader, or
// navigation firmware) from a Motorola S-record file. One object serves one update; the caller
// runs LoadImage, CompareVersion, StartBootLoader and ProgramImage in that order, each only after
// the previous one succeeded, and reports every step through the progress callback.
//
// A firmware file is flashed only when every record in it is sound: every record's checksum is
// verified, hex digits are read in either case, and a data record that is malformed, cut short or
// holds more than 32 data bytes refuses the whole file, since skipping it would flash 0x00 in its
// place. Lines that do not start with "S" and records of other types are skipped; lines end in CR LF.
#pragma once
#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Clock.h"
#include "DataBuffer.h"

namespace vexacfg {

class SatioHelper;

// Status text, position, total. (0, 0) restarts an open-ended bar, (n, 0) advances it by one,
// (0, t) begins counting to t, (n, t) sets the count.
using BootProgressCallback = std::function<void(std::string status, std::int32_t position, std::int32_t total)>;

enum BootState : std::uint8_t {
    BootFileError = 1,
    BootWrongSoftwareType = 2,
    BootFileLoaded = 3,
    BootStartFailed = 4,
    BootStarted = 5,
    BootProgramFailed = 7,
    BootFirmwareUpdated = 8,
};

enum VersionResult : int {
    VersionCheckFailed = 0,
    VersionFileNewer = 1,
    VersionEqual = 2,
    VersionReceiverNewer = 3,
};

enum SoftwareType : std::uint8_t { SoftwareBoot1 = 0, SoftwareBoot2 = 1, SoftwareNav = 2 };

// One parsed line of a firmware file.
struct SRecord {
    std::uint8_t type = 0;        // 0-9
    std::uint8_t count = 0;       // data bytes, at most 32
    std::uint32_t address = 0;
    std::array<std::uint8_t, 32> data{};
};

struct SRecordParse {
    enum Kind {
        Record,    // a sound record
        Skipped,   // not a record, or a record of a type that is never read
        Refused,   // a record that must not be trusted: wrong checksum, or a damaged data record
    };
    Kind kind = Skipped;
    SRecord record;
};

// Reads the next line, CR LF included, one byte per read; an empty line at the end of the file.
void ReadSRecordLine(std::FILE* file, std::string& line);
SRecordParse ParseSRecord(std::string_view line);
// 0-15 for a hex digit of either case, 255 for anything else.
std::uint8_t HexDigitValue(char c);
// The value of a run of hex digits (unsigned 32-bit; a non-digit adds 255 times its power of 16).
std::uint32_t HexFieldValue(std::string_view digits);

// Waits of the update, in milliseconds. Tests shorten them.
struct BootTimeouts {
    platform::Millis loadPause = 1000;       // before a file is read
    platform::Millis entry = 2000;           // per entry text command
    int entryAttempts = 10;
    platform::Millis ping = 300;
    platform::Millis pingFast = 500;         // after the rate change
    int pingAttempts = 100;
    platform::Millis baud = 1000;
    platform::Millis setup = 1000;
    platform::Millis load = 800;
    int loadAttempts = 11;                   // the first send and 10 repeats
    platform::Millis check = 35000;
    platform::Millis flashGap = 10000;
    platform::Millis reset = 1000;
    platform::Millis version = 2000;
};

class NavComBoot {
public:
    using Timeouts = BootTimeouts;

    NavComBoot(SatioHelper* device, BootProgressCallback progress, Timeouts timeouts = Timeouts());
    NavComBoot(const NavComBoot&) = delete;
    NavComBoot& operator=(const NavComBoot&) = delete;
    ~NavComBoot();

    std::uint8_t LoadImage(const std::string& fileName);
    int CompareVersion();
    // Brings the receiver into its second-stage boot loader; with `changeRate`, then asks it for
    // 115200 baud. Returns BootStartFailed or BootStarted.
    std::uint8_t StartBootLoader(bool changeRate);
    // Sends the loaded image in acknowledged chunks, has it checked, written to flash, and the
    // receiver restarted. Returns BootProgramFailed or BootFirmwareUpdated.
    std::uint8_t ProgramImage();

    const std::string& Status() const { return status_; }
    std::uint8_t State() const { return state_; }
    const std::string& ImageName() const { return imageName_; }
    const std::array<std::uint8_t, 64>& Header() const { return header_; }
    const std::array<std::uint32_t, 3>& ReceiverVersion() const { return receiverVersion_; }
    DataBuffer* Image() const { return image_.get(); }
    std::uint32_t ImageStart() const { return imageStart_; }
    std::uint32_t ImageEnd() const { return imageEnd_; }

private:
    std::uint8_t loadImage(std::FILE* file);
    int exchange(const std::vector<std::uint8_t>& command, platform::Millis timeoutMs);
    std::uint8_t replyStatus() const;
    std::uint32_t replyParameter() const;
    std::uint8_t failProgram(std::int32_t position, std::int32_t total);
    void step();
    void restart();
    void report(std::int32_t position, std::int32_t total);

    std::string imageName_;
    std::array<std::uint8_t, 64> header_{};
    std::string status_ = "Bootloader object created";
    std::array<std::uint32_t, 3> receiverVersion_{};
    std::uint8_t state_ = 0;
    BootProgressCallback progress_;
    SatioHelper* device_;
    std::unique_ptr<DataBuffer> image_;
    std::uint32_t imageStart_ = 0xFFFFFFFF;
    std::uint32_t imageEnd_ = 0;
    Timeouts timeouts_;
    std::int32_t steps_ = 0;   // the running operation's step counter
    std::vector<std::uint8_t> reply_ = std::vector<std::uint8_t>(2074);
};

}  // namespace vexacfg
