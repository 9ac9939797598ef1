#include "GuidanceResult.h"

TMachineSendValues MachineRecordValues(const TMachineSendValues& base, const TGuidanceResult* result) {
    TMachineSendValues v = base;
    if (!result) return v;
    v.CurrentDZ = result->MachineDZ;
    v.AlignmentHeight = v.BucketZ - result->MachineLineDZ;
    v.TargetPoint = result->TargetPoint;
    v.CrossSlope = static_cast<float>(result->CrossSlope);
    return v;
}
