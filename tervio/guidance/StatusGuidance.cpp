/*
 * Computes the design height under the machine's tool point for the status window. NewXYZPos takes
 * an antenna position, sets the machine direction and writes the measuring-point labels.
 * NewHalvoricData runs a step at most once per timer period: it copies design and input settings
 * into Section and follows a line design, whose road cross sections go through
 * CalculateDataFromOVB, or a surface. The step then publishes sample and section into the shared
 * guidance state, derives dZ, writes the excavator text and refreshes the geoid correction. Cross
 * sections are read by walking out from the centre point to the point that brackets the side
 * offset, adding levels along percent slopes. A layer below the surface is followed until it meets
 * the outer slope.
 */
#include "StatusGuidance.h"
#include "MachineKinds.h"

#include "Angles.h"
#include "IniUtils.h"
#include "undula.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>

namespace {

// The road designs of one supplier put a section change between these two stations whose layer
// record is only found a millimetre further on.
constexpr double kLayerStationGapFrom = 6059.8, kLayerStationGapTo = 6059.9, kLayerStationStepM = 0.001;
// 200 gon equal 180°, so a gon value times 0.9 gives degrees.
constexpr double kDegreesPerGon = 180.0 / 200.0;

// A section whose centre point and count can be indexed.
bool Usable(const TTVVRecord& s) {
    // CentreIndex is 1-based and must lie within the point count.
    return s.PointCount >= 1 && s.PointCount <= kTVVMaxPoints && s.CentreIndex >= 1 && s.CentreIndex <= s.PointCount;
}

// 1-based access to a usable section.
struct Points {
    const TTVVRecord& s;
    // k is 1-based: k = 1 reads Points[0].
    double dist(int32_t k) const { return s.Points[k - 1].Offset; }
    double slope(int32_t k) const { return s.Points[k - 1].Slope; }
    double level(int32_t k) const { return s.Points[k - 1].Height; }
};

// The first point at or beyond the offset, walking out from the centre; k is n + 1 (right) or 0
// (left) when the offset lies beyond the section. `running` is the level of the last point passed.
struct Walk {
    int32_t k = 0;
    bool outside = false;
    double running = 0;
};

// Take n = 5, centre 3, with points 4 and 5 at offsets 2.0 and 5.0. For x = 3.0 the walk starts at
// k = 4 and passes it, since 3.0 > 2.0, so running becomes level(4) and the walk stops at k = 5,
// inside. For x = 6.0 it also passes point 5 and ends at k = 6, outside. Left of centre, offsets
// are compared negated. When no point is passed, running stays 0.
Walk WalkOut(const TTVVRecord& s, double x) {
    const Points p{s};
    const int32_t n = s.PointCount, c = s.CentreIndex;
    Walk w;
    if (x >= 0) {
        w.k = c + 1;
        while (w.k <= n && x > p.dist(w.k)) w.running = p.level(w.k++);
        w.outside = w.k > n;
    } else {
        w.k = c - 1;
        while (w.k > 0 && x < -p.dist(w.k)) w.running = p.level(w.k--);
        w.outside = w.k < 1;
    }
    return w;
}

// Depth of `layer` (1..11) below the surface at a station; other layers have none.
double LayerDepth(const TSectionSettings& settings, double station, int32_t layer) {
    // Layer 0, negative layers and layers past the record's last value have depth 0.
    if (layer < 1 || layer >= static_cast<int32_t>(TOVBRecord{}.Values.size())) return 0;
    return GetOVB(settings, station).Values[static_cast<size_t>(layer)];
}

std::string FileNameOnly(const std::string& path) {
    const auto slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Fixed-point text with "." whatever the locale.
std::string FixedText(double value, int decimals) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    if (r.ec != std::errc()) return std::isnan(value) ? "nan" : "inf";
    return std::string(buf, r.ptr);
}

}  // namespace

// ---- Cross sections ---------------------------------------------------------------------------

TOVBRecord GetOVB(const TSectionSettings& settings, double station) {
    TOVBRecord layers;
    // The station goes into its slot before LayersAt fills the record; without a layer source the
    // other values keep their defaults.
    layers.Values[TOVBRecord::kStation] = station;
    if (settings.Layers) settings.Layers->LayersAt(station, layers);
    // Value 5 is set after the layer source, so the negated variable level always wins over
    // whatever LayersAt wrote there.
    layers.Values[5] = -settings.OVBLevelVariableM;
    return layers;
}

bool CDFOVB(const TSectionSettings& settings, const TTVVRecord& section, int32_t layer, double x, TOvbResult& out,
            int32_t* outsideDesign) {
    // With guidance paused, false is returned and out is left as it was.
    if (settings.GuidancePaused) return false;
    out.Index = out.Index2 = section.CentreIndex;
    out.Level = 0;
    const bool right = x >= 0;
    // An unusable section still returns true. Its index lies just past the side, n + 1 or 0 with n
    // clamped to 0..kTVVMaxPoints, and it has no end height. The outside level and flag are set
    // only when the caller asks for the flag.
    if (!Usable(section)) {
        const int32_t n = std::clamp(section.PointCount, 0, kTVVMaxPoints);
        out.Index = out.Index2 = right ? n + 1 : 0;
        out.EndOffset = 0;
        out.EndLevel = kNoHeight;
        if (outsideDesign) {
            out.Level = kOutsideSectionLevelM;
            *outsideDesign = 1;
        }
        return true;
    }
    const Points p{section};
    const int32_t n = section.PointCount;
    const Walk w = WalkOut(section, x);
    const int32_t k = w.k;
    out.Index = out.Index2 = k;
    // Beyond the section the last point passed carries its slope on: no slope past the record is read.
    if (right) {
        // Continuing the walk example, k = 5, dist(4) = 2.0, slope(5) = -4 % and x = 3.0 give
        // level(4) + 1.0 · -0.04. Outside the section, end = n, so the last point's slope is
        // extended.
        const int32_t end = w.outside ? n : k;
        out.EndOffset = p.dist(end);
        out.EndLevel = w.outside ? kNoHeight : p.level(k);
        out.Level = w.running + (x - p.dist(k - 1)) * p.slope(end) / 100.0;
    } else {
        const int32_t end = w.outside ? 1 : k;
        out.EndOffset = -p.dist(end);
        out.EndLevel = w.outside ? kNoHeight : p.level(k);
        // Outside on the left k is 0, so the last point passed is point 1.
        const double passed = w.outside ? p.dist(1) : p.dist(k + 1);
        out.Level = w.running + (-x - passed) * p.slope(end) / 100.0;
    }

    if (outsideDesign) {
        if (w.outside) {
            out.Level = kOutsideSectionLevelM;
            *outsideDesign = 1;
            return true;
        }
        *outsideDesign = 0;
    }
    // Beyond the section there is no layer to follow; callers use only the end point there.
    if (w.outside || layer <= 0) return true;

    double station = section.Station;
    // Stations strictly inside that gap are read 1 mm further on.
    if (station > kLayerStationGapFrom && station < kLayerStationGapTo) station += kLayerStationStepM;
    const double depth = LayerDepth(settings, station, layer);
    const int32_t edge = right ? settings.Edges.RightEdge : settings.Edges.LeftEdge;
    const int32_t s = right ? settings.Edges.RightLayerSlope : settings.Edges.LeftLayerSlope;
    // Before the edge index (below the right edge, or above the left one), the layer runs parallel
    // to the surface. The depth comes off the level, and off the end level only when one exists.
    if (right ? k < edge : k > edge) {
        out.Level -= depth;
        if (out.EndLevel > kNoHeight) out.EndLevel -= depth;
        return true;
    }
    if (s < 1 || s > n) return true;   // no layer slope in this section: no layer beyond the edge

    // The layer leaves the inner point i at depth L and runs out with slope(s) until it meets the
    // outer surface, which has slope(k).
    const int32_t i = right ? k - 1 : k + 1;
    const double t = right ? x - p.dist(i) : -x - p.dist(i);
    const double slopeDiff = p.slope(k) - p.slope(s);
    // Take slope(k) = -50 %, slope(s) = -2 % and depth 0.5. slopeDiff is -48, so meet = -0.5 /
    // -0.48 ≈ 1.042 m out from the inner point. Equal slopes never meet and use
    // kNoMeetingDistanceM.
    const double meet = slopeDiff == 0 ? kNoMeetingDistanceM : -depth / (slopeDiff / 100.0);
    const double start = p.level(i) - depth;
    const double span = p.dist(k) - p.dist(i);
    // Past the meeting point out keeps the surface level worked out above. A negative meet, where
    // the slopes part, does the same for every t ≥ 0.
    if (t > meet) return true;   // past the meeting point: no layer there
    // With a span of 3 m the layer meets the outer surface inside it, so its level follows
    // slope(s) and its end point is the meeting point. With a span of 0.8 m it does not, and the
    // level rises straight from start to level(k) over the span.
    if (meet <= span) {
        out.Level = start + t * p.slope(s) / 100.0;
        out.EndLevel = start + meet * p.slope(s) / 100.0;
        out.EndOffset = right ? p.dist(i) + meet : -(p.dist(i) + meet);
    } else {
        const double rise = span > 0 ? (p.level(k) - start) / span : 0.0;
        out.Level = start + t * rise;
    }
    return true;
}

bool CDFOVBLock(const TSectionSettings& settings, const TTVVRecord& section, double x, TOvbResult& out,
                int32_t* outsideDesign) {
    if (settings.GuidancePaused) return false;
    // In locked mode the level starts at the selected point's level and runs on along that point's
    // slope.
    const int32_t s = settings.SelectedPoint;
    if (!Usable(section) || s < 1 || s > section.PointCount) return false;
    const Points p{section};
    const int32_t n = section.PointCount, c = section.CentreIndex;
    out.Index = out.Index2 = c;
    out.Level = p.level(s);

    double g = p.slope(s);
    const int32_t inner = s > c ? s - 1 : s + 1;
    // The slope is zeroed in mode 2, when s has no inner neighbour, or when s lies less than
    // kFlatSelectedPointM out from that neighbour, which gives a flat level.
    if (settings.SurfaceHeightMode == 2 || inner < 1 || inner > n || p.dist(s) - p.dist(inner) < kFlatSelectedPointM)
        g = 0;
    // Left offsets are stored positive while x is negative there, hence x + dist(s). With dist(s)
    // = 4, g = 2 and x = -5, the level gains 0.02.
    if (c < s)
        out.Level += (x - p.dist(s)) * g / 100.0;
    else
        out.Level -= (x + p.dist(s)) * g / 100.0;

    const double extension = settings.AnpakkeSlopeM;
    // The end point extends the offset outward by AnpakkeSlopeM. Its level moves with g on the
    // selected point's side and against it on the other side.
    out.EndOffset = x > 0 ? x + extension : x - extension;
    const bool sameSide = (s > c && x > 0) || (s <= c && x <= 0);
    out.EndLevel = out.Level + (sameSide ? 1.0 : -1.0) * extension * g / 100.0;

    // The index still tells where x falls in the section, although the level ignores it.
    out.Index = WalkOut(section, x).k;
    if (outsideDesign) *outsideDesign = 0;
    return true;
}

bool CalculateDataFromOVB(const TSectionSettings& settings, const TTVVRecord& section, int32_t layer, double offset,
                          TOvbResult& out, int32_t* outsideDesign) {
    const TTVVRecord copy = section;
    // Modes 1 and 2 lock only while the selected point lies within the section; otherwise the
    // normal section evaluation runs.
    const bool locked = settings.SurfaceHeightMode == 1 || settings.SurfaceHeightMode == 2;
    if (locked && settings.SelectedPoint >= 1 && settings.SelectedPoint <= section.PointCount)
        return CDFOVBLock(settings, copy, offset, out, outsideDesign);
    return CDFOVB(settings, copy, layer, offset, out, outsideDesign);
}

double SelectedLineSideDistance(const TSectionSettings& settings, const TTVVRecord& section, int32_t ovbLevel,
                                double sideOffset) {
    const int32_t sel = settings.SelectedPoint;
    // Without a usable section, or with no selection or the centre selected, the side offset comes
    // back unchanged.
    if (!Usable(section) || sel < 1 || sel > section.PointCount || sel == section.CentreIndex) return sideOffset;
    const Points p{section};
    const int32_t c = section.CentreIndex;
    const TSectionEdges& e = settings.Edges;
    int32_t j = sel;
    if (sel < c) {
        while (j < c && p.dist(j) > kNoPositionDistanceM) ++j;
        const double b = p.dist(j);
        // Below level 2, or with j outside the left edge to layer-slope index range, the offset is
        // just shifted by b. Otherwise the layer one up is evaluated kSelectedLineSearchM beyond
        // -b, and its end offset is used.
        if (ovbLevel < 2 || j < e.LeftEdge || j > e.LeftLayerSlope) return sideOffset + b;
        TOvbResult r;
        if (!CalculateDataFromOVB(settings, section, ovbLevel - 1, -b - kSelectedLineSearchM, r)) return sideOffset + b;
        return sideOffset - r.EndOffset;
    }
    while (j > c && p.dist(j) > kNoPositionDistanceM) --j;
    const double a = p.dist(j);
    // The right side mirrors this, with j in the right layer-slope to edge index range.
    if (ovbLevel < 2 || j < e.RightLayerSlope || j > e.RightEdge) return sideOffset - a;
    TOvbResult r;
    if (!CalculateDataFromOVB(settings, section, ovbLevel - 1, a + kSelectedLineSearchM, r)) return sideOffset - a;
    return sideOffset - r.EndOffset;
}

void DumpStatusRows(std::array<std::string, 4>& rows, const std::string& iniFile) {
    static constexpr const char* kKeys[] = {"GPS1Row1", "GPS1Row2", "GPS2Row1", "GPS2Row2"};
    for (size_t i = 0; i < rows.size(); ++i) IniWritePlain("Dump", kKeys[i], rows[i], iniFile);
    // The first two rows are overwritten after the write as the shown feedback; rows 2 and 3 keep
    // their text.
    rows[0] = rows[1] = "Saved!";
}

// ---- Settings ---------------------------------------------------------------------------------

TStatusExcavatorSize ReadStatusExcavatorSize(const std::string& iniFile) {
    const auto milli = [&](const char* key, int32_t def) {
        // Settings are stored in thousandths, so the default -2000 gives -2.0 gon.
        return IniReadInt("ExcavatorSize", key, def, iniFile) / 1000.0;
    };
    TStatusExcavatorSize s;
    s.GPSCenterAngleGon = milli("GPSCenterMilliAngle", -2000);
    s.CenterBOMAngleGon = milli("CenterBOMMilliAngle", 50000);
    s.CenterBOMDistM = milli("CenterBOMDist", 1000);
    s.GPSBomHeightM = milli("GPSBomHeight", 2000);
    s.BladeHeightM = milli("BladeHeight", 2000);
    s.BladeWidthM = milli("BladeWidth", 2000);
    s.DozGPSXM = milli("DozGPSX", 500);
    s.DozGPSYM = milli("DozGPSY", 1000);
    s.DozGPSZM = milli("DozGPSZ", -2000);
    return s;
}

// ---- Geoid ------------------------------------------------------------------------------------

bool GeoidUsable(TGeoidStatus status) {
    // Any other status, Pending, Outside or LibraryError among them, blocks dZ.
    return status == TGeoidStatus::NotFound || status == TGeoidStatus::Fixed ||
           status == TGeoidStatus::LocalCoordinates;
}

// ---- The status window's guidance ---------------------------------------------------------------

TStatusGuidance::TStatusGuidance(TGuidanceState& guidance, int32_t& outsideDesign, TSettingsXYZ& centerPos,
                                 const platform::Clock& clock)
    : GeoidQuery([](int model, double lat, double lon, double& n) {
          float N = 0;
          // The coordinates go to geoid_height in single precision, and the library's result code
          // is passed back unchanged.
          const int r = geoid_height(model, static_cast<float>(lat), static_cast<float>(lon), 0.0f, &N, nullptr);
          n = N;
          return r;
      }),
      G(guidance),
      OutsideDesign(outsideDesign),
      CenterPos(centerPos),
      Clock(clock) {
    const platform::Millis now = Clock.nowMs();
    // All three ticks start at now: the first position and the first step are taken at once, while
    // the first geoid query waits one period.
    NextPositionTick = NextStepTick = GeoidTick = now;
}

void TStatusGuidance::SetGeoidSource(const TGeoidSource& source) {
    Geoid = source;
    GeoidLayerHit = false;
    // The status is Pending when a model or a layer is set and NotFound otherwise; the old layer
    // hit is dropped.
    GeoidStatus = source.Model != 0 || source.LayerIndex >= 0 ? TGeoidStatus::Pending : TGeoidStatus::NotFound;
}

void TStatusGuidance::NewXYZPos(const TStatusStepInput& in, bool fromCentre, double x, double y, double z) {
    if (in.Closing) return;
    const platform::Millis now = Clock.nowMs();
    if (now < NextPositionTick) return;
    // Pipe laying sets the next tick to 0, so every position is taken; other systems take at most
    // one position per timer period.
    NextPositionTick = in.ExaSyst == MachineSystem::PipeLaying ? 0 : now + in.TimerPeriodMs;
    G.AntennaPos = {x, y, z};
    // The receivers as they were at this position: a step computed from it reports these.
    TStepReceivers& taken = G.AntennaReceivers;
    // The record is reset so nothing of the previous position remains; Take numbers the positions.
    taken = TStepReceivers{};
    taken.Gps1 = {x, y, z};
    taken.Quality1 = in.Gps.Quality;
    taken.Gps2 = {in.Gps.X2, in.Gps.Y2, in.Gps.Z2};
    taken.Quality2 = in.Gps.Quality2;
    taken.Heading2Gon = in.Gps.Heading2;
    taken.GroundSpeed = G.GroundSpeed;   // the fan-out measured it for this position before handing it over
    taken.Take = ++G.AntennaTakes;

    if (fromCentre || (in.ModelType == MachineType::WheelLoader && in.DualRTK == 1)) {
        // A bearing from the rotation centre to the antenna (from X north towards Y east), turned
        // to the machine's forward direction, so that it turns the same way as the dual-antenna
        // heading and the bearings the tool point is placed with.
        double centre = std::atan2(y - CenterPos.y, x - CenterPos.x) * 200.0 / std::numbers::pi + 200.0 +
                        Size.GPSCenterAngleGon;
        NormalizeGon(centre);
        G.CentreDirection = centre;
        // Source 2 uses the centre bearing and source 1 the compass, but a dual-antenna heading
        // other than 9999 overrides both.
        if (in.HeadingSource == 2) G.MachineDirection = centre;
        if (in.HeadingSource == 1) G.MachineDirection = in.CompassHeading;
        if (in.Gps.Heading2 != 9999.0) {
            double heading = in.Gps.Heading2 + in.Gps.DualAntennaFix;
            NormalizeGon(heading);
            G.MachineDirection = heading;
            G.DualHeadingValid = true;
        } else {
            G.DualHeadingValid = false;
        }
        if (Hooks.HeadingIndicatorChanged) Hooks.HeadingIndicatorChanged();
    }
    // In dozer mode, and for a wheel loader, the antenna itself becomes the centre.
    if (in.DozerMode != 0 || in.ModelType == MachineType::WheelLoader) CenterPos = {x, y, z};

    const TWorldPoint& b = G.BucketPos;
    // The labels show the bucket position, which this method does not update, less AltDiff.
    const double shownZ = b.Z - in.AltDiff;
    Texts.LabelXYZPos =
        "Measuring point: X:" + FixedText(b.X, 2) + " Y:" + FixedText(b.Y, 2) + " Z:" + FixedText(shownZ, 2);
    Texts.LabelBucketX = "X:" + FixedText(b.X, 2);
    Texts.LabelBucketY = "Y:" + FixedText(b.Y, 2);
    Texts.LabelBucketZ = "Z:" + FixedText(shownZ, 2);
}

const TGuidanceResult& TStatusGuidance::NewHalvoricData(const TStatusStepInput& in) {
    // A skipped step returns the previous result untouched.
    if (in.Closing || in.GuidancePaused || in.StartingUp) return Result;
    const platform::Millis now = Clock.nowMs();
    if (now < NextStepTick) return Result;
    NextStepTick = now + in.TimerPeriodMs;

    // Section is refilled every step, so the cross-section evaluation follows the current inputs.
    Section.Layers = Design.Layers;
    Section.Edges = Design.Edges;
    Section.OVBLevelVariableM = in.OVBLevelVariableM;
    Section.SurfaceHeightMode = in.SurfaceHeightMode;
    Section.SelectedPoint = in.SelectedLayer;
    Section.AnpakkeSlopeM = in.AnpakkeSlopeM;
    Section.GuidancePaused = in.GuidancePaused;

    MachineRows(in);
    if (Hooks.SetProximityPosition) Hooks.SetProximityPosition(G.BucketPos);
    if (Design.ActiveSurface < 1)
        LineGuidance(in);
    else
        SurfaceGuidance(in);
    PublishSample();

    G.DesignHeight = Sample.Height;
    TGuidanceResult& r = Result;
    r.ToolPos = G.BucketPos;
    r.DesignHeight = G.DesignHeight;
    // Bucket Z 10.25, design height 10.00 and JusteringM 0.05 give a dZ of 0.20.
    r.CurrentDZ = G.BucketPos.Z - G.DesignHeight - in.JusteringM;
    // MachineDZ and MachineLineDZ change only on a trusted step and otherwise keep their last good
    // values. MachineLineDZ leaves JusteringM out.
    r.DZCurrent = DesignFound && OutsideDesign == 0 && GeoidUsable(GeoidStatus) && std::isfinite(r.CurrentDZ) &&
                  !in.PositionRefused;
    if (r.DZCurrent) {
        r.MachineDZ = r.CurrentDZ;
        r.MachineLineDZ = G.BucketPos.Z - Sample.Height;
    }
    r.Station = Sample.Station;
    r.DirectionGon = Sample.Direction;
    r.Outside = OutsideDesign != 0;
    r.TargetPoint = ReferencePoint;
    r.Receivers = G.BucketReceivers;

    if (Terrain) Terrain->SetTargetCube({G.BucketPos.X, G.BucketPos.Y, in.JusteringM + G.DesignHeight});
    // Record 101 goes out with each position text of the excavator system, never with the
    // [QAPB] answer that takes a position text's turn.
    if (in.ExaSyst == MachineSystem::MachineControl && ExcavatorText(in) && in.WritePipeOpen &&
        Hooks.SendMachineRecord101)
        Hooks.SendMachineRecord101();
    // The geoid step runs after the result is built.
    GeoidStep(in, now);
    return Result;
}

void TStatusGuidance::MachineRows(const TStatusStepInput& in) {
    // The rows change only for machine control with machine data present.
    if (in.ExaSyst != MachineSystem::MachineControl || !in.Machine) return;
    const TMachineData& m = *in.Machine;
    const char* deg = "\u00b0";
    Texts.LabelFromMachineControl3 = "H=" + FixedText(m.TipHeight, 2) + " L=" + FixedText(m.TipDist, 2) +
                                     " (k=" + FixedText(m.TipAngle, 1) + deg + ") j=" +
                                     FixedText(in.CompassHeading, 1) + deg + " g=" + FixedText(G.CentreDirection, 1) +
                                     deg + " Comp-diff " + FixedText(in.CompassDifference, 1) + deg + " ";
    Texts.LabelMachineControl4 = "P=" + FixedText(m.Pitch, 2) + " R=" + FixedText(m.Roll, 2) +
                                 " Ba=" + FixedText(m.BoomAngle, 2) + " Aa=" + FixedText(m.ArmAngle, 2) +
                                 "  BUa=" + FixedText(m.BucketAngle, 2) + " BUTa=" + FixedText(m.BucketTilt, 2) +
                                 " Bno=" + std::to_string(m.Bno) + " CC " + std::to_string(m.BucketChange) +
                                 " CCls " + std::to_string(m.BucketChangeClass);
}

void TStatusGuidance::LineGuidance(const TStatusStepInput& in) {
    if (Hooks.ClearProfileCopies) Hooks.ClearProfileCopies();
    TNearestSample r;
    DesignFound = Design.Line && Design.Line->FindNearest(G.BucketPos.X, G.BucketPos.Y, r, in.LinSide);
    if (!DesignFound) {
        // No line to guide by: nothing here may pass for a design value.
        OutsideDesign = 1;
        return;
    }
    Sample = r.Sample;
    Result.SideOffset = r.Offset;
    // The line's crossfall is stored with its sign reversed.
    Result.CrossSlope = -r.Crossfall;
    Result.SideDistance = Result.SideOffset;

    // Cross sections apply only to a Vl1 file with sections that are not empty.
    const bool road = Design.ActiveFileKind == kFileVl1 && Design.Sections && !Design.Sections->IsEmpty();
    if (!road) {
        // A plain line decides the flag too, so that it never keeps the last surface's value.
        OutsideDesign = 0;
        // A point count of 0 makes PublishSample publish no section points.
        CurrentSection.PointCount = 0;
        return;
    }
    Design.Sections->SectionAt(Sample.Station, CurrentSection);
    if (CurrentSection.PointCount < 1) {
        OutsideDesign = 0;
        return;
    }
    TOvbResult o;
    // OutsideDesign is written through the pointer here. OVBLevel 1 asks for layer 0, the surface,
    // and the section level is added to the line height.
    if (CalculateDataFromOVB(Section, CurrentSection, in.OVBLevel - 1, Result.SideOffset, o, &OutsideDesign)) {
        Sample.Height += o.Level;
        Result.SectionPointIndex = o.Index;
    }
    Result.SideDistance = SelectedLineSideDistance(Section, CurrentSection, in.OVBLevel, Result.SideOffset);
}

void TStatusGuidance::SurfaceGuidance(const TStatusStepInput& in) {
    TSurfaceHit hit;
    const bool onSurface = Terrain && Terrain->QuerySurfaceHeight(Design.ActiveSurface, G.BucketPos, 0, hit,
                                                                  Sample.Direction, G.AlignmentSample.HeadingSlotGon);
    // Surface guidance has no selected-line side distance, and it always counts as a found design.
    Result.SideDistance = 0;
    DesignFound = true;
    CurrentSection.PointCount = 0;

    bool linked = false;
    // A linked line gives station, offset and direction, while the height comes from the surface.
    // With no surface hit, the line's own height stays and the step counts as outside.
    if (Design.ActiveFileKind == kFileDxf && in.DirectionFromLine && Design.HasLinkedLineFile && Design.LinkedLine) {
        TNearestSample r;
        if (Design.LinkedLine->FindNearest(G.BucketPos.X, G.BucketPos.Y, r, in.LinSide)) {
            linked = true;
            Result.SideOffset = r.Offset;
            if (onSurface) r.Sample.Height = hit.Point.Z;
            OutsideDesign = onSurface ? 0 : 1;
            Sample = r.Sample;
            Result.SideDistance = Result.SideOffset;
        }
    }
    if (!linked) {
        // Off the surface, the height falls back to kOutsideSurfaceHeightM and the step is marked
        // outside.
        Sample.Height = onSurface ? hit.Point.Z : kOutsideSurfaceHeightM;
        OutsideDesign = onSurface ? 0 : 1;
    }
    if (Hooks.CopyProfileLines) Hooks.CopyProfileLines(in.AltDiff);
}

void TStatusGuidance::PublishSample() {
    TAlignmentSample& a = G.AlignmentSample;   // the heading slot belongs to the guidance step
    a.LeftSlopePct = Sample.CrossfallLeft;
    a.RightSlopePct = Sample.CrossfallRight;
    a.Height = Sample.Height;
    a.X = Sample.X;
    a.Y = Sample.Y;
    a.DirectionGon = Sample.Direction;

    TLayerSection& ls = G.LayerSection;
    // The list is cleared first, so an unusable section publishes none.
    ls.Points.clear();
    if (!Usable(CurrentSection)) return;
    ls.CentreIndex = CurrentSection.CentreIndex;
    for (int32_t k = 1; k <= CurrentSection.PointCount; ++k) {
        const TTVVPoint& pt = CurrentSection.Points[static_cast<size_t>(k - 1)];
        // Points left of the centre get negative offsets; the centre and the right side keep
        // theirs.
        ls.Points.push_back({k < ls.CentreIndex ? -pt.Offset : pt.Offset, pt.Slope, pt.Height});
    }
}

bool TStatusGuidance::ExcavatorText(const TStatusStepInput& in) {
    // A pending QAPB request takes one position text's turn and is then cleared, so the next step
    // sends a position again.
    const bool positionText = QAPBRequest == 0;
    if (positionText) {
        const auto f3 = [](double v) { return FixedText(v, 3); };
        // The centre direction goes out in degrees, while the other values are sent as they are
        // with three decimals.
        Texts.MachineControlText = "[BZF " + f3(Result.CurrentDZ) + ";X" + f3(Result.TargetPoint[0]) + "," +
                                   f3(Result.TargetPoint[1]) + "," + f3(Result.TargetPoint[2]) + "," + f3(in.Gps.X) + "," +
                                   f3(in.Gps.Y) + "," + f3(in.Gps.Z) + "," + f3(G.CentreDirection * kDegreesPerGon) +
                                   "," + f3(CenterPos.x) + "," + f3(CenterPos.y) + "," + f3(in.Gps.Heading2) + "," +
                                   std::to_string(in.Gps.Quality) + ";S0,0]";
        Texts.LabelDz = "dZ " + FixedText(Result.CurrentDZ, 2) + " m";
        // The side shift comes in millimetres: 1.250 m less 150 mm shows "1.10 m".
        Texts.LabeldSida = FixedText(Result.SideOffset - in.SideShiftMm / 1000.0, 2) + " m";
    } else {
        Texts.MachineControlText = "[QAPB]";
        QAPBRequest = 0;
    }
    Texts.LabelToMachineControl1 = "To Ondrel:" + Texts.MachineControlText;
    return positionText;
}

void TStatusGuidance::GeoidStep(const TStatusStepInput& in, platform::Millis now) {
    if (Geoid.Model != 0) {
        // The model is queried at most once per kGeoidModelPeriodMs; between queries NotFound
        // becomes Pending.
        if (now - GeoidTick <= kGeoidModelPeriodMs) {
            if (GeoidStatus == TGeoidStatus::NotFound) GeoidStatus = TGeoidStatus::Pending;
            return;
        }
        GeoidTick = now;
        std::string text = (Geoid.Project ? "[PROJECT GEOID] " : "[GLOBAL GEOID] ") + FileNameOnly(Geoid.FileName);
        // Local coordinates skip the query and set a status that GeoidUsable still accepts.
        if (in.GpsJavadStyle == 2) {
            text += ",WGS84 position needed!";
            GeoidStatus = TGeoidStatus::LocalCoordinates;
        } else {
            double n = 0;
            // Without a query function the step takes the library-error path.
            const int r = GeoidQuery ? GeoidQuery(Geoid.Model, in.Gps.Latitude, in.Gps.Longitude, n) : GEOID_BAD_ARGUMENT;
            // A non-finite N also goes to the library-error path.
            if (r == GEOID_OK && std::isfinite(n)) {
                G.GeoidFix = n;
                text += ",fix: " + FixedText(n, 2) + "m";
                GeoidStatus = TGeoidStatus::Fixed;
            } else if (r == GEOID_OUTSIDE) {
                G.GeoidFix = 0;
                text += ",Out of geoid boundaries!";
                GeoidStatus = TGeoidStatus::Outside;
            } else {
                G.GeoidFix = 0;
                text += ",Libundula error";
                GeoidStatus = TGeoidStatus::LibraryError;
            }
        }
        Texts.LabelGeoidModel = text;
        return;
    }
    // Neither a model nor a layer is set.
    if (Geoid.LayerIndex < 0) {
        G.GeoidFix = 0;
        Texts.LabelGeoidModel = "Geoid model not found";
        GeoidStatus = TGeoidStatus::NotFound;
        return;
    }
    if (now - GeoidTick > kGeoidLayerPeriodMs) {
        TSurfaceHit hit;
        // The layer is probed from a point 100 m above the tool.
        const TWorldPoint above{G.BucketPos.X, G.BucketPos.Y, G.BucketPos.Z + 100.0};
        GeoidLayerHit = Terrain && Terrain->QuerySurfaceHeight(Geoid.LayerIndex, above, -1, hit, 0, 0);
        G.GeoidFix = GeoidLayerHit ? hit.Point.Z : 0;
        GeoidStatus = GeoidLayerHit ? TGeoidStatus::Fixed : TGeoidStatus::Outside;
        GeoidTick = now;
    } else if (GeoidStatus == TGeoidStatus::NotFound) {
        GeoidStatus = TGeoidStatus::Pending;
    }
    std::string text = Geoid.Project ? "[PROJECT GEOID: " + FileNameOnly(Geoid.FileName) + "] " : "[GLOBAL GEOID] ";
    // The age is taken against the last query, so right after a query it reads "0.00 seconds".
    if (GeoidLayerHit)
        text += " fix: " + FixedText(G.GeoidFix, 2) + "m, updated " +
                FixedText(static_cast<double>(now - GeoidTick) / 1000.0, 2) + " seconds ago.";
    else
        text += "Out of geoid model!";
    Texts.LabelGeoidModel = text;
}

// ---- Queries of the guidance step -----------------------------------------------------------

TBreakPoint TStatusGuidance::NextBreakPoint(int32_t layer, double startOffset) {
    TOvbResult r;
    // CDFOVB is called directly, bypassing the locked mode. With guidance paused the result is an
    // empty break point.
    if (!CDFOVB(Section, CurrentSection, layer, startOffset, r)) return {};
    return {r.Index, r.EndOffset, r.EndLevel};
}

double TStatusGuidance::LayerDepthAtCentre(int32_t layer) {
    // Section and Sample are those of the last step.
    return LayerDepth(Section, Sample.Station, layer);
}

double TStatusGuidance::LevelAtOffset(int32_t layer, double offset) {
    TOvbResult r;
    // With guidance paused the level is kNoLevel.
    if (!CDFOVB(Section, CurrentSection, layer, offset, r)) return kNoLevel;
    return r.Level;
}
