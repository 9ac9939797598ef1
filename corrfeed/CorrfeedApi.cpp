// The exported C entry points over the one NtripClient of the process. No exception crosses into
// the caller: an allocation failure becomes "Out of memory!" and a failure code.
#include <string_view>
#include <utility>

#include "CBoundary.h"
#include "ModuleVersion.h"
#include "NtripClient.h"
#include "corrfeed.h"

namespace {

// Read back by the program's About box and version records.
[[gnu::used]] const char kVersionBlock[] = "InternalName=" MODULE_INTERNAL_NAME ";FileVersion=" MODULE_FILE_VERSION;

corrfeed::NtripClient& client() {
    static corrfeed::NtripClient instance{corrfeed::version(MODULE_INTERNAL_NAME, MODULE_FILE_VERSION)};
    return instance;
}

void noteFailure(const char* text) noexcept {
    try {
        client().setLastError(text);
    } catch (...) {
        // The client itself could not be built: there is nowhere to keep the text.
    }
}

// An allocation failure is kept as "Out of memory!"; any other fault as "Internal error" plus a
// log line with what went wrong.
template <typename Call>
int guarded(const char* name, int failureCode, Call&& call) noexcept {
    return platform::guardCBoundary(failureCode, std::forward<Call>(call),
                                    [name](platform::CFault fault, std::string_view what) {
                                        if (fault == platform::CFault::OutOfMemory) {
                                            noteFailure("Out of memory!");
                                            return;
                                        }
                                        noteFailure("Internal error");
                                        platform::CFaultLog{"corrfeed", name, {}, "unknown exception"}(fault, what);
                                    });
}

}  // namespace

extern "C" {

int NtripInitialize(const char* host, const char* port, const char* mountpoint, const char* user,
                    const char* password, const char* gga) {
    return guarded("NtripInitialize", 0,
                   [&] { return client().Initialize(host, port, mountpoint, user, password, gga); });
}

int GetNtripServerDetail(char* buf, int size, int n) {
    return guarded("GetNtripServerDetail", 0, [&] { return client().GetServerDetail(buf, size, n); });
}

int NtripGetCorrectionData(void* buf, int size, const char* gga) {
    return guarded("NtripGetCorrectionData", NtripNoData, [&] { return client().GetCorrectionData(buf, size, gga); });
}

int NtripGetLastError(char* buf, int size) {
    return guarded("NtripGetLastError", 0, [&] { return client().GetLastError(buf, size); });
}

int NtripGetConnectionCount(void) {
    return guarded("NtripGetConnectionCount", 0, [] { return client().GetConnectionCount(); });
}

int NtripShutdown(void) {
    return guarded("NtripShutdown", -1, [] { return client().Shutdown(); });
}

}  // extern "C"
