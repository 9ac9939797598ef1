// The libftdi 0.x and libusb 0.1 calls the FTDI back-end makes, behind an interface, so that the
// back-end's call order can be tested without USB hardware. makeLibftdiApi() and
// makeLibusbEnumerator() are the real ones.
#pragma once
#include <memory>
#include <string>
#include <vector>

namespace satio {

// One libftdi context. Results as libftdi gives them (0 success, negative failure; reads and writes
// the byte count).
class FtdiApi {
public:
    virtual ~FtdiApi() = default;
    virtual int init() = 0;
    virtual void deinit() = 0;
    virtual int usbOpenDesc(int vendor, int product, const char* serial) = 0;
    virtual int usbClose() = 0;
    virtual int setLatencyTimer(unsigned char ms) = 0;
    virtual int readChunkSize(unsigned size) = 0;
    virtual int writeChunkSize(unsigned size) = 0;
    virtual int setBaudrate(int baud) = 0;
    virtual int readData(unsigned char* buf, int size) = 0;
    virtual int writeData(const unsigned char* buf, int size) = 0;
    virtual int purgeRx() = 0;
    virtual int purgeTx() = 0;
    virtual int usbReset() = 0;
};

std::unique_ptr<FtdiApi> makeLibftdiApi();

struct UsbDeviceInfo {
    std::string fileName;   // the USB library's file name of the device
    int vendorId = 0;
    int productId = 0;
    std::string serial;     // empty when the device names none or it cannot be read
    std::string product;
};

class UsbEnumerator {
public:
    virtual ~UsbEnumerator() = default;
    // Appends every device of vendor (and product, unless product is 0); returns how many the
    // search found, or a negative value when the bus search failed.
    virtual int find(int vendor, int product, std::vector<UsbDeviceInfo>& out) = 0;
};

std::unique_ptr<UsbEnumerator> makeLibusbEnumerator();

}  // namespace satio
