/*
 * Picks the receivers' device paths from the settings file and the COM port numbers, opens GNSS1
 * and, with dual receivers, GNSS2 through the device library, and stores the handles in the shared
 * GnssBinding. It can also send the set-up commands and builds the status window's port text.
 * OpenLibSatioReceivers calls the other library helpers; SerialStartCommands and SerialPortLabel
 * serve the plain serial ports.
 */
#include "StartReceivers.h"

#include "ComPorts.h"
#include "GPS.h"
#include "IniFile.h"
#include "IniUtils.h"
#include "Satio.h"
#include "satio.h"

#include <cstdio>

std::string ReceiverDeviceName(const std::string& configured, int comPortNumber, const std::string& settingsFile) {
    // A configured name takes precedence over the port number; with no name and a port below 1,
    // the empty result means there is no device.
    if (!configured.empty()) return platform::comPortDevicePath(std::string_view(configured), settingsFile);
    if (comPortNumber >= 1) return platform::comPortDevicePath(comPortNumber, settingsFile);
    return {};
}

std::vector<std::string> SerialStartCommands(int gpsJavadStyle) {
    // Any GpsJavadStyle other than 1 or 2 sends no commands.
    if (gpsJavadStyle == 1) return {"%%em,dev/ser/a,/msg/nmea/GGA:0.2\r"};
    if (gpsJavadStyle == 2) return {"em,,jps/MP:0.2\r", "em,,jps/NP:0.2\r"};
    return {};
}

std::string ConfiguredReceiverPort(const std::string& settingsFile, const char* key) {
    // Both an empty settings-file name and a missing key give an empty name, so ReceiverDeviceName
    // falls back to the port number.
    if (settingsFile.empty()) return {};
    return platform::IniFile::find(settingsFile, "libSatio", key).value_or(std::string());
}

TReceiverOpenResult OpenLibSatioReceivers(const TReceiverOpenInput& in) {
    TReceiverOpenResult r;
    TGnssBinding& b = GnssBinding();
    b.GpsType = in.GpsType;
    const std::string name1 = ReceiverDeviceName(ConfiguredReceiverPort(in.IniFile, "PortGNSS1"), in.GpsComPort, in.IniFile);
    // With no device name, nothing is opened and the handle stays 0; any handle below 1 counts as
    // unavailable below and adds an error message.
    r.GnssDevice1 = name1.empty() ? 0
                                  : OpenGnssDevice(name1, IniReadIntDef("libSatio", "BaudGNSS1", kDefaultGnssBaud, in.IniFile),
                                                   GpsData[kPositionRecord]);
    if (!name1.empty()) NoteOpenResult(b.OpenFailure1, "GNSS1", name1, r.GnssDevice1);
    if (r.GnssDevice1 < 1) r.Errors.emplace_back("GNSS master(position) receiver unavailable");
    if (in.DualReceivers) {
        // GNSS2 falls back to the machine's COM port number, not to the GPS port.
        const std::string name2 = ReceiverDeviceName(ConfiguredReceiverPort(in.IniFile, "PortGNSS2"), in.MachineComPort, in.IniFile);
        if (!name2.empty())
            r.GnssDevice2 = OpenGnssDevice(name2, IniReadIntDef("libSatio", "BaudGNSS2", kDefaultGnssBaud, in.IniFile),
                                           GpsData[kDirectionRecord]);
        if (!name2.empty()) NoteOpenResult(b.OpenFailure2, "GNSS2", name2, r.GnssDevice2);
        if (r.GnssDevice2 < 1) r.Errors.emplace_back("GNSS slave(direction) receiver unavailable");
    }
    // A negative handle from a failed open is stored as 0 in the binding, while r keeps the raw
    // value that the port label reads.
    b.GnssDevice1 = std::max(0, r.GnssDevice1);
    b.GnssDevice2 = std::max(0, r.GnssDevice2);
    if (in.SendStartCommands) {
        // Each command to GNSS1 and then GNSS2; the library refuses a handle of 0.
        for (const char* command : kNavComStartCommands) {
            const std::string line = std::string(command) + "\r\n";
            for (int h : {r.GnssDevice1, r.GnssDevice2}) GNSS_SendMsg(h, line.data(), static_cast<int>(line.size()));
        }
    }
    r.PortLabel = LibSatioPortLabel(r.GnssDevice1, r.GnssDevice2, in.DualReceivers);
    return r;
}

std::string LibSatioPortLabel(int device1, int device2, bool dualReceivers) {
    const auto state = [](int h, const char* prefix, const char* trail) {
        std::string s = prefix;
        // A handle below 1 is reported as NOT OPEN without querying the library; otherwise, a
        // device state below PortConnected is reported as FAIL.
        if (h < 1)
            s += "NOT OPEN";
        else
            s += GNSS_GetDeviceState(h) < PortConnected ? "FAIL" : "OPEN";
        return s + trail;
    };
    // The GNSS1 part ends with a space so that the GNSS2 part can follow; with a single receiver,
    // that space stays at the end of the label.
    std::string label = state(device1, "COM GNSS1:", " ");
    if (dualReceivers) label += state(device2, "COM GNSS2:", "");
    return label;
}

std::string SerialPortLabel(int gpsPort, int gpsBaud, bool gpsOpen, int machinePort, int machineBaud, bool machineOpen) {
    char text[160];
    // Output longer than the 160-byte buffer is truncated; for example, (1, 9600, false, 2, 19200,
    // true) gives "GPS Com1 9600 baud NOT OPEN Machine Com2 19200 baud ".
    std::snprintf(text, sizeof text, "GPS Com%d %d baud %sMachine Com%d %d baud %s", gpsPort, gpsBaud,
                  gpsOpen ? "" : "NOT OPEN ", machinePort, machineBaud, machineOpen ? "" : "NOT OPEN ");
    return text;
}
