// The mode-12 fit library stand-in: fits on point pairs whose local side PROJ made from a known
// transverse Mercator, rotation, scale and shift plus a known height plane; storing, loading and
// refusing files; and the point sets that give no fit.
#include "IniFile.h"
#include "Orvanta.h"
#include "TransformTestSupport.h"
#include "../support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

using transform_test::ProjOperation;
using transform_test::TransformStateTest;

// The local grid of the synthetic site: tmerc about the site's meridian, turned by 0.3 rad, scaled
// by 1.0002 and shifted (PROJ affine on easting, northing). Heights: Z = h − 18.5 + 1e-5·N − 2e-5·E
// with N, E the tmerc offsets from the site centre.
constexpr double kCentreLat = 60.2, kCentreLon = 24.9;
// The rotation angle in radians and the scale factor of the affine step.
constexpr double kTheta = 0.3, kScale = 1.0002;

class SyntheticSite {
public:
    SyntheticSite() {
        // With c and s, the affine step applies the 2x2 matrix [c s; −s c], which is the rotation
        // by kTheta multiplied by kScale.
        const double c = kScale * std::cos(kTheta), s = kScale * std::sin(kTheta);
        char def[512];
        // The %.17g format writes each double with enough digits to read back the same value, so
        // PROJ uses exactly the constants the test expects.
        std::snprintf(def, sizeof def,
                      "+proj=pipeline +step +proj=tmerc +lat_0=%.17g +lon_0=%.17g +k=1 +ellps=GRS80 "
                      "+step +proj=affine +xoff=25496000 +yoff=6676000 +s11=%.17g +s12=%.17g +s21=%.17g +s22=%.17g",
                      kCentreLat, kCentreLon, c, s, -s, c);
        local_ = std::make_unique<ProjOperation>(def);
        // A plain tmerc about the site centre, with no rotation or shift; it gives the offsets
        // that the height plane uses.
        centre_ = std::make_unique<ProjOperation>(std::string("+proj=tmerc +lat_0=") + std::to_string(kCentreLat) +
                                                  " +lon_0=" + std::to_string(kCentreLon) + " +k=1 +ellps=GRS80");
    }
    // Point k of an irregular pattern within about 1 km of the centre.
    orvanta::TPointPair pair(int k) const {
        orvanta::TPointPair p;
        // Latitude varies by ±0.008° and longitude by ±0.016°, about ±0.9 km each at 60.2° N;
        // heights run from 15 to 45 m.
        p.Latitude = kCentreLat + 0.008 * std::sin(1.7 * k + 0.3);
        p.Longitude = kCentreLon + 0.016 * std::cos(2.3 * k);
        p.Height = 30.0 + 15.0 * std::sin(0.9 * k);
        localOf(p.Latitude, p.Longitude, p.Height, p.X, p.Y, p.Z);
        p.HasWgs84 = p.HasLocal = true;
        return p;
    }
    void localOf(double lat, double lon, double h, double& x, double& y, double& z) const {
        const PJ_COORD r = local_->fromDegrees(lat, lon);
        const PJ_COORD c = centre_->fromDegrees(lat, lon);
        // The local X takes the affine northing and Y the easting.
        x = r.enu.n;
        y = r.enu.e;
        // At the centre both offsets are zero, so Z = h − 18.5; for example, h = 30 gives 11.5.
        z = h - 18.5 + 1e-5 * c.enu.n - 2e-5 * c.enu.e;
    }

private:
    std::unique_ptr<ProjOperation> local_, centre_;
};

void feed(const std::vector<orvanta::TPointPair>& pairs) {
    // The library is sized for the point count first; points are then added with 1-based indices,
    // WGS84 side then local side.
    orvanta::SetMatrixesForNewCalculation(static_cast<int32_t>(pairs.size()));
    for (size_t i = 0; i < pairs.size(); ++i) {
        const int32_t k = static_cast<int32_t>(i + 1);
        orvanta::AddNewConversionValueWGS84_3d(pairs[i].Latitude, pairs[i].Longitude, pairs[i].Height, k);
        orvanta::AddNewConversionValueLocalXYZ_3d(pairs[i].X, pairs[i].Y, pairs[i].Z, k);
    }
}

TEST(Orvanta, ExactPairsGiveTheKnownTransformationWithinAMillimetre) {
    SyntheticSite site;
    std::vector<orvanta::TPointPair> pairs;
    // Eight exact pairs are enough for a fit that must reproduce the known transformation.
    for (int k = 0; k < 8; ++k) pairs.push_back(site.pair(k));
    feed(pairs);
    const double residual = orvanta::CalculateCRSParameters(0);
    EXPECT_LT(residual, 1e-3);
    // Points that took no part in the fit.
    for (int k = 100; k < 110; ++k) {
        const orvanta::TPointPair check = site.pair(k);
        double x = 0, y = 0, z = 0;
        ASSERT_TRUE(orvanta::Convert_WGS84_to_LocalGrid_3D(check.Latitude, check.Longitude, check.Height, &x, &y, &z));
        EXPECT_NEAR(x, check.X, 1e-3) << k;
        EXPECT_NEAR(y, check.Y, 1e-3) << k;
        EXPECT_NEAR(z, check.Z, 1e-3) << k;
    }
}

TEST(Orvanta, NoisyPairsGiveAResidualOfTheNoise) {
    // ±2 cm uniform noise on each local coordinate. The fit takes up 7 of the 3n degrees of
    // freedom, so the residual lies a little below the noise RMS: between 80 % and 100 % of it.
    SyntheticSite site;
    std::mt19937 random(20240611);  // fixed seed: the same noise on every run
    std::uniform_real_distribution<double> noise(-0.02, 0.02);
    std::vector<orvanta::TPointPair> pairs;
    double sumSquares = 0;
    for (int k = 0; k < 30; ++k) {
        orvanta::TPointPair p = site.pair(k);
        const double dx = noise(random), dy = noise(random), dz = noise(random);
        p.X += dx;
        p.Y += dy;
        p.Z += dz;
        sumSquares += dx * dx + dy * dy + dz * dz;
        pairs.push_back(p);
    }
    // Noise RMS per point: the sum over all three coordinates divided by the point count, so it is
    // comparable to the residual.
    const double noiseRms = std::sqrt(sumSquares / pairs.size());
    feed(pairs);
    const double residual = orvanta::CalculateCRSParameters(0);
    EXPECT_GT(residual, 0.8 * noiseRms);
    EXPECT_LE(residual, noiseRms);
}

TEST(Orvanta, PointSetsWithoutAFitGiveNaN) {
    SyntheticSite site;
    struct Row {
        const char* name;
        std::vector<orvanta::TPointPair> pairs;
        int skipLocalOf = 0;   // 1-based pair whose local side is never added
        int badIndex = 0;      // an extra add with this index
    };
    // line keeps pair 0's longitude and steps latitude by 0.001°; same repeats pair 3 six times;
    // good holds six distinct pairs.
    std::vector<orvanta::TPointPair> line, same, good;
    for (int k = 0; k < 6; ++k) {
        orvanta::TPointPair p = site.pair(0);
        p.Latitude += 0.001 * k;   // all on one meridian
        site.localOf(p.Latitude, p.Longitude, p.Height, p.X, p.Y, p.Z);
        line.push_back(p);
        same.push_back(site.pair(3));
        good.push_back(site.pair(k));
    }
    const Row rows[] = {
        {"points on one line", line},
        {"one point six times", same},
        {"two pairs only", {good[0], good[1]}},
        {"a pair without its local side", good, 4},
    };
    for (const Row& r : rows) {
        orvanta::SetMatrixesForNewCalculation(static_cast<int32_t>(r.pairs.size()));
        for (size_t i = 0; i < r.pairs.size(); ++i) {
            const int32_t k = static_cast<int32_t>(i + 1);
            orvanta::AddNewConversionValueWGS84_3d(r.pairs[i].Latitude, r.pairs[i].Longitude, r.pairs[i].Height, k);
            if (k != r.skipLocalOf)
                orvanta::AddNewConversionValueLocalXYZ_3d(r.pairs[i].X, r.pairs[i].Y, r.pairs[i].Z, k);
        }
        orvanta::AddNewConversionValueLocalXYZ_3d(1, 2, 3, 0);   // out of range: ignored
        // Index 99 lies above the point count of every row.
        orvanta::AddNewConversionValueLocalXYZ_3d(1, 2, 3, 99);
        const double residual = orvanta::CalculateCRSParameters(0);
        EXPECT_TRUE(std::isnan(residual)) << r.name;
        // NaN compares false with every number, so residual < 0.2 is false.
        EXPECT_FALSE(residual < 0.2) << r.name;  // the creator's "Save" stays disabled
        // Sentinel values: a refused conversion must leave its outputs untouched.
        double x = 7, y = 8, z = 9;
        EXPECT_FALSE(orvanta::Convert_WGS84_to_LocalGrid_3D(60.2, 24.9, 30, &x, &y, &z)) << r.name;
        EXPECT_EQ(x, 7) << r.name;
    }
}

class OrvantaFiles : public TransformStateTest {
protected:
    void SetUp() override {
        TransformStateTest::SetUp();
        // The trailing slash is part of the path setting given to the code under test.
        MainSettings().StartFilePath = folder_.path().string() + "/";
        for (int k = 0; k < 8; ++k) pairs_.push_back(site_.pair(k));
        feed(pairs_);
        // A fatal failure here means the tests below do not run against a missing fit.
        ASSERT_LT(orvanta::CalculateCRSParameters(0), 1e-3);
    }
    TempFolder folder_;
    SyntheticSite site_;
    std::vector<orvanta::TPointPair> pairs_;
};

TEST_F(OrvantaFiles, StoreThenLoadConvertsIdentically) {
    const std::string path = folder_.file("Site.prm");
    ASSERT_TRUE(orvanta::StoreParams(path.c_str())) << orvanta::LastError();
    double fitX = 0, fitY = 0, fitZ = 0;
    ASSERT_TRUE(orvanta::Convert_WGS84_to_LocalGrid_3D(60.203, 24.91, 41.0, &fitX, &fitY, &fitZ));

    // start() clears the fitted state, so the next conversion must fail until LoadParams restores
    // it.
    orvanta::start();
    double x = 0, y = 0, z = 0;
    EXPECT_FALSE(orvanta::Convert_WGS84_to_LocalGrid_3D(60.203, 24.91, 41.0, &x, &y, &z));  // nothing loaded
    ASSERT_TRUE(orvanta::LoadParams(path.c_str())) << orvanta::LastError();
    ASSERT_TRUE(orvanta::Convert_WGS84_to_LocalGrid_3D(60.203, 24.91, 41.0, &x, &y, &z));
    // Exact equality: the stored file must reproduce the fit's parameters bit for bit.
    EXPECT_EQ(x, fitX);
    EXPECT_EQ(y, fitY);
    EXPECT_EQ(z, fitZ);
    EXPECT_EQ(platform::IniFile::find(path, "TranslationMode", "tm").value_or(""), "12");
    // Name holds the file's stem, "Site" for "Site.prm".
    EXPECT_EQ(platform::IniFile::find(path, "Name", "Name").value_or(""), "Site");
}

TEST_F(OrvantaFiles, StoredFileLoadsAsMode12AfterOffsetsAreWritten) {
    const std::string path = folder_.file("Site.prm");
    ASSERT_TRUE(orvanta::StoreParams(path.c_str()));
    // What the offsets form and the chooser's copy step do to the file.
    ASSERT_TRUE(platform::IniFile::writeString(path, "PlanXYZDiff", "PlanX", "10,5"));
    ASSERT_TRUE(platform::IniFile::writeString(path, "AltDiff", "AltDiff", "-0.25"));
    // A Name that no longer matches the file's own path must not stop the load.
    ASSERT_TRUE(platform::IniFile::writeString(path, "Name", "Name", "/elsewhere/Site.prm"));
    const TLoadOutcome o = LoadTransformation(path, false);
    ASSERT_TRUE(o.Usable) << o.Message;
    EXPECT_EQ(Transformation().TranslationParams.TranslationMode, 12);
    const orvanta::TPointPair check = site_.pair(42);
    double x = 0, y = 0, z = 0;
    ASSERT_TRUE(WGS84ToLocal(x, y, z, check.Latitude, check.Longitude, check.Height, 0.0));
    EXPECT_NEAR(x, check.X + 10.5, 1e-3);
    EXPECT_NEAR(y, check.Y, 1e-3);
    EXPECT_NEAR(z, check.Z - 0.25, 1e-3);
}

TEST_F(OrvantaFiles, CalculatingANewFitLeavesTheLoadedTransformationAlone) {
    const std::string path = folder_.file("Site.prm");
    ASSERT_TRUE(orvanta::StoreParams(path.c_str()));
    ASSERT_TRUE(LoadTransformation(path, false).Usable);
    double before[3], after[3];
    ASSERT_TRUE(WGS84ToLocal(before[0], before[1], before[2], 60.2, 24.9, 30.0, 0.0));
    std::vector<orvanta::TPointPair> moved = pairs_;
    // Shifting every local X by 500 m gives a fit clearly different from the loaded one, so any
    // sharing of state would change the output.
    for (orvanta::TPointPair& p : moved) p.X += 500.0;
    feed(moved);
    ASSERT_LT(orvanta::CalculateCRSParameters(0), 1e-3);
    ASSERT_TRUE(WGS84ToLocal(after[0], after[1], after[2], 60.2, 24.9, 30.0, 0.0));
    // The loaded mode-12 transformation must convert the same point to the same easting after the
    // new fit.
    EXPECT_EQ(after[0], before[0]);
}

TEST_F(OrvantaFiles, ForeignAndDamagedFilesAreRefused) {
    struct Row {
        const char* name;
        const char* text;
    };
    const Row rows[] = {
        {"the closed library's [CRS] only", "[TranslationMode]\r\ntm=12\r\n[Name]\r\nName=old\r\n[CRS]\r\nData=AF03\r\n"},
        {"another model", "[TranslationMode]\r\ntm=12\r\n[OrvantaFit]\r\nModel=affine/9\r\n"},
        {"a number that is not one",
         "[TranslationMode]\r\ntm=12\r\n[OrvantaFit]\r\nModel=similarity2d+heightplane/1\r\nOriginLatitude=60\r\n"
         "OriginLongitude=25\r\nOriginHeight=0\r\nTx=abc\r\nTy=0\r\nA=1\r\nB=0\r\nZ0=0\r\nZN=0\r\nZE=0\r\nResidual=0\r\n"},
    };
    for (const Row& r : rows) {
        const std::string path = folder_.write("old.prm", r.text);
        EXPECT_FALSE(orvanta::LoadParams(path.c_str())) << r.name;
        // Each refusal must carry this hint, both from the library and from LoadTransformation.
        EXPECT_NE(orvanta::LastError().find("re-create the coordinate system"), std::string::npos) << r.name;
        double x = 0, y = 0, z = 0;
        EXPECT_FALSE(orvanta::Convert_WGS84_to_LocalGrid_3D(60.2, 24.9, 30, &x, &y, &z)) << r.name;
        const TLoadOutcome o = LoadTransformation(path, false);
        EXPECT_FALSE(o.Usable) << r.name;
        EXPECT_NE(o.Message.find("re-create the coordinate system"), std::string::npos) << r.name;
    }
    // A missing file and a null path must both be refused.
    EXPECT_FALSE(orvanta::LoadParams(folder_.file("missing.prm").c_str()));
    EXPECT_FALSE(orvanta::LoadParams(nullptr));
}

TEST(OrvantaStore, NothingToStoreWithoutAFit) {
    // The library is sized for five points but none are added, so no fit exists.
    orvanta::SetMatrixesForNewCalculation(5);
    EXPECT_TRUE(std::isnan(orvanta::CalculateCRSParameters(0)));
    TempFolder folder;
    const std::string path = folder.file("none.prm");
    EXPECT_FALSE(orvanta::StoreParams(path.c_str()));
    // A refused store must not leave an empty or partial file behind.
    EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
