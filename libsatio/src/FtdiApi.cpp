/*
 * Implements the two interfaces over libftdi 0.x and libusb 0.1, reached only through the two
 * factory functions at the end. LibftdiApi owns one libftdi context and passes each call straight
 * to the matching libftdi function on it. LibusbEnumerator rescans libusb's global bus list on
 * every search, under one process-wide mutex. It reports each device of the wanted vendor, and
 * product when one is given, with its serial and product strings when the device can be opened.
 */
#include "FtdiApi.h"

#include <cstring>
#include <ftdi.h>
#include <mutex>
#include <usb.h>

namespace satio {

namespace {

class LibftdiApi final : public FtdiApi {
public:
    int init() override { return ftdi_init(&ctx_); }
    void deinit() override { ftdi_deinit(&ctx_); }
    int usbOpenDesc(int vendor, int product, const char* serial) override {
        // The nullptr description matches any product string; only vendor, product and serial
        // narrow the choice.
        return ftdi_usb_open_desc(&ctx_, vendor, product, nullptr, serial);
    }
    int usbClose() override { return ftdi_usb_close(&ctx_); }
    int setLatencyTimer(unsigned char ms) override { return ftdi_set_latency_timer(&ctx_, ms); }
    int readChunkSize(unsigned size) override { return ftdi_read_data_set_chunksize(&ctx_, size); }
    int writeChunkSize(unsigned size) override { return ftdi_write_data_set_chunksize(&ctx_, size); }
    int setBaudrate(int baud) override { return ftdi_set_baudrate(&ctx_, baud); }
    int readData(unsigned char* buf, int size) override { return ftdi_read_data(&ctx_, buf, size); }
    int writeData(const unsigned char* buf, int size) override {
        return ftdi_write_data(&ctx_, const_cast<unsigned char*>(buf), size);   // libftdi 0.x does not write to it
    }
    int purgeRx() override { return ftdi_usb_purge_rx_buffer(&ctx_); }
    int purgeTx() override { return ftdi_usb_purge_tx_buffer(&ctx_); }
    int usbReset() override { return ftdi_usb_reset(&ctx_); }

private:
    ftdi_context ctx_{};
};

// libusb 0.1 keeps one global bus list: searches are serialised.
std::mutex& usbSearchMutex() {
    // A function-local static, built on first use and shared by every enumerator in the process.
    static std::mutex m;
    return m;
}

std::string stringDescriptor(usb_dev_handle* h, int index) {
    // Index 0 means the device names no string, so nothing is asked of it.
    if (index == 0) return {};
    char text[32] = {};
    if (usb_get_string_simple(h, index, text, sizeof text) <= 0) return {};
    // strnlen stops at byte 31, so the result stays within the zeroed buffer even when the library
    // fills it; longer strings come back cut short.
    return std::string(text, strnlen(text, sizeof text - 1));
}

class LibusbEnumerator final : public UsbEnumerator {
public:
    int find(int vendor, int product, std::vector<UsbDeviceInfo>& out) override {
        std::lock_guard lock(usbSearchMutex());
        // Each search starts over: usb_init, then a rescan of buses (-1 on failure) and of devices
        // (-2), so the caller can tell which step failed.
        usb_init();
        if (usb_find_busses() < 0) return -1;
        if (usb_find_devices() < 0) return -2;
        int found = 0;
        for (usb_bus* bus = usb_get_busses(); bus; bus = bus->next) {
            for (struct usb_device* dev = bus->devices; dev; dev = dev->next) {
                if (dev->descriptor.idVendor != vendor) continue;
                if (product != 0 && dev->descriptor.idProduct != product) continue;
                // Counted before the open, so a device that cannot be opened still counts and is
                // appended with empty serial and product.
                ++found;
                UsbDeviceInfo info;
                info.fileName = dev->filename;
                info.vendorId = dev->descriptor.idVendor;
                info.productId = dev->descriptor.idProduct;
                if (usb_dev_handle* h = usb_open(dev)) {
                    info.serial = stringDescriptor(h, dev->descriptor.iSerialNumber);
                    info.product = stringDescriptor(h, dev->descriptor.iProduct);
                    usb_close(h);
                }
                out.push_back(std::move(info));
            }
        }
        return found;
    }
};

}  // namespace

std::unique_ptr<FtdiApi> makeLibftdiApi() { return std::make_unique<LibftdiApi>(); }
std::unique_ptr<UsbEnumerator> makeLibusbEnumerator() { return std::make_unique<LibusbEnumerator>(); }

}  // namespace satio
