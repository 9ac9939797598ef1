// Three menu commands on the demo on a display without a window manager, by pointer clicks and
// keys that the X server delivers, read off the screen. Settings > "Open ini file" with no text
// editor to start: a box above the full-screen main window says so and names the settings file,
// takes the keyboard and goes with a click on OK; with one, the editor is given the file and no
// box comes. Operations > "Anpakke Line Float " with the demo's alignment guiding (no road): the
// line-float editor comes up wholly on the screen with the keyboard, its "File:" line saying that
// there is no line-float file, and goes with Escape and with its "Close". Options > Terrain Type >
// "Auto snap lines": the settings file has the choice at the click. After each the keyboard is the
// main window's again. The demo starts once.
#include "IniUtils.h"
#include "Main.h"
#include "MainState.h"
#include "OperationsForm.h"
#include "PLFEdit.h"

#include "../../support/DemoOnOwnDisplay.h"
#include "../../support/EditorsOnPath.h"
#include "../../support/ScreenReading.h"
#include "../../support/TempFolder.h"
#include "../../support/XPointer.h"
#include "WaitFor.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace {

QPoint middleOnScreen(const QWidget* w) { return w->mapToGlobal(w->rect().center()); }

// Whether the screen shows `w`'s window at `w`'s middle: nothing lies over it there.
bool onTopAt(const QWidget* w) { return xpointer::windowAt(middleOnScreen(w)) == w->window()->winId(); }

// Runs `act` on the window `find` finds as soon as it is shown and the screen has it on top, from a
// timer: a modal window holds the test's stack in its own event loop, where only a timer acts.
// The timer goes with `owner` at the latest. Whether it was found.
std::shared_ptr<bool> whenOnTop(QObject* owner, std::function<QWidget*()> find, std::function<void(QWidget*)> act) {
    auto found = std::make_shared<bool>(false);
    auto* timer = new QTimer(owner);
    auto waited = std::make_shared<int>(0);
    const int limitMs = testwait::scaledMs(20000);
    QObject::connect(timer, &QTimer::timeout, [timer, found, waited, limitMs, find, act] {
        QPointer<QWidget> w = find();
        if (!w || !w->isVisible() || !onTopAt(w)) {
            if ((*waited += timer->interval()) > limitMs) {
                timer->stop();
                timer->deleteLater();
            }
            return;
        }
        timer->stop();
        timer->deleteLater();
        *found = true;
        act(w);
        // One the test could not close must not hold it.
        if (w && w->isVisible()) w->close();
    });
    timer->start(20);
    return found;
}

QWidget* shownBox() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible()) return b;
    return nullptr;
}

class MenuCommandsOnScreen : public DemoOnOwnDisplay {
protected:
    QAction* entry(const char* name) {
        auto* a = form->findChild<QAction*>(name);
        EXPECT_TRUE(a) << "no menu entry " << name;
        return a;
    }
    // The window that now has the keyboard, as the X server gives it, comes to be `w`'s.
    static bool keyboardComesTo(const QWidget* w) {
        const WId id = w->window()->winId();
        return QTest::qWaitFor([&] { return xpointer::keyboardWindow() == id; }, testwait::scaledMs(5000));
    }
    // The window lies wholly on the screen.
    void expectWhollyOnScreen(const QWidget* w, const char* what) {
        const QRect screen = form->screen()->geometry();
        const QRect at(w->mapToGlobal(QPoint(0, 0)), w->size());
        EXPECT_TRUE(screen.contains(at)) << what << " is not wholly on the screen";
    }
    // Counts the shut-down dialogs that come up (an Escape that reached the main window) and
    // closes each, so that none holds the test.
    void watchShutdownDialog() {
        auto* watch = new QTimer(form.get());
        QObject::connect(watch, &QTimer::timeout, [this] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<QDialog*>(w); d && d->objectName() == "formshutdown" && d->isVisible()) {
                    ++shutdownDialogs;
                    d->reject();
                }
        });
        watch->start(20);
    }
    // The keyboard is the main window's again, and no shut-down dialog came up on the way.
    void expectKeysBackToTheMainWindow(const char* after) {
        EXPECT_TRUE(keyboardComesTo(form.get())) << "the keyboard is not the main window's after " << after;
        EXPECT_EQ(shutdownDialogs, 0) << "Escape reached the main window";
    }
    int shutdownDialogs = 0;
};

TEST_F(MenuCommandsOnScreen, OpenIniFileLineFloatEditorAndAutoSnapLines) {
    ASSERT_NO_FATAL_FAILURE(start());
    watchShutdownDialog();
    ASSERT_TRUE(keyboardComesTo(form.get()));
    const std::string ini = IniState().IniFileName;

    {
        SCOPED_TRACE("Open ini file, no text editor");
        EditorsOnPath none(home->path() / "bin-none");
        bool read = false, keyboard = false, closed = false;
        QString said;
        const auto found = whenOnTop(form.get(), shownBox, [&](QWidget* w) {
            auto* box = static_cast<QMessageBox*>(w);
            said = box->text();
            expectWhollyOnScreen(box, "the box");
            keyboard = keyboardComesTo(box);
            auto* label = box->findChild<QLabel*>("qt_msgbox_label");
            read = label && readsOnScreen(label, box->text().split(' ', Qt::SkipEmptyParts));
            QAbstractButton* ok = box->button(QMessageBox::Ok);
            if (ok && onTopAt(ok) && xpointer::click(middleOnScreen(ok)))
                closed = QTest::qWaitFor([&] { return !box->isVisible(); }, testwait::scaledMs(5000));
        });
        ASSERT_TRUE(xpointer::clickMenuEntry(*form, entry("Openinifile1")));
        ASSERT_TRUE(QTest::qWaitFor([&] { return *found && !shownBox(); }, testwait::scaledMs(30000))) << "no box";
        EXPECT_EQ(said.toStdString(),
                  "No text editor can be started on this machine to open the settings file (" + ini + ").");
        EXPECT_TRUE(read) << "the box's text is not seen on the screen";
        EXPECT_TRUE(keyboard) << "the box did not take the keyboard";
        EXPECT_TRUE(closed) << "a click on OK did not close the box";
        expectKeysBackToTheMainWindow("the box");
    }
    {
        SCOPED_TRACE("Open ini file, a text editor");
        EditorsOnPath editors(home->path() / "bin-editor");
        const std::string editor = editors.add("mousepad", TERVIO_ARGWRITER);
        ASSERT_TRUE(xpointer::clickMenuEntry(*form, entry("Openinifile1")));
        EXPECT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(editor + ".args"); }, testwait::scaledMs(10000)))
            << "the editor was not started";
        EXPECT_EQ(TempFolder::read(editor + ".args"), ini + "\n");
        EXPECT_FALSE(shownBox());
        expectKeysBackToTheMainWindow("the editor's start");
    }
    {
        SCOPED_TRACE("the line-float editor");
        ASSERT_TRUE(xpointer::clickMenuEntry(*form, form->Operation1));
        TOperationsForm* operations = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            operations = form->OperationsForm;
            return operations && operations->isVisible() && onTopAt(operations->ButtonPLF);
        }, testwait::scaledMs(10000))) << "the Operations menu is not on the screen";
        for (const bool byEscape : {true, false}) {
            SCOPED_TRACE(byEscape ? "closed by Escape" : "closed by its Close");
            bool read = false, keyboard = false, closed = false;
            const auto found = whenOnTop(form.get(), [&]() -> QWidget* { return form->FormEditPLF; }, [&](QWidget* w) {
                auto* editor = static_cast<TFormEditPLF*>(w);
                expectWhollyOnScreen(editor, "the line-float editor");
                keyboard = keyboardComesTo(editor);
                read = readsOnScreen(editor->LabelFile, {"File:", "no", "line-float", "file"});
                if (byEscape) {
                    closed = xpointer::key("Escape") &&
                             QTest::qWaitFor([&] { return !editor->isVisible(); }, testwait::scaledMs(5000));
                } else {
                    auto* close = editor->findChild<QPushButton*>("ButtonClose");
                    closed = close && onTopAt(close) && xpointer::click(middleOnScreen(close)) &&
                             QTest::qWaitFor([&] { return !editor->isVisible(); }, testwait::scaledMs(5000));
                }
            });
            ASSERT_TRUE(QTest::qWaitFor([&] { return onTopAt(operations->ButtonPLF); }, testwait::scaledMs(5000)));
            ASSERT_TRUE(xpointer::click(middleOnScreen(operations->ButtonPLF)));
            ASSERT_TRUE(QTest::qWaitFor([&] { return *found && !form->FormEditPLF->isVisible(); }, testwait::scaledMs(30000)))
                << "the line-float editor did not come up on top";
            EXPECT_TRUE(read) << "\"File: no line-float file\" is not seen on the screen";
            EXPECT_TRUE(keyboard) << "the editor did not take the keyboard";
            EXPECT_TRUE(closed) << "the editor did not close";
        }
        auto* close = operations->Button1;
        ASSERT_TRUE(QTest::qWaitFor([&] { return onTopAt(close); }, testwait::scaledMs(5000)));
        ASSERT_TRUE(xpointer::click(middleOnScreen(close)));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !operations->isVisible(); }, testwait::scaledMs(5000)));
        expectKeysBackToTheMainWindow("the Operations menu");
    }
    {
        SCOPED_TRACE("Auto snap lines");
        QAction* autoSnap = entry("AutoSnapLines");
        ASSERT_TRUE(autoSnap);
        ASSERT_FALSE(autoSnap->isChecked());
        ASSERT_TRUE(xpointer::clickMenuEntry(*form, autoSnap));
        EXPECT_TRUE(QTest::qWaitFor([&] { return IniReadRaw("Settings", "AutoSnapLines", ini) == "1"; },
                                    testwait::scaledMs(5000)))
            << "the settings file has AutoSnapLines=" << IniReadRaw("Settings", "AutoSnapLines", ini);
        EXPECT_TRUE(autoSnap->isChecked());
        expectKeysBackToTheMainWindow("the Options menu");
    }
}

}  // namespace
