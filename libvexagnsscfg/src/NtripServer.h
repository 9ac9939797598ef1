// One NTRIP 1.0 source connection: logs in to a caster with "SOURCE" and then pushes correction
// bytes down the same socket. It neither judges the caster's answer nor retries; the streaming
// thread that owns it does both. Used by one thread at a time.
//
// The caster check before a login reuses corrfeed's client (its sourcetable request); the source
// connection itself is a socket of its own, because the client keeps its socket private.
#pragma once
#include <string>
#include <string_view>

#include "NtripClient.h"
#include "TcpSocket.h"
#include "Version.h"

namespace vexacfg {

// The version block of the program that runs this process (InternalName, FileVersion): what the
// executable exports as vexa_host_version; both empty when it exports none.
corrfeed::version HostProgramVersion();

// The status text of a caster's answer to a login: the bytes before the first CR LF, or all of them.
std::string CasterAnswerStatus(std::string_view answer);

// Removes every control character (below 0x20, and DEL).
std::string WithoutControlCharacters(std::string text);

class NtripServer {
public:
    static constexpr int kLoginSocketTimeoutMs = 3000;
    static constexpr int kInitSocketTimeoutMs = 10000;
    static constexpr int kAnswerBytes = 1024;
    static constexpr int kMaxDataBytes = 1024;

    explicit NtripServer(int loginSocketTimeoutMs = kLoginSocketTimeoutMs,
                         int initSocketTimeoutMs = kInitSocketTimeoutMs);

    // The SOURCE request of these fields, byte for byte. receiverInfo null: no Receiver-Info line.
    static std::string BuildSourceRequest(const std::string& password, const std::string& mountpoint,
                                          const corrfeed::version& host, const std::string* receiverInfo);

    // Prepares a login: host and port null keep the last ones. A mountpoint holding "DYNMP_" is
    // only connected to; any other must be listed in the caster's sourcetable. False with the
    // reason in Status().
    bool InitializeSource(const char* host, const char* port, const std::string& mountpoint,
                          const std::string& password, const std::string* receiverInfo);

    // The first call after InitializeSource (or with forceLogin) is the login exchange: the SOURCE
    // request goes out instead of the data, and the result is the length of the caster's answer,
    // whose first line becomes Status(). Otherwise the data is sent: the bytes sent, or 0 or a
    // negative code with the socket's text in Status().
    int SendData(const char* data, int length, bool forceLogin);

    const std::string& Status() const { return status_; }
    bool IsInitialised() const { return initialised_; }
    const std::string& SourceRequest() const { return sourceRequest_; }

private:
    int loginSocketTimeoutMs_;
    int initSocketTimeoutMs_;
    corrfeed::NtripClient client_;
    corrfeed::TcpSocket socket_;
    std::string host_;
    std::string port_;
    std::string status_;
    bool initialised_ = false;
    bool loginPending_ = false;
    std::string sourceRequest_;
};

}  // namespace vexacfg
