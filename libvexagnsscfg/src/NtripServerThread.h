// One running NTRIP output stream: takes the receiver's correction messages of one format from the
// device wrapper, checks each one, sends the good ones to the caster, keeps statistics and a status
// text for the stream list window, reconnects after errors and resets a base receiver whose
// corrections stop. Made and destroyed on the tool's thread; destroying it stops it.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "Clock.h"
#include "CorrectionClassifier.h"
#include "Event.h"
#include "GenThread.h"
#include "NtripServer.h"

namespace vexacfg {

class SatioHelper;
struct WaitableRcv;

// The waits of a stream's thread; tests shorten them.
struct NtripStreamTimeouts {
    int waitMs = 1500;               // one wait for a correction message
    int sleepMs = 1000;              // one step of the reconnect wait
    int reconnectCountdown = 10;     // steps after the first sleep, so 11 sleeps in all
    int silentWaits = 121;           // empty waits in a row before the receiver is reset
    int loginSocketMs = NtripServer::kLoginSocketTimeoutMs;
    int initSocketMs = NtripServer::kInitSocketTimeoutMs;
};

// The receiver's identity as a stream names it in Receiver-Info: "NCT " + the product text without
// its last character + "/" + the firmware version; "Unknown" when the receiver does not answer,
// "0.0.0" for a version it does not give.
std::string ReceiverIdentity(SatioHelper& device);

class NtripServerThread : public satio::GenThread {
public:
    static constexpr int kWaiters = 8;
    static constexpr int kBufferBytes = 1024;
    static constexpr const char* kHelloText = "!MSG![VexaBaseCfg::NtripServerThread]Hello!!!\r\n";
    static constexpr const char* kTimeoutText =
        "!MSG![VexaBaseCfg::NtripServerThread]Correction data timeout, forcing receiver reset\r\n";

    enum : std::uint8_t { StateConnect = 0, StateReconnectWait = 1, StateStreaming = 2 };

    using Timeouts = NtripStreamTimeouts;

    // Logs in on the calling thread, then starts the worker.
    NtripServerThread(SatioHelper& device, std::uint16_t msgType, const std::string& host, const std::string& port,
                      const std::string& mountpoint, const std::string& password, const std::string& receiverInfo,
                      Timeouts timeouts = {}, platform::Clock& clock = platform::steadyClock());
    // Wakes the worker, waits for it (a connection attempt in progress ends within its socket
    // time-out), and only then frees what it used. Its waiters are gone afterwards.
    ~NtripServerThread() override;

    NtripServerSnapshot Snapshot() const { return TakeSnapshot(Info); }
    std::uint8_t CurrentState() const { return state_.load(); }
    // How many reconnect sleeps have run (tests).
    int ReconnectSleeps() const { return sleeps_.load(); }

    cNtripServerInfo Info;

protected:
    void Execute() override;

private:
    void setStatus(const std::string& text);
    bool login(const char* host, const char* port, std::string& failure);
    void handle(WaitableRcv& waiter, int index, int& silent);
    void silence(int& silent);

    NtripServer Connection;
    SatioHelper& DeviceWrapper;
    std::string Mountpoint;
    std::string Password;
    std::string ReceiverInfo;
    std::uint16_t MsgType;
    std::atomic<std::uint8_t> state_{StateConnect};
    int ReconnectCountdown = 0;
    Timeouts timeouts_;
    MessageClassifier classifier_;
    platform::Event stop_{true};
    std::atomic<int> sleeps_{0};
    bool delivered_ = false;   // this receiver has sent corrections in this run
    std::array<std::array<char, kBufferBytes>, kWaiters> buffers_{};
};

}  // namespace vexacfg
