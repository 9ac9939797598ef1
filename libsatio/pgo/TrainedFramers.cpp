// The framers as the profile trainer compiles them: the same source, instrumented for counts.
#include "PacketSniffers.cpp"
