// The exported C functions of libkorvo, through the shared library.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <thread>
#include <vector>

#include "korvo.h"

namespace {

// The C functions take angles in radians, so every degree value is multiplied by this.
constexpr double kDeg = std::numbers::pi / 180.0;

// Null, empty and non-korvo texts all give handle 0. Handle 0 and the unknown handle 12345 give
// KORVO_BAD_ARGUMENT without touching the coordinates, and freeing either must not fail.
TEST(KorvoCApi, VersionAndBadArguments) {
    EXPECT_EQ(korvo_version(), 0x10000);
    EXPECT_EQ(korvo_init(nullptr), 0);
    EXPECT_EQ(korvo_init(""), 0);
    EXPECT_EQ(korvo_init("+proj=rdnap2008"), 0);
    double a = 0.1, b = 0.9, c = 0;
    EXPECT_EQ(korvo_from_wgs84(0, &a, &b, &c), KORVO_BAD_ARGUMENT);
    EXPECT_EQ(korvo_to_wgs84(12345, &a, &b, &c), KORVO_BAD_ARGUMENT);
    EXPECT_EQ(a, 0.1);  // nothing changed
    korvo_free(0);
    korvo_free(12345);
}

TEST(KorvoCApi, ConvertsAndFrees) {
    // Blanks around the text are accepted.
    const korvo_handle h = korvo_init(" +korvo=rdnap2008 ");
#if !KORVO_HAVE_GRIDS
    EXPECT_EQ(h, 0) << "without built-in grids rdnap2008 must be refused";
    GTEST_SKIP() << "built without the RDNAPTRANS 2008 grids";
#endif
    ASSERT_GT(h, 0);
    // Order is longitude, latitude, height; the Amersfoort point must come out at RD 155000,
    // 463000 with height 0 to a millimetre.
    double a = 5.387203657 * kDeg, b = 52.155172897 * kDeg, c = 43.2551;  // published: Amersfoort
    ASSERT_EQ(korvo_from_wgs84(h, &a, &b, &c), KORVO_OK);
    EXPECT_NEAR(a, 155000.0, 0.001);
    EXPECT_NEAR(b, 463000.0, 0.001);
    EXPECT_NEAR(c, 0.0, 0.001);
    // The inverse call starts from the RD result and must restore the latitude to 1e-8 degree.
    ASSERT_EQ(korvo_to_wgs84(h, &a, &b, &c), KORVO_OK);
    EXPECT_NEAR(b / kDeg, 52.155172897, 1e-8);

    // A null pointer in any of the three positions gives KORVO_BAD_ARGUMENT.
    double* none = nullptr;
    EXPECT_EQ(korvo_from_wgs84(h, none, &b, &c), KORVO_BAD_ARGUMENT);
    EXPECT_EQ(korvo_to_wgs84(h, &a, &b, none), KORVO_BAD_ARGUMENT);

    // A point outside the correction grid gives KORVO_OUTSIDE, with all three outputs set to
    // infinity.
    a = 3.0 * kDeg, b = 55.0 * kDeg, c = 0;  // North Sea, beyond the quasi-geoid
    EXPECT_EQ(korvo_from_wgs84(h, &a, &b, &c), KORVO_OUTSIDE);
    EXPECT_TRUE(std::isinf(a) && std::isinf(b) && std::isinf(c));

    // Once freed, the handle is refused like an unknown one.
    korvo_free(h);
    a = 0.1, b = 0.9, c = 0;
    EXPECT_EQ(korvo_from_wgs84(h, &a, &b, &c), KORVO_BAD_ARGUMENT);
    korvo_free(h);  // a second free is ignored
}

TEST(KorvoCApi, OneHandleFromSeveralThreads) {
    const korvo_handle h = korvo_init("+korvo=rdnap2008");
    if (h == 0) GTEST_SKIP() << "built without the RDNAPTRANS 2008 grids";
    // Every thread converts the same points; all must get the single-threaded answer.
    std::vector<std::array<double, 3>> expected;
    // Reference results are computed on one thread. For example, k = 100 gives longitude 5.0°,
    // latitude 52.0°.
    for (int k = 0; k < 200; ++k) {
        double a = (4.0 + 0.01 * k) * kDeg, b = (51.5 + 0.005 * k) * kDeg, c = 40.0;
        ASSERT_EQ(korvo_from_wgs84(h, &a, &b, &c), KORVO_OK);
        expected.push_back({a, b, c});
    }
    std::vector<int> mismatches(4, 0);
    std::vector<std::thread> threads;
    // Each thread writes only its own mismatch slot, so the counters are not shared, and results
    // are compared with != so that any difference from the reference counts.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int k = 0; k < 200; ++k) {
                double a = (4.0 + 0.01 * k) * kDeg, b = (51.5 + 0.005 * k) * kDeg, c = 40.0;
                if (korvo_from_wgs84(h, &a, &b, &c) != KORVO_OK || a != expected[k][0] || b != expected[k][1] ||
                    c != expected[k][2])
                    ++mismatches[t];
            }
        });
    for (auto& t : threads) t.join();
    for (int t = 0; t < 4; ++t) EXPECT_EQ(mismatches[t], 0) << "thread " << t;
    korvo_free(h);
}

}  // namespace
