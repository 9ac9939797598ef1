/* libvexagnsscfg: the receiver configuration tool, loaded with dlopen.
 *
 * Two entry points, both plain C:
 *  - Startup runs the tool on its own: it opens the receiver port itself and returns when the tool
 *    has closed. Its four arguments have the shape of a by-hand start (window, instance, command
 *    line, show flag) and are ignored.
 *  - HookedStartup runs the tool on a receiver that the caller holds open in libSatio and lends to
 *    it (a DevHandle). It returns at once: either an eventfd descriptor that becomes readable when
 *    the tool has fully ended (the caller waits on it with poll and then closes it), or -1 when no
 *    tool was started (nothing is hooked then and no window appears).
 *
 * Loading the library does nothing by itself: no thread, no window and no hook exist until one of
 * the entry points is called.
 */
#ifndef VEXAGNSSCFG_H
#define VEXAGNSSCFG_H

#ifdef __cplusplus
extern "C" {
#endif

typedef void (*VexaStartupFn)(void* window, void* instance, const char* commandLine, int show);
typedef int (*VexaHookedStartupFn)(int device);

void Startup(void* window, void* instance, const char* commandLine, int show);
int HookedStartup(int device);

/* The version block of the program that loads the tool, named by NTRIP sources as their agent.
 * An executable exports one of these under VEXA_HOST_VERSION_SYMBOL; without it both are empty. */
typedef struct VexaHostVersion {
    const char* internalName;
    const char* fileVersion;
} VexaHostVersion;
#define VEXA_HOST_VERSION_SYMBOL "vexa_host_version"

#ifdef __cplusplus
}
#endif

#endif
