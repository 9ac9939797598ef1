/*
 * Talks to an NTRIP caster. Initialize opens one connection, reads the sourcetable and finds the
 * mountpoint's record. It then builds and keeps the stream request, adding Basic credentials only
 * when the record asks for them, and closes the connection. GetCorrectionData opens the stream
 * when it is needed, at most once per reconnect interval. It sends the stored request (and the GGA
 * position when the record wants NMEA), lets requestStream parse the reply, and passes the data
 * out of pending_ in pieces of the caller's size. Each outcome leaves its text in lastError_ for
 * GetLastError.
 */
#include "NtripClient.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "Base64.h"
#include "NtripReply.h"
#include "corrfeed.h"

namespace corrfeed {

namespace {

constexpr std::string_view kCrLf = "\r\n";
// Longest reason text taken from a status line into a "Server error:" message.
constexpr std::size_t kServerErrorTextMax = 512;
// The status line of a reply starts with "HTTP/1.x " or similar; what follows it is the reason.
constexpr std::size_t kStatusReasonOffset = 8;

// A CR or LF in these would end the header line and let a setting inject header lines.
bool hasControlCharacter(const char* text) {
    // A null setting counts as clean. Any byte below 0x20 or DEL is rejected, so tabs are refused
    // along with CR and LF.
    if (text == nullptr) return false;
    for (const char* p = text; *p != '\0'; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (c < 0x20 || c == 0x7F) return true;
    }
    return false;
}

std::string withCrLf(const char* sentence) { return std::string(sentence) + std::string(kCrLf); }

}  // namespace

// Copies at most size - 1 characters and a NUL, and returns the count copied. For example,
// "abcdef" into size 4 gives "abc" and returns 3. With a null buffer or a size of zero or less,
// nothing is written and 0 is returned.
int copyTextOut(std::string_view text, char* buf, int size) {
    if (buf == nullptr || size <= 0) return 0;
    const std::size_t n = std::min(text.size(), static_cast<std::size_t>(size - 1));
    if (n > 0) std::memcpy(buf, text.data(), n);
    buf[n] = '\0';
    return static_cast<int>(n);
}

NtripClient::NtripClient(version moduleVersion, platform::Clock& clock, int socketTimeoutMs)
    : version_(std::move(moduleVersion)),
      clock_(clock),
      socketTimeoutMs_(socketTimeoutMs),
      receiveBuffer_(kReceiveBufferBytes) {}

// The stream request puts "Tervio+" before the module name; the sourcetable request does not.
std::string NtripClient::userAgent(bool forStream) const {
    return std::string("User-Agent: NTRIP ") + (forStream ? "Tervio+" : "") + version_.GetInternalName() + "/" +
           version_.GetFileVersion() + std::string(kCrLf);
}

int NtripClient::Initialize(const char* host, const char* port, const char* mountpoint, const char* user,
                            const char* password, const char* gga) {
    // State from any earlier session is dropped before anything can fail, so a failed call leaves
    // no open socket and no queued data.
    lastConnectMs_.reset();
    ggaText_ = gga != nullptr ? withCrLf(gga) : std::string();
    socket_.Close();
    pending_.clear();

    if (hasControlCharacter(mountpoint) || hasControlCharacter(user) || hasControlCharacter(password)) {
        lastError_ = "Invalid character in mountpoint, user or password";
        return 0;
    }
    if (!socket_.Connect(host, port, socketTimeoutMs_)) {
        lastError_ = socket_.Status();
        return 0;
    }
    const std::string tableRequest = "GET / HTTP/1.1\r\n" + userAgent(false) +
                                     "Accept: */*\r\n"
                                     "Connection: close\r\n"
                                     "\r\n";
    socket_.SendBuf(tableRequest.data(), static_cast<int>(tableRequest.size()));

    std::string table;
    if (readSourcetable(table) == 0) {
        socket_.Close();
        return 0;
    }
    const std::string_view mp = mountpoint != nullptr ? mountpoint : "";
    std::optional<std::string> record = findStrRecord(table, mp);
    if (!record) {
        lastError_ = "Mountpoint doesn't exist";
        socket_.Close();
        return 0;
    }

    std::string request = "GET /" + std::string(mp) + " HTTP/1.1\r\n" + userAgent(true) +
                          "Accept: */* \r\n"
                          "Connection: close\r\n";
    // Credentials go out only when field 16 of the record reads "B"; otherwise user and password
    // are ignored.
    if (user != nullptr && strField(*record, 16) == "B") {
        const std::string credentials = std::string(user) + ":" + (password != nullptr ? password : "");
        request += "Authorization: Basic " + base64Encode(credentials) + std::string(kCrLf);
    }
    // The empty line ends the request headers.
    request += kCrLf;

    strRecord_ = std::move(*record);
    mountpointRequest_ = std::move(request);
    lastError_ = "Sourcetable OK!";
    // Field 12 equal to "1" makes every later stream connection send the GGA position.
    nmea_ = strField(strRecord_, 12) == "1";
    initialised_ = true;
    // The stream itself is opened later, by GetCorrectionData.
    socket_.Close();
    return 1;
}

// Reads the sourcetable reply to its end: the declared Content-Length, "ENDSOURCETABLE", or the
// caster closing, whichever comes first, within kSourcetableCapBytes. 1 when read, 0 with the
// last error set.
int NtripClient::readSourcetable(std::string& table) {
    int r = socket_.RecvBuf(receiveBuffer_.data(), static_cast<int>(receiveBuffer_.size()));
    if (r <= 0) {
        statusLine_ = "<connection failed>";
        lastError_ = "Unable to retrieve sourcetable headers";
        return 0;
    }
    table.assign(receiveBuffer_.data(), static_cast<std::size_t>(r));
    // The loop ends when the table is complete, when it is too large, or when the receive ends.
    for (;;) {
        const SourcetableProgress progress = sourcetableProgress(table);
        if (progress.kind == SourcetableProgress::Complete) break;
        if (progress.kind == SourcetableProgress::TooLarge) {
            lastError_ = "Sourcetable too large";
            return 0;
        }
        r = socket_.RecvBuf(receiveBuffer_.data(), static_cast<int>(receiveBuffer_.size()));
        if (r <= 0) {
            if (progress.lengthDeclared) {
                lastError_ = "Unable to retrieve sourcetable";
                return 0;
            }
            break;  // no declared length: the caster ends the table by closing
        }
        table.append(receiveBuffer_.data(), static_cast<std::size_t>(r));
    }
    // With no CRLF in the table, find gives npos and the whole table becomes the status line.
    statusLine_ = table.substr(0, table.find(kCrLf));
    return 1;
}

// Takes up to size bytes from the front of pending_ and leaves the rest for the next call. For
// example, with 300 bytes pending and a size of 100, it returns 100 and keeps 200.
int NtripClient::handOut(void* buf, int size) {
    std::size_t n = 0;
    if (buf != nullptr && size > 0) n = std::min(pending_.size(), static_cast<std::size_t>(size));
    if (n == 0) return 0;
    std::memcpy(buf, pending_.data(), n);
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(n));
    return static_cast<int>(n);
}

int NtripClient::GetCorrectionData(void* buf, int size, const char* gga) {
    // A new position replaces the stored one even when data is already queued.
    if (gga != nullptr) ggaText_ = withCrLf(gga);
    // Queued data is served first, without touching the socket.
    if (!pending_.empty()) return handOut(buf, size);

    if (socket_.IsConnected()) {
        const platform::Millis now = clock_.nowMs();
        // GGA is resent only when none has gone out yet or more than kGgaIntervalMs have passed.
        // The time is updated even when the send fails.
        if (nmea_ && !ggaText_.empty() && (!lastGgaMs_ || now - *lastGgaMs_ > kGgaIntervalMs)) {
            if (socket_.SendBuf(ggaText_.data(), static_cast<int>(ggaText_.size())) <= 0) lastError_ = socket_.Status();
            lastGgaMs_ = now;
        }
        const int r = socket_.RecvBuf(receiveBuffer_.data(), static_cast<int>(receiveBuffer_.size()));
        // A failed receive drops the connection; the next call reconnects, subject to the
        // reconnect interval.
        if (r <= 0) {
            socket_.Close();
            lastError_ = "No correction data";
            return NtripNoData;
        }
        pending_.assign(receiveBuffer_.data(), receiveBuffer_.data() + r);
        return handOut(buf, size);
    }
    if (!initialised_) {
        lastError_ = "Uninitialized!";
        return NtripUninitialized;
    }
    const platform::Millis now = clock_.nowMs();
    // Attempts within kReconnectIntervalMs of the previous attempt are refused. lastConnectMs_ is
    // set before connecting, so failed attempts also start the wait.
    if (lastConnectMs_ && now - *lastConnectMs_ <= kReconnectIntervalMs) {
        lastError_ = "Reconnection interval not reached";
        return NtripReconnectWait;
    }
    // This counts connection attempts, not successful connections.
    connectionCount_.fetch_add(1, std::memory_order_relaxed);
    lastConnectMs_ = now;
    socket_.Connect(nullptr, nullptr, socketTimeoutMs_);  // a failure shows in the send or receive below

    if (nmea_) {
        // The request and the position go out in one send. A failure shows in the receive.
        const std::string out = mountpointRequest_ + ggaText_;
        if (socket_.SendBuf(out.data(), static_cast<int>(out.size())) <= 0) lastError_ = socket_.Status();
        if (!ggaText_.empty()) lastGgaMs_ = now;
    } else if (socket_.SendBuf(mountpointRequest_.data(), static_cast<int>(mountpointRequest_.size())) <= 0) {
        lastError_ = socket_.Status();
        return NtripRequestFailed;
    }
    const int result = requestStream();
    return result > 0 ? handOut(buf, size) : result;
}

// Reads the caster's answer to the mountpoint request. A count > 0: that many data bytes wait in
// pending_; otherwise an NtripDataResult code.
int NtripClient::requestStream() {
    char* const rx = receiveBuffer_.data();
    const std::size_t cap = receiveBuffer_.size() - 1;
    int r = socket_.RecvBuf(rx, static_cast<int>(cap));
    if (r <= 0) {
        lastError_ = socket_.Status();
        socket_.Close();
        return NtripNoReply;
    }
    std::size_t have = static_cast<std::size_t>(r);
    bool final = false;
    MountpointReply reply;
    for (;;) {
        // final is passed once the caster stops sending or the buffer is full, which forces the
        // parser to decide instead of asking for more.
        reply = parseMountpointReply(std::string_view(rx, have), final || have == cap);
        if (reply.kind != MountpointReply::NeedMore) break;
        r = socket_.RecvBuf(rx + have, static_cast<int>(cap - have));
        if (r <= 0)
            final = true;
        else
            have += static_cast<std::size_t>(r);
    }
    statusLine_ = std::string(reply.statusLine);

    switch (reply.kind) {
    case MountpointReply::Icy:
        lastError_ = "Server response OK";
        // Bytes after the reply header that arrived in the same receive become the first queued
        // data.
        if (reply.dataOffset < have) {
            pending_.assign(rx + reply.dataOffset, rx + have);
            return static_cast<int>(pending_.size());
        }
        if (!final) {
            // The header is no longer needed, so this receive may use the whole buffer.
            r = socket_.RecvBuf(rx, static_cast<int>(receiveBuffer_.size()));
            if (r > 0) {
                pending_.assign(rx, rx + r);
                return static_cast<int>(pending_.size());
            }
        }
        lastError_ = "No correction data!";
        socket_.Close();
        return NtripNoData;
    // A sourcetable in answer to a mountpoint request means the caster does not serve that
    // mountpoint.
    case MountpointReply::Sourcetable:
        lastError_ = "Invalid mountpoint/no data!";
        socket_.Close();
        return NtripInvalidMountpoint;
    default:
        // For "HTTP/1.1 401 Unauthorized", the text from offset 8 is " 401 Unauthorized". A status
        // line shorter than 8 characters leaves the reason empty.
        lastError_ = "Server error:" +
                     statusLine_.substr(std::min(kStatusReasonOffset, statusLine_.size()), kServerErrorTextMax);
        socket_.Close();
        return NtripServerError;
    }
}

// Field n of the stored record; the record is empty before a successful Initialize.
int NtripClient::GetServerDetail(char* buf, int size, int n) const {
    return copyTextOut(strField(strRecord_, n), buf, size);
}

int NtripClient::GetLastError(char* buf, int size) const { return copyTextOut(lastError_, buf, size); }

// The stored request and initialised_ are kept, so a later GetCorrectionData reconnects.
int NtripClient::Shutdown() {
    pending_.clear();
    return socket_.Close();
}

}  // namespace corrfeed
