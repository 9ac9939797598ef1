// The program's version block as the tools it loads read it: the receiver configuration tool names
// the program in its NTRIP requests (Source-Agent, User-Agent) from this one exported symbol.
#include "ModuleVersion.h"

extern "C" {
struct TervioHostVersion {
    const char* internalName;
    const char* fileVersion;
};
[[gnu::visibility("default")]] extern const TervioHostVersion vexa_host_version;
[[gnu::used]] const TervioHostVersion vexa_host_version = {MODULE_INTERNAL_NAME, MODULE_FILE_VERSION};
}
