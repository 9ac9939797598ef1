// What one guidance step found, as a value: the status window's texts, the head-up panels and the
// machine-control records are all built from it.
#pragma once
#include "GuidanceGeometry.h"
#include "MachineLink.h"

#include <array>
#include <cstdint>
#include <optional>

// The receiver values a guidance step computed its bucket point from, as record 101 carries them:
// the antenna position as the status window took it over, with the fix and ground speed it had
// then and the direction receiver's values of that moment. A step's dZ belongs to these and to no
// later position.
struct TStepReceivers {
    std::array<double, 3> Gps1{};        // X, Y, Z of the position receiver (Z less GeoidFix)
    std::int32_t Quality1 = 0;           // no fix until a position has been taken over
    std::array<double, 3> Gps2{};        // X, Y, Z of the direction receiver
    std::int32_t Quality2 = 0;
    double Heading2Gon = 9999.0;         // 9999.0: none
    double CentreDirectionGon = 0;       // rotation centre -> antenna, as the step placed the tool with it
    std::array<double, 2> Centre{};      // the rotation centre (CenterPos X, Y) of the step; a blade
                                         // machine's or a wheel loader's is its antenna position
    double GroundSpeed = 0;              // m/s, horizontal, from the position before this one; 0 undefined
    std::uint64_t Take = 0;              // which takeover of the antenna position, counted from 1
    std::uint64_t MachineSession = 0;    // the machine link's reader session of the machine data used, 0 none
};

struct TGuidanceResult {
    TWorldPoint ToolPos;           // the measuring point compared with the design
    double DesignHeight = 0;       // design height under the point (adjustment not included)
    double CurrentDZ = 0;          // ToolPos.Z - DesignHeight - adjustment, this step
    // CurrentDZ was computed on the design with a usable geoid separation.
    bool DZCurrent = false;
    // The last current dZ, and the bucket height above the alignment sample then: what the
    // machine gets, so that a point off the design never reaches it as a plausible dZ.
    double MachineDZ = 0;
    double MachineLineDZ = 0;
    double SideOffset = 0;         // signed offset from the line, negative left
    double SideDistance = 0;       // to the selected cross-section line, else SideOffset
    double Station = 0;            // of the nearest sample
    double DirectionGon = 0;       // of the line at the nearest sample
    double CrossSlope = 0;         // %, falling positive
    int32_t SectionPointIndex = 0; // the cross-section point at the offset (road designs)
    bool Outside = false;          // the point is off the design
    std::array<double, 3> TargetPoint{};   // the target point of the picked-object information
    TStepReceivers Receivers;              // what this step's bucket point was computed from
};

// What is known at the time of sending about the values a step was computed from.
struct TRecordTrust {
    // The position receiver has since said that it has no position (a silent or lost receiver):
    // takeovers up to this one are no longer vouched for, and it said DisownedQuality.
    std::uint64_t DisownedTake = 0;
    std::int32_t DisownedQuality = 0;
    // The machine link's current reader session, when the dZ depends on the machine program's
    // records: a step made with records of an earlier connection is not the machine's present one.
    std::optional<std::uint64_t> LinkSession;
};

// The values of the outgoing machine records: `base` holds what the record carries of the
// receivers, the machine set-up and the bucket height at the time of sending; the guidance result
// (null while there is no status window) gives the dZ, the line dZ, the target point and the cross
// slope as last computed on the design, and the receiver values and ground speed the step computed
// from, which replace those of `base`: a record describes one step. A step that computed no dZ of
// its own, or whose receiver position or machine data is no longer vouched for (`trust`), is sent
// as without a fix; so is every record while there is no result.
TMachineSendValues MachineRecordValues(const TMachineSendValues& base, const TGuidanceResult* result,
                                       const TRecordTrust& trust = {});
