// The port interface the serial engine uses, and the device record every back-end fills.
#pragma once
#include <atomic>
#include <climits>
#include <cstdint>
#include <string>

namespace satio {

// The width of a record's path fields: any Linux path with its NUL.
constexpr std::size_t kPathBytes = PATH_MAX;

// One device record. Text fields are NUL-terminated within their width; devicePath and portName
// hold real Linux paths (such as /dev/serial/by-id/... links), so they take any path whole.
struct _TComChannelDetails {
    std::int32_t kind = 0;           // 0 serial port, 2 FTDI device; 1 (D2xx) is reserved, never made
    char description[32] = {};       // serial port: product / model; FTDI: USB product string
    char serial[32] = {};            // FTDI: USB serial number; serial port: empty
    char devicePath[kPathBytes] = {};   // serial port: the device path; FTDI: the USB file name
    char portName[kPathBytes] = {};     // serial port: the path it is opened by; FTDI: empty
    std::int32_t vendorId = 0;
    std::int32_t productId = 0;
    std::int32_t baud = 0;
};

constexpr int kKindSerial = 0;
constexpr int kKindD2xx = 1;
constexpr int kKindLibftdi = 2;

// Copies text into a fixed field, cut to the field's width - 1 and NUL-terminated.
template <std::size_t N>
void setField(char (&field)[N], const std::string& text) {
    const std::size_t n = text.size() < N - 1 ? text.size() : N - 1;
    text.copy(field, n);
    field[n] = '\0';
}

// The name callers open a record by: portName (kind 0), serial (kinds 1, 2), devicePath otherwise.
std::string deviceFileName(const _TComChannelDetails& r);
// "ComPorts:USB Serial Port (/dev/ttyUSB0)": kind prefix, description, and portName or serial.
std::string deviceDescriptionText(const _TComChannelDetails& r);
// Writes text into a caller's buffer of len bytes: cut to len - 1, NUL-terminated; returns the
// number of characters written; len <= 0 (or no buffer) writes nothing and gives 0.
int copyText(const std::string& text, char* dst, int len);

// Port state: 1 open, 0 closed, -1 error. Results: Com_Open 1 or -1; Com_Read / Com_Write the bytes
// moved (0 allowed for a read) or -1; the others the port state after the operation.
class ComBase {
public:
    static constexpr int kOpen = 1;
    static constexpr int kClosed = 0;
    static constexpr int kFailed = -1;

    ComBase() = default;
    ComBase(const ComBase&) = delete;
    ComBase& operator=(const ComBase&) = delete;
    virtual ~ComBase() = default;

    // With a record: open that device and keep a copy of the record. Without (nullptr): reopen the
    // kept copy. An open port refuses a second open (-1), as the device itself would.
    virtual int Com_Open(const _TComChannelDetails* /*record*/) { return kFailed; }
    virtual int Com_Close() { return kFailed; }
    virtual int Com_SetBaud(unsigned /*baud*/) { return kFailed; }
    virtual int Com_Read(void* /*buf*/, unsigned /*n*/) { return kFailed; }
    virtual int Com_Write(const void* /*buf*/, unsigned /*n*/) { return kFailed; }
    virtual int Com_PurgeRxBuf() { return kFailed; }
    virtual int Com_PurgeTxBuf() { return kFailed; }
    virtual int Com_Reset() { return kFailed; }
    virtual int Com_GetState() { return state_.load(); }
    virtual int Com_ResetDriver() { return kFailed; }

    const _TComChannelDetails& record() const { return record_; }

protected:
    _TComChannelDetails record_{};
    std::atomic<int> state_{kClosed};
};

}  // namespace satio
