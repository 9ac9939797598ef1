/*
 * Works out one bucket's flat-bucket calibration and, only after the operator confirms in the
 * dialog, writes it to [FlatBucketCalibrations] under that bucket's key.
 */
#include "FlatBucketCalibration.h"

#include "Housekeeping.h"
#include "IniUtils.h"

TFlatBucketCalibration FlatBucketCalibration(const std::string& bucketKey, double bucketAngleDeg) {
    TFlatBucketCalibration c;
    // An empty key (no machine record yet) falls back to DEMOBUCKET, so the value is still stored
    // under a fixed key.
    c.Key = bucketKey.empty() ? std::string(kDemoBucketKey) : bucketKey;
    // The bucket angle at which the bottom is flat, plus the fixed 30.
    c.ValueDeg = 270.0 - bucketAngleDeg + 30.0;
    // Example: a bucket angle of 100 gives 270 - 100 + 30 = 200, kept as text with three decimals.
    c.Text = FixedText(c.ValueDeg, 3);
    return c;
}

std::optional<TFlatBucketCalibration> CalibrateFlatBucket(IFlatBucketDialog& dialog, const std::string& bucketKey,
                                                          double bucketAngleDeg, const std::string& iniFile) {
    if (!dialog.Confirm()) return std::nullopt;
    TFlatBucketCalibration c = FlatBucketCalibration(bucketKey, bucketAngleDeg);
    IniWritePlain("FlatBucketCalibrations", c.Key, c.Text, iniFile);
    return c;
}
