/*
 * Checks how the receiver's version, product and profile replies become the lines of the About
 * text. Each reply is passed as an optional string, and an absent reply (nullopt) is tested next
 * to malformed ones. The firmware reply is split into three lines: firmware, details and date. The
 * product and profile replies each give one line.
 */
#include <gtest/gtest.h>

#include "AboutText.h"

using namespace vexacfg;

TEST(AboutText, FirmwareReplyTakenApart) {
    // One table row: a label for the trace, the reply (nullopt for none), and the three lines
    // expected from it.
    struct Row {
        const char* what;
        std::optional<std::string_view> reply;
        const char* firmware;
        const char* details;
        const char* date;
    };
    // Per the rows, a reply shorter than "[VERSION]NAV,N" makes all three lines "not available". A
    // reply of that length or longer gives empty fields instead, and the date stays "not
    // available" unless a second comma follows the firmware.
    const Row rows[] = {
        {"all fields", "[VERSION]NAV,NAV, 3.1.2,REL, 2.10.3, 2025-06-01\"", "GNSS receiver fw:3.1.2", "FwDetails:2.10.3",
         "FwDate: 2025-06-01"},
        {"no blank before the firmware", "[VERSION]NAV,NAV,3.1.2,REL, 2.10.3, 2025-06-01\"", "GNSS receiver fw:3.1.2",
         "FwDetails:2.10.3", "FwDate: 2025-06-01"},
        {"quoted fields", "[VERSION]NAV,NAV, 3.1.2,\"NAV 3.1.2 REL\",\"2025-06-01\"", "GNSS receiver fw:3.1.2",
         "FwDetails:", "FwDate: "},
        {"no comma after the firmware", "[VERSION]NAV,NAV,3.1.2 REL 2025", "GNSS receiver fw:3.1.2", "FwDetails:REL",
         "FwDate: not available"},
        {"one word", "[VERSION]NAV,NAV,3.1.2", "GNSS receiver fw:", "FwDetails:", "FwDate: not available"},
        {"nothing after the first comma", "[VERSION]NAV,N,", "GNSS receiver fw:", "FwDetails:", "FwDate: not available"},
        {"exactly the skipped prefix", "[VERSION]NAV,N", "GNSS receiver fw:", "FwDetails:", "FwDate: not available"},
        {"shorter than the prefix", "[VERSION]NAV", "GNSS receiver fw: not available", "FwDetails: not available",
         "FwDate: not available"},
        {"no reply", std::nullopt, "GNSS receiver fw: not available", "FwDetails: not available", "FwDate: not available"},
        {"a quote as the date's second character", "[VERSION]NAV,NAV,1,a,,x\"", "GNSS receiver fw:1", "FwDetails:",
         "FwDate: "},
    };
    for (const Row& r : rows) {
        // Tags every failure in this iteration with the row's label, since the loop body is
        // shared.
        SCOPED_TRACE(r.what);
        const FirmwareLines lines = FirmwareLinesOf(r.reply);
        EXPECT_EQ(lines.firmware, r.firmware);
        EXPECT_EQ(lines.details, r.details);
        EXPECT_EQ(lines.date, r.date);
    }
}

// ProductLine needs the exact "[PRODUCTINFO]" tag; "[PRODUCT]" counts as no reply.
// ProfileInUseLine takes the text after the opening quote up to a closing quote or the end, and
// gives "not available" when there is no quote at all.
TEST(AboutText, ProductAndProfileLines) {
    EXPECT_EQ(ProductLine("[PRODUCTINFO]VX-3000,SN 1"), "GNSS receiver: NCT VX-3000,SN 1");
    EXPECT_EQ(ProductLine("[PRODUCTINFO]"), "GNSS receiver: NCT ");
    EXPECT_EQ(ProductLine("[PRODUCT]"), "GNSS receiver: not available");
    EXPECT_EQ(ProductLine(std::nullopt), "GNSS receiver: not available");
    EXPECT_EQ(ProfileInUseLine("[USEPROFILE]\"My base 2\""), "My base 2");
    EXPECT_EQ(ProfileInUseLine("[USEPROFILE]\"open"), "open");
    EXPECT_EQ(ProfileInUseLine("[USEPROFILE]\""), "");
    EXPECT_EQ(ProfileInUseLine("[USEPROFILE]"), "not available");
    EXPECT_EQ(ProfileInUseLine(std::nullopt), "not available");
}
