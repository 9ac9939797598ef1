// The wiring of the main window: what joins the receivers, the transformation, guidance, the
// scene and the machine link. The window (Main.cpp) keeps its menus, layout, keys and forms and
// owns one TWiring; everything that carries a position, a guidance result or a machine record
// from one layer to the next lives here.
//
// The road of a position: a receiver reader stores a sentence and hands the position on as a
// TLocalPosition (receiver hook NewPosition) -> NewXYZPos of the guidance step, which hands the
// antenna position to the status window and runs the step -> the status window's step returns a
// TGuidanceResult -> its texts, the head-up panels and record 101 (MachineRecord) are built from
// that result.
#pragma once
#include "GuidanceStep.h"
#include "Housekeeping.h"
#include "MachineLink.h"

#include <memory>

class TMainForm;
class TMainGuidanceHooks;
class TMainHousekeepingHooks;
class TQtWatchedPort;
class TGnssMessageReceiver;
class TSerialReceiverInput;
class TStatusGuidance;
struct TStatusStepInput;
struct TTerrainHost;
struct THudHost;
struct TViewHost;
struct TDesignHost;

class TWiring {
public:
    explicit TWiring(TMainForm& form);
    ~TWiring();
    TWiring(const TWiring&) = delete;
    TWiring& operator=(const TWiring&) = delete;

    // The receivers' links to the transformation, the NTRIP client and guidance; the serial input
    // on the window's ports; the machine link's simulated positions.
    void InstallReceiverHooks();
    // The receiver input ends before the window's ports and the scene go.
    void ReleaseReceivers();
    // The serial receiver input of the main window's ports (none before InstallReceiverHooks).
    TSerialReceiverInput* SerialInput() { return serialInput_.get(); }
    // The once-a-second watchdogs on the window's two serial ports.
    void WatchPorts();

    // The guidance step's view of the program: state, scene, hooks, clock.
    TGuidanceContext GuidanceContext();
    // The values of the rest of the program that one status step reads.
    TStatusStepInput StatusInputNow() const;
    // The once-a-second step's view of the program.
    THousekeepingContext HousekeepingContext();

    // The values of the outgoing machine records, from the status window's last result, the
    // receiver records and the machine set-up: the one place they are gathered, whichever step
    // sends (the status step, the main timer's schedule, the joystick step).
    TMachineSendValues MachineRecord() const;
    void SendMachineRecord101() const;
    // The status window's calls out: the proximity alarm and record 101.
    void ConnectStatusWindow(TStatusGuidance& status);

    // What the scene, its head-up display, the views and the project loader ask of the window.
    TTerrainHost SceneHost();
    THudHost HudHost();
    TViewHost ViewHost();
    TDesignHost DesignHost();

private:
    TMainForm& form_;
    std::unique_ptr<TMainGuidanceHooks> guidanceHooks_;
    std::unique_ptr<TMainHousekeepingHooks> housekeepingHooks_;
    std::unique_ptr<TQtWatchedPort> gpsWatchPort_, machineWatchPort_;
    std::unique_ptr<TGnssMessageReceiver> gnssReceiver_;
    std::unique_ptr<TSerialReceiverInput> serialInput_;
};
