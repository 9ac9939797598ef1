// The exported C functions of libkorvo: find the handle, check, call the core, catch, return a code.
#include <memory>
#include <string>
#include <utility>

#include "CBoundary.h"
#include "HandleRegistry.h"
#include "Korvo.h"
#include "Log.h"
#include "ModuleVersion.h"
#include "korvo.h"

namespace {

constexpr const char* kModule = "korvo";
constexpr int kKorvoVersion = 0x10000;

// Kept in the binary by gnu::used although no code reads it; the text joins the two macros'
// strings into one.
[[gnu::used]] const char kVersionBlock[] = "InternalName=" MODULE_INTERNAL_NAME ";FileVersion=" MODULE_FILE_VERSION;

// Built on first call and shared by every exported function, so each handle number is looked up in
// this one registry.
platform::HandleRegistry<korvo::KorvoHandle>& handles() {
    static platform::HandleRegistry<korvo::KorvoHandle> registry;
    return registry;
}

// The geodetic libraries' wording of a fault: "out of memory", the exception's own text, or
// "unknown failure".
template <typename Result, typename Body>
Result guarded(const char* function, Result failure, Body&& body) noexcept {
    // Any exception from body is logged under this module and function, and failure is returned in
    // place of body's result.
    return platform::guardCBoundary(failure, std::forward<Body>(body),
                                    platform::CFaultLog{kModule, function, "out of memory", "unknown failure"});
}

template <typename Convert>
int convert(const char* function, korvo_handle handle, double* a, double* b, double* c, Convert op) {
    // Any exception while finding the handle or converting gives KORVO_INTERNAL_ERROR; an unknown
    // handle or a null pointer gives KORVO_BAD_ARGUMENT before op runs, leaving a, b and c
    // untouched.
    return guarded(function, static_cast<int>(KORVO_INTERNAL_ERROR), [&]() -> int {
        const auto h = handles().find(handle);
        if (!h || !a || !b || !c) return KORVO_BAD_ARGUMENT;
        return op(*h, *a, *b, *c);
    });
}

}  // namespace

extern "C" {

int korvo_version(void) { return kKorvoVersion; }

korvo_handle korvo_init(const char* definition) {
    // A result of 0 means no handle: a null definition, a failed createHandle (its reason logged
    // as a warning) or an exception.
    return guarded("korvo_init", 0, [&]() -> int {
        if (!definition) return 0;
        std::string reason;
        std::unique_ptr<korvo::KorvoHandle> h = korvo::createHandle(definition, reason);
        if (!h) {
            platform::warnLog(kModule, "korvo_init: " + reason);
            return 0;
        }
        return handles().add(std::shared_ptr<korvo::KorvoHandle>(std::move(h)));
    });
}

void korvo_free(korvo_handle handle) {
    // The 0 only gives guarded a result type; the caller gets nothing back, even on an exception.
    guarded("korvo_free", 0, [&] {
        handles().remove(handle);
        return 0;
    });
}

int korvo_from_wgs84(korvo_handle handle, double* a, double* b, double* c) {
    return convert("korvo_from_wgs84", handle, a, b, c, korvo::fromWgs84);
}

int korvo_to_wgs84(korvo_handle handle, double* a, double* b, double* c) {
    return convert("korvo_to_wgs84", handle, a, b, c, korvo::toWgs84);
}

}  // extern "C"
