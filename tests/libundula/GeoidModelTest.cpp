// The ".geoid" reader and bilinear interpolation, on generated files in both byte orders.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "GeoidFileWriter.h"
#include "GeoidModel.h"

using undula::GeoidModel;
using undula::MemoryGeoidSource;
using undula_test::GeoidFileSetup;

namespace {

// Bilinear interpolation reproduces a + b lat + c lon + d lat lon exactly, so any point can be
// checked against the surface; nodes are float32, hence the 1e-5 m allowance.
double surface(double lat, double lon) { return 40.0 + 0.1 * lat - 0.2 * lon + 0.01 * lat * lon; }
constexpr double kSurfaceTolM = 1e-5;

GeoidFileSetup surfaceFile(char order) {
    GeoidFileSetup s;  // 25 columns from 3 E, 17 rows from 50 N, 0.25 degree steps
    s.order = order;
    s.value = [s](uint32_t r, uint32_t c) {
        return static_cast<float>(surface(s.rowOrigin + r * s.rowStep, s.columnOrigin + c * s.columnStep));
    };
    return s;
}

undula::GeoidResult readBytes(GeoidModel& m, const std::vector<unsigned char>& bytes) {
    MemoryGeoidSource src(bytes.data(), bytes.size());
    return m.read(src);
}

TEST(GeoidModel, RejectsBadHeaders) {
    const auto with = [](auto change) {
        GeoidFileSetup s = surfaceFile('L');
        change(s);
        return undula_test::geoidFile(s);
    };
    auto wrongOrder = undula_test::geoidFile(surfaceFile('L'));
    wrongOrder[0] = 'X';
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* what;
        std::vector<unsigned char> bytes;
        int result;
    } rows[] = {
        {"byte order X", wrongOrder, undula::GeoidBadHeader},
        {"50 bytes", std::vector<unsigned char>(wrongOrder.begin(), wrongOrder.begin() + 50), undula::GeoidBadHeader},
        {"code 3", with([](GeoidFileSetup& s) { s.code = 3; }), undula::GeoidBadHeader},
        {"code 2", with([](GeoidFileSetup& s) { s.code = 2; }), undula::GeoidOk},
        {"offset 72 not 1", with([](GeoidFileSetup& s) { s.one = 2; }), undula::GeoidBadHeader},
        {"22 columns", with([](GeoidFileSetup& s) { s.columns = 22; }), undula::GeoidBadHeader},
        {"23 columns", with([](GeoidFileSetup& s) { s.columns = 23; }), undula::GeoidOk},
        {"one row", with([](GeoidFileSetup& s) { s.rows = 1; }), undula::GeoidBadHeader},
        {"zero column step", with([](GeoidFileSetup& s) { s.columnStep = 0; }), undula::GeoidBadHeader},
        {"negative row step", with([](GeoidFileSetup& s) { s.rowStep = -0.25f; }), undula::GeoidBadHeader},
        {"NaN row step", with([nan](GeoidFileSetup& s) { s.rowStep = nan; }), undula::GeoidBadHeader},
        {"NaN row origin", with([nan](GeoidFileSetup& s) { s.rowOrigin = nan; }), undula::GeoidBadHeader},
        // Column axis across 180: origin 170, step 0.5, 23 columns ends at 181.
        {"across 180", with([](GeoidFileSetup& s) { s.columnOrigin = 170; s.columnStep = 0.5f; s.columns = 23; }),
         undula::GeoidBadHeader},
        {"ends on 180", with([](GeoidFileSetup& s) { s.columnOrigin = 169; s.columnStep = 0.5f; s.columns = 23; }),
         undula::GeoidOk},
        {"starts past 180", with([](GeoidFileSetup& s) { s.columnOrigin = 190; s.columnStep = 0.5f; s.columns = 23; }),
         undula::GeoidOk},
    };
    for (const auto& r : rows) {
        GeoidModel m;
        EXPECT_EQ(readBytes(m, r.bytes), r.result) << r.what;
        EXPECT_EQ(m.complete(), r.result == undula::GeoidOk) << r.what;
    }
}

TEST(GeoidModel, FileCutInsideTheRowsKeepsWhatWasRead) {
    const auto full = undula_test::geoidFile(surfaceFile('B'));
    const std::size_t record = 26 * 4;
    // Cut in the middle of row 5 (record 6): rows 0..4 are complete.
    const std::vector<unsigned char> cut(full.begin(), full.begin() + record * 6 + 40);
    GeoidModel m;
    EXPECT_EQ(readBytes(m, cut), undula::GeoidBadRecords);
    EXPECT_FALSE(m.complete());
    EXPECT_EQ(m.rowsRead(), 5u);
    EXPECT_EQ(m.rowPrefix(4), 0xC0DE0004u);
    double n = 0;
    EXPECT_EQ(m.height(51.0, 5.0, n), undula::GeoidBadArgument);
}

TEST(GeoidModel, HugeHeaderSizesNeverOutgrowTheFile) {
    // Sizes that would need gigabytes (and overflow 32-bit record arithmetic) in a file of a few
    // hundred bytes: refused as missing rows, with nothing allocated for them.
    for (const auto& [columns, rows] : {std::pair{25u, 0xFFFFFFFFu}, std::pair{0x3FFFFFFFu, 17u},
                                        std::pair{0xFFFFFFFFu, 0xFFFFFFFFu}}) {
        GeoidFileSetup s = surfaceFile('L');
        s.columnOrigin = 190;  // east of 180, so no column count runs the axis across it
        auto bytes = undula_test::geoidFile(s);
        undula_test::GeoidBytes patch('L');
        patch.bytes = bytes;
        patch.put<uint32_t>(64, columns);
        patch.put<uint32_t>(68, rows);
        GeoidModel m;
        EXPECT_EQ(readBytes(m, patch.bytes), undula::GeoidBadRecords) << columns << " x " << rows;
        EXPECT_LE(m.rowsRead(), 17u);
    }
}

TEST(GeoidModel, InterpolatesBilinearlyInBothByteOrders) {
    // Interior points, nodes, and points on the last row and column (interpolated from the last two).
    const struct {
        double lat, lon;
    } points[] = {{52.1, 5.3}, {50.01, 3.99}, {53.99, 8.9}, {51.0, 4.0}, {54.0, 6.1}, {52.3, 9.0},
                  {54.0, 9.0}, {50.0, 3.0},   {50.0, 9.0}, {53.875, 3.125}};
    GeoidModel little, big;
    ASSERT_EQ(readBytes(little, undula_test::geoidFile(surfaceFile('L'))), undula::GeoidOk);
    ASSERT_EQ(readBytes(big, undula_test::geoidFile(surfaceFile('B'))), undula::GeoidOk);
    for (const auto& p : points) {
        double nl = 0, nb = 0;
        ASSERT_EQ(little.height(p.lat, p.lon, nl), undula::GeoidOk) << p.lat << " " << p.lon;
        ASSERT_EQ(big.height(p.lat, p.lon, nb), undula::GeoidOk) << p.lat << " " << p.lon;
        EXPECT_NEAR(nl, surface(p.lat, p.lon), kSurfaceTolM) << p.lat << " " << p.lon;
        EXPECT_EQ(nl, nb) << "byte-order twins differ at " << p.lat << " " << p.lon;
    }
}

TEST(GeoidModel, PointOnANodeReturnsThatNode) {
    GeoidFileSetup s = surfaceFile('L');
    s.value = [](uint32_t r, uint32_t c) { return static_cast<float>(r * 100 + c) + 0.5f; };
    GeoidModel m;
    ASSERT_EQ(readBytes(m, undula_test::geoidFile(s)), undula::GeoidOk);
    for (const auto& [r, c] : {std::pair{0u, 0u}, std::pair{3u, 7u}, std::pair{16u, 24u}, std::pair{16u, 0u},
                               std::pair{0u, 24u}}) {
        double n = 0;
        ASSERT_EQ(m.height(50.0 + 0.25 * r, 3.0 + 0.25 * c, n), undula::GeoidOk);
        EXPECT_EQ(n, r * 100 + c + 0.5) << r << "," << c;
    }
}

TEST(GeoidModel, NoDataAndOutsideGiveTheNoDataValue) {
    GeoidFileSetup s = surfaceFile('B');
    const auto base = s.value;
    // Node (row 4, column 8) = (51.0 N, 5.0 E) holds no data; node (10, 10) is not a number.
    s.value = [base](uint32_t r, uint32_t c) {
        if (r == 4 && c == 8) return -9999.0f;
        if (r == 10 && c == 10) return std::numeric_limits<float>::quiet_NaN();
        return base(r, c);
    };
    GeoidModel m;
    ASSERT_EQ(readBytes(m, undula_test::geoidFile(s)), undula::GeoidOk);
    const struct {
        double lat, lon;
        int result;
    } rows[] = {
        {51.1, 5.1, undula::GeoidOutside},   // cell above and right of the no-data node
        {50.9, 4.9, undula::GeoidOutside},   // cell below and left of it
        {51.3, 5.3, undula::GeoidOk},        // next cell along: all four nodes valid
        {52.6, 5.6, undula::GeoidOutside},   // touches the NaN node
        {49.99, 5.0, undula::GeoidOutside},  // just south of the grid
        {54.01, 5.0, undula::GeoidOutside},  // just north
        {52.0, 2.99, undula::GeoidOutside},  // just west
        {52.0, 9.01, undula::GeoidOutside},  // just east
        {std::numeric_limits<double>::quiet_NaN(), 5.0, undula::GeoidOutside},
    };
    for (const auto& r : rows) {
        double n = 0;
        EXPECT_EQ(m.height(r.lat, r.lon, n), r.result) << r.lat << " " << r.lon;
        if (r.result == undula::GeoidOutside) {
            EXPECT_EQ(n, -9999.0) << r.lat << " " << r.lon;
        }
    }
}

}  // namespace
