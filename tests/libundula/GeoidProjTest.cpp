// libundula against PROJ's vgridshift on the same grid: a window of Debian's EGM96 15' grid
// (proj-data's egm96_15.gtx), converted here into a ".geoid" file in both byte orders.
#include <gtest/gtest.h>
#include <proj.h>

#include <cmath>
#include <filesystem>

#include "GeoidFileWriter.h"
#include "TempFolder.h"
#include "undula.h"

namespace {

constexpr const char* kProjData = "/usr/share/proj";
constexpr double kAgreeM = 1e-4;

TEST(GeoidVsProj, Egm96WindowMatchesVgridshift) {
    const std::filesystem::path gtx = std::filesystem::path(kProjData) / "egm96_15.gtx";
    if (!std::filesystem::exists(gtx)) GTEST_SKIP() << gtx << " is missing (Debian package proj-data)";

    // 50..54 N, 3..9 E: 17 rows x 25 columns.
    undula_test::TempFolder dir;
    for (const char order : {'B', 'L'}) {
        const auto bytes = undula_test::gtxWindowAsGeoid(gtx, order, 50.0, 3.0, 17, 25);
        ASSERT_FALSE(bytes.empty());
        undula_test::writeFile(dir / (std::string(1, order) + ".geoid"), bytes);
    }

    PJ_CONTEXT* ctx = proj_context_create();
    const char* paths[] = {kProjData};
    proj_context_set_search_paths(ctx, 1, paths);
    PJ* vgrid = proj_create(ctx, "+proj=vgridshift +grids=egm96_15.gtx +multiplier=1");
    ASSERT_NE(vgrid, nullptr);

    const geoid_model big = geoid_init(), little = geoid_init();
    ASSERT_EQ(geoid_open(big, (dir / "B.geoid").c_str()), GEOID_OK);
    ASSERT_EQ(geoid_open(little, (dir / "L.geoid").c_str()), GEOID_OK);

    // Points across the window, nodes and cell interiors; float arguments, as callers pass them.
    const float points[][2] = {{52.0f, 5.0f},     {50.1f, 3.1f},     {53.9f, 8.9f},  {51.37f, 4.62f},
                               {52.777f, 6.123f}, {50.5f, 8.25f},    {53.2f, 3.95f}, {51.8125f, 7.0625f},
                               {54.0f, 9.0f},     {50.0f, 3.0f}};
    for (const auto& p : points) {
        const PJ_COORD out =
            proj_trans(vgrid, PJ_FWD, proj_coord(proj_torad(double{p[1]}), proj_torad(double{p[0]}), 0, 0));
        ASSERT_TRUE(std::isfinite(out.xyz.z)) << p[0] << " " << p[1];
        float nBig = 0, nLittle = 0;
        ASSERT_EQ(geoid_height(big, p[0], p[1], 0.0f, &nBig, nullptr), GEOID_OK);
        ASSERT_EQ(geoid_height(little, p[0], p[1], 0.0f, &nLittle, nullptr), GEOID_OK);
        EXPECT_NEAR(nBig, out.xyz.z, kAgreeM) << p[0] << " " << p[1];
        EXPECT_EQ(nBig, nLittle) << p[0] << " " << p[1];
    }
    // A known value of the model: N(52.0 N, 5.0 E) = 43.418 m.
    float n = 0;
    ASSERT_EQ(geoid_height(big, 52.0f, 5.0f, 0.0f, &n, nullptr), GEOID_OK);
    EXPECT_NEAR(n, 43.418, 0.001);

    geoid_free(big);
    geoid_free(little);
    proj_destroy(vgrid);
    proj_context_destroy(ctx);
}

}  // namespace
