// Memory over a shift in the running main window: the windows an operator opens and closes again
// and again leave nothing behind once the once-a-second step has had its next quiet moment.
#include "Main.h"
#include "MainState.h"
#include "NtripForm.h"
#include "StatusWindowForm.h"

#include "../../support/DemoRoadWindowTest.h"
#include "../../support/MenuClick.h"
#include "../../support/ModalAnswer.h"
#include "../../support/PointerClick.h"
#include "../../support/StartedMainWindow.h"
#include "WaitFor.h"

#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <malloc.h>

// The address sanitizer's own count of the bytes allocated, where the program runs under it (its
// allocator stands in for the C library's, whose counts then stay at zero).
extern "C" size_t __sanitizer_get_current_allocated_bytes() __attribute__((weak));

namespace {

// The bytes the program holds allocated, as its allocator counts them.
long long liveHeapBytes() {
    if (__sanitizer_get_current_allocated_bytes) return static_cast<long long>(__sanitizer_get_current_allocated_bytes());
    return static_cast<long long>(mallinfo2().uordblks);
}

class ShiftMemory : public DemoRoadWindowTest {
protected:
    // Without the keyboard machine's heading the accuracy is bad, and F12 asks about it.
    int machineSystem() const override { return 4; }
    // Settings > Show Status by pointer, then the window's Close.
    void statusWindow() {
        ASSERT_TRUE(clickMenuEntry(*form, form->ShowStatus));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form->StatusWindow, testwait::scaledMs(5000)));
        QTest::qWait(20);
        clickOn(form->StatusWindow, form->StatusWindow->Button1);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !form->StatusWindow->isVisible(); }, testwait::scaledMs(5000)));
    }
    // N opens the NTRIP client window; its Close closes it.
    void ntripWindow() {
        QTest::keyClick(form.get(), Qt::Key_N);
        ASSERT_TRUE(QTest::qWaitFor([&] { return FormNtrip && FormNtrip->isVisible(); }, testwait::scaledMs(5000)));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(FormNtrip, testwait::scaledMs(5000)));
        QTest::qWait(20);
        clickOn(FormNtrip, FormNtrip->Button1);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !FormNtrip->isVisible(); }, testwait::scaledMs(5000)));
    }
    // F12 saves the position; the question about the accuracy is answered No by pointer, so that
    // no point is logged (a logged point rightly stays, with its marker in the scene).
    void accuracyQuestion() {
        int asked = 0;
        answerModalWhere<QMessageBox>([](QMessageBox& b) { return b.text() == "Bad accuracy, save anyway?"; },
                                      [&asked](QMessageBox& b) {
                                          ++asked;
                                          clickOn(&b, b.button(QMessageBox::No));
                                      });
        QTest::keyClick(form.get(), Qt::Key_F12);
        ASSERT_EQ(asked, 1);
    }
    // Until the once-a-second step has run `n` more times.
    static void seconds(int n) {
        for (int i = 0; i < n; ++i) {
            const platform::Millis tick = MainState().NextSecTick;
            ASSERT_TRUE(QTest::qWaitFor([tick] { return MainState().NextSecTick != tick; }, testwait::scaledMs(5000)));
        }
    }

    std::unique_ptr<TMainForm> form;
};

// The status window, the NTRIP window and the accuracy question opened and closed 30 times: the
// bytes allocated after the next quiet moment of the once-a-second step are where they were. The
// style kept the faces of each status window's buttons, some 13 kB a window, until its cache held
// 10 MB.
TEST_F(ShiftMemory, WindowsOpenedAndClosedLeaveNothingBehind) {
    form = std::make_unique<TMainForm>();
    ASSERT_NO_FATAL_FAILURE(showStarted(*form));
    const auto cycles = [&](int n) {
        for (int i = 0; i < n; ++i) {
            ASSERT_NO_FATAL_FAILURE(statusWindow());
            ASSERT_NO_FATAL_FAILURE(ntripWindow());
            ASSERT_NO_FATAL_FAILURE(accuracyQuestion());
        }
    };
    // The first windows make what every later one uses (fonts, translations, the style's faces of
    // the main window); the heap is trimmed at most every 10 s, so 11 seconds hold a trim.
    ASSERT_NO_FATAL_FAILURE(cycles(3));
    ASSERT_NO_FATAL_FAILURE(seconds(11));
    const long long before = liveHeapBytes();
    ASSERT_NO_FATAL_FAILURE(cycles(30));
    ASSERT_NO_FATAL_FAILURE(seconds(11));
    const long long grown = liveHeapBytes() - before;
    EXPECT_LT(grown, 64 * 1024) << "30 rounds of the windows left " << grown / 1024 << " kB allocated";
}

}  // namespace
