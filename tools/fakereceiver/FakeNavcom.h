// The NavCom dialect of the fake receiver: a receiver that answers the configuration tool's
// bracketed commands over a pseudo-terminal at 57600 baud.
//
// Input is split into CR LF text lines and "[BOOTLOADB]" binary frames (26 + L bytes, L from the
// frame's data-length field, then the CR LF the sender adds); every command is recorded byte for
// byte with its arrival time. Each command goes to the handler of its tag ("PING" for "[PING]"),
// whose replies are written back; a handler can be made silent, slow, refusing ("[??]"), or made to
// drop its n-th reply. Once "[OUTPUT]OK,ONCHANGE" (or "[OUTPUT]??,ONCHANGE") has been received,
// accepted settings are acknowledged with "[OK]" (refusals and unknown commands with "[??]").
// Output on demand or periodically: GGA sentences, NavCom binary frames, correction frames from
// TestFrames.h, or any bytes.
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "FakeReceiver.h"

namespace fakereceiver {

class FakeNavcom {
public:
    using Clock = std::chrono::steady_clock;
    using Bytes = std::vector<std::uint8_t>;

    // One command as received.
    struct Command {
        Clock::time_point at;
        std::string bytes;   // as received, line end included
        std::string tag;     // "PING" for "[PING]..."; empty when the line has no bracket tag
        std::string args;    // the text after the tag, line end removed (binary frames: empty)
    };
    // Replies to one command, each written as it stands (text lines with their CR LF).
    using Handler = std::function<std::vector<std::string>(const Command&)>;

    // The fields of the GGA sentences the fake sends.
    struct Gga {
        std::string talker = "GP";   // "GP" or "GN"
        std::string time = "123519.00";
        std::string latitude = "6012.3456";
        std::string ns = "N";
        std::string longitude = "02456.7890";
        std::string ew = "E";
        std::string quality = "4";
        std::string satellites = "12";
        std::string hdop = "0.8";
        std::string altitude = "25.4";
    };

    // The base-station settings the receiver keeps and reports ("[REFSTNPOS]", "[REFNAME]",
    // "[USEPROFILE]", "[RTKMODE]"). A command with arguments sets them; the receiver reports the
    // setting it took ("[TAG]" and the arguments) and then acknowledges it.
    struct BaseStation {
        std::string position = "60,12,20.736000,24,56,47.340000,25.400";
        std::string name = "VEXA_BASE";
        std::string profile = "DEFAULT";
        std::string rtkMode = "ROVER,0,1,3,57600,8";   // mode, second field, station, port settings
        bool blankAfterTag = false;   // "[REFSTNPOS] 60,..."
        bool trailingZeros = false;   // the altitude echoed with two more zeros
    };

    FakeNavcom();   // throws std::runtime_error when no pseudo-terminal can be made
    FakeNavcom(const FakeNavcom&) = delete;
    FakeNavcom& operator=(const FakeNavcom&) = delete;
    ~FakeNavcom();

    const std::string& slavePath() const { return line_.slavePath(); }
    FakeReceiver& line() { return line_; }

    // Handlers and their behaviour, by tag.
    void handle(const std::string& tag, Handler handler);
    void setSilent(const std::string& tag, bool silent);
    void setDelay(const std::string& tag, std::chrono::milliseconds delay);
    void setRefusing(const std::string& tag, bool refusing);
    void dropReply(const std::string& tag, int nth);   // 1 = the first reply of that tag

    // The replies of the default handlers.
    void setProductInfo(const std::string& text);              // after "[PRODUCTINFO]"
    void setVersion(const std::string& kind, const std::string& text);   // "NAV", "BOOT1", "BOOT2"
    void setGga(const Gga& gga);
    void setBaseStation(const BaseStation& station);
    // The navigation settings: "[NAVMEASUSE]" signals and the "[NAVELEVMASK]" value, reported
    // with one more character after it.
    struct Navigation {
        std::string measUse = "L1,ON,L2,ON,L2C,ON,L5,OFF,GLONASS,ON,WAASEGNOS,OFF";
        std::string elevationMask = "5";
    };
    void setNavigation(const Navigation& navigation);
    Navigation navigation() const;
    BaseStation baseStation() const;
    // The RTK replies to "[OUTPUT]RTKSTATUS1B,ONCE,,1", "[OUTPUT]PVT1B,ONCE,,1" and
    // "[OUTPUT]MBRTK1B,ONCE,,1": each field at its offset from the opening bracket.
    struct RtkStatus {
        std::uint8_t navFlags = 0x0D;        // 22
        std::uint8_t solution = 0x75;        // 23: RTK dual fixed, CMR+
        std::uint8_t baseSatellites = 9;     // 26
        std::uint8_t roverSatellites = 11;   // 27
        std::uint16_t searchFlag = 7;        // 30
        std::int32_t searchDuration = 12;    // 32
        std::uint8_t constellation = 3;      // 36; the per-system entries follow (12 bytes each)
        std::int32_t vector[3] = {6144, -4096, 1024};   // after the entries, 1/2048 m
        std::uint16_t age = 150;                         // after the vector, 0.01 s
    };
    struct Pvt {
        std::int32_t latitude = 442552320;    // 17, 1/2048 arc-second (60 deg 01' 30")
        std::int32_t longitude = 181032960;   // 21
        std::int32_t height = 25400;          // 26, mm
        std::uint8_t accuracy[3] = {3, 4, 13};   // 39..41
        std::uint8_t fom = 2;                 // 57, cm
        std::uint8_t constellationUse = 3;    // 65
        std::uint32_t masks[2] = {0xFF, 0x07};   // 66, 74
    };
    struct MbRtk {
        std::uint8_t status = 0x2B;           // 24
        float heading = 123.25f;              // 25
        float headingRms = 0.5f;              // 29
        float baseline[3] = {3.0f, 4.0f, 0.0f};         // 33
        std::uint16_t baselineRms[3] = {5, 6, 7};       // 45
        float velocity[3] = {0.125f, -0.25f, 0.0f};     // 51
        std::uint16_t rtkLatency = 40;        // 63
        std::uint16_t baseLatency = 120;      // 65
    };
    static Bytes rtkStatusFrame(const RtkStatus& r);
    static Bytes pvtFrame(const Pvt& p);
    static Bytes mbRtkFrame(const MbRtk& m);
    void setRtk(const RtkStatus& status, const Pvt& pvt, const MbRtk& moving);
    // A message the receiver does not know: its one-shot request gets no reply.
    void setUnknownMessage(const std::string& name, bool unknown);

    // The output streams of the receiver's ports: "[OUTPUT],,,n" lists those of port n, one
    // "[OUTPUT]name,ONTIME,t,n" (or "name,ONCHANGE,,n") line each, a stream's reply `delay` late;
    // "[OUTPUT]name,OFF,,n", ",ONCHANGE,,n" and ",ONTIME,t,n" change the list.
    struct Stream {
        std::string name;
        std::string interval;   // empty: on change
        int port = 1;
        std::chrono::milliseconds delay{0};
    };
    void setStreams(const std::vector<Stream>& streams);
    std::vector<Stream> streams() const;

    // The names given to "[PROFILE]SAVEAS", in order.
    std::vector<std::string> savedProfiles() const;
    // The lines "[PROFILE]OUTPUT" lists (without line ends) between "[PROFILE_BEGIN]" and
    // "[PROFILE_END]", one after the other at about the pace of 57600 baud.
    void setProfileLines(std::vector<std::string> lines);
    Gga gga() const;

    // What was received.
    std::vector<Command> commands() const;
    std::size_t count(const std::string& tag) const;
    bool acknowledging() const;
    // Once acknowledgements are on, also acknowledge the one-shot polls ("[OUTPUT]NMEAGGA,ONCE",
    // "[OUTPUT]RTKSTATUS1B,ONCE,,1", ...) with "[OK]" after their answer, as some firmware does.
    void setAcknowledgingPolls(bool on);
    // A receiver slower than the tool's wait: the one-shot polls answered `answer` after the
    // request and, when polls are acknowledged, their "[OK]" sent `ack` after it (not before the
    // answer). Both zero (the default): at once.
    void setPollTiming(std::chrono::milliseconds answer, std::chrono::milliseconds ack);
    // A receiver one poll behind: a one-shot poll's answer goes out `lag` after the next poll of
    // the same message came, so that it falls into that poll's wait, and its "[OK]" (when polls
    // are acknowledged) `ack` after the answer; a poll that no other follows within `last` is
    // answered `last` after it came. Zero `last`: off (setPollTiming's timing again).
    void setPollsOneBehind(std::chrono::milliseconds lag, std::chrono::milliseconds ack,
                           std::chrono::milliseconds last);

    // Output.
    static std::string ggaSentence(const Gga& gga);   // with CR LF
    static std::string textLine(const std::string& text) { return text + "\r\n"; }
    bool send(const std::string& bytes) { return line_.send(bytes); }
    bool send(const Bytes& bytes) { return line_.send(bytes); }
    bool sendGga() { return send(ggaSentence(gga())); }
    // Queues bytes to go out after `delay`, in order with the handlers' replies.
    void sendLater(std::string bytes, std::chrono::milliseconds delay);
    bool sendBinary(const std::string& name, const Bytes& body);   // name without brackets
    // Sends what `make` gives every `period` until stopPeriodic (or the end of the fake).
    void startPeriodic(std::function<std::string()> make, std::chrono::milliseconds period);
    void startPeriodicGga(std::chrono::milliseconds period);
    void stopPeriodic();
    // Closes the master side: the tool's port sees a hang-up (EIO).
    void unplug() { line_.hangUp(); }

private:
    struct Behaviour {
        bool silent = false;
        bool refusing = false;
        std::chrono::milliseconds delay{0};
        int dropNth = 0;
        int replies = 0;
    };
    struct Pending {
        Clock::time_point due;
        std::uint64_t seq;
        std::string bytes;
    };
    struct Periodic {
        std::function<std::string()> make;
        std::chrono::milliseconds period;
        Clock::time_point next;
    };

    void installDefaults();
    void input(const std::string& chunk);
    void command(Command c);
    void emit(std::string bytes, std::chrono::milliseconds delay);
    void work();
    std::string ack() const;
    std::vector<std::string> polled(const std::string& args, std::string answer);
    void reschedule(std::uint64_t seq, Clock::time_point due);
    std::vector<std::string> taken(const Command& c) const;
    std::string refusal() const;
    std::vector<std::string> outputCommand(const Command& c);

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::string pending_;   // input not yet split (reading thread only)
    std::vector<Command> commands_;
    std::map<std::string, Handler> handlers_;
    std::map<std::string, Behaviour> behaviours_;
    std::string productInfo_ = "VX-3000,SN 104270,L1L2 RTK";
    std::map<std::string, std::string> versions_;
    Gga gga_;
    BaseStation station_;
    Navigation navigation_;
    std::vector<std::string> savedProfiles_;
    RtkStatus rtkStatus_;
    Pvt pvt_;
    MbRtk mbRtk_;
    std::vector<Stream> streams_;
    std::vector<std::string> unknownMessages_;
    std::vector<std::string> profileLines_;
    bool okAcks_ = false;
    bool refusalAcks_ = false;
    bool pollAcks_ = false;
    std::chrono::milliseconds pollAnswerDelay_{0};
    std::chrono::milliseconds pollAckDelay_{0};
    std::chrono::milliseconds behindLag_{0}, behindAck_{0}, behindLast_{0};
    struct Behind {   // the queued answer and acknowledgement of the last poll of one message
        std::uint64_t answer = 0, ack = 0;
        bool queued = false, acked = false;
    };
    std::map<std::string, Behind> behind_;
    std::vector<Pending> out_;
    std::uint64_t seq_ = 0;
    std::vector<Periodic> periodic_;
    bool stop_ = false;
    std::thread worker_;
    FakeReceiver line_;   // last: destroyed first, so its reading thread ends before the rest
};

}  // namespace fakereceiver
