#include "GuidanceResult.h"

#include "GPS.h"

TMachineSendValues MachineRecordValues(const TMachineSendValues& base, const TGuidanceResult* result,
                                       const TRecordTrust& trust) {
    TMachineSendValues v = base;
    if (!result) {
        // No step has been made: there is no dZ for any position.
        v.Quality1 = kQualityNoFix;
        return v;
    }
    v.CurrentDZ = result->MachineDZ;
    v.AlignmentHeight = v.BucketZ - result->MachineLineDZ;
    v.TargetPoint = result->TargetPoint;
    v.CrossSlope = static_cast<float>(result->CrossSlope);
    const TStepReceivers& r = result->Receivers;
    v.Gps1 = r.Gps1;
    v.Quality1 = r.Quality1;
    v.Gps2 = r.Gps2;
    v.Quality2 = r.Quality2;
    v.Heading2Gon = r.Heading2Gon;
    v.CentreDirectionGon = r.CentreDirectionGon;
    v.CenterX = r.Centre[0];
    v.CenterY = r.Centre[1];
    v.GroundSpeed = r.GroundSpeed;
    // A step that computed no dZ (off the design, no usable geoid separation, a refused position)
    // is sent as one without a fix; its dZ field keeps the last dZ computed on the design.
    if (!result->DZCurrent) v.Quality1 = kQualityNoFix;
    if (r.Take <= trust.DisownedTake) v.Quality1 = trust.DisownedQuality;
    if (trust.LinkSession && *trust.LinkSession != r.MachineSession) v.Quality1 = kQualityNoFix;
    return v;
}
