#include "Cal.h"

#include "../../support/Keypad.h"

#include <QLabel>
#include <QWidget>
#include <gtest/gtest.h>

#include <cmath>

namespace {

// What the operator types, whether he presses OK, and the number the caller gets back from a
// start value of 7.
struct KeypadCase {
    const char* keys;
    bool ok;
    double expected;
};

class KeypadTyping : public ::testing::TestWithParam<KeypadCase> {};

TEST_P(KeypadTyping, GivesTheNumberTyped) {
    const KeypadCase& c = GetParam();
    QWidget owner;
    double value = 7;
    typeOnKeypad(c.keys, c.ok);
    EXPECT_EQ(KeypadNumber(&owner, "Depth", value), c.ok);
    EXPECT_DOUBLE_EQ(value, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Keys, KeypadTyping,
                         ::testing::Values(KeypadCase{"1,5", true, 1.5},        // a comma is a decimal point
                                           KeypadCase{"-0.25", true, -0.25},
                                           KeypadCase{"12E", true, 1},         // CE takes the last key back
                                           KeypadCase{"E", true, 0},           // CE on an empty display
                                           KeypadCase{"98C3", true, 3},        // C starts again
                                           KeypadCase{"", true, 0},            // OK on nothing is 0
                                           KeypadCase{"1.2.3", true, 7},       // not a number: unchanged
                                           KeypadCase{"5-", true, 7},
                                           KeypadCase{"42", false, 7}));       // Cancel keeps the value

TEST(Keypad, ShowsThePromptAndStartsWithAnEmptyDisplay) {
    QWidget owner;
    double value = 3.5;
    QString prompt, display = "unset";
    answerModal<TFrmInmat>([&](TFrmInmat& pad) {
        prompt = pad.Label1->text();
        display = pad.LabelNum->text();
        EXPECT_EQ(pad.Tag, 12);
        EXPECT_EQ(pad.windowTitle(), "Numpad");
        pad.BitBtn2->click();
    });
    EXPECT_FALSE(KeypadNumber(&owner, "Bucket width", value, 12));
    EXPECT_EQ(prompt, "Bucket width");
    EXPECT_EQ(display, "");
    EXPECT_EQ(value, 3.5);
}

}  // namespace
