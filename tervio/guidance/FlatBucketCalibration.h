// The flat-bucket calibration: the bucket angle at which the current bucket's bottom is flat, kept
// per bucket under [FlatBucketCalibrations]. The question goes through a small dialog interface;
// the value and the write are plain code. Main thread only.
#pragma once
#include <optional>
#include <string>

inline constexpr const char* kDemoBucketKey = "DEMOBUCKET";

struct TFlatBucketCalibration {
    std::string Key;     // [FlatBucketCalibrations] key
    double ValueDeg = 0; // 270 - BucketAngle + 30
    std::string Text;    // "%.3f"
};
// bucketKey: the current bucket's settings key (empty before any machine record).
TFlatBucketCalibration FlatBucketCalibration(const std::string& bucketKey, double bucketAngleDeg);

// The question, then the plain write. Returns the calibration, or none when cancelled.
class IFlatBucketDialog {
public:
    virtual ~IFlatBucketDialog() = default;
    // OK/Cancel box, caption "Flat-bucket-calibration",
    // text "Move bucket bottom to horizontal plane and click OK".
    virtual bool Confirm() = 0;
};
std::optional<TFlatBucketCalibration> CalibrateFlatBucket(IFlatBucketDialog& dialog, const std::string& bucketKey,
                                                          double bucketAngleDeg, const std::string& iniFile);
