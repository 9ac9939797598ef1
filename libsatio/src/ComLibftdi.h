// FTDI USB serial adapter driven directly through libftdi (the kernel's ftdi_sio is detached on
// open, so the adapter's ttyUSB node disappears while it is open here).
#pragma once
#include <functional>
#include <mutex>

#include "ComBase.h"
#include "FtdiApi.h"

namespace satio {

class ComLibftdi final : public ComBase {
public:
    static constexpr unsigned char kLatencyMs = 16;
    static constexpr unsigned kChunkSize = 256;

    // restartDriver: restarts the adapter's USB device (1 done, 0 not found); see restartUsbDevice.
    ComLibftdi(std::unique_ptr<FtdiApi> api, std::function<int(const _TComChannelDetails&)> restartDriver);
    ~ComLibftdi() override { Com_Close(); }

    int Com_Open(const _TComChannelDetails* record) override;
    int Com_Close() override;
    int Com_SetBaud(unsigned baud) override;
    int Com_Read(void* buf, unsigned n) override;
    int Com_Write(const void* buf, unsigned n) override;
    int Com_PurgeRxBuf() override;
    int Com_PurgeTxBuf() override;
    int Com_Reset() override;
    int Com_ResetDriver() override;

private:
    std::recursive_mutex portMutex_;   // open, close, reset and writes against each other
    std::unique_ptr<FtdiApi> api_;
    bool usbOpen_ = false;   // the context is initialised and the device opened
    std::function<int(const _TComChannelDetails&)> restartDriver_;
};

// The FTDI devices on the USB busses: vendor 0x0403 with any product, then vendor 0x1D1C with
// product 0xA100. Devices without a serial-number or product string are not listed.
void findFtdiDevices(UsbEnumerator& usb, std::vector<_TComChannelDetails>& out);

}  // namespace satio
