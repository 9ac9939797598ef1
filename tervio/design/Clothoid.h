// The 5 mm stepping of transition curves (clothoids) shared by the alignment readers.
//
// A transition is walked in steps of h = 5 mm: each step moves the point h along the current
// direction, records that direction on the point, then turns the direction by the step angle,
// which itself grows linearly from its start value to its end value over the element's length.
// The step angle of a radius R is sin(h/R). A sample accumulator starting at one sample step
// tells when a point is due as a 0.5 m sample, so the first point and then every 100th step is
// one. Which steps a reader walks, and where its start and end curvatures come from, stays with
// the reader.
#pragma once
#include "TlPos.h"

inline constexpr double kClothoidStepM = 0.005;
inline constexpr double kClothoidSampleStepM = 0.5;

// The turn per step of a curve of radius R (signed, non-zero): sin(h/R).
double ClothoidStepAngle(double radius);

class TClothoidWalk {
public:
    // Starts at `start` (station, X, Y, direction of the first sample as given) running in
    // direction `phi` (radians), with step angles from `startAngle` to `endAngle` over `length`
    // metres (no growth for a length of 0 or less).
    TClothoidWalk(const TPosRecord& start, double phi, double startAngle, double endAngle, double length);

    // Counts one step towards the next sample; true when the current point is due as a sample.
    bool SampleDue();
    // One step: the point moves h along the direction, takes that direction (gon, 0..400), then
    // the direction turns by the step angle and the step angle grows.
    void Step();

    const TPosRecord& Point() const { return point_; }
    double Phi() const { return phi_; }   // radians, not wrapped

private:
    TPosRecord point_;
    double phi_;
    double angle_;
    double increment_;
    double accumulator_ = kClothoidSampleStepM;
};
