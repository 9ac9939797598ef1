// The exported C functions of libundula, through the shared library, on generated files.
#include <gtest/gtest.h>

#include "GeoidFileWriter.h"
#include "TempFolder.h"
#include "undula.h"

namespace {

// Builds the shared test grid in the given byte order; OpenResults writes it big-endian ('B') and
// the height tests little-endian ('L').
undula_test::GeoidFileSetup rampFile(char order) {
    undula_test::GeoidFileSetup s;  // 25 x 17 nodes from (50 N, 3 E), 0.25 degree steps, N = 40 + row + column / 10
    s.order = order;
    s.value = [](uint32_t r, uint32_t c) { return 40.0f + static_cast<float>(r) + 0.1f * static_cast<float>(c); };
    return s;
}

// Each file is paired with the result geoid_open must give, so every failure kind is told apart
// rather than just failure versus success.
TEST(GeoidCApi, OpenResults) {
    undula_test::TempFolder dir;
    auto good = undula_test::geoidFile(rampFile('B'));
    auto badOrder = good;
    // Byte 0 holds the byte-order letter, and 'X' is neither 'L' nor 'B', so the header is
    // refused.
    badOrder[0] = 'X';
    undula_test::writeFile(dir / "good.geoid", good);
    undula_test::writeFile(dir / "x.geoid", badOrder);
    // Dropping 10 bytes keeps the 96-byte header whole but shortens the last row record, so the
    // failure is in the records rather than the header.
    undula_test::writeFile(dir / "cut.geoid", std::vector<unsigned char>(good.begin(), good.end() - 10));
    // 50 bytes is less than the 96-byte header, so this fails as a header error, not a record
    // error.
    undula_test::writeFile(dir / "short.geoid", std::vector<unsigned char>(good.begin(), good.begin() + 50));
    // A directory with a model file name fails at open, just like a path that does not exist.
    std::filesystem::create_directory(dir / "folder.geoid");
    const struct {
        const char* file;
        int result;
    } rows[] = {
        {"good.geoid", GEOID_OK},           {"x.geoid", GEOID_BAD_HEADER},        {"short.geoid", GEOID_BAD_HEADER},
        {"cut.geoid", GEOID_BAD_RECORDS},   {"missing.geoid", GEOID_OPEN_FAILED}, {"folder.geoid", GEOID_OPEN_FAILED},
    };
    for (const auto& r : rows) {
        // A fresh handle for each row keeps one row's failed open from carrying over to the next;
        // a positive value means init succeeded.
        const geoid_model m = geoid_init();
        ASSERT_GT(m, 0);
        EXPECT_EQ(geoid_open(m, (dir / r.file).c_str()), r.result) << r.file;
        float n = 0;
        // A model whose open failed may only be freed: asking it gives an error, not a height.
        EXPECT_EQ(geoid_height(m, 52.0f, 5.0f, 0.0f, &n, nullptr), r.result == GEOID_OK ? GEOID_OK : GEOID_BAD_ARGUMENT)
            << r.file;
        geoid_free(m);
    }
}

TEST(GeoidCApi, HeightsAndOutside) {
    undula_test::TempFolder dir;
    undula_test::writeFile(dir / "ramp.geoid", undula_test::geoidFile(rampFile('L')));
    const geoid_model m = geoid_init();
    ASSERT_EQ(geoid_open(m, (dir / "ramp.geoid").c_str()), GEOID_OK);
    EXPECT_EQ(geoid_version(), 1);

    float n = 0, H = 0;
    // 50.5 N is row 2, 3.5 E column 2: N = 42.2; H = h - N.
    ASSERT_EQ(geoid_height(m, 50.5f, 3.5f, 100.0f, &n, &H), GEOID_OK);
    EXPECT_FLOAT_EQ(n, 42.2f);
    EXPECT_FLOAT_EQ(H, 100.0f - 42.2f);
    // Half-way between rows 2 and 3 and columns 2 and 3: N = 42.5 + 0.25.
    ASSERT_EQ(geoid_height(m, 50.625f, 3.625f, 0.0f, &n, nullptr), GEOID_OK);
    EXPECT_NEAR(n, 42.75f, 1e-5f);

    // Outside with H NULL: only N is written, with the no-data value.
    n = 1.0f;
    EXPECT_EQ(geoid_height(m, 49.0f, 5.0f, 10.0f, &n, nullptr), GEOID_OUTSIDE);
    EXPECT_EQ(n, -9999.0f);
    H = 1.0f;
    EXPECT_EQ(geoid_height(m, 52.0f, 10.0f, 10.0f, &n, &H), GEOID_OUTSIDE);
    EXPECT_EQ(H, -9999.0f);

    EXPECT_EQ(geoid_height(m, 52.0f, 5.0f, 0.0f, nullptr, nullptr), GEOID_BAD_ARGUMENT);
    geoid_free(m);
    // After geoid_free the handle is stale, so queries on it give BAD_ARGUMENT, and freeing it
    // again or freeing 0 must not crash.
    EXPECT_EQ(geoid_height(m, 52.0f, 5.0f, 0.0f, &n, nullptr), GEOID_BAD_ARGUMENT);
    geoid_free(m);  // ignored
    geoid_free(0);
    EXPECT_EQ(geoid_open(0, (dir / "ramp.geoid").c_str()), GEOID_BAD_ARGUMENT);
}

TEST(GeoidCApi, ReopeningReplacesTheModel) {
    undula_test::TempFolder dir;
    auto other = rampFile('B');
    other.value = [](uint32_t, uint32_t) { return 7.0f; };
    undula_test::writeFile(dir / "ramp.geoid", undula_test::geoidFile(rampFile('L')));
    undula_test::writeFile(dir / "flat.geoid", undula_test::geoidFile(other));
    const geoid_model m = geoid_init();
    ASSERT_EQ(geoid_open(m, (dir / "ramp.geoid").c_str()), GEOID_OK);
    // The second file holds 7.0 at every node, so reading 7 at 52 N, 5 E shows it replaced the
    // ramp on the same handle.
    ASSERT_EQ(geoid_open(m, (dir / "flat.geoid").c_str()), GEOID_OK);
    float n = 0;
    ASSERT_EQ(geoid_height(m, 52.0f, 5.0f, 0.0f, &n, nullptr), GEOID_OK);
    EXPECT_EQ(n, 7.0f);
    // A failed reopen does not fall back to the earlier flat model; the handle becomes unusable
    // until a later open succeeds.
    EXPECT_EQ(geoid_open(m, (dir / "missing.geoid").c_str()), GEOID_OPEN_FAILED);
    EXPECT_EQ(geoid_height(m, 52.0f, 5.0f, 0.0f, &n, nullptr), GEOID_BAD_ARGUMENT);
    geoid_free(m);
}

}  // namespace
