/* A host program in plain C that starts the configuration tool by hand: it loads the library named
 * by its argument, calls Startup, says so once the call has come back, unloads the library and
 * ends normally. Where the tool cannot show its window, Startup must come back and leave the
 * host running. */
#include <dlfcn.h>
#include <stdio.h>

#include "vexagnsscfg.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s LIBRARY\n", argv[0]);
        return 2;
    }
    void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        fprintf(stderr, "cannot load %s: %s\n", argv[1], dlerror());
        return 1;
    }
    VexaStartupFn startup = (VexaStartupFn)dlsym(library, "Startup");
    if (!startup) {
        fprintf(stderr, "%s has no Startup\n", argv[1]);
        dlclose(library);
        return 1;
    }
    startup(NULL, NULL, "", 1);
    printf("Startup returned\n");
    fflush(stdout);
    dlclose(library);
    return 0;
}
