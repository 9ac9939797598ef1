// Definition texts: how they split into parameters and which give a handle.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Korvo.h"
#include "Rdnap2008.h"

namespace {

// Builds count parameters: the korvo one first, then count - 1 of the form "+pk=1". For example, a
// count of 3 gives "+korvo=rdnap2008 +p1=1 +p2=1".
std::string manyParameters(int count) {
    std::string s = "+korvo=rdnap2008";
    for (int k = 1; k < count; ++k) s += " +p" + std::to_string(k) + "=1";
    return s;
}

// Each row gives a text and the parameters it must split into: text before the first '+' is
// dropped, and a '+' that follows a non-blank character stays part of the text.
TEST(KorvoDefinition, SplitsLikeProj) {
    using V = std::vector<std::string>;
    const struct {
        const char* text;
        V parameters;
    } rows[] = {
        {"+korvo=rdnap2008", V{"korvo=rdnap2008"}},
        {"  +korvo=rdnap2008 \t\n", V{"korvo=rdnap2008"}},
        {"ignored +a=1 +b", V{"a=1", "b"}},
        {"+a b +c", V{"a b", "c"}},               // inner blanks stay unless a '+' follows them
        {"+korvo=rdnap2008+x", V{"korvo=rdnap2008+x"}},  // '+' after a character is text
        {"++korvo=rdnap2008", V{"+korvo=rdnap2008"}},
        {"no parameters at all", V{}},
        {"+", V{""}},
    };
    // Each row must split successfully and give exactly the listed parameters, in order.
    for (const auto& r : rows) {
        const auto p = korvo::splitDefinition(r.text);
        ASSERT_TRUE(p.has_value()) << r.text;
        EXPECT_EQ(*p, r.parameters) << r.text;
    }
    // The limit lies between 199 and 200 parameters: 199 still split, while 200 give no result at
    // all.
    EXPECT_TRUE(korvo::splitDefinition(manyParameters(199)).has_value());
    EXPECT_FALSE(korvo::splitDefinition(manyParameters(200)).has_value());
}

// Only an exact, lower-case "korvo=rdnap2008" parameter gives a handle; any other case, extra
// characters, a missing value or too many parameters is refused.
TEST(KorvoDefinition, GivesAHandleOnlyForRdnap2008) {
    if (!korvo::builtInGrids()) GTEST_SKIP() << "built without the RDNAPTRANS 2008 grids";
    const struct {
        std::string text;
        bool handle;
    } rows[] = {
        {"+korvo=rdnap2008", true},
        {"   +korvo=rdnap2008   ", true},
        {"\t+korvo=rdnap2008\n", true},
        {"text before +korvo=rdnap2008", true},
        {"+proj=sterea +korvo=rdnap2008 +ellps=bessel", true},
        {"+korvo=rdnap2008 +korvo=other", true},  // the first korvo parameter counts
        {manyParameters(199), true},
        {manyParameters(200), false},
        {"+KORVO=rdnap2008", false},
        {"+korvo=RDNAP2008", false},
        {"+proj=rdnap2008", false},
        {"", false},
        {"+korvo=rdnap2008+x", false},
        {"+korvo=rdnap2008 x", false},
        {"++korvo=rdnap2008", false},
        {"+korvo", false},
        {"+korvo=", false},
        {"+korvo=rdnap", false},
        {"+korvox=rdnap2008", false},
    };
    // A refused text must come with a non-empty reason, so callers can always report why.
    for (const auto& r : rows) {
        std::string reason;
        const auto h = korvo::createHandle(r.text, reason);
        EXPECT_EQ(h != nullptr, r.handle) << '"' << r.text << "\": " << reason;
        if (!h) {
            EXPECT_FALSE(reason.empty()) << r.text;
        }
    }
}

}  // namespace
