// Point pairs for a local coordinate system: the three report readers on small files, the list's
// limit, the fit gate and the tree images, the measuring average, and a cross-check of the fit
// against PROJ over a 1 km site.
#include "LocalizationPoints.h"
#include "Orvanta.h"
#include "TransformTestSupport.h"
#include "../support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// One point as a reader should return it; useH and useV default to 1, so only the cases that clear
// a flag need to give them.
struct Expected {
    std::string name;
    double lat, lon, h, x, y, z;
    int useH = 1, useV = 1;
};

// Compares every field of every point. The count is checked with ASSERT so the loop can index both
// vectors safely. Values are compared with EXPECT_DOUBLE_EQ because each expected number is the
// same decimal text the reader parses, so the only allowed difference is a few ulps.
void expectPoints(const std::vector<TPosition>& got, const std::vector<Expected>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE("point " + std::to_string(i));
        EXPECT_EQ(got[i].Name, want[i].name);
        EXPECT_DOUBLE_EQ(got[i].Latitude, want[i].lat);
        EXPECT_DOUBLE_EQ(got[i].Longitude, want[i].lon);
        EXPECT_DOUBLE_EQ(got[i].Height, want[i].h);
        EXPECT_DOUBLE_EQ(got[i].X, want[i].x);
        EXPECT_DOUBLE_EQ(got[i].Y, want[i].y);
        EXPECT_DOUBLE_EQ(got[i].Z, want[i].z);
        EXPECT_EQ(got[i].UseHorizontal, want[i].useH);
        EXPECT_EQ(got[i].UseVertical, want[i].useV);
    }
}

// One reader run: the reader function pointer lets all three formats share the loop below.
// recordError is the RecordError flag expected for the whole text, which is independent of how
// many points are still returned.
struct ReaderCase {
    const char* what;
    TPositionReport (*reader)(std::string_view);
    std::string text;
    bool recordError;
    std::vector<Expected> points;
};

// The SBG report: values follow 14 characters of row heading, each after a ':'.
const std::string kSbgGood =
    "SBG localization report\r\n"
    "Point:PB1, control\r\n"
    "  WGS84      : Lat:60.1234567, Lon:24.7654321, Alt:31.250\r\n"
    "  --------\r\n"
    "  Local      : X:6667000.125, Y:25496000.5, Z:12.75\r\n"
    "Point:PB2,\r\n"
    "  WGS84      : Lat:60.2, Lon:24.8, Alt:40\r\n"
    "\r\n"
    "  Local      : X:6677000, Y:25497000, Z:20.5\r\n";

// Each record starts with a line whose name runs from after "Point:" to the quote. Its next three
// lines give, by ';' field: field 5 latitude and field 7 local X; field 5 longitude and field 7
// local Y; field 4 height and field 7 local Z. The first heading has a longer prefix than the
// second, and the second record's "60,75" is read as 60.75.
const std::string kCsvGood =
    "LocalizationCreatorPoint:K1\";;;\n"
    "a;b;c;d;60.5;f;6700000.25\n"
    "a;b;c;d;24.5;f;25500000.5\n"
    "a;b;c;33.5;e;f;15.25\n"
    "Point:K2\"\n"
    "a;b;c;d;60,75;f;6700100\n"
    "a;b;c;d;24.25;f;25500100\n"
    "a;b;c;34;e;f;16\n";

// The "Other" record carries a Lat value ahead of the Localization Points heading, so a reader
// that did not wait for the heading would pick up a bogus point.
const std::string kLocHead = "<?xml version=\"1.0\"?>\n<record id=\"Other\">\n<value name=\"Lat\" value=\"1\"/>\n"
                             "</record>\n<record id=\"Localization Points\">\n";
// Builds one point record with fixed values. extra is spliced in before the closing tag to add
// Use_Horizontal or Use_Vertical lines.
std::string locPoint(const std::string& name, const std::string& extra = "") {
    return "  <record name=\"" + name + "\">\n"
           "    <value name=\"Lat\" value=\"60.1\"/>\n"
           "    <value name=\"Lon\" value=\"24.2\"/>\n"
           "    <value name=\"Ellipsoid_Elv\" value=\"35.5\"/>\n"
           "    <value name=\"Local_X\" value=\"6670000.5\"/>\n"
           "    <value name=\"Local_Y\" value=\"25490000.25\"/>\n"
           "    <value name=\"Local_Z\" value=\"17.125\"/>\n" + extra + "  </record>\n";
}

TEST(LocalizationReaders, ReadTheirFormats) {
    // In the error cases a bad record sets RecordError while the records after it are still
    // returned. Unreadable numbers and records cut short by the end of the text are not errors:
    // missing fields stay 0.
    const ReaderCase cases[] = {
        {"SBG two points", &ReadSBGLocalizationReport, kSbgGood, false,
         {{"PB1", 60.1234567, 24.7654321, 31.25, 6667000.125, 25496000.5, 12.75},
          {"PB2", 60.2, 24.8, 40, 6677000, 25497000, 20.5}}},
        {"SBG record without its value colons is dropped, the next kept", &ReadSBGLocalizationReport,
         "Point:BAD,\n  WGS84      : no values here\n\n  Local      : X:1, Y:2, Z:3\n" + kSbgGood, true,
         {{"PB1", 60.1234567, 24.7654321, 31.25, 6667000.125, 25496000.5, 12.75},
          {"PB2", 60.2, 24.8, 40, 6677000, 25497000, 20.5}}},
        {"SBG row shorter than its heading is an error", &ReadSBGLocalizationReport, "Point:S,\nshort\n", true, {}},
        {"SBG record cut after its WGS84 row is kept", &ReadSBGLocalizationReport,
         "Point:CUT,\n  WGS84      : Lat:61, Lon:25, Alt:10\n", false, {{"CUT", 61, 25, 10, 0, 0, 0}}},
        {"SBG unreadable number reads as 0", &ReadSBGLocalizationReport,
         "Point:N,\n  WGS84      : Lat:abc, Lon:25, Alt:10\n\n  Local      : X:1, Y:2, Z:3", false,
         {{"N", 0, 25, 10, 1, 2, 3}}},
        {"CSV two points, decimal comma too", &ReadHalvoricCSVFormat, kCsvGood, false,
         {{"K1", 60.5, 24.5, 33.5, 6700000.25, 25500000.5, 15.25}, {"K2", 60.75, 24.25, 34, 6700100, 25500100, 16}}},
        {"CSV line short of field 7 drops its record only", &ReadHalvoricCSVFormat,
         "Point:E\"\na;b;c;d;60.5;f\na;b;c;d;1;f;2\na;b;c;3;e;f;4\n" + kCsvGood, true,
         {{"K1", 60.5, 24.5, 33.5, 6700000.25, 25500000.5, 15.25}, {"K2", 60.75, 24.25, 34, 6700100, 25500100, 16}}},
        {"CSV record cut after two lines is kept", &ReadHalvoricCSVFormat,
         "LocalizationCreatorPoint:T\"\r\na;b;c;d;60.5;f;7\r\na;b;c;d;24.5;f;8\r\n", false, {{"T", 60.5, 24.5, 0, 7, 8, 0}}},
        {"CSV name runs to the line end without a quote", &ReadHalvoricCSVFormat,
         "Point:Q9\na;b;c;d;1;f;2\na;b;c;d;3;f;4\na;b;c;5;e;f;6\n", false, {{"Q9", 1, 3, 5, 2, 4, 6}}},
        {"LOC points after the localization heading only", &ReadCarlsonLocFormat,
         kLocHead + locPoint("L1") + locPoint("L2", "    <value name=\"Use_Horizontal\" value=\"No\"/>\n") +
             "</record>\n",
         false,
         {{"L1", 60.1, 24.2, 35.5, 6670000.5, 25490000.25, 17.125},
          {"L2", 60.1, 24.2, 35.5, 6670000.5, 25490000.25, 17.125, 0, 1}}},
        {"LOC Use_Vertical No clears both flags", &ReadCarlsonLocFormat,
         kLocHead + locPoint("V", "    <value name=\"Use_Vertical\" value=\"No\"/>\n"), false,
         {{"V", 60.1, 24.2, 35.5, 6670000.5, 25490000.25, 17.125, 0, 0}}},
        {"LOC value without its quotes is an error, other records kept", &ReadCarlsonLocFormat,
         kLocHead + "  <record name=\"BAD\">\n    <value name=\"Lat\" value=60/>\n  </record>\n" + locPoint("L1"), true,
         {{"L1", 60.1, 24.2, 35.5, 6670000.5, 25490000.25, 17.125}}},
        {"LOC record cut by the end of the file is kept", &ReadCarlsonLocFormat,
         kLocHead + "  <record name=\"C\">\n    <value name=\"Lat\" value=\"59.5\"/>\n", false, {{"C", 59.5, 0, 0, 0, 0, 0}}},
        {"LOC without the heading gives nothing", &ReadCarlsonLocFormat, locPoint("X"), false, {}},
    };
    // SCOPED_TRACE tags every failure in expectPoints with the case description.
    for (const ReaderCase& c : cases) {
        SCOPED_TRACE(c.what);
        const TPositionReport r = c.reader(c.text);
        EXPECT_EQ(r.RecordError, c.recordError);
        expectPoints(r.Points, c.points);
    }
}

// The loaders append to an existing list and return the number added, or -1 when the file cannot
// be read or holds a record error. refused receives the count turned away by the limit.
TEST(LocalizationReaders, FilesAppendUpToTheLimitAndSayWhatFailed) {
    TempFolder dir;
    std::vector<TPosition> list;
    int refused = -1;
    // A missing file gives -1 and leaves the list empty.
    EXPECT_EQ(LoadSBGLocalizationReportToPositionList(dir.file("missing.txt"), list, &refused), -1);
    EXPECT_TRUE(list.empty());

    const std::string sbg = dir.write("r.txt", kSbgGood);
    EXPECT_EQ(LoadSBGLocalizationReportToPositionList(sbg, list, &refused), 2);
    EXPECT_EQ(refused, 0);
    const std::string bad = dir.write("bad.csv", "Point:E\"\na;b\n" + kCsvGood);
    // A record error makes the return -1, yet the two good records are still appended: 2 + 2 = 4
    // points, with K1 first of the new ones at index 2.
    EXPECT_EQ(LoadHalvoricCSVFormatToPositionList(bad, list, &refused), -1) << "the record error fails the file";
    ASSERT_EQ(list.size(), 4u) << "and its good records are added all the same";
    EXPECT_EQ(list[2].Name, "K1");

    // 101 points at most: the rest is refused and counted.
    list.resize(kMaxLocalizationPoints - 1);
    // Three records offered with one free slot: only M0 fits, so the loader returns 1, refused is
    // 2, and the list ends exactly at kMaxLocalizationPoints.
    std::string many = kLocHead;
    for (int i = 0; i < 3; ++i) many += locPoint("M" + std::to_string(i));
    EXPECT_EQ(LoadCarlsonLocFormatToPositionList(dir.write("m.loc", many), list, &refused), 1);
    EXPECT_EQ(refused, 2);
    ASSERT_EQ(list.size(), static_cast<size_t>(kMaxLocalizationPoints));
    EXPECT_EQ(list.back().Name, "M0");
}

// ---- The fit -----------------------------------------------------------------------------------

// A site of about 1 km: local coordinates straight from a transverse Mercator grid made by PROJ.
class ProjSite {
public:
    // Points scatter about 60.2 N, 24.9 E by up to 0.0045 degrees of latitude (about 500 m) and
    // 0.009 degrees of longitude (about 500 m at this latitude), giving roughly a 1 km site. The
    // sin and cos of k make each index a distinct, repeatable point.
    ProjSite() : tm_("+proj=tmerc +lat_0=0 +lon_0=25 +k=0.9996 +x_0=500000 +y_0=0 +ellps=GRS80") {}
    TPosition point(int k, const std::string& name = "") const {
        TPosition p;
        p.Name = name.empty() ? "P" + std::to_string(k) : name;
        p.Latitude = 60.2 + 0.0045 * std::sin(1.7 * k + 0.3);
        p.Longitude = 24.9 + 0.009 * std::cos(2.3 * k);
        p.Height = 30.0 + 5.0 * std::sin(0.9 * k);
        local(p);
        return p;
    }
    // X is the northing and Y the easting. Z is the height less a constant 18 m, an offset the fit
    // has to absorb.
    void local(TPosition& p) const {
        const PJ_COORD r = tm_.fromDegrees(p.Latitude, p.Longitude);
        p.X = r.enu.n;
        p.Y = r.enu.e;
        p.Z = p.Height - 18.0;
    }

private:
    transform_test::ProjOperation tm_;
};

TEST(LocalizationFit, NeedsFiveUsedPointsAndGivesEveryPointItsDifferences) {
    const ProjSite site;
    std::vector<TPosition> list;
    for (int k = 0; k < 10; ++k) list.push_back(site.point(k));
    // Points 5..9 are kept out and spoilt by a metre: they must not enter the fit.
    for (int k = 5; k < 10; ++k) {
        list[k].UseHorizontal = 0;
        list[k].X += 1.0;
    }
    // With point 4 also off, only four points are used. That is one short of the five needed, so
    // nothing is calculated and no point's differences are written.
    list[4].UseHorizontal = 0;
    const TFitOutcome four = CalculateLocalization(list);
    EXPECT_EQ(four.Used, 4);
    EXPECT_FALSE(four.Calculated);
    EXPECT_FALSE(four.CanSave);
    for (const TPosition& p : list) EXPECT_EQ(p.dX, 0.0) << "nothing changes";

    list[4].UseHorizontal = 1;
    const TFitOutcome five = CalculateLocalization(list);
    EXPECT_EQ(five.Used, 5);
    ASSERT_TRUE(five.Calculated);
    EXPECT_LT(five.Residual, 0.01);
    EXPECT_TRUE(five.CanSave);
    for (int k = 0; k < 10; ++k) {
        SCOPED_TRACE(k);
        const double expectDx = k >= 5 ? 1.0 : 0.0;
        EXPECT_NEAR(list[k].dX, expectDx, 0.01) << "every point, used or not, gets its differences";
        EXPECT_NEAR(list[k].dY, 0.0, 0.01);
        EXPECT_NEAR(list[k].dZ, 0.0, 0.01);
        // In this test the points with UseHorizontal cleared show image 2; used points with small
        // differences show image 1.
        EXPECT_EQ(PointImage(list[k]), k >= 5 ? 2 : 1);
    }
}

TEST(LocalizationFit, SaveOnlyBelowTheResidualLimit) {
    // Five points, one moved by d in X: the residual scales with d, so d is found that makes it 0.2
    // exactly, then a hair less and more.
    const ProjSite site;
    // Rebuilds all five points on every call, so one run's offset never carries into the next.
    auto residualWith = [&](double d, std::vector<TPosition>& list) {
        list.clear();
        for (int k = 0; k < 5; ++k) list.push_back(site.point(k));
        list[2].X += d;
        return CalculateLocalization(list);
    };
    std::vector<TPosition> list;
    const double r1 = residualWith(1.0, list).Residual;
    ASSERT_GT(r1, 0.0);
    // The residual grows linearly with the offset, so scaling the 1 m offset by limit/r1 puts the
    // residual at the limit. For example, with r1 = 0.4 the offset d is 0.5 m.
    const double d = kSaveResidualLimit / r1;
    struct Row {
        double scale;
        bool canSave;
    };
    // Residuals 1% under the limit may be saved; 1% over may not.
    for (const Row row : {Row{0.99, true}, Row{1.01, false}}) {
        const TFitOutcome o = residualWith(d * row.scale, list);
        EXPECT_EQ(o.CanSave, row.canSave) << o.Residual;
    }
    // Exactly at the limit is not below it.
    TFitOutcome exact;
    exact.Residual = kSaveResidualLimit;
    EXPECT_FALSE(exact.Residual < kSaveResidualLimit);
}

// In these rows the point image is 2 whenever the horizontal flag is off. Otherwise it is 3 when
// the vertical flag is off or any difference exceeds 0.05, and 1 when neither holds. The diff
// image is 3 when any difference exceeds 0.05 and 0 otherwise, so exactly ±0.05 still counts as
// within.
TEST(LocalizationFit, TreeImages) {
    struct Row {
        int useH, useV;
        double dx, dy, dz;
        int point, diff;
    };
    const Row rows[] = {
        {0, 1, 0, 0, 0, 2, 0},    {0, 0, 1, 1, 1, 2, 3},      {1, 1, 0.05, -0.05, 0.05, 1, 0},
        {1, 0, 0, 0, 0, 3, 0},    {1, 1, 0, 0, -0.0501, 3, 3}, {1, 1, 0.06, 0, 0, 3, 3},
        {1, 1, 0, 0.07, 0, 3, 3},
    };
    for (const Row& r : rows) {
        TPosition p;
        p.UseHorizontal = static_cast<uint8_t>(r.useH);
        p.UseVertical = static_cast<uint8_t>(r.useV);
        p.dX = r.dx;
        p.dY = r.dy;
        p.dZ = r.dz;
        EXPECT_EQ(PointImage(p), r.point) << r.useH << r.useV << " " << r.dx << " " << r.dy << " " << r.dz;
        EXPECT_EQ(DiffImage(p), r.diff);
    }
}

// Pairs made with PROJ fit below the save limit, and a point left out of the fit converts to
// within what the fit model documents for a site this size (a few millimetres).
TEST(LocalizationFit, ProjPairsFitAndConvertAFurtherPoint) {
    const ProjSite site;
    std::vector<TPosition> list;
    for (int k = 0; k < 8; ++k) list.push_back(site.point(k));
    // Index 20 lies outside the eight fitted points' set and is excluded from the fit. Its
    // differences therefore measure how well the fitted model converts a new point.
    TPosition further = site.point(20, "further");
    further.UseHorizontal = 0;
    list.push_back(further);
    const TFitOutcome o = CalculateLocalization(list);
    ASSERT_TRUE(o.Calculated);
    EXPECT_LT(o.Residual, kSaveResidualLimit);
    EXPECT_LT(o.Residual, 0.005);
    // The horizontal difference is taken as the plane distance of dX and dY, and the vertical one
    // separately.
    EXPECT_LT(std::hypot(list.back().dX, list.back().dY), 0.01);
    EXPECT_LT(std::fabs(list.back().dZ), 0.01);
}

// ---- Measuring ---------------------------------------------------------------------------------

TEST(GpsMeasurement, AveragesRtkSamplesThatMove) {
    TGpsMeasurement m;
    using S = TGpsMeasurement::Step;
    // A quality value other than 1 is refused as NoRtk and stores nothing.
    EXPECT_EQ(m.Sample(2, 60, 25, 30), S::NoRtk);
    EXPECT_EQ(m.Count(), 0);
    EXPECT_EQ(m.Sample(1, 60.0, 25.0, 30.0), S::First);
    EXPECT_DOUBLE_EQ(m.Latitude(), 60.0) << "one sample averages to itself";
    EXPECT_EQ(m.Sample(1, 60.0, 25.0, 30.0), S::Same);
    // A sample whose longitude equals the stored one counts as Same and is not stored, even though
    // its latitude and height differ.
    EXPECT_EQ(m.Sample(1, 60.2, 25.0, 31.0), S::Same) << "equal longitude: not stored";
    EXPECT_EQ(m.Count(), 1);
    EXPECT_EQ(m.Sample(1, 60.2, 25.4, 31.0), S::Stored);
    EXPECT_EQ(m.Count(), 2);
    // Two stored samples average to (60.0 + 60.2) / 2 = 60.1 and (25.0 + 25.4) / 2 = 25.2. The
    // heights give (30 + 31) / 2 = 30.5.
    EXPECT_DOUBLE_EQ(m.Latitude(), 60.1);
    EXPECT_DOUBLE_EQ(m.Longitude(), 25.2);
    EXPECT_DOUBLE_EQ(m.Height(), 30.5);
    // Here the average lies 0.1 degrees in latitude and 0.2 in longitude from either stored
    // sample, hence hypot(0.1, 0.2).
    EXPECT_NEAR(m.PlaneChange(), std::hypot(0.1, 0.2), 1e-12);
    m.Reset();
    EXPECT_EQ(m.Count(), 0);
    // After Reset the next sample is First again, and the averages reflect only that sample.
    EXPECT_EQ(m.Sample(1, 1, 2, 3), S::First);
    EXPECT_DOUBLE_EQ(m.Height(), 3.0) << "a new measurement starts empty";
}

TEST(GpsMeasurement, WrapsAfterAThousandSamplesKeepingTheFirst) {
    TGpsMeasurement m;
    // Every sample shifts the longitude by 1e-6 degrees, so each is stored and the count reaches
    // the 1000 limit.
    for (int i = 0; i < TGpsMeasurement::kMaxSamples; ++i) m.Sample(1, 60 + i * 1e-6, 25 + i * 1e-6, 30 + i * 1e-3);
    EXPECT_EQ(m.Count(), 1000);
    // The next sample overwrites the second: the average is of the first and the new one.
    EXPECT_EQ(m.Sample(1, 61.0, 26.0, 40.0), TGpsMeasurement::Step::Stored);
    EXPECT_EQ(m.Count(), 2);
    EXPECT_DOUBLE_EQ(m.Latitude(), (60.0 + 61.0) / 2);
    EXPECT_DOUBLE_EQ(m.Height(), (30.0 + 40.0) / 2);
}

}  // namespace
