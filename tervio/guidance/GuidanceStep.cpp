/*
 * The guidance step run on each antenna position. NewXYZPos subtracts the geoid separation, stores
 * the position in the position receiver record, keeps the ground speed, informs the status and
 * calibration windows and runs the rotation-centre watch. CheckNewXYZ, held back by the timer
 * period, hands over by machine system to the survey, machine-control or joystick step; each
 * places the tool and bucket points, notes which receiver values the bucket point came from and
 * poses the model with the alignment sample, after which the road lines and front profiles are
 * redrawn. NewBucketData ends by calling CheckNewXYZ again; that inner call normally stops at the
 * tick check, because NextXYZTick has just been moved ahead. All state lives in the one
 * TGuidanceState, the global settings and the receiver records.
 */
#include "GuidanceStep.h"
#include "MachineKinds.h"

#include "GPS.h"
#include "IniUtils.h"
#include "Log.h"
#include "MainState.h"
#include "Numbers.h"
#include "Paths.h"
#include "SettingsRecord.h"

#include <charconv>
#include <cmath>
#include <filesystem>

// One function-local static, built on the first call and shared by every caller for the life of
// the program.
TGuidanceState& GuidanceState() {
    static TGuidanceState state;
    return state;
}

// ---- Rotation-centre watch ------------------------------------------------------------------

namespace {
// StillCount stops here, so a machine standing still for hours cannot overflow it.
constexpr int kStillCountMax = 500;
// Fixed and last positions closer than 2 micrometres count as one epoch of standing still.
constexpr double kStillDistanceM = 2e-6;
constexpr int kStillPositionsOffCircle = 7;
constexpr double kMoveGuideLineFactor = 2.1;   // x tolerance: the guide line follows the antenna
constexpr double kRestartFactor = 3.0;         // x tolerance: far off the circle, start again
}  // namespace

// A state machine that only reports what to do: the caller carries out the returned actions in
// order. Nothing happens, not even the still count, while the half-circle button is down or the
// fix is not RTK fixed. In state 2, with radius 5 m and tolerance 0.1 m, an antenna 5.25 m from
// the centre deviates 0.25 m: more than 0.21, so the guide line follows the antenna, but under
// 0.3, so there is no restart.
std::vector<TCentreWatchAction> CentreWatchStep(TCentreWatch& w, const TCentreWatchInput& in) {
    std::vector<TCentreWatchAction> actions;
    if (in.HalfCircleButtonDown || in.Quality != kQualityRtkFixed) return actions;

    if (std::hypot(in.FixedX - in.LastX, in.FixedY - in.LastY) < kStillDistanceM) {
        if (w.StillCount < kStillCountMax) ++w.StillCount;
    } else {
        w.StillCount = 0;
    }

    const double dev = std::fabs(in.AntennaCentreDist - in.CentreRadius);
    const double tol = in.Tolerance;
    // The state moves at once, so a restart is already in force for any later check in the same
    // call; each action carries the state it was raised in or moved to.
    auto restart = [&](int to, TCentreWatchAction::Kind kind = TCentreWatchAction::Restart) {
        actions.push_back({kind, to});
        w.State = to;
    };
    switch (w.State) {
        case 1:
        case 3:
            if (dev > tol) restart(2);
            break;
        case 2:
            if (dev > kRestartFactor * tol) restart(2);
            if (dev > kMoveGuideLineFactor * tol) {
                w.PrevX = w.CurX;
                w.PrevY = w.CurY;
                w.CurX = in.X;
                w.CurY = in.Y;
                // Two equal points give no direction: the line keeps its angle.
                if (const auto a = GuideLineAngleDeg(w.PrevX, w.PrevY, w.CurX, w.CurY)) {
                    w.GuideLineAngleDeg = *a;
                    actions.push_back({TCentreWatchAction::GuideLine, w.State});
                }
            }
            // Standing still for more than seven positions while off the circle moves the watch to
            // state 3 rather than restarting it.
            if (w.StillCount > kStillPositionsOffCircle && dev > tol) restart(3);
            break;
        case 4:
            if (dev > tol) restart(2, TCentreWatchAction::RestartErasing);
            break;
        case 5:
            if (dev > tol) restart(2);
            // The height jump uses the same tolerance, in metres, as the horizontal deviation. The
            // clearing action is queued before the restart, so the caller clears the latest points
            // first.
            if (std::fabs(in.FixedZ - in.LastZ) > tol) {
                actions.push_back({TCentreWatchAction::ClearLatestPoints, w.State});
                restart(2);
            }
            break;
        default:
            break;
    }
    return actions;
}

// ---- Cross-section walks --------------------------------------------------------------------

namespace {
// The search moves 1 mm past the current break point, so NextBreakPoint finds the next one rather
// than the same one again.
constexpr double kSearchStepM = 0.001;
constexpr int kFrontProfileLast = kFrontProfileNodes - 1;

// A level at or below kNoLevel marks a break point that has no height.
bool HasLevel(double level) { return level > kNoLevel; }
}  // namespace

// Walks one side of a layer outward from the centre: side -1 left, 1 right. It starts at offset 0,
// at the layer depth below the centre (0 for layer 0). It stops at an index outside 1..n, or at a
// break point without level, where one slope node is added. With slope length 2 m and a right
// slope of -50 %, the last node (3.5, -0.2) gives (5.5, -1.2). Past kLayerLineMaxNodes nodes the
// walk stops and returns the wide width.
float WalkLayerLine(ICrossSectionQueries& q, const TLayerSection& section, int layer, int side, double slopeLengthM,
                    std::vector<TProfileNode>& line) {
    const int n = static_cast<int>(section.Points.size());
    std::vector<TProfileNode> nodes;
    nodes.push_back({0, layer > 0 ? -q.LayerDepthAtCentre(layer) : 0.0});
    float width = kLayerLineWidth;
    double offset = 0;
    while (true) {
        offset += side * kSearchStepM;
        const TBreakPoint bp = q.NextBreakPoint(layer, offset);
        if (bp.Index < 1 || bp.Index > n) break;
        if (HasLevel(bp.Level)) {
            nodes.push_back({bp.Offset, bp.Level});
            offset = bp.Offset;
        } else {
            // The left side uses the first point's slope, the right side the last point's.
            const double slope = side < 0 ? section.Points.front().SlopePct : section.Points.back().SlopePct;
            const TProfileNode& last = nodes.back();
            nodes.push_back({last.Offset + side * slopeLengthM, last.Height + slopeLengthM * slope / 100.0});
            break;
        }
        if (nodes.size() > kLayerLineMaxNodes) {
            width = kLayerLineWideWidth;
            break;
        }
    }
    // The caller's line only grows. Entries beyond this walk repeat its end node, so a shorter
    // walk leaves no old points from a longer one. `nodes` always holds the centre node, so back()
    // is valid.
    if (line.size() < nodes.size()) line.resize(nodes.size());
    std::copy(nodes.begin(), nodes.end(), line.begin());
    std::fill(line.begin() + static_cast<std::ptrdiff_t>(nodes.size()), line.end(), nodes.back());
    return width;
}

// Fills a fixed array around the section's centre index: to the right up to the last slot, to the
// left down to slot 0. Each walk ends by copying its neighbour or adding one slope node, and any
// remaining slots are padded, so every slot holds a node. An empty section or a centre index
// outside the array returns all zeros.
std::array<TProfileNode, kFrontProfileNodes> WalkFrontProfile(ICrossSectionQueries& q, const TLayerSection& section,
                                                               int layer, double slopeLengthM) {
    std::array<TProfileNode, kFrontProfileNodes> nodes{};
    const int n = static_cast<int>(section.Points.size());
    const int centre = section.CentreIndex;
    if (n < 1 || centre < 0 || centre > kFrontProfileLast) return nodes;
    nodes[centre] = {0, q.LevelAtOffset(layer, 0)};

    int i = centre;
    double offset = kSearchStepM;
    while (i < kFrontProfileLast) {
        ++i;
        const TBreakPoint bp = q.NextBreakPoint(layer, offset);
        // The walk also ends when the slot index passes the point count: the array can have more
        // slots than the section has points.
        if (bp.Index < 1 || bp.Index > n || i > n) {
            nodes[i] = nodes[i - 1];
            break;
        }
        if (!HasLevel(bp.Level)) {
            nodes[i] = {nodes[i - 1].Offset + slopeLengthM,
                        nodes[i - 1].Height + slopeLengthM * section.Points.back().SlopePct / 100.0};
            break;
        }
        nodes[i] = {bp.Offset, bp.Level};
        offset = bp.Offset + kSearchStepM;
    }
    for (int k = i + 1; k <= kFrontProfileLast; ++k) nodes[k] = nodes[k - 1];

    i = centre;
    offset = -kSearchStepM;
    while (i > 0) {
        --i;
        const TBreakPoint bp = q.NextBreakPoint(layer, offset);
        // Slot 0 is reached only through the i < 1 test, so on the left it always copies slot 1
        // and never takes a slope node.
        if (bp.Index < 1 || bp.Index > n || i < 1) {
            nodes[i] = nodes[i + 1];
            break;
        }
        if (!HasLevel(bp.Level)) {
            nodes[i] = {nodes[i + 1].Offset - slopeLengthM,
                        nodes[i + 1].Height - slopeLengthM * section.Points.front().SlopePct / 100.0};
            break;
        }
        nodes[i] = {bp.Offset, bp.Level};
        offset = bp.Offset - kSearchStepM;
    }
    for (int k = i - 1; k >= 0; --k) nodes[k] = nodes[k + 1];
    return nodes;
}

// Slot 0 is the left slope, slot 1 the centre and slot 2 the right slope; slots 3 on repeat slot
// 2. Both heights add the slope: with 3 m and a right slope of 2 %, slot 2 is (3, 0.06).
std::array<TProfileNode, kFrontProfileNodes> AlignmentFrontProfile(double leftSlopePct, double rightSlopePct,
                                                                    double slopeLengthM) {
    std::array<TProfileNode, kFrontProfileNodes> nodes{};
    nodes[1] = {0, 0};
    nodes[2] = {slopeLengthM, slopeLengthM * rightSlopePct / 100.0};
    for (int k = 3; k <= kFrontProfileLast; ++k) nodes[k] = nodes[2];
    nodes[0] = {-slopeLengthM, slopeLengthM * leftSlopePct / 100.0};
    return nodes;
}

// ---- gpsdata.txt ----------------------------------------------------------------------------

std::string TGpsDataLog::PathFor(const std::string& lastFilePath) {
    // The stored last file path is treated as the log's folder.
    std::filesystem::path folder = platform::toNativePath(lastFilePath);
    // The stored default is the root of the Windows drive: no project folder yet.
    if (folder.empty() || folder == "/") folder = platform::programFolder();
    return (folder / "gpsdata.txt").string();
}

// With logging off, an open file is closed and a failed open is forgotten, so the next time
// logging is turned on the file is tried again. With logging on, a failed open is not retried
// until then. Each sentence gets CRLF and is flushed at once. After more than kMaxLines lines the
// caller's flag is turned off, so its next call closes the file.
void TGpsDataLog::Write(bool& logOn, const std::string& sentence, const std::string& path, std::string* error) {
    if (!logOn) {
        if (lines_ > 0) {
            lines_ = 0;
            file_.close();
        }
        failed_ = false;
        return;
    }
    if (!file_.is_open()) {
        if (failed_) return;
        file_.open(path, std::ios::binary | std::ios::app);
        if (!file_) {
            failed_ = true;
            if (error) *error = "cannot open " + path;
            platform::warnLog("Guidance", "cannot open " + path);
            return;
        }
    }
    file_ << sentence << "\r\n";
    file_.flush();
    if (++lines_ > kMaxLines) logOn = false;
}

// ---- The guidance step ----------------------------------------------------------------------

namespace {

// Fixed-point text with "." whatever the locale. A value too long for 64 characters, such as
// 1e300, gives "?".
std::string Fixed(double v, int precision) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, precision);
    return r.ec == std::errc() ? std::string(buf, r.ptr) : std::string("?");
}

TWorldPoint ReceiverPoint(const aGPS& g) { return {g.X, g.Y, g.Z}; }

// `history` is the receiver record's fixed and last copies: the epochs before this one.
void RunCentreWatch(TGuidanceContext& ctx, const TLocalPosition& p, const aGPS& history) {
    TGuidanceState& s = ctx.State;
    const TMainSettings& ms = MainSettings();
    const aGPS& g = history;
    // Distance from the configured rotation centre to the antenna, checked against the configured
    // antenna radius DistGpsToCenter.
    s.AntennaCentreDist = std::hypot(ms.CenterPos.x - p.X, ms.CenterPos.y - p.Y);
    TCentreWatchInput in;
    in.AntennaCentreDist = s.AntennaCentreDist;
    in.CentreRadius = ms.DistGpsToCenter;
    in.Tolerance = ms.CentreDistTolerance;
    in.X = p.X;
    in.Y = p.Y;
    in.Quality = p.Fix.Quality;
    in.FixedX = g.FixedX;
    in.FixedY = g.FixedY;
    in.FixedZ = g.FixedZ;
    in.LastX = g.LastX;
    in.LastY = g.LastY;
    in.LastZ = g.LastZ;
    in.HalfCircleButtonDown = ctx.Hooks.HasCalibrationWindow() && ctx.Hooks.HalfCircleButtonDown();
    for (const TCentreWatchAction& a : CentreWatchStep(s.CentreWatch, in)) {
        switch (a.What) {
            // Any restart clears the direction points, sets heading source 1 and recomputes the
            // compass centre; the erasing kind also erases the latest points first.
            case TCentreWatchAction::Restart:
            case TCentreWatchAction::RestartErasing:
                ctx.Hooks.ClearDirectionPoints();
                MainState().HeadingSource = 1;
                if (a.What == TCentreWatchAction::RestartErasing) ctx.Hooks.EraseLatestPoints();
                ctx.Hooks.CalcCompassCenter();
                break;
            case TCentreWatchAction::ClearLatestPoints:
                ctx.Hooks.ClearLatestPoints();
                break;
            case TCentreWatchAction::GuideLine:
                if (ctx.Terrain) ctx.Terrain->SetGuideLines(s.CentreWatch.GuideLineAngleDeg);
                break;
        }
    }
}

// A new bucket: its flat-bucket calibration and the machine geometry the machine program
// reports, kept in the settings file.
void BucketChanged(TGuidanceState& s, const TGuidanceMachineData& m) {
    // Reads the new bucket's flat-bucket calibration, default "0.0", and keeps the change counter,
    // so the same counter does not trigger this again. Each geometry value is written in whole
    // millimetres: 2.3457 m becomes 2345. A value that is not finite or does not fit an int32 is
    // skipped, and RejectedGeometryKeys, cleared first, lists only this change's skipped keys.
    // GeometryChanged makes the next NewBucketData rescale the model.
    const std::string& file = IniState().IniFileName;
    const std::string& journal = IniState().JournalFileName;
    s.BucketName = m.BucketKey;
    std::string cal;
    IniReadString("FlatBucketCalibrations", s.BucketName, "0.0", cal, file);
    s.FlatBucketCal = StrToDoubleAny(cal);
    s.LastBucketChange = m.BucketChange;
    const std::pair<const char*, double> geometry[] = {
        {"GpsOff", m.GpsOff},
        {"CenterOffset", m.CenterOffset},
        {"CentDistOffset", m.CentDistOffset},
        {"MainBoom", m.MainBoom},
        {"Boom2", m.Boom2},
        {"DipperStick", m.DipperStick},
        {"CurrentBucketLength", m.CurrentBucketLength},
        {"CurrentBucketWidthLeft", m.CurrentBucketWidthLeft},
        {"CurrentBucketWidthRight", m.CurrentBucketWidthRight},
    };
    s.RejectedGeometryKeys.clear();
    for (const auto& [key, metres] : geometry) {
        if (const auto mm = TruncatedMillimetres(metres)) {
            IniWriteLogged("HalvoricExcavator", key, std::to_string(*mm), journal, file);
        } else {
            s.RejectedGeometryKeys.emplace_back(key);
            platform::warnLog("Guidance", std::string("machine record value not written: ") + key);
        }
    }
    IniWriteLogged("Common", "OndrelProtocollVer", FloatToStr(m.ProtocolVersion), journal, file);
    s.GeometryChanged = true;
}

// Reads the alignment sample's heading slot, so callers set HeadingSlotGon before posing.
void PoseMachine(TGuidanceContext& ctx, const TWorldPoint& point) {
    const TAlignmentSample& a = ctx.State.AlignmentSample;
    ctx.Terrain->UpdateMachinePose(point, a.DirectionGon, a.HeadingSlotGon);
}

// Pending machine data is taken and discarded, since the pole does not use it. The pole foot is
// both tool and bucket point, and the heading slot is the machine direction.
void SurveyStep(TGuidanceContext& ctx) {
    TGuidanceState& s = ctx.State;
    TGuidanceMachineData unused;
    ctx.Hooks.TakeNewMachineData(unused);
    s.ToolDirection = s.MachineDirection;
    s.ToolPos = SurveyToolPos(s.AntennaPos, MainSettings().ExcavatorSize.SurveingMast);
    s.BucketPos = s.ToolPos;
    NoteBucketSource(s);
    ctx.Terrain->SetBucketTip(s.ToolPos);
    s.AlignmentSample.HeadingSlotGon = s.MachineDirection;
    PoseMachine(ctx, s.ToolPos);
    NewBucketData(ctx);
    if (ctx.Hooks.HasStatusWindow()) ctx.Hooks.StatusNewHalvoricData();
}

// Does nothing until new machine data arrives. The bucket source is noted before NewBucketData, so
// the records sent from there describe this step's receivers. The bucket-change check comes last;
// the geometry it writes is applied by the next NewBucketData.
void MachineControlStep(TGuidanceContext& ctx) {
    TGuidanceState& s = ctx.State;
    const TMainSettings& ms = MainSettings();
    TGuidanceMachineData m;
    if (!ctx.Hooks.TakeNewMachineData(m)) return;
    s.MachineData = m;
    if (ms.ModelType == MachineType::WheelLoader) {
        // Without a valid dual-antenna heading the loader keeps its last heading; the machine and
        // centre directions follow it either way.
        if (s.DualHeadingValid) s.LoaderHeading = s.MachineDirection;
        s.MachineDirection = s.LoaderHeading;
        s.CentreDirection = s.LoaderHeading;
        const TWheelLoaderTool t =
            WheelLoaderToolPoints(s.AntennaPos, s.LoaderHeading, s.LoaderAntennaOffset, m, s.BucketEdge);
        s.ToolPos = t.ToolPos;
        s.BucketPos = t.BucketPos;
        NoteBucketSource(s, m.LinkSession);
        s.AlignmentSample.HeadingSlotGon = s.LoaderHeading;
        NewBucketData(ctx);
        ctx.Terrain->SetLoaderBucketPoint(s.BucketPos);
        PoseMachine(ctx, t.PosePoint);
        ctx.Terrain->SetMachinePosition(t.PosePoint);
    } else {
        // The centre angle is converted on this copy only: the published block keeps degrees.
        const TExcavatorTool t = ExcavatorToolPoints(s.AntennaPos, s.MachineDirection, m);
        s.ToolDirection = t.TipDirectionGon;
        s.BucketPos = t.BucketPos;
        NoteBucketSource(s, m.LinkSession);
        ctx.Terrain->SetBucketTip(t.BucketPos);
        s.ToolDirection = t.ToolDirectionGon;
        s.ToolPos = t.ToolPos;
        s.AlignmentSample.HeadingSlotGon = t.HeadingSlotGon;
        PoseMachine(ctx, s.ToolPos);
        NewBucketData(ctx);
    }
    if (ms.UseAutoReload) ctx.Hooks.CheckAutoReload();
    if (m.BucketChange != s.LastBucketChange) BucketChanged(s, m);
}

// The tip distance and height come from the posed model parts and are stored in the machine data,
// where the status label reads them. Record 101 is sent only while the write pipe is open.
void JoystickStep(TGuidanceContext& ctx) {
    TGuidanceState& s = ctx.State;
    const TMainSettings& ms = MainSettings();
    TScenePoint chassis, bucket;
    ctx.Terrain->GetModelPartPositions(chassis, bucket);
    const TJoystickTool t =
        JoystickToolPoint(s.AntennaPos, s.MachineDirection, chassis, bucket, ms.DistGpsToCenter, ms.Machine.GPSMastHight);
    s.MachineData.TipDist = t.TipDist;
    s.MachineData.TipHeight = t.TipHeight;
    s.ToolDirection = s.MachineDirection;
    s.ToolPos = t.ToolPos;
    ctx.Terrain->SetBucketTip(s.ToolPos);
    s.AlignmentSample.HeadingSlotGon = s.MachineDirection;
    PoseMachine(ctx, s.ToolPos);
    if (ctx.Hooks.WritePipeOpen()) ctx.Hooks.SendMachineRecord101();
}

void RoadLines(TGuidanceContext& ctx) {
    TGuidanceState& s = ctx.State;
    const TMainSettings& ms = MainSettings();
    const TAlignmentSample& a = s.AlignmentSample;
    const double slopeLength = ms.AnpakkeSlope;
    // JusteringMm is in millimetres: 50 mm over a design height of 12.30 m puts the front profile
    // at 12.35 m.
    const double frontHeight = ms.JusteringMm / 1000.0 + s.DesignHeight;

    if (s.ActiveFileKind == kFileVl1 && !s.LayerSection.Points.empty()) {
        for (int layer = 0; layer < kLayerCount; ++layer) {
            for (int side = 0; side < 2; ++side) {
                // Each layer has two lines at layer * 2 + side; side 0 walks left.
                std::vector<TProfileNode>& line = s.LayerLines[layer * 2 + side];
                const float width = WalkLayerLine(ctx.Hooks, s.LayerSection, layer, side == 0 ? -1 : 1, slopeLength, line);
                ctx.Terrain->SetLayerLine(layer, side, line, width);
            }
        }
        ctx.Terrain->PlaceLayerLines({a.X, a.Y, s.DesignHeight}, a.DirectionGon);
        ctx.Terrain->SetFrontProfile(WalkFrontProfile(ctx.Hooks, s.LayerSection, ms.OVBLevel - 1, slopeLength));
        ctx.Terrain->PlaceFrontProfile({a.X, a.Y, frontHeight}, a.DirectionGon);
    }
    if (!s.DirectionFromLine) ctx.Hooks.SetFrontProfileCopyVisible(false);
    // This runs after the hiding above, so dual view type 2 shows the copy even when the direction
    // is not taken from the line.
    if (Setting.DualViewType == 2) ctx.Hooks.SetFrontProfileCopyVisible(true);
    if (s.ActiveFileKind == kFileLin || s.ActiveFileKind == kFileVgp) {
        if (!s.DirectionFromLine) ctx.Terrain->ShowFrontProfile(false);
        ctx.Terrain->SetFrontProfile(AlignmentFrontProfile(a.LeftSlopePct, a.RightSlopePct, slopeLength));
        ctx.Terrain->PlaceFrontProfile({a.X, a.Y, frontHeight}, a.DirectionGon);
    }
}

}  // namespace

// The previous position and tick are kept before the closing or start-up return, so the speed
// stays continuous across those phases. The speed uses the position as received; it is horizontal,
// so the geoid separation does not change it.
void NewXYZPos(TGuidanceContext& ctx, const TLocalPosition& position) {
    TGuidanceState& s = ctx.State;
    const TMainSettings& ms = MainSettings();
    const TMainState& st = MainState();
    aGPS& g = GpsData[kPositionRecord];
    const platform::Millis now = ctx.Clock.nowMs();

    // The antenna height less the geoid separation the status window found on its last step; the
    // joystick receiver's heights are local already.
    TLocalPosition antenna = position;
    if (ms.GpsType != ReceiverType::Joystick) antenna.Z -= s.GeoidFix;
    s.Position = antenna;
    g.X = antenna.X;
    g.Y = antenna.Y;
    g.Z = antenna.Z;
    // The first position since the record was cleared has none before it: no speed, rather than
    // the distance from the grid's origin over the time since the clock started.
    s.GroundSpeed = g.PrevTick == 0
                        ? 0.0
                        : GroundSpeedMs(g.PrevX, g.PrevY, position.X, position.Y, static_cast<double>(now - g.PrevTick));
    g.PrevX = position.X;
    g.PrevY = position.Y;
    g.PrevZ = position.Z;
    g.PrevTick = now;
    if (st.Closing != 0 || st.StartingUp != 0) return;

    if (ctx.Hooks.HasStatusWindow()) {
        // Blade, pipe-laying, joystick, wheel-loader and survey set-ups take the tool from the
        // antenna rather than from the rotation centre.
        const bool fromCentre = !(ms.DozerMode != 0 || ms.ExaSyst == MachineSystem::PipeLaying ||
                                  ms.GpsType == ReceiverType::Joystick || ms.ModelType == MachineType::WheelLoader ||
                                  ms.ExaSyst == MachineSystem::Survey);
        ctx.Hooks.StatusNewXYZPos(fromCentre, antenna.X, antenna.Y, antenna.Z);
    }
    CheckNewXYZ(ctx);
    ctx.Hooks.CheckNewSec();
    if (ctx.Hooks.HasCalibrationWindow()) ctx.Hooks.CalibrationNewXYZPos(antenna.X, antenna.Y, antenna.Z);
    // Blade machines get their heading from CalculateDirection instead of the rotation-centre
    // watch.
    if (ms.DozerMode == 0) RunCentreWatch(ctx, antenna, g);
    if (ms.DozerMode != 0) s.LoaderHeading = ctx.Hooks.CalculateDirection();
    g.NewPosition = 0;
    s.GpsDataLog.Write(s.GpsDataLogOn, g.LastSentence, TGpsDataLog::PathFor(ms.LastFilePath));
}

// A receiver reporting no fix or unknown quality disowns every takeover up to the current one,
// with that quality; any other quality leaves an earlier disowning in place.
void NoteReceiverQuality(TGuidanceState& s, std::int32_t quality) {
    if (quality != kQualityNoFix && quality != kQualityUnknown) return;
    s.DisownedTake = s.AntennaTakes;
    s.DisownedQuality = quality;
}

// A snapshot of the antenna receiver values plus this step's centre direction, the configured
// rotation centre and the machine session: what this step's bucket point was computed from.
void NoteBucketSource(TGuidanceState& s, std::uint64_t machineSession) {
    s.BucketReceivers = s.AntennaReceivers;
    s.BucketReceivers.CentreDirectionGon = s.CentreDirection;
    s.BucketReceivers.Centre = {MainSettings().CenterPos.x, MainSettings().CenterPos.y};
    s.BucketReceivers.MachineSession = machineSession;
}

void CheckNewXYZ(TGuidanceContext& ctx) {
    TGuidanceState& s = ctx.State;
    const TMainSettings& ms = MainSettings();
    TMainState& st = MainState();
    // Checked before any early return, so a lost receiver is noted even while guidance is paused
    // or held back by the timer.
    NoteReceiverQuality(s, GpsData[kPositionRecord].Quality);
    if (!ctx.Terrain || s.GuidancePaused || st.Closing != 0) return;
    const platform::Millis now = ctx.Clock.nowMs();
    // With a period of 100 ms and a step at 1000 ms, the next step needs a clock past 1100 ms.
    if (now <= st.NextXYZTick) return;
    st.NextXYZTick = now + ms.TimerPeriodMs;

    const aGPS& g0 = GpsData[kPositionRecord];
    aGPS& g1 = GpsData[kDirectionRecord];
    s.ToolPos = ReceiverPoint(g0);
    // With dual RTK the direction record's heading is recomputed on every step and is
    // kNoHeadingGon unless both receivers are fixed.
    if (Setting.DualRTK == 1) g1.Heading = DualAntennaHeadingGon(g0.Quality, g0.X, g0.Y, g1.Quality, g1.X, g1.Y);

    switch (ms.ExaSyst) {
        case MachineSystem::Survey: SurveyStep(ctx); break;
        case MachineSystem::MachineControl: MachineControlStep(ctx); break;
        case MachineSystem::Joystick: JoystickStep(ctx); break;
        default: break;
    }
    // The machine-control step poses the model itself, at the tool point or the loader's pivot
    // point.
    if (ms.ExaSyst != MachineSystem::MachineControl && st.StartingUp == 0) PoseMachine(ctx, s.ToolPos);

    RoadLines(ctx);
    ctx.Hooks.AutoZoomProgress();
    if (Setting.TerrainColoring == 1) ctx.Hooks.CheckTerrainColoring();
}

void NewBucketData(TGuidanceContext& ctx) {
    TGuidanceState& s = ctx.State;
    TMainSettings& ms = MainSettings();
    if (MainState().StartingUp != 0) return;
    // Systems other than machine control and joystick need the machine port open.
    if (ms.ExaSyst != MachineSystem::MachineControl && ms.ExaSyst != MachineSystem::Joystick && !ctx.Hooks.MachinePortOpen()) return;
    if (ctx.Hooks.HasStatusWindow() && ms.ExaSyst != MachineSystem::PipeLaying) ctx.Hooks.StatusNewHalvoricData();

    const bool linkChanged = ctx.Hooks.TakeLinkGeometryChanged();
    // The model is rescaled and the flag cleared only when a scene exists, so a pending change
    // waits for one.
    if ((s.GeometryChanged || linkChanged) && ctx.Terrain) {
        const TGuidanceMachineData& m = s.MachineData;
        // Blade machines other than wheel loaders take the blade size from the scene, the rest
        // from the machine record.
        if (ms.DozerMode != 0 && ms.ModelType != MachineType::WheelLoader) {
            ms.Machine.CurrentBucketLength = ctx.Hooks.SceneBladeDepth();
            ms.ExcavatorSize.BucketWidth = ctx.Hooks.SceneBladeWidth();
        } else {
            ms.Machine.CurrentBucketWidthLeft = m.CurrentBucketWidthLeft;
            ms.Machine.CurrentBucketWidthRight = m.CurrentBucketWidthRight;
            ms.Machine.CurrentBucketLength = m.CurrentBucketLength;
            ms.Machine.MainBoom = m.MainBoom;
            ms.Machine.DipperStick = m.DipperStick;
        }
        ctx.Terrain->ScaleMachineModel();
        s.GeometryChanged = false;
    }

    if (ms.ExaSyst == MachineSystem::MachineControl) {
        const TGuidanceMachineData& m = s.MachineData;
        s.LabelStatusHalvoric = "H=" + Fixed(m.TipHeight, 2) + " L=" + Fixed(m.TipDist, 2) + " (k=" +
                                Fixed(m.TipAngle, 1) + "\u00b0) j=" + Fixed(ctx.Hooks.CompassHeading(), 1) +
                                "\u00b0 g=" + Fixed(s.CentreDirection, 1) + "\u00b0 Comp-diff " +
                                Fixed(ctx.Hooks.CompassDifference(), 1) + "\u00b0 ";
    }
    if ((ms.ExaSyst == MachineSystem::MachineControl || ms.ExaSyst == MachineSystem::Survey) && ctx.Hooks.HasStatusWindow())
        s.LabelStatusGPS = ctx.Hooks.StatusNextWindowCaption();

    ctx.Hooks.CheckNewSec();
    // Pipe laying stops here. Otherwise this calls CheckNewXYZ again, which normally returns at
    // its tick check.
    if (ms.ExaSyst != MachineSystem::PipeLaying) CheckNewXYZ(ctx);
}
