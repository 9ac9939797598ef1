// A library in the configuration tool's place that lacks its HookedStartup entry point.
extern "C" [[gnu::visibility("default")]] int Startup() { return 0; }
