// What one guidance step found, as a value: the status window's texts, the head-up panels and the
// machine-control records are all built from it.
#pragma once
#include "GuidanceGeometry.h"
#include "MachineLink.h"

#include <array>
#include <cstdint>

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
};

// The values of the outgoing machine records: `base` holds what the record carries of the
// receivers, the machine set-up and the bucket height at the time of sending; the guidance result
// (null while there is no status window) gives the dZ, the line dZ, the target point and the cross
// slope as last computed on the design.
TMachineSendValues MachineRecordValues(const TMachineSendValues& base, const TGuidanceResult* result);
