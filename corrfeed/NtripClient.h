// A synchronous NTRIP 1.0 client: one caster, one mountpoint, no threads of its own. Every call
// works on the caller's thread and returns; the caller paces its loop. Only the connection count
// may be read from another thread while a call runs.
#pragma once
#include <atomic>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Clock.h"
#include "TcpSocket.h"
#include "Version.h"

namespace corrfeed {

class NtripClient {
public:
    static constexpr int kSocketTimeoutMs = 10000;
    static constexpr platform::Millis kReconnectIntervalMs = 3000;
    static constexpr platform::Millis kGgaIntervalMs = 5000;
    static constexpr std::size_t kReceiveBufferBytes = 32768;

    // moduleVersion names the User-Agent; socketTimeoutMs bounds each connect, send and receive.
    explicit NtripClient(version moduleVersion, platform::Clock& clock = platform::steadyClock(),
                         int socketTimeoutMs = kSocketTimeoutMs);

    // Reads the caster's sourcetable, picks the mountpoint's stream record and prepares the
    // mountpoint request. user NULL: no authentication; gga NULL: no position until the caller
    // gives one. 1 ready, 0 failed (see lastError()). A failed call leaves an earlier
    // initialisation in place.
    int Initialize(const char* host, const char* port, const char* mountpoint, const char* user,
                   const char* password, const char* gga);

    // Field n (1-based) of the chosen stream record, copied as a text output; its length.
    int GetServerDetail(char* buf, int size, int n) const;

    // Correction bytes for the caller (a count > 0) or an NtripDataResult code of 0 or below.
    // Bytes that do not fit into size are kept and handed out first by the next call. A gga
    // replaces the position sent upstream; NULL keeps the last one.
    int GetCorrectionData(void* buf, int size, const char* gga);

    // The last-error text copied as a text output; its length.
    int GetLastError(char* buf, int size) const;

    int GetConnectionCount() const { return connectionCount_.load(std::memory_order_relaxed); }

    // Closes the caster connection and drops data not yet handed out; the mountpoint request
    // stays, so a later GetCorrectionData reconnects. The close result, -1 without a socket.
    int Shutdown();

    // Records a failure met outside the client (an allocation failure in the C layer).
    void setLastError(std::string_view text) { lastError_ = text; }

    const std::string& lastError() const { return lastError_; }
    const std::string& statusLine() const { return statusLine_; }
    const std::string& strRecord() const { return strRecord_; }
    const std::string& mountpointRequest() const { return mountpointRequest_; }
    bool isInitialised() const { return initialised_; }
    bool nmeaRequested() const { return nmea_; }

private:
    int readSourcetable(std::string& table);
    int requestStream();
    int handOut(void* buf, int size);
    std::string userAgent(bool forStream) const;

    version version_;
    platform::Clock& clock_;
    int socketTimeoutMs_;
    TcpSocket socket_;

    std::string statusLine_;
    std::string lastError_;
    bool initialised_ = false;
    std::vector<char> receiveBuffer_;
    std::vector<char> pending_;  // received bytes the caller's buffer could not take yet
    std::optional<platform::Millis> lastConnectMs_;
    std::optional<platform::Millis> lastGgaMs_;
    std::atomic<int> connectionCount_{0};
    bool nmea_ = false;
    std::string strRecord_;
    std::string mountpointRequest_;
    std::string ggaText_;  // empty until the caller supplies a position
};

// Copies text as a text output: at most size - 1 characters and a NUL. The characters copied.
int copyTextOut(std::string_view text, char* buf, int size);

}  // namespace corrfeed
