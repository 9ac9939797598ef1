/*
 * Advances a point along a transition curve in fixed 5 mm steps and tells when each 0.5 m sample
 * is due.
 */
#include "Clothoid.h"

#include "Angles.h"

#include <cmath>

namespace {
constexpr double kPi = 3.14159265358979323846;
// Five-millimetre steps add up with rounding; an accumulator this close to the sample step has reached it.
constexpr double kAccumulatorSlack = 1e-9;
}  // namespace

double ClothoidStepAngle(double radius) { return std::sin(kClothoidStepM / radius); }

TClothoidWalk::TClothoidWalk(const TPosRecord& start, double phi, double startAngle, double endAngle, double length)
    : point_(start), phi_(phi), angle_(startAngle),
      increment_(length > 0 ? (endAngle - startAngle) * kClothoidStepM / length : 0.0) {}

bool TClothoidWalk::SampleDue() {
    accumulator_ += kClothoidStepM;
    // Starting at 0.5, the first call reaches 0.505 and is due; after the subtraction, 99 more
    // calls bring it back to 0.5.
    if (accumulator_ < kClothoidSampleStepM - kAccumulatorSlack) return false;
    accumulator_ -= kClothoidSampleStepM;
    return true;
}

void TClothoidWalk::Step() {
    point_.Station += kClothoidStepM;
    point_.X += kClothoidStepM * std::cos(phi_);
    point_.Y += kClothoidStepM * std::sin(phi_);
    point_.Direction = GonNormalized(phi_ * 200.0 / kPi);
    angle_ += increment_;
    phi_ += angle_;
}
