// The readers of the receiver's replies that the main window shows.
#include <gtest/gtest.h>

#include "ReceiverReplies.h"

using namespace vexacfg;

// The satellite count and HDOP are the seventh and eighth fields after the sentence name, kept as
// raw text. HDOP ends at a comma, an embedded NUL or the end of the sentence. A sentence that ends
// inside the count field, or earlier, gives no status.
TEST(ReceiverReplies, GgaStatusFields) {
    struct Case {
        std::string sentence;
        std::optional<std::string> panel;
    };
    const Case cases[] = {
        {"$GPGGA,123519,4807.038,N,01131.000,E,4,12,0.8,545.4,M,46.9,M,,*47", "nSat: 12 HDOP: 0.8"},
        {"$GNGGA,,,,,,0,00,99.9,,,,,,*56", "nSat: 00 HDOP: 99.9"},
        {"$GPGGA,,,,,,0,,,,,,,,", "nSat:  HDOP: "},
        {"$GPGGA,1,2,3,4,5,6,07,1.5", "nSat: 07 HDOP: 1.5"},    // HDOP runs to the end
        {std::string("$GPGGA,1,2,3,4,5,6,07,1.5\0,9", 29), "nSat: 07 HDOP: 1.5"},
        {"$GPGGA,1,2,3,4,5,6,07", std::nullopt},                 // ends inside the satellite count
        {"$GPGGA,1,2", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto status = ParseGgaStatus(c.sentence);
        ASSERT_EQ(status.has_value(), c.panel.has_value()) << c.sentence;
        if (status) {
            EXPECT_EQ(PositionPanelText(*status), *c.panel) << c.sentence;
        }
    }
}

// The reply must start with "[PRODUCTINFO]" exactly. The product runs to the first comma and is
// cut at 128 characters, so 127 A's plus the B fill it just before the comma.
TEST(ReceiverReplies, ProductText) {
    struct Case {
        std::string reply;
        std::optional<std::string> product;
    };
    const Case cases[] = {
        {"[PRODUCTINFO]SF-3050,S/N 12345,OPT 0x1F", "SF-3050"},
        {"[PRODUCTINFO]SF-3050", "SF-3050"},
        {"[PRODUCTINFO],rest", ""},
        {"[PRODUCTINFO]" + std::string(200, 'A'), std::string(128, 'A')},
        {"[PRODUCTINFO]" + std::string(127, 'A') + "B,C", std::string(127, 'A') + "B"},
        {"PRODUCTINFO text", std::nullopt},
        {std::string("[PRODUCTIN\0FO]X", 15), std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseProductText(c.reply), c.product) << c.reply;
}
