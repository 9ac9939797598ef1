// Driving the program without a receiver or without a machine. Receiver type 4 ("Joystick /
// Keyboard") moves a simulated antenna on every main-timer tick; machine system 4 moves a
// simulated excavator bucket; keys and a joystick set the rates of these motions and the joint
// angles of the machine model. Under machine system 3 the joystick's four buttons run
// programmable functions instead.
//
// Everything here runs on the main thread. The joystick device is read without blocking; the
// main window polls it (from a socket notifier on Fd() or from its timer) and hands deliveries to
// DoXYMove / DoZMove.
#pragma once
#include "Clock.h"
#include "GuidanceStep.h"

#include <cstdint>
#include <optional>
#include <string>

// Joint angles of the simulated machine model, degrees.
struct TSimJoints {
    double BoomAngle = 165, ArmAngle = 225, BucketAngle = 270;
    double Pitch = 0, Roll = 0, BucketTilt = 0;
};

inline constexpr std::int32_t kJoyCentre = 0x7FFF;

struct TJoystickSim {
    bool JoystickEnabled = false;   // joystick input is used
    std::int32_t JoyX = kJoyCentre, JoyY = kJoyCentre, JoyZ = kJoyCentre;  // 0..65535
    // Bit n-1: button n down (1..4); bit n+7: button n changed since the last delivery.
    std::uint16_t JoyButtons = 0;
    // Added once per main-timer tick.
    double RateDist = 0, RateHeight = 0;  // m, simulated bucket reach and height
    double RateTurn = 0;                  // gon, machine direction
    double RateX = 0, RateY = 0, RateZ = 0;  // m, antenna
    double SimBucketDist = 7.0;           // m, 4..14
    double SimBucketHeight = -3.0;        // m, -5..5
    TSimJoints Joints;
};

// Writes the simulated joints into the machine-data block (any record with these field names),
// for posing the model.
template <class MachineRecord>
void CopySimJoints(const TSimJoints& j, MachineRecord& m) {
    m.BoomAngle = static_cast<float>(j.BoomAngle);
    m.ArmAngle = static_cast<float>(j.ArmAngle);
    m.BucketAngle = static_cast<float>(j.BucketAngle);
    m.Pitch = static_cast<float>(j.Pitch);
    m.Roll = static_cast<float>(j.Roll);
    m.BucketTilt = static_cast<float>(j.BucketTilt);
}

// ---- Keyboard ---------------------------------------------------------------------------------

// One key press: an upper-case letter, or a digit with Numpad set for the numeric pad.
struct TSimKeyPress {
    char Key = 0;
    bool Numpad = false;
    bool Shift = false;
};

enum class TSimTarget { RateX, RateY, RateTurn, RateZ, RateDist, RateHeight, BoomAngle, ArmAngle, BucketAngle, Roll, Pitch };

// A simulation key: what it changes and by how much without and with shift.
struct TSimKeyRow {
    char Key;
    bool Numpad;
    TSimTarget Target;
    double Step;
    double ShiftStep;
};
extern const TSimKeyRow kSimulationKeys[22];

struct TSimKeyResult {
    bool Matched = false;    // the key is a simulation key
    bool PoseModel = false;  // copy the joints into the machine data and pose the model
};
// Runs one key press through the table; with machine system 4 the bucket tilt then follows the
// roll. Call it for every key the main window receives.
TSimKeyResult ApplySimulationKey(TJoystickSim& sim, const TSimKeyPress& key, int exaSyst, int dozerMode);

// ---- Joystick ---------------------------------------------------------------------------------

// Functions a joystick button can run under machine system 3 (settings JoystickLine1..4).
enum class TJoystickFunction { None = 0, SavePosition = 1, NextWindow = 2, ZoomIn = 3, ZoomOut = 4, HudControl4 = 5 };

struct TJoyMoveResult {
    int Button = 0;                  // system 3: the button whose function to run, 0 none
    TJoystickFunction Function = TJoystickFunction::None;
    bool PoseModel = false;          // system 4: pose the model from the joints
    std::string Label;               // system 4: the joystick label's text
};

TJoyMoveResult DoXYMove(TJoystickSim& sim, std::uint16_t buttons, std::int32_t x, std::int32_t y, int exaSyst);
TJoyMoveResult DoZMove(TJoystickSim& sim, std::uint16_t buttons, std::int32_t z, int exaSyst);
TJoyMoveResult CalcJoyMove(TJoystickSim& sim, int exaSyst);
// The function the settings assign to a button 1..4.
TJoystickFunction JoystickFunctionFor(int button);

// "x:=%d y:=%d z:=%d Button %x längd %9f vrid %9f hojd %9f"
std::string JoystickLabelText(const TJoystickSim& sim);

// ---- The two simulation steps of the main timer -----------------------------------------------

// Where the boom foot sits relative to the rotation centre.
struct TBoomFoot {
    double DistM = 0;
    double DirectionGon = 0;  // relative to the machine direction
};

// Machine system 4: moves the simulated bucket, marks new machine data, runs NewBucketData.
void SimulatedExcavatorStep(TJoystickSim& sim, TGuidanceContext& ctx, const TBoomFoot& boomFoot);
// Receiver type 4: moves the simulated antenna and hands the position to NewXYZPos. Returns the
// joystick label's text.
std::string SimulatedReceiverStep(TJoystickSim& sim, TGuidanceContext& ctx);

// ---- Linux joystick device --------------------------------------------------------------------

// One delivery of joystick state, as the system's joystick service would send it.
struct TJoyDelivery {
    std::uint16_t Buttons = 0;   // with change marks
    std::int32_t X = kJoyCentre, Y = kJoyCentre, Z = kJoyCentre;
    bool XYMoved = false;        // call DoXYMove (also for button changes)
    bool ZMoved = false;         // call DoZMove
};

// Texts of a joystick that cannot be used.
inline constexpr const char* kJoyNoDriver = "No Joystick driver";
inline constexpr const char* kJoyCannotStart = "Joystick cannot start,and i dont know why!";
inline constexpr const char* kJoyUnplugged = "Joystick unplugged";
inline constexpr const char* kJoyGeneralError = "Joystick general error";

// Reads /dev/input/js* without blocking and delivers "changes only": at most every 100 ms, and
// only when an axis moved by the threshold or a button changed.
class TLinuxJoystick {
public:
    static constexpr platform::Millis kDeliveryPeriodMs = 100;
    static constexpr std::int32_t kMoveThreshold = 1000;
    static constexpr int kMaxEventsPerPoll = 64;

    TLinuxJoystick() = default;
    ~TLinuxJoystick();
    TLinuxJoystick(const TLinuxJoystick&) = delete;
    TLinuxJoystick& operator=(const TLinuxJoystick&) = delete;

    // Opens the device; on failure returns false with the operator's text in `error`.
    bool Open(const std::string& path, std::string& error);
    // Takes over an already open descriptor (made non-blocking here).
    void Attach(int fd);
    void Close();
    int Fd() const { return fd_; }
    bool IsOpen() const { return fd_ >= 0; }

    // Reads what is pending. A device that went away closes and sets `error`.
    std::optional<TJoyDelivery> Poll(platform::Millis now, std::string* error = nullptr);

private:
    int fd_ = -1;
    std::uint16_t down_ = 0;
    std::int32_t axes_[3] = {kJoyCentre, kJoyCentre, kJoyCentre};
    std::uint16_t deliveredDown_ = 0;
    std::int32_t delivered_[3] = {kJoyCentre, kJoyCentre, kJoyCentre};
    platform::Millis lastDelivery_ = 0;
    bool delivered0_ = false;
};
