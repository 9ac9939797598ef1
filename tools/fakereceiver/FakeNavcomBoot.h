// The boot-loader mode of the fake NavCom receiver. The entry text "[BOOTLOADA]..." is answered a
// set number of times, then the fake is in its boot loader and takes "[BOOTLOADB]" frames. Every
// frame's length and CRC are checked with code of its own (not the tool's), as are the load
// sequence numbers (1 ... 255, then 1; a resend keeps its number) and that loads follow each other
// inside the announced address range; the loaded bytes are stored. A found fault is recorded and
// the frame gets no reply. An accepted rate change moves the fake's own line to 115200 baud right
// after its reply, so a program left at 57600 no longer gets through. After the program command it
// sends its busy reports (spaced when asked), the erase and write results and optionally a program
// reply; a reset brings it back to its normal software, a power cycle also back to 57600 baud.
#pragma once
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "FakeNavcom.h"

namespace fakereceiver {

class FakeNavcomBoot {
public:
    enum class Rate { Refuse, Ignore, Accept };
    enum class Result { Pass, Fail, Never };
    struct Options {
        int entryAnswers = 1;            // answered entry texts before the boot loader runs
        int silentPings = 0;             // the first n pings get no reply
        Rate rate = Rate::Refuse;
        int dropLoad = 0;                // the reply to this load (1-based) goes missing ...
        int dropTimes = 0;               // ... this often
        std::vector<std::uint8_t> expected;   // what the check compares the stored image with
        bool failCheck = false;          // the check fails with code 5 whatever was loaded
        int workingReports = 1;          // NB_Working frames after the program command ...
        std::chrono::milliseconds workingEvery{0};   // ... this far apart (0: all at once)
        Result erase = Result::Pass;
        Result write = Result::Pass;
        bool programReply = false;       // an NB_ProgRep as well
        std::string newVersion;          // "[VERSION]NAV" text after the reset, when set
    };

    FakeNavcomBoot(FakeNavcom& rx, Options options);

    // Power off and on: out of the boot loader, back at 57600 baud.
    void powerCycle();

    bool inBootLoader() const;
    int entries() const;                 // entry texts received
    std::vector<std::string> faults() const;
    std::vector<std::uint8_t> image() const;
    std::vector<int> received() const;   // ids of the frames taken, in order
    std::vector<std::size_t> loadSizes() const;

    // CRC-16/XMODEM, bit by bit.
    static std::uint16_t crc(const std::uint8_t* bytes, std::size_t count);
    static std::string frame(std::uint8_t id, std::uint8_t status, std::uint32_t parameter);

private:
    std::vector<std::string> entry();
    std::vector<std::string> boot(const FakeNavcom::Command& c);

    FakeNavcom& rx_;
    const Options options_;
    mutable std::mutex mutex_;
    bool inBoot_ = false;
    int entries_ = 0;
    int answered_ = 0;
    int pingsLeftSilent_ = 0;
    int dropsLeft_ = 0;
    std::vector<std::string> faults_;
    std::vector<int> received_;
    std::vector<std::size_t> loadSizes_;
    std::vector<std::uint8_t> image_;
    std::uint32_t start_ = 0, end_ = 0, next_ = 0;
    int loads_ = 0;
    std::uint8_t sequence_ = 1;           // expected for the next new load
    std::uint8_t lastSequence_ = 0;
    std::uint32_t lastAddress_ = 0;
    bool lastUnanswered_ = false;
};

}  // namespace fakereceiver
