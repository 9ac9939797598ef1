// Run-time state of the main program that many windows and steps share (the unit Main's globals
// that are not settings). One instance, owned here, reached through MainState().
#pragma once
#include "Clock.h"

#include <cstdint>

struct TMainState {
    // -1 from the creation handler until the scene's start-up set-up ends; 0 afterwards.
    int32_t StartingUp = -1;
    // 0 while running; -1 once the main window is being destroyed.
    int32_t Closing = 0;
    platform::Millis StartTick = 0;
    bool DelayedStartPending = false;

    // Schedules of the guidance loop, in clock milliseconds.
    platform::Millis NextSecTick = 0;
    platform::Millis NextXYZTick = 0;
    platform::Millis NextSendTick = 0;
    platform::Millis SaveDeadline = 0;
    platform::Millis LastLogTick = 0;
    platform::Millis FileLabelResetTick = 1;

    int32_t AltTabStep = 0;
    bool ViewClickHandled = true;
    int32_t OutsideDesign = 0;
    int32_t SelectedMarkerIndex = -1;
    bool HudCenterRequest = false;
    int32_t HeadingSource = 1;
    // Set while a receiver tool holds the receivers (port setup window, configuration tool): the
    // receiver recovery leaves them alone.
    bool ReceiverSetupActive = false;
    int32_t PointNo = 0;
    int32_t LinSide = 16;  // right side of the line
    // 50 after the machine moved, counted down to 0 while it stands (drives the load balancer).
    int32_t MotionCountdown = 0;

    // Start angles of the simulated machine's joints (degrees).
    double SimBoomAngle = 165;
    double SimArmAngle = 225;
    double SimBucketAngle = 270;
};

TMainState& MainState();

// Start values of the creation handler, taken from the clock at that moment.
void InitStartSchedules(TMainState& s, platform::Millis now);
