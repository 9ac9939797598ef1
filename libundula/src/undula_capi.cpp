// The exported C functions of libundula: find the model, check, call the core, catch, return a code.
#include <cmath>
#include <memory>
#include <utility>

#include "CBoundary.h"
#include "GeoidModel.h"
#include "HandleRegistry.h"
#include "ModuleVersion.h"
#include "undula.h"

namespace {

constexpr const char* kModule = "undula";
constexpr int kGeoidVersion = 1;

// gnu::used keeps the version string in the library even though no code reads it.
[[gnu::used]] const char kVersionBlock[] = "InternalName=" MODULE_INTERNAL_NAME ";FileVersion=" MODULE_FILE_VERSION;

// One registry for all entry points, built on first use.
platform::HandleRegistry<undula::GeoidModel>& models() {
    static platform::HandleRegistry<undula::GeoidModel> registry;
    return registry;
}

// The geodetic libraries' wording of a fault: "out of memory", the exception's own text, or
// "unknown failure".
template <typename Result, typename Body>
Result guarded(const char* function, Result failure, Body&& body) noexcept {
    return platform::guardCBoundary(failure, std::forward<Body>(body),
                                    platform::CFaultLog{kModule, function, "out of memory", "unknown failure"});
}

}  // namespace

extern "C" {

int geoid_version(void) { return kGeoidVersion; }

geoid_model geoid_init(void) {
    // A throw while making or registering the model ends as 0, the header's no-model handle.
    return guarded("geoid_init", 0, [] {
        return models().add(std::make_shared<undula::GeoidModel>());
    });
}

int geoid_open(geoid_model model, const char* path) {
    // A throw inside open, such as running out of memory, reaches the caller as GEOID_BAD_RECORDS.
    return guarded("geoid_open", static_cast<int>(GEOID_BAD_RECORDS), [&]() -> int {
        const auto m = models().find(model);
        if (!m || !path) return GEOID_BAD_ARGUMENT;
        // The GeoidResult values are the C enum codes, so the result passes through unchanged.
        return m->open(path);
    });
}

int geoid_height(geoid_model model, float latitude, float longitude, float h, float* N, float* H) {
    return guarded("geoid_height", static_cast<int>(GEOID_BAD_ARGUMENT), [&]() -> int {
        const auto m = models().find(model);
        if (!m || !N) return GEOID_BAD_ARGUMENT;
        double n = 0;
        const int r = m->height(latitude, longitude, n);
        // A model that is not complete writes neither *N nor *H.
        if (r == GEOID_BAD_ARGUMENT) return r;
        *N = static_cast<float>(n);
        // Outside the grid, H receives the no-data value itself rather than h minus it.
        if (H) *H = r == GEOID_OK ? static_cast<float>(double{h} - n) : static_cast<float>(n);
        return r;
    });
}

void geoid_free(geoid_model model) {
    guarded("geoid_free", 0, [&] {
        // The 0 only gives guarded a result type; geoid_free itself returns nothing.
        models().remove(model);
        return 0;
    });
}

}  // extern "C"
