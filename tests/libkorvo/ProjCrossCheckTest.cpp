// The steps before the grid correction (ETRS89 -> pseudo-RD and back) against PROJ, which builds
// the same chain from its own operations: geocentric on GRS80, a Molodensky-Badekas similarity
// about Amersfoort's ETRS89 position (coordinate-frame rotations), Bessel geographic and the
// oblique stereographic projection with RD's constants.
#include <gtest/gtest.h>
#include <proj.h>

#include <memory>

#include "PseudoRdPipeline.h"
#include "Rdnap2008.h"

namespace {

using korvo_test::kPseudoRdPipeline;

// PROJ rounds Amersfoort to 1e-9 degree and its scale to 7 digits; 0.1 mm covers that.
constexpr double kTolM = 1e-4;
constexpr double kTolDeg = 1e-9;

struct ProjDeleter {
    void operator()(PJ* p) const { proj_destroy(p); }
    void operator()(PJ_CONTEXT* c) const { proj_context_destroy(c); }
};

class PseudoRdVsProj : public ::testing::Test {
protected:
    void SetUp() override {
        ctx_.reset(proj_context_create());
        pj_.reset(proj_create(ctx_.get(), kPseudoRdPipeline));
        ASSERT_NE(pj_, nullptr) << proj_context_errno_string(ctx_.get(), proj_context_errno(ctx_.get()));
    }
    std::unique_ptr<PJ_CONTEXT, ProjDeleter> ctx_;
    std::unique_ptr<PJ, ProjDeleter> pj_;
};

// The published check points, the corners of the RD area, and a point well away from Amersfoort.
const struct {
    double latDeg, lonDeg, h;
} kPoints[] = {
    {53.160753042, 4.824761912, 42.8614}, {53.419482050, 6.776726674, 42.3586}, {52.155172897, 5.387203657, 43.2551},
    {51.368607152, 3.397588595, 47.4024}, {50.792584916, 5.773795548, 245.9478}, {51.947393898, 4.072887101, 47.5968},
    {50.6, 3.3, 0.0},                     {53.6, 7.3, 100.0},                     {50.6, 7.3, -20.0},
    {53.6, 3.3, 1000.0},
};

TEST_F(PseudoRdVsProj, Forward) {
    for (const auto& p : kPoints) {
        const PJ_COORD out = proj_trans(pj_.get(), PJ_FWD, proj_coord(p.latDeg, p.lonDeg, p.h, 0));
        double x = 0, y = 0, hBessel = 0;
        korvo::etrs89ToPseudoRd(p.lonDeg, p.latDeg, p.h, x, y, hBessel);
        EXPECT_NEAR(x, out.xyz.x, kTolM) << p.latDeg << " " << p.lonDeg;
        EXPECT_NEAR(y, out.xyz.y, kTolM) << p.latDeg << " " << p.lonDeg;
        EXPECT_NEAR(hBessel, out.xyz.z, kTolM) << p.latDeg << " " << p.lonDeg;
    }
}

TEST_F(PseudoRdVsProj, Inverse) {
    for (const auto& p : kPoints) {
        // Start from PROJ's pseudo-RD, so both sides invert the same point.
        const PJ_COORD rd = proj_trans(pj_.get(), PJ_FWD, proj_coord(p.latDeg, p.lonDeg, p.h, 0));
        const PJ_COORD back = proj_trans(pj_.get(), PJ_INV, rd);
        double lonDeg = 0, latDeg = 0, h = 0;
        korvo::pseudoRdToEtrs89(rd.xyz.x, rd.xyz.y, rd.xyz.z, lonDeg, latDeg, h);
        EXPECT_NEAR(latDeg, back.v[0], kTolDeg) << p.latDeg << " " << p.lonDeg;
        EXPECT_NEAR(lonDeg, back.v[1], kTolDeg) << p.latDeg << " " << p.lonDeg;
        EXPECT_NEAR(h, back.v[2], kTolM) << p.latDeg << " " << p.lonDeg;
    }
}

}  // namespace
