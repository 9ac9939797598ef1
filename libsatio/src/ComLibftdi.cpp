/*
 * Drives an FTDI adapter through the FtdiApi wrapper. Com_Open initialises the context, opens by
 * vendor, product and optional serial, sets latency and chunk sizes, and then the baud. portMutex_
 * is recursive so that Open, Reset and ResetDriver can call SetBaud and Close while holding it,
 * and reads run without it. usbOpen_ tracks whether the device must still be released, apart from
 * state_. findFtdiDevices builds records from a UsbEnumerator.
 */
#include "ComLibftdi.h"

#include <chrono>
#include <thread>

namespace satio {

namespace {
// The wait before a driver reset closes the device.
constexpr int kResetDriverSettleMs = 100;
constexpr int kFtdiVendor = 0x0403;
constexpr int kOemVendor = 0x1D1C;
constexpr int kOemProduct = 0xA100;
}  // namespace

ComLibftdi::ComLibftdi(std::unique_ptr<FtdiApi> api, std::function<int(const _TComChannelDetails&)> restartDriver)
    : api_(std::move(api)), restartDriver_(std::move(restartDriver)) {}

int ComLibftdi::Com_Open(const _TComChannelDetails* record) {
    std::lock_guard lock(portMutex_);
    if (state_ == kOpen) return kFailed;   // still open: a second open is refused
    if (api_->init() != 0) {
        state_ = kFailed;
        return kFailed;
    }
    // Unlike the termios port, the record is stored before the open is tried, so a failed open
    // still keeps the new record for the next Com_Open(nullptr).
    if (record) record_ = *record;
    // An empty serial is passed as nullptr rather than as an empty string.
    const char* serial = record_.serial[0] ? record_.serial : nullptr;
    if (api_->usbOpenDesc(record_.vendorId, record_.productId, serial) != 0) {
        state_ = kFailed;
        api_->deinit();
        return kFailed;
    }
    // Each failure undoes only what succeeded so far: usbClose, then deinit.
    if (api_->setLatencyTimer(kLatencyMs) != 0 || api_->readChunkSize(kChunkSize) != 0 ||
        api_->writeChunkSize(kChunkSize) != 0) {
        state_ = kFailed;
        api_->usbClose();
        api_->deinit();
        return kFailed;
    }
    usbOpen_ = true;
    state_ = kOpen;
    // Re-enters portMutex_; if the baud fails, state_ becomes kFailed while usbOpen_ stays true,
    // so a later Com_Close still releases the device.
    return Com_SetBaud(static_cast<unsigned>(record_.baud)) == kOpen ? kOpen : kFailed;
}

int ComLibftdi::Com_Close() {
    std::lock_guard lock(portMutex_);
    // A failed port that still holds the device goes on to release it; only a port that is closed
    // with nothing open returns early.
    if (state_ == kClosed && !usbOpen_) return kClosed;
    state_ = kClosed;
    if (usbOpen_) {
        api_->usbClose();
        api_->deinit();
        usbOpen_ = false;
    }
    return kClosed;
}

int ComLibftdi::Com_SetBaud(unsigned baud) {
    std::lock_guard lock(portMutex_);
    // Not open: the state is returned without calling the device.
    if (state_ != kOpen) return state_;
    if (api_->setBaudrate(static_cast<int>(baud)) != 0) {
        state_ = kFailed;
        return kFailed;
    }
    record_.baud = static_cast<std::int32_t>(baud);
    return kOpen;
}

// Reads run on the reader thread only, which also does every open and reset; they are not
// serialised against writes, which libftdi's separate endpoints allow.
int ComLibftdi::Com_Read(void* buf, unsigned n) {
    if (state_ != kOpen) return kFailed;
    const int r = api_->readData(static_cast<unsigned char*>(buf), static_cast<int>(n));
    if (r < 0) {
        state_ = kFailed;
        return kFailed;
    }
    return r;
}

int ComLibftdi::Com_Write(const void* buf, unsigned n) {
    std::lock_guard lock(portMutex_);   // never against an open or reset in progress
    if (state_ != kOpen) return kFailed;
    const int r = api_->writeData(static_cast<const unsigned char*>(buf), static_cast<int>(n));
    if (r < 0) {
        state_ = kFailed;
        return kFailed;
    }
    return r;
}

int ComLibftdi::Com_PurgeRxBuf() {
    std::lock_guard lock(portMutex_);
    if (state_ != kOpen) return kFailed;
    // Assigns kFailed and returns it, -1.
    if (api_->purgeRx() != 0) return state_ = kFailed;
    return kOpen;
}

int ComLibftdi::Com_PurgeTxBuf() {
    std::lock_guard lock(portMutex_);
    if (state_ != kOpen) return kFailed;
    if (api_->purgeTx() != 0) return state_ = kFailed;
    return kOpen;
}

int ComLibftdi::Com_Reset() {
    std::lock_guard lock(portMutex_);
    // Marking the port failed first makes an unlocked Com_Read on the reader thread return -1
    // rather than touch the device during the reset.
    state_ = kFailed;
    if (usbOpen_) api_->usbReset();
    Com_Close();
    return kClosed;
}

int ComLibftdi::Com_ResetDriver() {
    std::lock_guard lock(portMutex_);
    state_ = kFailed;
    std::this_thread::sleep_for(std::chrono::milliseconds(kResetDriverSettleMs));
    Com_Close();
    // The callback's result is not checked, and 1 is returned either way.
    if (restartDriver_) restartDriver_(record_);
    return 1;
}

namespace {

// Returns the enumerator's count, including devices that were skipped.
int findFtdi(UsbEnumerator& usb, int vendor, int product, std::vector<_TComChannelDetails>& out) {
    std::vector<UsbDeviceInfo> found;
    const int count = usb.find(vendor, product, found);
    if (count <= 0) return 0;
    for (const UsbDeviceInfo& d : found) {
        if (d.serial.empty() || d.product.empty()) continue;   // cannot be told apart or opened by name
        _TComChannelDetails r;
        r.kind = kKindLibftdi;
        setField(r.devicePath, d.fileName);
        r.vendorId = d.vendorId;
        r.productId = d.productId;
        setField(r.serial, d.serial);
        setField(r.description, d.product);
        out.push_back(r);
    }
    return count;
}

}  // namespace

void findFtdiDevices(UsbEnumerator& usb, std::vector<_TComChannelDetails>& out) {
    // Product 0 lists every product of the FTDI vendor.
    findFtdi(usb, kFtdiVendor, 0, out);
    findFtdi(usb, kOemVendor, kOemProduct, out);
}

}  // namespace satio
