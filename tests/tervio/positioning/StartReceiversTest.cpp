/*
 * Tests how a receiver's device name is chosen, which start commands each serial style sends, the
 * port label texts, and how OpenLibSatioReceivers opens GNSS receivers from a [libSatio] setting.
 * The opening tests run a FakeReceiver on a pseudo terminal and put its slave path both in
 * SATIO_EXTRA_PORTS and in PortGNSS1. They keep the library's lock in a PrivateRuntimeFolder.
 * Opened devices and the OpenFailure1 text live in shared state, so each of those tests ends with
 * CloseGnssDevices or by clearing OpenFailure1 before the next test runs.
 */
#include "GPS.h"
#include "Satio.h"
#include "StartReceivers.h"
#include "satio.h"
#include "WaitFor.h"

#include "../support/TempFolder.h"
#include "FakeReceiver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

namespace {

// The device library's one-process lock in a folder of this test's own: another test process, or
// a program running beside the tests, holds the lock of the usual folder.
class PrivateRuntimeFolder {
public:
    // Saves any existing value before overwriting it (the 1 tells setenv to replace it), so the
    // destructor can put it back.
    PrivateRuntimeFolder() {
        if (const char* old = std::getenv("XDG_RUNTIME_DIR")) saved_ = old;
        ::setenv("XDG_RUNTIME_DIR", folder_.path().c_str(), 1);
    }
    // Unsets the variable when there was none before, so later tests do not inherit a path to a
    // folder that is deleted right after this body.
    ~PrivateRuntimeFolder() {
        if (saved_) ::setenv("XDG_RUNTIME_DIR", saved_->c_str(), 1);
        else ::unsetenv("XDG_RUNTIME_DIR");
    }
    PrivateRuntimeFolder(const PrivateRuntimeFolder&) = delete;
    PrivateRuntimeFolder& operator=(const PrivateRuntimeFolder&) = delete;

private:
    // Members are built before the constructor body runs, so this folder's path already exists
    // when the constructor hands it to setenv.
    TempFolder folder_;
    std::optional<std::string> saved_;
};

// An explicit name wins as given. An empty name with port 3 gives /dev/ttyS2, one less than the
// port number. Port 5 takes the COM5 path from [ComPorts], and so does the name COM5. Port 0 with
// no name gives an empty string.
TEST(StartReceivers, DeviceNameComesFromTheSettingElseTheSerialPortNumber) {
    TempFolder home;
    const std::string ini = home.write("Trendal.ini", "[ComPorts]\r\nCOM5=/dev/serial/by-id/usb-Rx-if00\r\n");
    EXPECT_EQ(ReceiverDeviceName("/dev/ttyUSB0", 3, ini), "/dev/ttyUSB0");
    EXPECT_EQ(ReceiverDeviceName("", 3, ini), "/dev/ttyS2");
    EXPECT_EQ(ReceiverDeviceName("", 5, ini), "/dev/serial/by-id/usb-Rx-if00") << "the port's [ComPorts] path";
    EXPECT_EQ(ReceiverDeviceName("COM5", 3, ini), "/dev/serial/by-id/usb-Rx-if00") << "a configured port name as well";
    EXPECT_EQ(ReceiverDeviceName("", 0, ini), "");
}

TEST(StartReceivers, SerialStartCommandsByStyle) {
    EXPECT_EQ(SerialStartCommands(1), std::vector<std::string>{"%%em,dev/ser/a,/msg/nmea/GGA:0.2\r"});
    EXPECT_EQ(SerialStartCommands(2), (std::vector<std::string>{"em,,jps/MP:0.2\r", "em,,jps/NP:0.2\r"}));
    EXPECT_TRUE(SerialStartCommands(0).empty());
}

TEST(StartReceivers, PortLabels) {
    EXPECT_EQ(LibSatioPortLabel(0, 0, false), "COM GNSS1:NOT OPEN ");
    EXPECT_EQ(LibSatioPortLabel(0, 0, true), "COM GNSS1:NOT OPEN COM GNSS2:NOT OPEN");
    EXPECT_EQ(SerialPortLabel(1, 57600, true, 2, 19200, false), "GPS Com1 57600 baud Machine Com2 19200 baud NOT OPEN ");
}

// GNSS1 is the fake receiver. DualReceivers with nothing configured for GNSS2 must leave
// GnssDevice2 at 0 and yield exactly one error, for the slave receiver.
TEST(StartReceivers, OpensGnss1OnAPseudoTerminalAndSendsTheStartCommands) {
    PrivateRuntimeFolder runtime;
    fakereceiver::FakeReceiver rx;
    ::setenv("SATIO_EXTRA_PORTS", rx.slavePath().c_str(), 1);
    TempFolder dir;
    const std::string ini = dir.write("Trendal.ini", "[libSatio]\r\nPortGNSS1=" + rx.slavePath() + "\r\n");
    TReceiverOpenInput in;
    in.IniFile = ini;
    in.SendStartCommands = true;
    in.DualReceivers = true;  // GNSS2 has neither a device name nor a machine port
    const TReceiverOpenResult r = OpenLibSatioReceivers(in);
    ASSERT_GE(r.GnssDevice1, 1);
    EXPECT_EQ(r.GnssDevice2, 0);
    EXPECT_EQ(r.Errors, std::vector<std::string>{"GNSS slave(direction) receiver unavailable"});
    // rfind at position 0 is a prefix check, so more text may follow the two port parts.
    EXPECT_EQ(r.PortLabel.rfind("COM GNSS1:OPEN COM GNSS2:NOT OPEN", 0), 0u) << r.PortLabel;
    const std::string expected =
        "[output]pvt1b,onchange,,1\r\n[output]rtkstatus1b,ontime,1,1\r\n[output]nmeagga,ontime,1,1\r\n"
        "[ggamode]lp\r\n[forcetalkerid]GP\r\n";
    // The start commands reach the fake receiver asynchronously, so this polls for up to ten
    // seconds. The EXPECT after it shows the difference if the text never matched.
    testwait::waitFor([&] { return rx.received() == expected; }, std::chrono::seconds(10));
    EXPECT_EQ(rx.received(), expected);
    CloseGnssDevices();
    ::unsetenv("SATIO_EXTRA_PORTS");
}

TEST(StartReceivers, MissingReceiverIsReported) {
    TempFolder dir;
    TReceiverOpenInput in;
    in.IniFile = dir.write("Trendal.ini", "[libSatio]\r\nPortGNSS1=/dev/no-such-receiver\r\n");
    const TReceiverOpenResult r = OpenLibSatioReceivers(in);
    EXPECT_EQ(r.GnssDevice1, 0);
    EXPECT_EQ(r.Errors, std::vector<std::string>{"GNSS master(position) receiver unavailable"});
    // The status text says which name did not open and why.
    EXPECT_EQ(GnssDeviceStatusText(false), "GNSS1: /dev/no-such-receiver not opened (No such file or directory)");
    // The failure text stays in the shared binding; clearing it keeps it out of later tests'
    // status text.
    GnssBinding().OpenFailure1.clear();
}

// A receiver named by a long link (a nested folder makes it longer than any short buffer, and
// longer than the 300 characters other settings are read with) opens by its whole name; a
// dangling one says where it points.
TEST(StartReceivers, LongLinkOpensByItsWholeName) {
    PrivateRuntimeFolder runtime;
    fakereceiver::FakeReceiver rx;
    ::setenv("SATIO_EXTRA_PORTS", rx.slavePath().c_str(), 1);
    TempFolder dir;
    // Two 150-character folder names make the link path longer than 300 characters, which the
    // ASSERT below confirms.
    const std::filesystem::path folder = dir.path() / std::string(150, 'd') / std::string(150, 'e') / "by-id";
    std::filesystem::create_directories(folder);
    const std::string link = (folder / "usb-Receiver_GNSS_0123456789-if00-port0").string();
    ASSERT_GT(link.size(), 300u);
    std::filesystem::create_symlink(rx.slavePath(), link);
    TReceiverOpenInput in;
    in.IniFile = dir.write("Trendal.ini", "[libSatio]\r\nPortGNSS1=" + link + "\r\n");
    const TReceiverOpenResult r = OpenLibSatioReceivers(in);
    ASSERT_GE(r.GnssDevice1, 1);
    EXPECT_TRUE(r.Errors.empty());
    EXPECT_TRUE(GnssBinding().OpenFailure1.empty());
    // The status names the link's target, the slave path, followed by '[', rather than the long
    // link.
    EXPECT_EQ(GnssDeviceStatusText(false).rfind("GNSS1: " + rx.slavePath() + "[", 0), 0u) << GnssDeviceStatusText(false);
    CloseGnssDevices();

    std::filesystem::remove(link);
    // Pointing the link at a path that does not exist makes the second open fail. The status must
    // then name both the link and its missing target.
    std::filesystem::create_symlink(dir.path() / "pts-gone", link);
    EXPECT_EQ(OpenLibSatioReceivers(in).GnssDevice1, 0);
    EXPECT_EQ(GnssDeviceStatusText(false), "GNSS1: " + link + " not opened (link to " + dir.file("pts-gone") +
                                               ": No such file or directory)");
    GnssBinding().OpenFailure1.clear();
    ::unsetenv("SATIO_EXTRA_PORTS");
}

}  // namespace
