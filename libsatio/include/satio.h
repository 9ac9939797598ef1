/* libsatio: GNSS receivers on serial ports and FTDI USB adapters.
 *
 * One header for every user of the library (the main program, the receiver configuration library,
 * tests). The interface is plain C so that it can be called from C and C++ alike:
 *  - an open device is a DevHandle, a small positive integer from the library's registry; a value
 *    below 1 means "no device" (never a pointer, so it survives any address width);
 *  - a further receiver of a device's frames is a HookId, also a small positive integer;
 *  - a device list is an opaque pointer owned by the caller between GNSS_CreateDeviceList and
 *    GNSS_DestroyDeviceList.
 *
 * Text outputs (dst, len): len is the size of the caller's buffer; the text is cut to len - 1
 * characters and always NUL-terminated; the result is the number of characters written. A len of 0
 * or less writes nothing and gives 0.
 *
 * Device file names: serial ports are listed and opened by their device path ("/dev/ttyUSB0").
 * A name of the form "COMn" (or a bare port number n) is taken as the device that the program's
 * settings file (Trendal.ini in $TERVIO_HOME or the program's folder, else in /etc/tervio) names in
 * its [ComPorts] COMn= key, else as "/dev/ttyS(n-1)". FTDI adapters are opened by their USB
 * serial number. The environment variable SATIO_EXTRA_PORTS adds device paths, separated by ':',
 * to the list as serial ports whose file name is the path (pseudo-terminals of tests and demos).
 *
 * One process at a time: the first process that calls into the library holds a lock file in the
 * user's runtime folder. Any other process sees an empty device list and cannot open devices.
 *
 * Frames are handed over as they were framed, and their integrity is checked where the framer can:
 *  - NMEA 0183 sentences ("$", five capitals, text, "*", two hexadecimal digits in either case) are
 *    handed over only when the two digits equal the XOR of every byte between "$" and "*". A
 *    sentence whose checksum does not match is dropped silently, and so is a sentence without a
 *    checksum (a control byte such as its CR comes before "*" and two hexadecimal digits), and one
 *    longer than 511 bytes from "$" to the last checksum digit. No sentence is handed over unchecked.
 *  - RTCM 3 frames: the CRC-24Q; RTCM 2 frames: the parity of every word after the preamble word.
 *  - The checksums of CMR packets and of the receiver's RTK, binary and boot-loader packets are NOT
 *    verified here (only their framing: lengths, start and end bytes): a consumer that acts on their
 *    contents must verify them.
 */
#ifndef SATIO_H
#define SATIO_H

#ifdef __cplusplus
extern "C" {
#endif

/* Message types; also bit flags of a message mask (-1 asks for every type). */
typedef enum SerMsgType {
    MsgPortState = 0,     /* port state change: data points to a 32-bit ESerialPortState, len 4 */
    MsgUnknown = 1,       /* reserved, never produced */
    MsgNmea = 2,          /* NMEA 0183 sentence; len counts the terminating NUL */
    MsgNctAscii = 4,      /* receiver ASCII reply "[TAG]text"; len counts the terminating NUL */
    MsgNctBinary = 8,     /* receiver binary packet "[TAGB]" + binary data */
    MsgCmr = 16,          /* CMR correction packet */
    MsgRtcm2 = 32,        /* RTCM 2 frame (6-of-8 bytes) */
    MsgRtcm3 = 64,        /* RTCM 3 frame (CRC-24Q checked) */
    MsgNctRtk = 128,      /* receiver RTK correction packet */
    MsgNctBoot = 256,     /* receiver boot-loader packet "[BOOTLOADB]" */
    MsgAny = 0xFFFF       /* any type; blocking receives only */
} SerMsgType;

/* Device state. A value below PortConnected means "not connected". */
typedef enum ESerialPortState {
    PortClosed = 0,
    PortError = 1,
    PortTimeout = 2,
    PortFatalError = 3,
    PortConnected = 4,
    PortActive = 5
} ESerialPortState;

typedef int DevHandle;
typedef int HookId;
typedef struct SatioDeviceList* DeviceList;

/* Called on the device's reader thread (a short write's PortError: on the writing thread).
 * data is valid only during the call. A callback may send on its own device; it must not wait in
 * GNSS_RcvMsg / GNSS_SendRcvMsg on it, and GNSS_CloseDevice of its own device is refused. */
typedef void (*SerMsgCallback)(int handle, int msgType, void* data, int len, void* user);

DeviceList GNSS_CreateDeviceList(void);
void GNSS_DestroyDeviceList(DeviceList list);
int GNSS_GetDeviceCount(DeviceList list);
/* -1 when index is not below the count (dst untouched). */
int GNSS_GetDeviceDescription(DeviceList list, unsigned index, char* dst, int len);
int GNSS_GetDeviceFileName(DeviceList list, unsigned index, char* dst, int len);

/* 0 when no listed device of that file name (exact, case-sensitive) could be opened. */
DevHandle GNSS_OpenDevice(const char* fileName, int baud, SerMsgCallback callback, int msgMask, void* user);
/* Bytes written, -1 on a port error or an unknown handle. */
int GNSS_SendMsg(DevHandle handle, const char* data, int len);
/* Length of the received frame (cut to bufSize - 1 plus a NUL), -1 on time-out or unknown handle. */
int GNSS_RcvMsg(DevHandle handle, const char* pattern, SerMsgType type, void* buf, int bufSize, int timeoutMs);
int GNSS_SendRcvMsg(DevHandle handle, const char* data, int len, const char* pattern, SerMsgType type,
                    void* buf, int bufSize, int timeoutMs);
/* ESerialPortState, -1 for an unknown handle. */
int GNSS_GetDeviceState(DevHandle handle);
void GNSS_CloseDevice(DevHandle handle);
/* Stops the reader and restarts the driver: 1 FTDI device, -1 serial port, 0 unknown handle. */
int GNSS_DeviceReset(DevHandle handle);
/* 1 when a present FTDI-type USB device whose serial number equals serial was restarted, else 0. */
int GNSS_UsbDeviceReset(const char* serial);
int GNSS_GetOpenDeviceDescription(DevHandle handle, char* dst, int len);
int GNSS_GetOpenDeviceFileName(DevHandle handle, char* dst, int len);
/* 0 for an unknown handle. */
HookId GNSS_HookDevice(DevHandle handle, SerMsgCallback callback, int msgMask, void* user);
/* 1 removed, 0 not found. */
int GNSS_UnHookDevice(DevHandle handle, int hookId);

#ifdef __cplusplus
}
#endif

#endif
