// The termios port on real pseudo-terminals, enumeration and USB restart on a fake sysfs tree, and
// the FTDI back-end's call order through a fake libftdi.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "Clock.h"
#include "ComLegacy.h"
#include "ComLibftdi.h"
#include "DeviceEnum.h"
#include "FakeReceiver.h"
#include "SerialEngine.h"
#include "WaitFor.h"

using namespace satio;
namespace fs = std::filesystem;

namespace {

// Names the same path as both device path and port name, so the record does not depend on which of
// the two fields an open reads; the baud defaults to 115200.
_TComChannelDetails recordFor(const std::string& path, int baud = 115200) {
    _TComChannelDetails r;
    setField(r.devicePath, path);
    setField(r.portName, path);
    r.baud = baud;
    return r;
}

}  // namespace

TEST(ComLegacyPty, OpenReadWriteAndExclusive) {
    fakereceiver::FakeReceiver rx;
    ComLegacy port;
    char buf[32];
    EXPECT_EQ(port.Com_Read(buf, sizeof buf), -1);   // closed: the device is not touched
    EXPECT_EQ(port.Com_Write("x", 1), -1);
    const auto rec = recordFor(rx.slavePath());
    // Open and state both report 1 for an open port; this file compares the raw numbers.
    ASSERT_EQ(port.Com_Open(&rec), 1);
    EXPECT_EQ(port.Com_GetState(), 1);

    ComLegacy second;
    EXPECT_EQ(second.Com_Open(&rec), -1);    // a second open of the same port is refused
    EXPECT_EQ(port.Com_Open(nullptr), -1);   // and so is a reopen while it is open

    ASSERT_TRUE(rx.send(std::string("hello")));
    std::string got;
    // Bytes may come in pieces over several reads, so each positive read is appended until the
    // whole word is in; reads of 0 or -1 add nothing.
    ASSERT_TRUE(testwait::waitFor([&] {
        const int n = port.Com_Read(buf, sizeof buf);
        if (n > 0) got.append(buf, static_cast<std::size_t>(n));
        return got == "hello";
    }));
    EXPECT_EQ(port.Com_Write("ping", 4), 4);
    // Polled, since the written bytes reach the fake receiver on its side of the terminal only
    // after a while.
    EXPECT_TRUE(testwait::waitFor([&] { return rx.received() == "ping"; }));

    rx.hangUp();
    // After the hang-up a read soon fails, and that failure also moves the port's own state to -1.
    EXPECT_TRUE(testwait::waitFor([&] { return port.Com_Read(buf, sizeof buf) == -1; }));
    EXPECT_EQ(port.Com_GetState(), -1);
}

// The fake receiver's hang-up, on which the reconnect tests build: when it returns, the name can no
// longer be opened, and while the fake lives no new terminal takes its number, so a library still
// reopening the name cannot catch another test's terminal.
TEST(ComLegacyPty, AHangUpRemovesTheNameAtOnceAndKeepsTheNumber) {
    for (int round = 0; round < 20; ++round) {   // the race with the serving thread, many times over
        fakereceiver::FakeReceiver rx;
        ComLegacy port;
        const auto rec = recordFor(rx.slavePath());
        ASSERT_EQ(port.Com_Open(&rec), 1);
        ASSERT_EQ(port.Com_Write("x", 1), 1);   // the fake serves: it waits on the line again after this
        ASSERT_TRUE(testwait::waitFor([&] { return rx.received() == "x"; }));
        rx.hangUp();
        // access with F_OK must fail straight after hangUp returns, with no waiting, or a reopen
        // could still find the name.
        EXPECT_NE(::access(rx.slavePath().c_str(), F_OK), 0) << "round " << round;
        port.Com_Close();
        ComLegacy reopen;
        EXPECT_EQ(reopen.Com_Open(&rec), -1) << "round " << round;
        // Made while rx still lives, so it must be given a different terminal number.
        fakereceiver::FakeReceiver next;
        EXPECT_NE(next.slavePath(), rx.slavePath()) << "round " << round;
    }
}

TEST(ComLegacyPty, OpenPathRules) {
    fakereceiver::FakeReceiver rx;
    _TComChannelDetails byName;
    // substr(5) drops the five characters of "/dev/", so "/dev/pts/4" becomes "pts/4".
    setField(byName.portName, rx.slavePath().substr(5));   // "pts/N": opened as /dev/pts/N
    byName.baud = 9600;
    ComLegacy port;
    EXPECT_EQ(port.Com_Open(&byName), 1);
    // A record with neither a path nor a name, like a null record, gives nothing to open.
    _TComChannelDetails none;
    none.baud = 9600;
    ComLegacy other;
    EXPECT_EQ(other.Com_Open(&none), -1);
    EXPECT_EQ(other.Com_Open(nullptr), -1);
    auto odd = recordFor(rx.slavePath(), 12345);   // a baud the line cannot take
    ComLegacy third;
    // The first port is closed before the odd-baud open, so that failure comes from the baud and
    // not from the refusal of a second open shown above.
    port.Com_Close();
    EXPECT_EQ(third.Com_Open(&odd), -1);
    EXPECT_EQ(third.Com_GetState(), -1);
}

TEST(ComLegacyPty, SilentPortWalksTimeoutReopenFatalWithAFakeClock) {
    fakereceiver::FakeReceiver rx;
    auto port = std::make_unique<ComLegacy>(ReadTimeouts{0, 0, 0});   // empty reads return at once
    const auto rec = recordFor(rx.slavePath());
    ASSERT_EQ(port->Com_Open(&rec), 1);
    platform::FakeClock clock;
    std::vector<int> states;
    std::mutex m;
    struct Ctx {
        std::vector<int>* states;
        std::mutex* m;
    } ctx{&states, &m};
    // Device id 1, mask 10, and a sleep function that only advances the fake clock, so the retry
    // pauses cost no real time.
    SerialEngine engine(std::move(port), 1,
                        [](int, int type, void* data, int, void* user) {
                            auto* c = static_cast<Ctx*>(user);
                            std::lock_guard lock(*c->m);
                            if (type == MsgPortState) c->states->push_back(*static_cast<int*>(data));
                        },
                        10, &ctx, [&](int ms) { clock.advance(ms); });
    engine.Start();
    // The engine reads on its own thread; 30 seconds is only an upper bound for the walk to the
    // fatal state.
    ASSERT_TRUE(testwait::waitFor([&] { return engine.GetPortState() == PortFatalError; }, std::chrono::milliseconds(30000)));
    std::lock_guard lock(m);
    EXPECT_EQ(states, (std::vector<int>{PortTimeout, PortFatalError}));
    // Only the engine's sleeps move the fake clock, so it ends at its start of 1,000,000 ms plus
    // four pauses of 500 ms, 1,002,000 in all.
    EXPECT_EQ(clock.nowMs(), 1'000'000 + 4 * 500);
}

// --- enumeration and USB restart on a fake sysfs tree ---------------------------------------------

namespace {

// A throwaway root laid out like /sys and /run; mkdtemp fills in the XXXXXX of the template in
// place, and the tree is removed with the object.
struct FakeSys {
    fs::path root;
    FakeSys() {
        char tmpl[] = "/tmp/satio_sysfs_XXXXXX";
        root = ::mkdtemp(tmpl);
    }
    ~FakeSys() { fs::remove_all(root); }
    void write(const fs::path& rel, const std::string& text) {
        fs::create_directories((root / rel).parent_path());
        // Each value gets a trailing newline, as sysfs and udev files have.
        std::ofstream(root / rel) << text << "\n";
    }
    std::string read(const fs::path& rel) {
        std::ifstream in(root / rel);
        std::string s;
        // Only the first line comes back, without its newline, which is how the authorized values
        // are compared below.
        std::getline(in, s);
        return s;
    }
    // A tty whose device sits at devDir (relative to root), with a driver link when driver is set.
    void tty(const std::string& name, const fs::path& devDir, const std::string& driver) {
        fs::create_directories(root / devDir);
        fs::create_directories(root / "sys/class/tty" / name);
        // As in real sysfs, the class entry's device link points at the device directory, and the
        // driver link sits inside that directory.
        fs::create_symlink(root / devDir, root / "sys/class/tty" / name / "device");
        // An empty driver leaves no link; ttyACM0 is set up this way and must not be listed.
        if (!driver.empty()) {
            fs::create_directories(root / "sys/bus/drivers" / driver);
            fs::create_symlink(root / "sys/bus/drivers" / driver, root / devDir / "driver");
        }
    }
};

}  // namespace

TEST(Enumeration, SerialPortsFromSysfs) {
    FakeSys sys;
    const fs::path usb = "sys/devices/pci0/usb1/1-1";
    sys.write(usb / "idVendor", "0403");
    sys.write(usb / "product", "A receiver adapter with a rather long product name");
    sys.tty("ttyUSB0", usb / "1-1:1.0/ttyUSB0", "ftdi_sio");
    sys.tty("ttyS0", "sys/devices/platform/serial8250/tty/ttyS0", "serial8250");
    sys.write("sys/class/tty/ttyS0/type", "0");   // no UART fitted
    sys.tty("ttyS1", "sys/devices/pnp0/00:01/tty/ttyS1", "serial");
    sys.write("sys/class/tty/ttyS1/type", "4");
    sys.tty("ttyACM0", "sys/devices/pci0/usb1/1-2/1-2:1.0/tty/ttyACM0", "");   // no driver
    sys.tty("tty5", "sys/devices/virtual/tty5", "vt");                          // not a serial port
    sys.tty("ttyACM1", "sys/devices/pci0/usb1/1-3/1-3:1.0/tty/ttyACM1", "cdc_acm");
    sys.write("sys/class/tty/ttyACM1/dev", "166:1");
    sys.write("run/udev/data/c166:1", "E:ID_MODEL=Model_From_Udev");

    std::vector<_TComChannelDetails> list;
    findSerialPorts(sys.root.string(), list);
    // Of the seven ttys only three are listed: ttyS0 has type 0, ttyACM0 has no driver and tty5's
    // driver is vt.
    ASSERT_EQ(list.size(), 3u);
    EXPECT_STREQ(list[0].portName, "/dev/ttyACM1");
    // Taken from the udev data file keyed by the tty's dev number, c166:1, and its ID_MODEL entry.
    EXPECT_STREQ(list[0].description, "Model_From_Udev");
    EXPECT_STREQ(list[1].portName, "/dev/ttyS1");
    // With no product or udev model, the description is the driver's name.
    EXPECT_STREQ(list[1].description, "serial");
    EXPECT_STREQ(list[2].devicePath, "/dev/ttyUSB0");
    // The product name comes from the USB device two levels above the tty and is cut to 31
    // characters, here "A receiver adapter with a rathe".
    EXPECT_EQ(std::string(list[2].description), std::string("A receiver adapter with a rather long product name").substr(0, 31));
    // Built as "ComPorts:", the stored 31-character description, then the device path in brackets.
    EXPECT_EQ(deviceDescriptionText(list[2]), "ComPorts:A receiver adapter with a rathe (/dev/ttyUSB0)");
    EXPECT_EQ(list[2].kind, kKindSerial);
}

TEST(Enumeration, ExtraPortsAndNameMapping) {
    std::vector<_TComChannelDetails> list;
    // Paths are taken whole up to the longest a path may be; a longer one names nothing.
    const std::string longLink = "/tmp/" + std::string(300, 'x');
    const std::string longest = "/" + std::string(PATH_MAX - 2, 'y');
    // Six colon-separated fields: the empty one between "::" is skipped, the 305-character path
    // and the PATH_MAX-1-character path are kept, and the last, PATH_MAX+1 characters long, is
    // dropped, leaving four.
    addExtraPorts("/dev/pts/3::/tmp/ttyV0:" + longLink + ":" + longest + ":/" + std::string(PATH_MAX, 'z'), list);
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(deviceFileName(list[0]), "/dev/pts/3");
    EXPECT_EQ(deviceFileName(list[1]), "/tmp/ttyV0");
    EXPECT_EQ(deviceFileName(list[2]), longLink);
    EXPECT_EQ(deviceFileName(list[3]), longest);
    EXPECT_EQ(deviceDescriptionText(list[3]), "ComPorts:Extra port (" + longest + ")");
    const struct {
        const char* in;
        const char* out;
    } names[] = {{"COM1", "/dev/ttyS0"}, {"COM12", "/dev/ttyS11"}, {"COM0", "COM0"}, {"com3", "/dev/ttyS2"},
                 {"7", "/dev/ttyS6"}, {"COM3x", "COM3x"},
                 {"/dev/serial/by-id/usb-X-if00", "/dev/serial/by-id/usb-X-if00"}};
    // COMn and a bare n map to /dev/ttyS(n-1), in any case; COM0, a name with trailing text and a
    // full path come back unchanged.
    for (const auto& n : names) EXPECT_EQ(mapDeviceName(n.in), n.out) << n.in;
    // A port the settings file names in [ComPorts] (the rule is platform::comPortDevicePath's).
    FakeSys settings;
    // Lines end in CRLF and in a lone CR, so the settings reader must cope with both endings.
    settings.write("Trendal.ini", "[ComPorts]\r\nCOM3=/dev/serial/by-id/usb-X-if00\r");
    const std::string ini = (settings.root / "Trendal.ini").string();
    EXPECT_EQ(mapDeviceName("COM3", ini), "/dev/serial/by-id/usb-X-if00");
    // COM4 is not in the [ComPorts] section, so the numeric rule applies.
    EXPECT_EQ(mapDeviceName("COM4", ini), "/dev/ttyS3");
}

TEST(Enumeration, UsbRestartMatchesExactSerialAndVendor) {
    FakeSys sys;
    // Each device gets an authorized value that a restart would overwrite with "1", so untouched
    // devices can be told apart.
    auto device = [&](const std::string& dir, const char* vid, const char* pid, const char* serial) {
        const fs::path d = fs::path("sys/bus/usb/devices") / dir;
        sys.write(d / "idVendor", vid);
        sys.write(d / "idProduct", pid);
        sys.write(d / "serial", serial);
        sys.write(d / "authorized", "untouched");
    };
    device("1-1", "046d", "c31c", "A1");    // a keyboard with the same serial
    device("1-2", "0403", "6001", "A12");   // an adapter whose serial only contains it
    device("1-3", "0403", "6015", "A1");
    device("1-4", "1d1c", "a100", "B7");
    EXPECT_EQ(restartUsbDevice(sys.root.string(), "1"), 0);
    // A serial of "1" only occurs inside other serials and an empty serial matches none, so
    // nothing is restarted.
    EXPECT_EQ(restartUsbDevice(sys.root.string(), ""), 0);
    // Only 1-3 matches: 1-1 has the serial but another vendor, and 1-2's serial merely contains
    // "A1".
    EXPECT_EQ(restartUsbDevice(sys.root.string(), "A1"), 1);
    EXPECT_EQ(sys.read("sys/bus/usb/devices/1-3/authorized"), "1");
    EXPECT_EQ(sys.read("sys/bus/usb/devices/1-1/authorized"), "untouched");
    EXPECT_EQ(sys.read("sys/bus/usb/devices/1-2/authorized"), "untouched");
    EXPECT_EQ(restartUsbDevice(sys.root.string(), "B7", 0x1D1C, 0xA100), 1);
    // When vendor and product are given both must match, so a product of 0xA101 finds nothing.
    EXPECT_EQ(restartUsbDevice(sys.root.string(), "B7", 0x1D1C, 0xA101), 0);
}

// --- FTDI back-end through fakes --------------------------------------------------------------------

namespace {

// Logs every call by name in order and fails only the call whose zero-based index equals failAt; a
// successful read returns 0 bytes and a successful write reports the whole size.
struct FakeFtdi final : FtdiApi {
    std::vector<std::string>* calls;
    int failAt = -1;   // index of the call that fails
    explicit FakeFtdi(std::vector<std::string>* c) : calls(c) {}
    int step(const std::string& name) {
        calls->push_back(name);
        // The index is taken after the push, so the first call, init, is index 0.
        return static_cast<int>(calls->size()) - 1 == failAt ? -1 : 0;
    }
    int init() override { return step("init"); }
    void deinit() override { step("deinit"); }
    int usbOpenDesc(int v, int p, const char* s) override {
        return step("open " + std::to_string(v) + " " + std::to_string(p) + " " + (s ? s : "-"));
    }
    int usbClose() override { return step("close"); }
    int setLatencyTimer(unsigned char ms) override { return step("latency " + std::to_string(ms)); }
    int readChunkSize(unsigned s) override { return step("rchunk " + std::to_string(s)); }
    int writeChunkSize(unsigned s) override { return step("wchunk " + std::to_string(s)); }
    int setBaudrate(int b) override { return step("baud " + std::to_string(b)); }
    int readData(unsigned char*, int) override { return step("read") == 0 ? 0 : -1; }
    int writeData(const unsigned char*, int size) override { return step("write") == 0 ? size : -1; }
    int purgeRx() override { return step("purgeRx"); }
    int purgeTx() override { return step("purgeTx"); }
    int usbReset() override { return step("reset"); }
};

_TComChannelDetails ftdiRecord() {
    _TComChannelDetails r;
    r.kind = kKindLibftdi;
    r.vendorId = 0x0403;
    r.productId = 0x6001;
    setField(r.serial, "FT1234");
    r.baud = 57600;
    return r;
}

}  // namespace

TEST(ComLibftdi, OpenSequenceAndFailure) {
    std::vector<std::string> calls;
    std::vector<std::string> restarted;
    ComLibftdi port(std::make_unique<FakeFtdi>(&calls), [&](const _TComChannelDetails& r) {
        restarted.push_back(r.serial);
        return 1;
    });
    char buf[8];
    // A read on a port that was never opened fails without a single call into the API.
    EXPECT_EQ(port.Com_Read(buf, 8), -1);
    EXPECT_TRUE(calls.empty());
    const auto rec = ftdiRecord();
    ASSERT_EQ(port.Com_Open(&rec), 1);
    // The ids are logged in decimal: 0x0403 is 1027 and 0x6001 is 24577; the baud comes from the
    // record.
    EXPECT_EQ(calls, (std::vector<std::string>{"init", "open 1027 24577 FT1234", "latency 16", "rchunk 256", "wchunk 256", "baud 57600"}));
    EXPECT_EQ(port.Com_Open(nullptr), -1);   // open already
    EXPECT_EQ(port.Com_Write("ab", 2), 2);
    calls.clear();
    // The driver reset closes and deinitialises, then hands the record to the restart function and
    // returns its result, 1 here; the port stays closed, so the next write fails.
    EXPECT_EQ(port.Com_ResetDriver(), 1);
    EXPECT_EQ(calls, (std::vector<std::string>{"close", "deinit"}));
    EXPECT_EQ(restarted, std::vector<std::string>{"FT1234"});
    EXPECT_EQ(port.Com_Write("ab", 2), -1);

    std::vector<std::string> failing;
    auto api = std::make_unique<FakeFtdi>(&failing);
    // Index 1 is the USB open; the failed open still ends with deinit and leaves the state at -1.
    api->failAt = 1;   // the USB open
    ComLibftdi broken(std::move(api), {});
    EXPECT_EQ(broken.Com_Open(&rec), -1);
    EXPECT_EQ(failing.back(), "deinit");
    EXPECT_EQ(broken.Com_GetState(), -1);
}

TEST(ComLibftdi, EnumerationFilters) {
    struct FakeUsb final : UsbEnumerator {
        std::vector<UsbDeviceInfo> devices{
            {"001", 0x0403, 0x6001, "S1", "FT232R"},   {"002", 0x0403, 0x6015, "S2", "FT231X"},
            {"003", 0x0403, 0x6001, "", "No serial"},  {"004", 0x1D1C, 0xA100, "S4", "Receiver"},
            {"005", 0x1D1C, 0xA101, "S5", "Other"},    {"006", 0x046D, 0xC31C, "S6", "Keyboard"}};
        int find(int vendor, int product, std::vector<UsbDeviceInfo>& out) override {
            int n = 0;
            for (const auto& d : devices)
                if (d.vendorId == vendor && (product == 0 || d.productId == product)) {
                    out.push_back(d);
                    ++n;
                }
            return n;
        }
    } usb;
    std::vector<_TComChannelDetails> list;
    findFtdiDevices(usb, list);
    std::vector<std::string> names;
    for (const auto& r : list) names.push_back(deviceDescriptionText(r) + " " + deviceFileName(r));
    // Kept are the two FTDI adapters with serials and the 0x1D1C:0xA100 receiver; the adapter
    // without a serial, the 0xA101 device and the keyboard are dropped. Each entry reads
    // "LibFtdi:product (serial)" and uses its serial as the file name.
    EXPECT_EQ(names, (std::vector<std::string>{"LibFtdi:FT232R (S1) S1", "LibFtdi:FT231X (S2) S2", "LibFtdi:Receiver (S4) S4"}));
}
