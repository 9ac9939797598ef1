/*
 * Checks the text helpers: splitting a string at a character, reading lines from a file whatever
 * their line ends, and converting Unix seconds to a date-time day count.
 */
#include "Dates.h"
#include "TextLines.h"

#include "../tervio/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

TEST(TextLines, SplitAtChar) {
    std::string text = "a;b;c", head;
    // The part before the first separator goes into head, and text keeps what follows that
    // separator; when there is no separator, head takes everything and text is left empty.
    SplitAtChar(text, ';', head);
    EXPECT_EQ(head, "a");
    EXPECT_EQ(text, "b;c");
    text = "abc";
    SplitAtChar(text, ';', head);
    EXPECT_EQ(head, "abc");
    EXPECT_EQ(text, "");
}

TEST(TextLines, ReadTextLineSplitsAtLineEndsOnly) {
    TempFolder dir;
    // The file mixes CRLF, LF, an empty line and a lone CR; the expected result keeps the tab as
    // content and yields no empty lines.
    const std::string p = dir.write("f.txt", "a\tb\r\nsecond\n\n\rthird");
    std::FILE* f = std::fopen(p.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::vector<std::string> lines;
    std::string line;
    // look carries state from one call to the next, so it starts at 0 and the same variable is
    // passed on every call.
    int look = 0;
    while (ReadTextLine(f, line, look)) lines.push_back(line);
    std::fclose(f);
    EXPECT_EQ(lines, (std::vector<std::string>{"a\tb", "second", "third"}));
}

TEST(Dates, UnixToDateTime) {
    EXPECT_DOUBLE_EQ(UnixToDateTime(0), 25569.0);
    // A day is 86400 seconds, so two days after the epoch the result is exactly 2.0 higher.
    EXPECT_DOUBLE_EQ(UnixToDateTime(86400 * 2), 25571.0);
}

}  // namespace
