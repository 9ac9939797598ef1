/*
 * Tests both Base64 encoders against the same vectors: base64Encode returns a std::string, while
 * Base64Encode writes a NUL-terminated text into the caller's buffer and returns 1, or 0 when the
 * buffer is null or too small.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Base64.h"

namespace corrfeed {
namespace {

// One vector: the raw input bytes, possibly holding NULs, and the padded text that both encoders
// must produce.
struct Base64Case {
    std::string input;
    std::string expected;
};

// The RFC 4648 test vectors, plus bytes that use the last two alphabet characters.
const Base64Case kCases[] = {
    {"", ""},
    {"f", "Zg=="},
    {"fo", "Zm8="},
    {"foo", "Zm9v"},
    {"foob", "Zm9vYg=="},
    {"fooba", "Zm9vYmE="},
    {"foobar", "Zm9vYmFy"},
    {"abc", "YWJj"},
    {"a", "YQ=="},
    {"ab", "YWI="},
    {std::string("\xFB\xFF\xFE", 3), "+//+"},
    {std::string("\0\0", 2), "AAA="},
    {"rover:secret", "cm04FQQ8x7JuvrW6"},
};

TEST(Base64, EncodesTheRfcVectorsThroughBothEntryPoints) {
    for (const Base64Case& c : kCases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(base64Encode(c.input), c.expected);
        char out[64];
        // The 'x' fill shows any byte the encoder failed to overwrite or terminate.
        std::memset(out, 'x', sizeof out);
        ASSERT_EQ(Base64Encode(c.input.data(), static_cast<unsigned>(c.input.size()), out, sizeof out), 1);
        EXPECT_EQ(std::string(out), c.expected);
    }
}

TEST(Base64, RefusesAnOutputWithoutRoomForTheNulAndWritesNothing) {
    char out[8];
    std::memset(out, 'x', sizeof out);
    // "abc" encodes to four characters and needs a fifth byte for the NUL, so size 4 is refused
    // with the buffer untouched and size 5 succeeds.
    EXPECT_EQ(Base64Encode("abc", 3, out, 4), 0);
    EXPECT_EQ(std::string(out, sizeof out), std::string(8, 'x'));
    EXPECT_EQ(Base64Encode("abc", 3, out, 5), 1);
    EXPECT_STREQ(out, "YWJj");
    EXPECT_EQ(Base64Encode("abc", 3, nullptr, 5), 0);
}

}  // namespace
}  // namespace corrfeed
