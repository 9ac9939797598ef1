// A receiver-library table for tests that drive the device wrapper without a device: no devices
// listed, an open that succeeds, sends taken whole, receives that time out, and a connected port.
// A test replaces the entries its exchange needs.
#pragma once
#include "Satiohelper.h"

namespace vexatest {

inline vexacfg::SatioApi InertSatioApi() {
    using namespace vexacfg;
    return SatioApi{
        [] { return DeviceList(nullptr); },
        [](DeviceList) {},
        [](DeviceList) { return 0; },
        [](DeviceList, unsigned, char*, int) { return -1; },
        [](DeviceList, unsigned, char*, int) { return -1; },
        [](const char*, int, SerMsgCallback, int, void*) { return 0; },
        [](DevHandle, const char*, int len) { return len; },
        [](DevHandle, const char*, SerMsgType, void*, int, int) { return -1; },
        [](DevHandle, const char*, int, const char*, SerMsgType, void*, int, int) { return -1; },
        [](DevHandle) { return static_cast<int>(PortConnected); },
        [](DevHandle) {},
        [](DevHandle) { return 0; },
        [](const char*) { return 0; },
        [](DevHandle, char*, int) { return 0; },
        [](DevHandle, char*, int) { return 0; },
        [](DevHandle, SerMsgCallback, int, void*) { return 1; },
        [](DevHandle, int) { return 1; }};
}

}  // namespace vexatest
