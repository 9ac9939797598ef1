// The status window's guidance: cross-section levels, dZ and side distance against small hand-made
// designs, the machine-control values off the design, the geoid status and the texts.
#include "StatusGuidance.h"

#include "../../libundula/GeoidFileWriter.h"
#include "../support/QuietTerrain.h"
#include "../support/TempFolder.h"
#include "Angles.h"
#include "IniUtils.h"
#include "undula.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <functional>
#include <map>

namespace {

// The scene as far as the status window uses it: surfaces are height functions of (X, Y); a
// function that gives NaN is a miss.
class FakeTerrain final : public QuietTerrain {
public:
    std::map<int, std::function<double(double, double)>> surfaces;
    std::vector<TWorldPoint> targets;
    std::vector<std::pair<int, int>> queries;   // (index, mode)

    bool QuerySurfaceHeight(int index, const TWorldPoint& p, int mode, TSurfaceHit& hit, double, double) override {
        queries.emplace_back(index, mode);
        const auto s = surfaces.find(index);
        if (s == surfaces.end()) return false;
        const double z = s->second(p.X, p.Y);
        if (std::isnan(z)) return false;
        hit.Point = {p.X, p.Y, z};
        return true;
    }
    void SetTargetCube(const TWorldPoint& p) override { targets.push_back(p); }
};

// A road cross section, centre point 3 of 5 (distances from the centre, slope of the segment
// ending at the point, level):
//
//   point       1       2      3      4       5
//   distance    8       4      0      3.5     6
//   slope %   -50      -2      0     -2     -40
//   level   -2.08   -0.08      0  -0.07   -1.07
//
// Point 6 holds nonsense: the record has room for it, and nothing may ever read it.
TTVVRecord RoadSection(double station = 100) {
    TTVVRecord s;
    s.CentreIndex = 3;
    s.PointCount = 5;
    s.Station = station;
    const TTVVPoint pts[] = {{8, -50, -2.08}, {4, -2, -0.08}, {0, 0, 0}, {3.5, -2, -0.07}, {6, -40, -1.07},
                             {1e6, 1e6, 1e6}};
    for (size_t i = 0; i < std::size(pts); ++i) s.Points[i] = pts[i];
    return s;
}

// Layer depths 0.2 (layer 1) and 1.5 (layer 2); layer 5 comes from OVBLevelVariable.
TListOVB RoadLayers() {
    TListOVB list;
    TOVBRecord r;
    r.Values[1] = 0.2;
    r.Values[2] = 1.5;
    list.Append(r);
    return list;
}

constexpr double kTol = 1e-9;

}  // namespace

// ---- Cross sections ---------------------------------------------------------------------------

struct SectionCase {
    const char* what;
    double offset;
    int32_t layer;
    TSectionEdges edges;
    int32_t index;
    double level, endOffset, endLevel;
};

TEST(CrossSection, LevelsEndPointsAndLayersAcrossTheSection) {
    const TSectionEdges dflt;                     // 1, 2, 4, 5
    const TSectionEdges parallel{1, 2, 5, 5};     // right layer slope = outer slope: they never meet
    const double m5r = 0.5 / 0.38, m5l = 0.5 / 0.48;   // meeting distances of layer 5 (0.5 m) right and left
    const SectionCase cases[] = {
        {"centre", 0, 0, dflt, 4, 0, 3.5, -0.07},
        {"right, on the road", 2, 0, dflt, 4, -0.04, 3.5, -0.07},
        {"right, on the road, layer 0.5 m down", 2, 5, dflt, 4, -0.54, 3.5, -0.57},
        {"right slope", 4.5, 0, dflt, 5, -0.47, 6, -1.07},
        {"right slope, layer meets it on this segment", 4.5, 5, dflt, 5, -0.59, 3.5 + m5r, -0.57 - m5r * 0.02},
        {"right slope, past the meeting point", 5.5, 5, dflt, 5, -0.87, 6, -1.07},
        {"right slope, layer 1.5 m meets only beyond point 5", 4.5, 2, dflt, 5, -1.57 + 0.2, 6, -1.07},
        {"right slope, parallel layer", 4.5, 5, parallel, 5, -0.47, 6, -1.07},
        {"left, on the road, layer", -3, 5, dflt, 2, -0.56, -4, -0.58},
        {"left slope, layer meets it", -4.5, 5, dflt, 1, -0.59, -(4 + m5l), -0.58 - m5l * 0.02},
        {"left slope past the meeting point", -6, 5, dflt, 1, -1.08, -8, -2.08},
        // Beyond the section: the last slope carries on, the end point is the last point, no layer.
        {"beyond the right end", 7, 0, dflt, 6, -1.47, 6, kNoHeight},
        {"beyond the right end, layer", 7, 5, dflt, 6, -1.47, 6, kNoHeight},
        {"beyond the left end", -9, 5, dflt, 0, -2.58, -8, kNoHeight},
    };
    TListOVB layers = RoadLayers();
    for (const SectionCase& c : cases) {
        SCOPED_TRACE(c.what);
        TSectionSettings settings;
        settings.Layers = &layers;
        settings.Edges = c.edges;
        settings.OVBLevelVariableM = -0.5;
        TOvbResult r;
        ASSERT_TRUE(CDFOVB(settings, RoadSection(), c.layer, c.offset, r));
        EXPECT_EQ(r.Index, c.index);
        EXPECT_EQ(r.Index2, c.index);
        EXPECT_NEAR(r.Level, c.level, kTol);
        EXPECT_NEAR(r.EndOffset, c.endOffset, kTol);
        EXPECT_NEAR(r.EndLevel, c.endLevel, kTol);
    }
}

TEST(CrossSection, SetOutsideDecidesTheFlagAndGivesTheOutsideLevel) {
    TSectionSettings settings;
    for (const double x : {7.0, -9.0}) {
        int32_t outside = 0;
        TOvbResult r;
        ASSERT_TRUE(CDFOVB(settings, RoadSection(), 0, x, r, &outside));
        EXPECT_EQ(outside, 1);
        EXPECT_EQ(r.Level, kOutsideSectionLevelM);
    }
    int32_t outside = 1;
    TOvbResult r;
    CDFOVB(settings, RoadSection(), 0, 2, r, &outside);
    EXPECT_EQ(outside, 0);

    // A section whose centre point is not among its points is no section to be inside of.
    TTVVRecord broken = RoadSection();
    broken.CentreIndex = 9;
    CDFOVB(settings, broken, 0, 1, r, &outside);
    EXPECT_EQ(outside, 1);
    EXPECT_EQ(r.Index, 6);
    EXPECT_EQ(r.EndLevel, kNoHeight);

    // Paused guidance leaves everything as it was.
    settings.GuidancePaused = true;
    TOvbResult untouched{7, 7, 1, 2, 3};
    EXPECT_FALSE(CDFOVB(settings, RoadSection(), 0, 2, untouched, &outside));
    EXPECT_EQ(untouched.Index, 7);
    EXPECT_EQ(untouched.Level, 3);
}

TEST(CrossSection, LayerDepthsComeFromTheStationJustPastAGapOfTheSupplierData) {
    // Depth of layer 1 rises from 0 to 2 m over two millimetres of station.
    struct Case {
        double station;
        double depth;
    } cases[] = {{6059.85, 1.0}, {6059.8, 0.0}, {6059.9, 0.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.station);
        TListOVB layers;
        TOVBRecord a, b;
        a.Values[0] = c.station;
        b.Values[0] = c.station + 0.002;
        b.Values[1] = 2.0;
        layers.Append(a);
        layers.Append(b);
        TSectionSettings settings;
        settings.Layers = &layers;
        TOvbResult r;
        CDFOVB(settings, RoadSection(c.station), 1, 2, r);
        EXPECT_NEAR(r.Level, -0.04 - c.depth, 1e-6);
    }
}

TEST(CrossSection, GetOVBReplacesTheSixthDepthWithTheVariableLevel) {
    TListOVB layers = RoadLayers();
    TSectionSettings settings;
    settings.Layers = &layers;
    settings.OVBLevelVariableM = -0.5;
    const TOVBRecord r = GetOVB(settings, 12);
    EXPECT_EQ(r.Values[1], 0.2);
    EXPECT_EQ(r.Values[5], 0.5);
}

TEST(CrossSection, SelectedLineKeepsItsLevelAndSlopeAcrossTheWidth) {
    struct Case {
        const char* what;
        int32_t selected, mode;
        double offset;
        int32_t index;
        double level, endOffset, endLevel;
    } cases[] = {
        // Point 4 (3.5 m right, -2 %, level -0.07), extension 20 m.
        {"right point, beyond it", 4, 1, 5, 5, -0.10, 25, -0.50},
        {"right point, seen from the left side", 4, 1, -2, 2, 0.04, -22, 0.44},
        {"edge height keeps the level everywhere", 4, 2, 5, 5, -0.07, 25, -0.07},
        // Point 2 (4 m left, -2 %): 2 m further out it is 0.04 m lower.
        {"left point, beyond it", 2, 1, -6, 1, -0.12, -26, -0.52},
        // The centre point is no further out than its neighbour: flat.
        {"centre", 3, 1, 5, 5, 0, 25, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TSectionSettings settings;
        settings.SelectedPoint = c.selected;
        settings.SurfaceHeightMode = c.mode;
        settings.AnpakkeSlopeM = 20;
        int32_t outside = 1;
        TOvbResult r;
        ASSERT_TRUE(CalculateDataFromOVB(settings, RoadSection(), 0, c.offset, r, &outside));
        EXPECT_EQ(r.Index, c.index);
        EXPECT_EQ(r.Index2, 3);
        EXPECT_NEAR(r.Level, c.level, kTol);
        EXPECT_NEAR(r.EndOffset, c.endOffset, kTol);
        EXPECT_NEAR(r.EndLevel, c.endLevel, kTol);
        EXPECT_EQ(outside, 0);
    }
    // A point hardly further out than its inner neighbour gives no slope.
    TTVVRecord s = RoadSection();
    s.Points[3].Offset = 0.005;
    TSectionSettings settings;
    settings.SelectedPoint = 4;
    settings.SurfaceHeightMode = 1;
    TOvbResult r;
    CalculateDataFromOVB(settings, s, 0, 5, r);
    EXPECT_NEAR(r.Level, -0.07, kTol);
}

TEST(CrossSection, SideDistanceToTheSelectedLine) {
    TListOVB layers = RoadLayers();
    struct Case {
        const char* what;
        int32_t selected, ovbLevel;
        double distance;
    } cases[] = {
        {"nothing selected", 0, 1, 1.0},
        {"the centre point", 3, 1, 1.0},
        {"right edge", 4, 1, 1.0 - 3.5},
        {"left edge", 2, 1, 1.0 + 4},
        // Layer 5 (0.5 m) leaves the road edge at -2 % and meets the -40 % slope 0.5/0.38 m further out.
        {"right edge, to the edge of the layer", 4, 6, 1.0 - (3.5 + 0.5 / 0.38)},
        // Left: point 2 is the layer-slope point; the layer meets the -50 % slope 0.5/0.48 m out.
        {"left edge, to the edge of the layer", 2, 6, 1.0 + 4 + 0.5 / 0.48},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TSectionSettings settings;
        settings.Layers = &layers;
        settings.SelectedPoint = c.selected;
        EXPECT_NEAR(SelectedLineSideDistance(settings, RoadSection(), c.ovbLevel, 1.0), c.distance, 1e-6);
    }
    // A selected point without position moves inward to the first one with a position.
    TTVVRecord s = RoadSection();
    s.Points[4].Offset = 9901;
    TSectionSettings settings;
    settings.SelectedPoint = 5;
    EXPECT_NEAR(SelectedLineSideDistance(settings, s, 1, 1.0), 1.0 - 3.5, kTol);
}

// ---- The guidance step ------------------------------------------------------------------------

class StatusStep : public ::testing::Test {
protected:
    void SetUp() override {
        // A straight line 100 m long running north from (1000, 2000) at height 50, crossfall
        // -2 % on the right and -3 % on the left.
        for (const double station : {0.0, 100.0}) {
            TPosRecord r;
            r.Station = station;
            r.CrossfallLeft = -3;
            r.CrossfallRight = -2;
            r.Height = 50;
            r.X = 1000 + station;
            r.Y = 2000;
            line.Append(r);
        }
        line.ComputeDirections();
        status.Design.Line = &line;
        status.Terrain = &terrain;
        status.Hooks.SendMachineRecord101 = [this] { ++sent101; };
        in.TimerPeriodMs = 250;
        in.JusteringM = 0.1;
    }
    // One guidance step with the bucket at (x, y, z).
    void Step(double x, double y, double z) {
        clock.advance(in.TimerPeriodMs);
        guidance.BucketPos = {x, y, z};
        status.NewHalvoricData(in);
    }

    platform::FakeClock clock;
    TGuidanceState guidance;
    int32_t outside = 0;
    TSettingsXYZ centre;
    TStatusGuidance status{guidance, outside, centre, clock};
    TListPos line;
    FakeTerrain terrain;
    TStatusStepInput in;
    int sent101 = 0;
};

TEST_F(StatusStep, LineGuidanceAlongAStraightLine) {
    struct Case {
        double y, z;
        double sideOffset, crossSlope, designHeight;
    } cases[] = {
        {2000.3, 50.5, 0.3, 2.0, 50 - 0.006},      // right of the line, -2 %
        {1999.0, 49.0, -1.0, 3.0, 50 - 0.03},      // left, -3 %
        {2000.0, 50.0, 0.0, 3.0, 50.0},            // on the line: the left crossfall, as the loader gives it
    };
    in.LinSide = kLineSideLeft;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.y);
        outside = 1;   // a surface file before
        Step(1050, c.y, c.z);
        EXPECT_NEAR(status.Result.SideOffset, c.sideOffset, kTol);
        EXPECT_NEAR(status.Result.SideDistance, c.sideOffset, kTol);
        EXPECT_NEAR(status.Result.CrossSlope, c.crossSlope, kTol);
        EXPECT_NEAR(guidance.DesignHeight, c.designHeight, kTol);
        EXPECT_NEAR(status.Result.CurrentDZ, c.z - c.designHeight - 0.1, kTol);
        EXPECT_NEAR(status.Sample.Station, 50, kTol);
        EXPECT_EQ(outside, 0);
        EXPECT_TRUE(status.MachineDZValid());
        EXPECT_NEAR(status.MachineDZ(), status.Result.CurrentDZ, kTol);
        ASSERT_FALSE(terrain.targets.empty());
        EXPECT_NEAR(terrain.targets.back().Z, 0.1 + c.designHeight, kTol);
    }
}

// A position refused by the coordinate system: the step still runs, but its dZ is not current and
// the machine keeps the last current one; a good position makes it current again.
TEST_F(StatusStep, RefusedPositionGivesNoCurrentDz) {
    Step(1050, 2000.3, 50.5);
    ASSERT_TRUE(status.MachineDZValid());
    const double sent = status.MachineDZ();
    in.PositionRefused = true;
    Step(1050, 2000, 52);
    EXPECT_FALSE(status.MachineDZValid());
    EXPECT_EQ(status.MachineDZ(), sent);
    in.PositionRefused = false;
    Step(1050, 2000, 52);
    EXPECT_TRUE(status.MachineDZValid());
    EXPECT_NEAR(status.MachineDZ(), 52 - 50 - 0.1, kTol);
}

TEST_F(StatusStep, ThrottledToTheTimerPeriodAndInertWhilePaused) {
    Step(1050, 2000.3, 50.5);
    const double dz = status.Result.CurrentDZ;
    guidance.BucketPos.Z = 60;
    clock.advance(100);
    status.NewHalvoricData(in);   // too early
    EXPECT_EQ(status.Result.CurrentDZ, dz);
    in.GuidancePaused = true;
    clock.advance(1000);
    status.NewHalvoricData(in);
    EXPECT_EQ(status.Result.CurrentDZ, dz);
    in.GuidancePaused = false;
    status.NewHalvoricData(in);
    EXPECT_NEAR(status.Result.CurrentDZ, 60 - 49.994 - 0.1, kTol);
}

TEST_F(StatusStep, RoadDesignAddsTheCrossSectionAndTheLayer) {
    TListTVV sections;
    sections.Append(RoadSection(0));
    sections.Append(RoadSection(100));
    TListOVB layers = RoadLayers();
    status.Design.Sections = &sections;
    status.Design.Layers = &layers;
    status.Design.ActiveFileKind = kFileVl1;
    in.OVBLevelVariableM = -0.5;

    // 2 m right on the road: -0.04 m; with OVBLevel 6 another 0.5 m down.
    in.OVBLevel = 1;
    Step(1050, 2002, 50);
    EXPECT_NEAR(guidance.DesignHeight, 50 - 2 * 0.02 - 0.04, kTol);  // the line's crossfall, then the section
    EXPECT_EQ(status.Result.SectionPointIndex, 4);
    EXPECT_EQ(outside, 0);
    const double onDesign = status.Result.CurrentDZ;
    in.OVBLevel = 6;
    Step(1050, 2002, 50);
    EXPECT_NEAR(status.Result.CurrentDZ, onDesign + 0.5, kTol);
    EXPECT_TRUE(status.MachineDZValid());
    ASSERT_EQ(guidance.LayerSection.Points.size(), 5u);
    EXPECT_EQ(guidance.LayerSection.Points[0].Offset, -8);
    EXPECT_EQ(guidance.LayerSection.CentreIndex, 3);

    // The guidance step's walk finds the right edge, then the end of the design.
    EXPECT_EQ(status.NextBreakPoint(0, 0.001).Index, 4);
    EXPECT_NEAR(status.NextBreakPoint(0, 0.001).Offset, 3.5, kTol);
    EXPECT_EQ(status.NextBreakPoint(0, 6.001).Index, 6);
    EXPECT_NEAR(status.LayerDepthAtCentre(5), 0.5, kTol);
    EXPECT_NEAR(status.LevelAtOffset(5, 0), -0.5, kTol);

    // Beyond the section: outside, and the machine keeps the last dZ made on the design.
    const double lastOnDesign = status.Result.CurrentDZ;
    Step(1050, 2008, 50);
    EXPECT_EQ(outside, 1);
    EXPECT_NEAR(guidance.DesignHeight - (50 - 8 * 0.02), kOutsideSectionLevelM, kTol);
    EXPECT_FALSE(status.MachineDZValid());
    EXPECT_NEAR(status.MachineDZ(), lastOnDesign, kTol);
    TMachineSendValues base;
    base.BucketZ = 51;
    const TMachineSendValues v = MachineRecordValues(base, &status.Result);
    EXPECT_NEAR(v.CurrentDZ, lastOnDesign, kTol);
    // Record 1's line dZ is the last one on the design too: 50 m above 49.42 m (OVBLevel 6 at 2 m).
    EXPECT_NEAR(v.BucketZ - v.AlignmentHeight, 50 - (50 - 2 * 0.02 - 0.04 - 0.5), 1e-9);
    EXPECT_FLOAT_EQ(v.CrossSlope, 2.0f);
}

TEST_F(StatusStep, SurfaceGuidanceAndTheWayOffIt) {
    // A plane rising 1 cm per metre northward over X 1000..1100.
    terrain.surfaces[3] = [](double x, double) { return x >= 1000 && x <= 1100 ? 40 + 0.01 * (x - 1000) : NAN; };
    status.Design.ActiveSurface = 3;
    status.Design.ActiveFileKind = kFileDxf;
    Step(1020, 2000, 41);
    EXPECT_NEAR(guidance.DesignHeight, 40.2, kTol);
    EXPECT_NEAR(status.Result.CurrentDZ, 41 - 40.2 - 0.1, kTol);
    EXPECT_EQ(status.Result.SideDistance, 0);
    EXPECT_EQ(outside, 0);
    EXPECT_TRUE(status.MachineDZValid());
    ASSERT_FALSE(terrain.queries.empty());
    EXPECT_EQ(terrain.queries.back(), std::make_pair(3, 0));

    Step(1200, 2000, 41);
    EXPECT_EQ(outside, 1);
    EXPECT_EQ(guidance.DesignHeight, kOutsideSurfaceHeightM);
    EXPECT_FALSE(status.MachineDZValid());
    EXPECT_NEAR(status.MachineDZ(), 41 - 40.2 - 0.1, kTol);

    // With a linked geometry line the line gives station and side offset, the surface the height;
    // off the surface the line's own height stands.
    status.Design.LinkedLine = &line;
    status.Design.HasLinkedLineFile = true;
    in.DirectionFromLine = true;
    Step(1020, 2001, 41);
    EXPECT_NEAR(status.Result.SideDistance, 1.0, kTol);
    EXPECT_NEAR(guidance.DesignHeight, 40.2, kTol);
    EXPECT_NEAR(status.Sample.Station, 20, kTol);
    Step(1200, 2001, 41);
    EXPECT_EQ(outside, 1);
    EXPECT_NEAR(guidance.DesignHeight, 50 - 0.02, kTol);   // sample 100 at 100 m past its end, 1 m right
}

TEST_F(StatusStep, NoLineToGuideByIsOutside) {
    TListPos empty;
    status.Design.Line = &empty;
    Step(1050, 2000, 50);
    EXPECT_EQ(outside, 1);
    EXPECT_FALSE(status.MachineDZValid());
}

TEST_F(StatusStep, ExcavatorTextRowsAndTheQapbCycle) {
    // The text must keep its '.' even where the locale writes ','.
    const bool commaLocale = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    in.ExaSyst = 3;
    in.WritePipeOpen = true;
    in.SideShiftMm = 100;
    in.Gps = {6500000.5, 150000.25, 45.125, 0, 0, 1, 9999.0, 0};
    centre = {6499990, 150000};
    guidance.CentreDirection = 100;   // gon: 90 degrees
    status.ReferencePoint = {1, 2, 3};
    TMachineData m = StartMachineData();
    m.TipHeight = -1.5f;
    m.TipDist = 6.25f;
    m.Pitch = 1.5f;
    m.Bno = 101;
    in.Machine = &m;

    Step(1050, 2000.3, 50.5);
    EXPECT_EQ(status.Texts.MachineControlText,
              "[BZF 0.406;X1.000,2.000,3.000,6500000.500,150000.250,45.125,90.000,6499990.000,150000.000,"
              "9999.000,1;S0,0]");
    EXPECT_EQ(status.Texts.LabelToMachineControl1, "To Ondrel:" + status.Texts.MachineControlText);
    EXPECT_EQ(status.Texts.LabelDz, "dZ 0.41 m");
    EXPECT_EQ(status.Texts.LabeldSida, "0.20 m");
    EXPECT_EQ(status.Texts.LabelFromMachineControl3,
              "H=-1.50 L=6.25 (k=0.0\u00b0) j=0.0\u00b0 g=100.0\u00b0 Comp-diff 0.0\u00b0 ");
    EXPECT_EQ(status.Texts.LabelMachineControl4,
              "P=1.50 R=0.00 Ba=0.00 Aa=0.00  BUa=0.00 BUTa=0.00 Bno=101 CC 0 CCls -1");
    EXPECT_EQ(sent101, 1);

    status.RequestQAPB();
    Step(1050, 2000.3, 55);
    EXPECT_EQ(status.Texts.LabelToMachineControl1, "To Ondrel:[QAPB]");
    EXPECT_EQ(status.Texts.LabelDz, "dZ 0.41 m");
    EXPECT_EQ(sent101, 1);
    Step(1050, 2000.3, 55);
    EXPECT_EQ(status.Texts.LabelDz, "dZ 4.91 m");
    EXPECT_EQ(sent101, 2);
    if (commaLocale) std::setlocale(LC_ALL, "C");
}

// ---- Antenna positions ------------------------------------------------------------------------

TEST_F(StatusStep, CentreDirectionTurnsWithTheMachineLikeTheDualHeading) {
    // Hand-made: the rotation centre at (0, 0), the antenna 1 m behind it, the machine facing
    // north; then the machine slews a quarter turn clockwise and faces east. The forward bearing
    // goes from 0 to 100 gon, as the tool point's bearings and the dual-antenna heading do.
    status.Size.GPSCenterAngleGon = 0;
    in.HeadingSource = 2;
    struct Case {
        double x, y, facing;
    } cases[] = {{-1, 0, 0}, {0, -1, 100}, {1, 0, 200}, {0, 1, 300}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.facing);
        clock.advance(in.TimerPeriodMs);
        status.NewXYZPos(in, true, c.x, c.y, 5);
        EXPECT_NEAR(std::fmod(guidance.CentreDirection, 400.0), c.facing, 1e-9);
        EXPECT_NEAR(std::fmod(guidance.MachineDirection, 400.0), c.facing, 1e-9);
        EXPECT_FALSE(guidance.DualHeadingValid);
    }
    // The dual heading of antennas across the machine turns the same way under the same slew.
    const double north = DualAntennaHeadingGon(1, 0, 0, 1, 1, 0);
    const double east = DualAntennaHeadingGon(1, 0, 0, 1, 0, 1);
    EXPECT_NEAR(GonNormalized(east - north), 100, 1e-9);

    // The antenna offset is added; a dual heading overrides and is marked valid.
    status.Size.GPSCenterAngleGon = -2;
    in.Gps.Heading2 = 150;
    in.Gps.DualAntennaFix = 260;
    clock.advance(in.TimerPeriodMs);
    status.NewXYZPos(in, true, -1, 0, 5);
    EXPECT_NEAR(guidance.CentreDirection, 398, 1e-9);
    EXPECT_NEAR(guidance.MachineDirection, 10, 1e-9);
    EXPECT_TRUE(guidance.DualHeadingValid);
    EXPECT_EQ(guidance.AntennaPos.Z, 5);
}

TEST_F(StatusStep, PositionsAreThrottledExceptForThePipeLayer) {
    // The takeover keeps the ground speed of its own position, not that of a dropped one.
    in.Gps.Quality = kQualityRtkFixed;
    guidance.GroundSpeed = 1.5;
    status.NewXYZPos(in, false, 1, 1, 1);   // at creation time: taken
    guidance.GroundSpeed = 4;
    status.NewXYZPos(in, false, 2, 2, 2);   // within the period: dropped
    EXPECT_EQ(guidance.AntennaPos.X, 1);
    EXPECT_EQ(guidance.AntennaReceivers.Gps1, (std::array<double, 3>{1, 1, 1}));
    EXPECT_EQ(guidance.AntennaReceivers.Quality1, kQualityRtkFixed);
    EXPECT_EQ(guidance.AntennaReceivers.GroundSpeed, 1.5);
    in.ExaSyst = 9;
    clock.advance(in.TimerPeriodMs);
    status.NewXYZPos(in, false, 3, 3, 3);
    status.NewXYZPos(in, false, 4, 4, 4);
    EXPECT_EQ(guidance.AntennaPos.X, 4);

    // Blade machines are guided from the antenna; the measuring point is shown less AltDiff.
    in.DozerMode = -1;
    in.AltDiff = 0.5;
    guidance.BucketPos = {10, 20, 30};
    status.NewXYZPos(in, false, 5, 6, 7);
    EXPECT_EQ(centre.x, 5);
    EXPECT_EQ(centre.z, 7);
    EXPECT_EQ(status.Texts.LabelXYZPos, "Measuring point: X:10.00 Y:20.00 Z:29.50");
    EXPECT_EQ(status.Texts.LabelBucketZ, "Z:29.50");
}

// ---- Geoid ------------------------------------------------------------------------------------

TEST_F(StatusStep, GeoidModelEveryTwoSecondsAndEveryFailureShown) {
    int calls = 0;
    int result = GEOID_OK;
    status.GeoidQuery = [&](int, double, double, double& n) {
        ++calls;
        n = 40.5;
        return result;
    };
    status.SetGeoidSource({7, -1, true, "/proj/road/model.geoid"});
    Step(1050, 2000, 50);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(status.GeoidStatus, TGeoidStatus::Pending);
    EXPECT_FALSE(status.MachineDZValid());   // heights without their separation yet

    for (int i = 0; i < 7; ++i) Step(1050, 2000, 50);   // 2000 ms since creation: not more than 2 s
    EXPECT_EQ(calls, 0);
    Step(1050, 2000, 50);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(guidance.GeoidFix, 40.5);
    EXPECT_EQ(status.Texts.LabelGeoidModel, "[PROJECT GEOID] model.geoid,fix: 40.50m");
    Step(1050, 2000, 50);
    EXPECT_TRUE(status.MachineDZValid());

    struct Case {
        int result, javadStyle;
        const char* tail;
        TGeoidStatus status;
        double fix;
    } cases[] = {
        {GEOID_OUTSIDE, 0, ",Out of geoid boundaries!", TGeoidStatus::Outside, 0},
        {GEOID_BAD_RECORDS, 0, ",Libundula error", TGeoidStatus::LibraryError, 0},
        {GEOID_OK, 2, ",WGS84 position needed!", TGeoidStatus::LocalCoordinates, 12.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tail);
        result = c.result;
        in.GpsJavadStyle = c.javadStyle;
        guidance.GeoidFix = 12.5;
        for (int i = 0; i < 9; ++i) Step(1050, 2000, 50);
        EXPECT_EQ(status.Texts.LabelGeoidModel, std::string("[PROJECT GEOID] model.geoid") + c.tail);
        EXPECT_EQ(status.GeoidStatus, c.status);
        EXPECT_EQ(guidance.GeoidFix, c.fix);
        Step(1050, 2000, 50);
        EXPECT_EQ(status.MachineDZValid(), GeoidUsable(c.status));
    }
}

TEST_F(StatusStep, GeoidLayerEveryTenSeconds) {
    terrain.surfaces[5] = [](double x, double) { return x < 2000 ? 38.25 : NAN; };
    status.SetGeoidSource({0, 5, true, "/proj/road/g.geoid"});
    Step(1050, 2000, 50);
    EXPECT_EQ(status.Texts.LabelGeoidModel, "[PROJECT GEOID: g.geoid] Out of geoid model!");
    EXPECT_FALSE(status.MachineDZValid());
    for (int i = 0; i < 40; ++i) Step(1050, 2000, 50);   // 10.25 s
    EXPECT_EQ(guidance.GeoidFix, 38.25);
    EXPECT_EQ(terrain.queries.back(), std::make_pair(5, -1));
    EXPECT_EQ(status.Texts.LabelGeoidModel, "[PROJECT GEOID: g.geoid]  fix: 38.25m, updated 0.00 seconds ago.");
    Step(1050, 2000, 50);
    EXPECT_EQ(status.Texts.LabelGeoidModel, "[PROJECT GEOID: g.geoid]  fix: 38.25m, updated 0.25 seconds ago.");
    EXPECT_TRUE(status.MachineDZValid());
    for (int i = 0; i < 40; ++i) Step(2050, 2000, 50);
    EXPECT_EQ(guidance.GeoidFix, 0);
    EXPECT_EQ(status.GeoidStatus, TGeoidStatus::Outside);

    status.SetGeoidSource({});
    Step(1050, 2000, 50);
    EXPECT_EQ(status.Texts.LabelGeoidModel, "Geoid model not found");
    EXPECT_EQ(guidance.GeoidFix, 0);
}

TEST_F(StatusStep, GeoidFromARealModelFile) {
    // A flat model of N = 41.25 m over 50..54 N, 3..9 E.
    TempFolder dir;
    undula_test::GeoidFileSetup setup;
    setup.value = [](uint32_t, uint32_t) { return 41.25f; };
    const std::string path = dir.file("flat.geoid");
    undula_test::writeFile(path, undula_test::geoidFile(setup));
    const int model = geoid_init();
    ASSERT_NE(model, 0);
    ASSERT_EQ(geoid_open(model, path.c_str()), GEOID_OK);
    status.SetGeoidSource({model, -1, false, path});

    in.Gps.Latitude = 52;
    in.Gps.Longitude = 5;
    clock.advance(kGeoidModelPeriodMs);
    Step(1050, 2000, 50);
    EXPECT_NEAR(guidance.GeoidFix, 41.25, 1e-6);
    EXPECT_EQ(status.Texts.LabelGeoidModel, "[GLOBAL GEOID] flat.geoid,fix: 41.25m");

    in.Gps.Latitude = 60;
    clock.advance(kGeoidModelPeriodMs);
    Step(1050, 2000, 50);
    EXPECT_EQ(guidance.GeoidFix, 0);
    EXPECT_EQ(status.Texts.LabelGeoidModel, "[GLOBAL GEOID] flat.geoid,Out of geoid boundaries!");
    geoid_free(model);
}

TEST(StatusSettings, RowDumpWritesTheFourRowsPlainAndMarksThemSaved) {
    TempFolder dir;
    const std::string ini = dir.write("Trendal.ini", "");
    std::array<std::string, 4> rows = {"a", "b", "c", "d"};
    DumpStatusRows(rows, ini);
    EXPECT_EQ(IniReadRaw("Dump", "GPS1Row2", ini), "b");
    EXPECT_EQ(IniReadRaw("Dump", "GPS2Row2", ini), "d");
    EXPECT_EQ(rows, (std::array<std::string, 4>{"Saved!", "Saved!", "c", "d"}));
}

TEST(StatusSettings, ExcavatorSizeIsReadInThousandthsAndWrittenBackWhenMissing) {
    TempFolder dir;
    const std::string ini = dir.write("Trendal.ini", "[ExcavatorSize]\nGPSCenterMilliAngle=1500\n");
    const TStatusExcavatorSize s = ReadStatusExcavatorSize(ini);
    EXPECT_EQ(s.GPSCenterAngleGon, 1.5);
    EXPECT_EQ(s.CenterBOMAngleGon, 50.0);
    EXPECT_EQ(s.DozGPSZM, -2.0);
    EXPECT_EQ(IniReadRaw("ExcavatorSize", "CenterBOMDist", ini), "1000");
}
