/*
 * Turns key presses, joystick deliveries and main-timer ticks into motion of a simulated antenna
 * and a simulated excavator bucket. Keys and joystick deliveries set rates and joint angles in a
 * TJoystickSim. SimulatedReceiverStep and SimulatedExcavatorStep then add those rates once per
 * tick, pass the new positions to the guidance code, and decay or clear the rates. Under
 * MachineSystem::MachineControl the joystick's buttons instead select a function assigned in the
 * settings. TLinuxJoystick reads the kernel joystick device without blocking and reduces its
 * events to throttled change deliveries, which callers pass to DoXYMove or DoZMove before
 * CalcJoyMove evaluates them.
 */
#include "JoystickSim.h"

#include "Angles.h"
#include "GPS.h"
#include "MachineKinds.h"
#include "MainState.h"
#include "SettingsRecord.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <linux/joystick.h>
#include <numbers>
#include <unistd.h>

// ---- Keyboard ---------------------------------------------------------------------------------

const TSimKeyRow kSimulationKeys[22] = {
    {'W', false, TSimTarget::RateX, 0.234, 11.7},
    {'Z', false, TSimTarget::RateX, -0.234, -11.7},
    {'S', false, TSimTarget::RateY, 0.234, 11.7},
    {'A', false, TSimTarget::RateY, -0.234, -11.7},
    {'F', false, TSimTarget::RateTurn, 1, 1 + 10},
    {'R', false, TSimTarget::RateTurn, -1, -1 - 10},
    {'E', false, TSimTarget::RateZ, 0.05, 0.05 + 2.468},
    {'D', false, TSimTarget::RateZ, -0.05, -0.05 - 2.468},
    {'T', false, TSimTarget::RateDist, 0.1234, 0.1234},
    {'G', false, TSimTarget::RateDist, -0.1234, -0.1234},
    {'Y', false, TSimTarget::RateHeight, 0.1234, 0.1234},
    {'H', false, TSimTarget::RateHeight, -0.1234, -0.1234},
    {'4', true, TSimTarget::BoomAngle, 2, 2},
    {'1', true, TSimTarget::BoomAngle, -2, -2},
    {'5', true, TSimTarget::ArmAngle, 2, 2},
    {'2', true, TSimTarget::ArmAngle, -2, -2},
    {'6', true, TSimTarget::BucketAngle, 2, 2},
    {'3', true, TSimTarget::BucketAngle, -2, -2},
    {'O', false, TSimTarget::Roll, 2, 2},
    {'L', false, TSimTarget::Roll, -2, -2},
    {'U', false, TSimTarget::Pitch, 2, 2},
    {'J', false, TSimTarget::Pitch, -2, -2},
};

namespace {

// Returns the chosen field by reference so that ApplySimulationKey adds to it in place. Pitch
// leaves the switch and reaches the final return, which also catches any value not listed.
double& TargetOf(TJoystickSim& sim, TSimTarget t) {
    switch (t) {
        case TSimTarget::RateX: return sim.RateX;
        case TSimTarget::RateY: return sim.RateY;
        case TSimTarget::RateTurn: return sim.RateTurn;
        case TSimTarget::RateZ: return sim.RateZ;
        case TSimTarget::RateDist: return sim.RateDist;
        case TSimTarget::RateHeight: return sim.RateHeight;
        case TSimTarget::BoomAngle: return sim.Joints.BoomAngle;
        case TSimTarget::ArmAngle: return sim.Joints.ArmAngle;
        case TSimTarget::BucketAngle: return sim.Joints.BucketAngle;
        case TSimTarget::Roll: return sim.Joints.Roll;
        case TSimTarget::Pitch: break;
    }
    return sim.Joints.Pitch;
}

}  // namespace

TSimKeyResult ApplySimulationKey(TJoystickSim& sim, const TSimKeyPress& key, int exaSyst, int dozerMode) {
    TSimKeyResult r;
    for (const TSimKeyRow& row : kSimulationKeys) {
        if (row.Key == key.Key && row.Numpad == key.Numpad) {
            TargetOf(sim, row.Target) += key.Shift ? row.ShiftStep : row.Step;
            r.Matched = true;
            break;
        }
    }
    // This runs after every key, matched or not. The tilt is recomputed from the roll (roll 0
    // gives 270, roll 2 gives 268), and the model is posed only when dozerMode is 0.
    if (exaSyst == MachineSystem::Joystick) {
        sim.Joints.BucketTilt = 270 - sim.Joints.Roll;
        r.PoseModel = dozerMode == 0;
    }
    return r;
}

// ---- Joystick ---------------------------------------------------------------------------------

namespace {

// Button n (1..4) sits at bit n-1 and its change mark at bit n+7, the layout Poll builds as down |
// changed << 8. Button 4 is 0x0008 and its change mark is 0x0800.
constexpr std::uint16_t kButtonBit(int n) { return static_cast<std::uint16_t>(1u << (n - 1)); }
constexpr std::uint16_t kChangeBit(int n) { return static_cast<std::uint16_t>(1u << (n + 7)); }

// Rates below these magnitudes are noise around the stick's centre.
constexpr double kTurnDeadBand = 0.05, kReachDeadBand = 0.05, kMoveDeadBand = 0.03;
// The twist is compared after it has been divided by 1000, so Z must be more than 5000 counts from
// centre before it tilts the bucket.
constexpr double kTwistDeadBand = 5;
constexpr double kJointPerRate = 8;  // degrees of joint per unit of rate

// Zeroes a rate whose magnitude is below limit; a value exactly at the limit passes through.
double DeadBand(double rate, double limit) { return std::fabs(rate) < limit ? 0.0 : rate; }

// Reads the printf-style %9f without depending on the process locale.
std::string Fixed9(double v) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6);
    std::string s = r.ec == std::errc() ? std::string(buf, r.ptr) : std::string("nan");
    if (s.size() < 9) s.insert(0, 9 - s.size(), ' ');
    return s;
}

}  // namespace

TJoystickFunction JoystickFunctionFor(int button) {
    int32_t f = 0;
    switch (button) {
        case 1: f = Setting.JoystickLine1; break;
        case 2: f = Setting.JoystickLine2; break;
        case 3: f = Setting.JoystickLine3; break;
        case 4: f = Setting.JoystickLine4; break;
        default: break;
    }
    return f >= 1 && f <= 5 ? static_cast<TJoystickFunction>(f) : TJoystickFunction::None;
}

// Shows the raw axes in decimal and the button word, change marks included, in hex. Button 1 just
// pressed shows "Button 101" (bit 0 plus bit 8).
std::string JoystickLabelText(const TJoystickSim& sim) {
    char head[96];
    std::snprintf(head, sizeof head, "x:=%d y:=%d z:=%d Button %x ", static_cast<int>(sim.JoyX),
                  static_cast<int>(sim.JoyY), static_cast<int>(sim.JoyZ), static_cast<unsigned>(sim.JoyButtons));
    return std::string(head) + "l\u00e4ngd " + Fixed9(sim.RateDist) + " vrid " + Fixed9(sim.RateTurn) + " hojd " +
           Fixed9(sim.RateHeight);
}

TJoyMoveResult CalcJoyMove(TJoystickSim& sim, int exaSyst) {
    TJoyMoveResult r;
    const std::uint16_t b = sim.JoyButtons;
    if (exaSyst == MachineSystem::MachineControl) {
        // A button acts once per press: only the delivery that marks it as changed and down.
        if (b == (kButtonBit(4) | kChangeBit(4))) r.Button = 4;
        else
            for (int n = 3; n >= 1; --n)
                if ((b & kButtonBit(n)) && (b & kChangeBit(n))) {
                    r.Button = n;
                    break;
                }
        // Button 0, meaning no qualifying press, maps to None, so a release or an axis move alone
        // runs nothing.
        r.Function = JoystickFunctionFor(r.Button);
        return r;
    }
    if (exaSyst != MachineSystem::Joystick) return r;

    // Every delivery starts from zero rates, overwriting rates set by keys, so a rate lasts only
    // until the next delivery or until it decays in SimulatedReceiverStep.
    sim.RateDist = sim.RateHeight = sim.RateTurn = sim.RateX = sim.RateY = sim.RateZ = 0;
    // Held buttons pick the mode, with 3 taking precedence over 2 and 2 over 1; button 4 alone, or
    // no button, gives mode 0.
    const int mode = (b & kButtonBit(3)) ? 3 : (b & kButtonBit(2)) ? 2 : (b & kButtonBit(1)) ? 1 : 0;
    const double x = sim.JoyX - kJoyCentre, y = sim.JoyY - kJoyCentre;
    switch (mode) {
        case 0: {
            // Mode 0: a smaller Y gives positive reach; y = -10000 gives 0.1, above the 0.05 dead
            // band, and x = 1000 gives a turn rate of 0.2. The boom joint moves against reach at 8
            // degrees per unit, so 0.1 changes it by -0.8 degrees per delivery.
            sim.RateDist = DeadBand(-y / 100000.0, kReachDeadBand);
            sim.RateTurn = DeadBand(x / 5000.0, kTurnDeadBand);
            const double twist = (sim.JoyZ - kJoyCentre) / 1000.0;
            // The tilt is assigned the twist itself, not added to, so it returns to 0 as soon as Z
            // is back inside the dead band.
            sim.Joints.BucketTilt = std::fabs(twist) > kTwistDeadBand ? twist : 0.0;
            sim.Joints.BoomAngle -= kJointPerRate * sim.RateDist;
            break;
        }
        case 1:
            // Mode 1: the arm follows height and the bucket joint follows turn; both are added
            // once per delivery.
            sim.RateHeight = DeadBand(y / 100000.0, kReachDeadBand);
            sim.RateTurn = DeadBand(x / 5000.0, kTurnDeadBand);
            sim.Joints.ArmAngle += kJointPerRate * sim.RateHeight;
            sim.Joints.BucketAngle += kJointPerRate * sim.RateTurn;
            break;
        case 2:
        case 3: {
            // Mode 3 divides by 1000, so the same deflection moves the antenna 100 times faster
            // than mode 2: x = 10000 gives 0.1 in mode 2 and 10 in mode 3. With the 0.03 dead
            // band, mode 2 needs at least 3000 counts of deflection.
            const double divisor = mode == 2 ? 100000.0 : 1000.0;
            sim.RateX = DeadBand(-y / divisor, kMoveDeadBand);
            sim.RateY = DeadBand(x / divisor, kMoveDeadBand);
            break;
        }
        default: break;
    }
    r.Label = JoystickLabelText(sim);
    // The model is posed in every mode, including 2 and 3, where no joint changed.
    r.PoseModel = true;
    return r;
}

// Only the axes carried by this delivery are stored, so JoyZ keeps its last value; DoZMove does
// the same for X and Y.
TJoyMoveResult DoXYMove(TJoystickSim& sim, std::uint16_t buttons, std::int32_t x, std::int32_t y, int exaSyst) {
    sim.JoyButtons = buttons;
    sim.JoyX = x;
    sim.JoyY = y;
    return CalcJoyMove(sim, exaSyst);
}

TJoyMoveResult DoZMove(TJoystickSim& sim, std::uint16_t buttons, std::int32_t z, int exaSyst) {
    sim.JoyButtons = buttons;
    sim.JoyZ = z;
    return CalcJoyMove(sim, exaSyst);
}

// ---- The two simulation steps -----------------------------------------------------------------

namespace {
// The simulated bucket is clamped to these bounds after each rate is added.
constexpr double kMinReachM = 4, kMaxReachM = 14;
constexpr double kMinHeightM = -5, kMaxHeightM = 5;
// The stick counts as centred within this distance of 32000 on both axes. The centre is 0x7FFF,
// so this zone sits slightly off-centre; drivers have always been tuned against it.
constexpr std::int32_t kDecayCentre = 32000, kDecayZone = 2000;
// Rates at or above this magnitude do not decay while the stick is centred.
constexpr double kNoDecayAbove = 100;
// 400 gon make a full turn.
constexpr double kRadPerGon = std::numbers::pi / 200.0;
}  // namespace

// Adds the reach and height rates with clamping (13.9 + 0.2 stays at 14). It places the boom foot
// around CenterPos at the machine direction plus the foot's own direction, and puts the bucket
// SimBucketDist further along the machine direction. The height is relative to the antenna's Z.
void SimulatedExcavatorStep(TJoystickSim& sim, TGuidanceContext& ctx, const TBoomFoot& boomFoot) {
    TGuidanceState& s = ctx.State;
    const TMainSettings& ms = MainSettings();
    sim.SimBucketDist = std::clamp(sim.SimBucketDist + sim.RateDist, kMinReachM, kMaxReachM);
    sim.SimBucketHeight = std::clamp(sim.SimBucketHeight + sim.RateHeight, kMinHeightM, kMaxHeightM);
    const double a = (s.MachineDirection + boomFoot.DirectionGon) * kRadPerGon;
    const double footX = ms.CenterPos.x + boomFoot.DistM * std::cos(a);
    const double footY = ms.CenterPos.y + boomFoot.DistM * std::sin(a);
    const double b = s.MachineDirection * kRadPerGon;
    s.BucketPos = {footX + sim.SimBucketDist * std::cos(b), footY + sim.SimBucketDist * std::sin(b),
                   s.AntennaPos.Z + sim.SimBucketHeight};
    // The bucket position is stored in the state before the new-data mark and NewBucketData, which
    // take the state through ctx.
    NoteBucketSource(s);
    ctx.Hooks.MarkNewMachineData();
    NewBucketData(ctx);
    // Without the joystick, reach and height rates set by keys apply for a single tick. With it
    // they persist until the next delivery or until they decay.
    if (!sim.JoystickEnabled) sim.RateDist = sim.RateHeight = 0;
}

std::string SimulatedReceiverStep(TJoystickSim& sim, TGuidanceContext& ctx) {
    TGuidanceState& s = ctx.State;
    const TMainSettings& ms = MainSettings();
    aGPS& g = GpsData[kPositionRecord];
    // A turn puts the antenna on a circle of radius DistGpsToCenter opposite the machine
    // direction. At 0 gon it lands at CenterPos.x - DistGpsToCenter with CenterPos.y, and the X
    // and Y it held before are recomputed from scratch.
    if (sim.RateTurn != 0) {
        s.MachineDirection = GonNormalized(s.MachineDirection + sim.RateTurn);
        const double c = s.MachineDirection * kRadPerGon;
        g.X = ms.CenterPos.x - ms.DistGpsToCenter * std::cos(c);
        g.Y = ms.CenterPos.y - ms.DistGpsToCenter * std::sin(c);
    }
    // The record is filled as a fresh RTK-fixed position with equal Last and Fixed copies before
    // LocalPositionOf turns it into the local position for NewXYZPos.
    g.LastPositionTick = ctx.Clock.nowMs();
    if (sim.RateX != 0) g.X += sim.RateX;
    if (sim.RateY != 0) g.Y += sim.RateY;
    if (sim.RateZ != 0) g.Z += sim.RateZ;
    g.LastX = g.X;
    g.LastY = g.Y;
    g.LastZ = g.Z;
    g.TransformPending = 0;
    g.NewPosition = 1;
    g.Quality = kQualityRtkFixed;
    g.FixedX = g.LastX;
    g.FixedY = g.LastY;
    g.FixedZ = g.LastZ;
    g.NewPosition = 0;
    NewXYZPos(ctx, LocalPositionOf(g, kPositionRecord, ctx.Clock.nowMs()));

    // With the joystick on and both axes within 2000 counts of 32000, every rate below 100 halves
    // per tick (0.8, 0.4, 0.2). Since Poll delivers only on change, this decay is what stops the
    // motion after the stick returns to centre. Without the joystick every rate is cleared, so a
    // key press moves things for one tick.
    double* rates[] = {&sim.RateTurn, &sim.RateX, &sim.RateY, &sim.RateZ, &sim.RateDist, &sim.RateHeight};
    if (sim.JoystickEnabled) {
        if (std::abs(sim.JoyX - kDecayCentre) < kDecayZone && std::abs(sim.JoyY - kDecayCentre) < kDecayZone)
            for (double* r : rates)
                if (std::fabs(*r) < kNoDecayAbove) *r /= 2;
    } else {
        for (double* r : rates) *r = 0;
    }
    return JoystickLabelText(sim);
}

// ---- Linux joystick device --------------------------------------------------------------------

TLinuxJoystick::~TLinuxJoystick() { Close(); }

// Any device opened earlier is closed first. A missing parent directory means there is no driver,
// a missing or vanished node means the stick is unplugged, and a permission or busy error means it
// cannot start.
bool TLinuxJoystick::Open(const std::string& path, std::string& error) {
    Close();
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int e = errno;
        std::error_code ec;
        if (!std::filesystem::is_directory(std::filesystem::path(path).parent_path(), ec)) error = kJoyNoDriver;
        else if (e == ENOENT || e == ENODEV || e == ENXIO) error = kJoyUnplugged;
        else if (e == EACCES || e == EPERM || e == EBUSY) error = kJoyCannotStart;
        else error = kJoyGeneralError;
        return false;
    }
    Attach(fd);
    return true;
}

// Starts from centred axes, no buttons held and nothing delivered, so the first Poll is not
// throttled. If fcntl fails, the descriptor is kept with its current flags.
void TLinuxJoystick::Attach(int fd) {
    Close();
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    fd_ = fd;
    down_ = deliveredDown_ = 0;
    for (int i = 0; i < 3; ++i) axes_[i] = delivered_[i] = kJoyCentre;
    delivered0_ = false;
}

void TLinuxJoystick::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

// Reads at most 64 events per call; the rest wait for the next call. Init events are handled like
// ordinary ones and give the starting state. Buttons past the fourth and axes past the third are
// ignored.
std::optional<TJoyDelivery> TLinuxJoystick::Poll(platform::Millis now, std::string* error) {
    if (fd_ < 0) return std::nullopt;
    for (int i = 0; i < kMaxEventsPerPoll; ++i) {
        js_event ev{};
        const ssize_t n = ::read(fd_, &ev, sizeof ev);
        if (n == static_cast<ssize_t>(sizeof ev)) {
            const int type = ev.type & ~JS_EVENT_INIT;
            if (type == JS_EVENT_BUTTON && ev.number < 4) {
                const auto bit = static_cast<std::uint16_t>(1u << ev.number);
                down_ = ev.value ? static_cast<std::uint16_t>(down_ | bit) : static_cast<std::uint16_t>(down_ & ~bit);
            } else if (type == JS_EVENT_AXIS && ev.number < 3) {
                // Kernel axis values run from -32767 to 32767; adding 0x7FFF maps -32767 to 0 and
                // 0 to 32767.
                axes_[ev.number] = std::clamp<std::int32_t>(ev.value + kJoyCentre, 0, 65535);
            }
            continue;
        }
        // Nothing pending, or an interrupted read, simply ends reading for this call.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) break;
        // End of file, a short read or ENODEV: the stick went away.
        if (error) *error = n < 0 && errno != ENODEV ? kJoyGeneralError : kJoyUnplugged;
        Close();
        return std::nullopt;
    }
    // After the first delivery, at most one delivery per 100 ms. Events read in between still
    // update the state, so the next delivery carries the latest values.
    if (delivered0_ && now - lastDelivery_ < kDeliveryPeriodMs) return std::nullopt;
    // Moves are measured against the last delivered value, so slow drift accumulates until it
    // reaches 1000 counts.
    auto moved = [&](int axis) { return std::abs(axes_[axis] - delivered_[axis]) >= kMoveThreshold; };
    const std::uint16_t changed = down_ ^ deliveredDown_;
    TJoyDelivery d;
    // A button change alone is also sent as an XY delivery, since DoXYMove is where buttons are
    // evaluated.
    d.XYMoved = moved(0) || moved(1) || changed != 0;
    d.ZMoved = moved(2);
    if (!d.XYMoved && !d.ZMoved) return std::nullopt;
    // Button 2 pressed alone gives 0x0202: down bit 1 plus change bit 9.
    d.Buttons = static_cast<std::uint16_t>(down_ | (changed << 8));
    d.X = axes_[0];
    d.Y = axes_[1];
    d.Z = axes_[2];
    // Only delivered axes get a new reference, so a Z delivery leaves any XY drift to go on
    // accumulating.
    if (d.XYMoved) {
        delivered_[0] = axes_[0];
        delivered_[1] = axes_[1];
    }
    if (d.ZMoved) delivered_[2] = axes_[2];
    // The change marks are consumed by this delivery, so a held button carries no change mark in
    // later ones.
    deliveredDown_ = down_;
    lastDelivery_ = now;
    delivered0_ = true;
    return d;
}
