/*
 * Tests `platform::guardCBoundary` and `platform::CFaultLog` through their results alone. Each
 * guard case runs its body with -9 as the failure value and a report callback that counts its
 * calls and keeps the last fault and text. A body that returns must give back its own value with
 * no report. A body that throws must give back -9 with exactly one report. The log cases capture
 * stderr and compare the single line that `CFaultLog` writes for each fault kind.
 */
#include "CBoundary.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>

namespace {

using platform::CFault;

struct Report {
    CFault fault;
    std::string what;
};

// The name is used as the test's name by the generator at the end of the instantiation, so each
// name must be unique and usable as a test name.
struct GuardCase {
    const char* name;
    std::function<int()> body;
    int expected;
    std::optional<Report> report;   // none: the body returned and nothing was reported
};

class CBoundaryGuard : public testing::TestWithParam<GuardCase> {};

TEST_P(CBoundaryGuard, ReturnsTheBodysResultOrTheFailureAndReportsOnce) {
    const GuardCase& c = GetParam();
    int reports = 0;
    // The start value is Unknown with "-", so the "Unknown" case (Unknown with empty text) only
    // matches after a real report.
    Report seen{CFault::Unknown, "-"};
    const int result = platform::guardCBoundary(-9, c.body, [&](CFault fault, std::string_view what) {
        ++reports;
        seen = {fault, std::string(what)};
    });
    EXPECT_EQ(result, c.expected);
    if (c.report) {
        EXPECT_EQ(reports, 1);
        EXPECT_EQ(seen.fault, c.report->fault);
        EXPECT_EQ(seen.what, c.report->what);
    } else {
        EXPECT_EQ(reports, 0);
    }
}

// OutOfMemory expects `std::bad_alloc().what()` so the test holds whatever text the library gives
// it. Throwing the int 7 is no `std::exception` and so must come back as Unknown with empty text.
INSTANTIATE_TEST_SUITE_P(
    Faults, CBoundaryGuard,
    testing::Values(GuardCase{"Returns", [] { return 4; }, 4, std::nullopt},
                    GuardCase{"OutOfMemory", []() -> int { throw std::bad_alloc(); }, -9,
                              Report{CFault::OutOfMemory, std::bad_alloc().what()}},
                    GuardCase{"StandardException", []() -> int { throw std::runtime_error("disk gone"); }, -9,
                              Report{CFault::Exception, "disk gone"}},
                    GuardCase{"Unknown", []() -> int { throw 7; }, -9, Report{CFault::Unknown, ""}}),
    [](const testing::TestParamInfo<GuardCase>& info) { return std::string(info.param.name); });

// The report itself throws here, and that second exception must not escape: the guard still
// returns its failure value.
TEST(CBoundaryGuard, AReportThatThrowsStillYieldsTheFailure) {
    const int result = platform::guardCBoundary(
        -1, []() -> int { throw std::runtime_error("first"); },
        [](CFault, std::string_view) { throw std::runtime_error("second"); });
    EXPECT_EQ(result, -1);
}

struct LogCase {
    const char* name;
    CFault fault;
    const char* what;
    const char* outOfMemoryWords;
    const char* line;
};

class CBoundaryLog : public testing::TestWithParam<LogCase> {};

TEST_P(CBoundaryLog, WritesOneLineInTheLibrarysWords) {
    const LogCase& c = GetParam();
    testing::internal::CaptureStderr();
    // The log takes the module, the function, the words for out of memory and the words for an
    // unknown failure, and writes "[module] function: text" with a newline.
    platform::CFaultLog{"mod", "fn", c.outOfMemoryWords, "unknown failure"}(c.fault, c.what);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string(c.line) + "\n");
}

// The out-of-memory words replace the exception's text; when they are empty the text itself is
// written. An unknown failure always uses the fourth field.
INSTANTIATE_TEST_SUITE_P(
    Wording, CBoundaryLog,
    testing::Values(LogCase{"OwnText", CFault::Exception, "disk gone", "out of memory", "[mod] fn: disk gone"},
                    LogCase{"OutOfMemoryWords", CFault::OutOfMemory, "std::bad_alloc", "out of memory",
                            "[mod] fn: out of memory"},
                    LogCase{"OutOfMemoryOwnText", CFault::OutOfMemory, "std::bad_alloc", "", "[mod] fn: std::bad_alloc"},
                    LogCase{"Unknown", CFault::Unknown, "", "", "[mod] fn: unknown failure"}),
    [](const testing::TestParamInfo<LogCase>& info) { return std::string(info.param.name); });

}  // namespace
