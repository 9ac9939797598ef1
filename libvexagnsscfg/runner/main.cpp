// vexagnsscfg-run: starts the receiver configuration tool by hand. It loads the library next to
// it, calls Startup(0, 0, 0, 0), which returns when the
// tool has closed, and unloads the library again.
#include <dlfcn.h>

#include <cstdio>
#include <string>
#include <unistd.h>

#include "ModuleVersion.h"
#include "vexagnsscfg.h"

extern "C" {
// The runner's version block, which the tool names in its NTRIP requests.
[[gnu::visibility("default")]] extern const VexaHostVersion vexa_host_version;
[[gnu::used]] const VexaHostVersion vexa_host_version = {MODULE_INTERNAL_NAME, MODULE_FILE_VERSION};
}

namespace {

std::string besideExecutable(const char* file) {
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return file;
    std::string path(self, static_cast<std::size_t>(n));
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string(file) : path.substr(0, slash + 1) + file;
}

}  // namespace

int main() {
    const std::string library = besideExecutable("libvexagnsscfg.so");
    void* handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        std::fprintf(stderr, "vexagnsscfg-run: cannot load %s: %s\n", library.c_str(), ::dlerror());
        return 1;
    }
    auto startup = reinterpret_cast<VexaStartupFn>(::dlsym(handle, "Startup"));
    if (!startup) {
        std::fprintf(stderr, "vexagnsscfg-run: %s has no Startup\n", library.c_str());
        ::dlclose(handle);
        return 1;
    }
    startup(nullptr, nullptr, nullptr, 0);
    ::dlclose(handle);
    return 0;
}
