/*
 * Sends correction data to a caster as an NTRIP source. InitializeSource keeps the caster address,
 * builds the SOURCE request, and then either connects directly for a dynamic mountpoint or lets
 * the corrfeed client initialise against the mountpoint. SendData logs in on its first call after
 * that, or when forced, and keeps the caster's first answer line as the status; later calls send
 * data in pieces of at most kMaxDataBytes. HostProgramVersion gives the Source-Agent from a
 * version block that the host program exports.
 */
#include "NtripServer.h"

#include <dlfcn.h>

#include <algorithm>
#include <array>

#include "vexagnsscfg.h"

namespace vexacfg {

namespace {

bool hasControlCharacter(const std::string& text) {
    return std::any_of(text.begin(), text.end(), [](char ch) {
        const auto c = static_cast<unsigned char>(ch);
        // Bytes below 0x20 and DEL count; bytes of 0x80 and above do not, since they are compared
        // unsigned.
        return c < 0x20 || c == 0x7F;
    });
}

}  // namespace

corrfeed::version HostProgramVersion() {
    // The main program, not this library: the Source-Agent names whoever streams.
    void* self = ::dlopen(nullptr, RTLD_NOW);
    // dlsym finds the block only if the executable exports it; without it, both names stay empty.
    const auto* block = self ? static_cast<const VexaHostVersion*>(::dlsym(self, VEXA_HOST_VERSION_SYMBOL)) : nullptr;
    std::string internalName;
    std::string fileVersion;
    if (block) {
        if (block->internalName) internalName = block->internalName;
        if (block->fileVersion) fileVersion = block->fileVersion;
    }
    // Drops the reference that dlopen took.
    if (self) ::dlclose(self);
    return corrfeed::version(std::move(internalName), std::move(fileVersion));
}

// "ICY 200 OK\r\n…" gives "ICY 200 OK"; an answer without CR LF is returned whole.
std::string CasterAnswerStatus(std::string_view answer) { return std::string(answer.substr(0, answer.find("\r\n"))); }

std::string WithoutControlCharacters(std::string text) {
    // Removes rather than replaces, so "a\rb" becomes "ab".
    std::erase_if(text, [](char ch) {
        const auto c = static_cast<unsigned char>(ch);
        return c < 0x20 || c == 0x7F;
    });
    return text;
}

NtripServer::NtripServer(int loginSocketTimeoutMs, int initSocketTimeoutMs)
    : loginSocketTimeoutMs_(loginSocketTimeoutMs),
      initSocketTimeoutMs_(initSocketTimeoutMs),
      client_(HostProgramVersion(), platform::steadyClock(), initSocketTimeoutMs) {}

std::string NtripServer::BuildSourceRequest(const std::string& password, const std::string& mountpoint,
                                            const corrfeed::version& host, const std::string* receiverInfo) {
    // No field may add request lines; the agent strings and the receiver's own texts are cleaned
    // here, while settings with control characters are refused before a request is built.
    std::string request = "SOURCE " + WithoutControlCharacters(password) + " /" +
                          WithoutControlCharacters(mountpoint) + "\r\n" + "Source-Agent: NTRIP " +
                          WithoutControlCharacters(host.GetInternalName()) + "/" +
                          WithoutControlCharacters(host.GetFileVersion());
    if (receiverInfo) request += "\nReceiver-Info: " + WithoutControlCharacters(*receiverInfo);
    request += "\r\n\r\n\r\n";
    return request;
}

bool NtripServer::InitializeSource(const char* host, const char* port, const std::string& mountpoint,
                                   const std::string& password, const std::string* receiverInfo) {
    // A null host or port keeps the one set before.
    if (host) host_ = host;
    if (port) port_ = port;
    sourceRequest_ = BuildSourceRequest(password, mountpoint, HostProgramVersion(), receiverInfo);
    // Makes the next SendData log in with the new request.
    loginPending_ = true;
    if (hasControlCharacter(mountpoint) || hasControlCharacter(password)) {
        status_ = "Invalid character in mountpoint, user or password";
        return false;
    }
    // "DYNMP_" anywhere in the mountpoint selects the direct connection.
    if (mountpoint.find("DYNMP_") != std::string::npos) {
        // A dynamic mountpoint is made by the login itself: nothing to look up first.
        if (!socket_.Connect(host_.c_str(), port_.c_str(), initSocketTimeoutMs_)) {
            status_ = socket_.Status();
            return false;
        }
        initialised_ = true;
        return true;
    }
    if (client_.Initialize(host_.c_str(), port_.c_str(), mountpoint.c_str(), nullptr, nullptr, nullptr) == 0) {
        status_ = client_.lastError();
        return false;
    }
    // On success, the client's last message is still kept as the status.
    status_ = client_.lastError();
    initialised_ = true;
    return true;
}

int NtripServer::SendData(const char* data, int length, bool forceLogin) {
    if (!initialised_) {
        status_ = "Uninitialized!";
        return 0;
    }
    if (loginPending_ || forceLogin) {
        // Each login connects again, with the login timeout.
        socket_.Connect(host_.c_str(), port_.c_str(), loginSocketTimeoutMs_);   // a failure shows below
        loginPending_ = false;
        socket_.SendBuf(sourceRequest_.data(), static_cast<int>(sourceRequest_.size()));
        std::array<char, kAnswerBytes> answer{};
        // Only one receive of up to kAnswerBytes is read. A login call sends none of the given
        // data.
        const int r = socket_.RecvBuf(answer.data(), static_cast<int>(answer.size()));
        if (r <= 0) {
            status_.clear();
            return r;
        }
        status_ = CasterAnswerStatus(std::string_view(answer.data(), static_cast<std::size_t>(r)));
        return r;
    }
    if (!data || length <= 0) return 0;
    // Longer data is cut to kMaxDataBytes; the return value tells the caller how much went.
    const int r = socket_.SendBuf(data, std::min(length, kMaxDataBytes));
    if (r <= 0) status_ = socket_.Status();
    return r;
}

}  // namespace vexacfg
