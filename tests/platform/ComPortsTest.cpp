#include "ComPorts.h"
#include "Paths.h"

#include "../tervio/support/TempFolder.h"

#include <gtest/gtest.h>

namespace {

TEST(ComPorts, PortNamesMapToTheSettingsPathElseTheBuiltInSerialPort) {
    TempFolder dir;
    const std::string ini = dir.write("Trendal.ini",
                                      "[Com]\r\nCOM4=/dev/wrong-section\r\n"
                                      "[comports]\r\nCOM5=/dev/serial/by-id/usb-Receiver_1234-if00-port0\r\n"
                                      "com7 = /dev/ttyACM0 \r\nCOM8=\r\nCOM10=/dev/ttyUSB1\r\n");
    const struct {
        const char* name;
        const char* settings;   // the settings file, or "" for none
        const char* device;
    } cases[] = {
        {"COM5", "ini", "/dev/serial/by-id/usb-Receiver_1234-if00-port0"},
        {"com5", "ini", "/dev/serial/by-id/usb-Receiver_1234-if00-port0"},   // letter case as on Windows
        {"5", "ini", "/dev/serial/by-id/usb-Receiver_1234-if00-port0"},      // a bare port number
        {"COM7", "ini", "/dev/ttyACM0"},                                     // key case and blanks
        {"COM10", "ini", "/dev/ttyUSB1"},
        {"COM1", "ini", "/dev/ttyS0"},                                       // no key: the built-in port
        {"COM4", "ini", "/dev/ttyS3"},                                       // only [ComPorts] counts
        {"COM8", "ini", "/dev/ttyS7"},                                       // an empty value names nothing
        {"COM12", "", "/dev/ttyS11"},                                        // no settings file
        {"COM5", "missing", "/dev/ttyS4"},                                   // a settings file that is not there
        {"COM0", "ini", "COM0"},                                             // no port 0
        {"0", "ini", "0"},
        {"COM3x", "ini", "COM3x"},
        {"COM", "ini", "COM"},
        {"COM-3", "ini", "COM-3"},
        {"COM999999", "ini", "COM999999"},                                   // too long for a port number
        {"", "ini", ""},
        {"/dev/pts/4", "ini", "/dev/pts/4"},                                 // a path stays a path
        {"/dev/serial/by-id/x", "", "/dev/serial/by-id/x"},
    };
    for (const auto& c : cases) {
        const std::string settings = std::string(c.settings) == "ini"       ? ini
                                     : std::string(c.settings) == "missing" ? dir.file("none/Trendal.ini")
                                                                            : std::string();
        EXPECT_EQ(platform::comPortDevicePath(std::string_view(c.name), settings), c.device)
            << c.name << " with settings " << c.settings;
    }
    // Port numbers as the settings hold them.
    EXPECT_EQ(platform::comPortDevicePath(5, ini), "/dev/serial/by-id/usb-Receiver_1234-if00-port0");
    EXPECT_EQ(platform::comPortDevicePath(2, ini), "/dev/ttyS1");
    EXPECT_EQ(platform::comPortDevicePath(0, ini), "COM0");
    EXPECT_EQ(platform::comPortDevicePath(-1, ini), "COM-1");
}

TEST(ComPorts, LibrariesFindTheProgramsSettingsFile) {
    TempFolder program, fallback, empty;
    EXPECT_EQ(platform::findSettingsFile(program.path(), fallback.path()), "") << "neither folder has one";
    const std::string inFallback = fallback.write("Trendal.ini", "");
    EXPECT_EQ(platform::findSettingsFile(program.path(), fallback.path()), inFallback);
    const std::string inProgram = program.write("TRENDAL.INI", "");
    EXPECT_EQ(platform::findSettingsFile(program.path(), fallback.path()), inProgram) << "the program folder's first";
    EXPECT_EQ(platform::findSettingsFile("", fallback.path()), inFallback);
    empty.write("Trendal.ini/x", "");   // a folder of that name is no settings file
    EXPECT_EQ(platform::findSettingsFile(empty.path(), ""), "");
}

}  // namespace
