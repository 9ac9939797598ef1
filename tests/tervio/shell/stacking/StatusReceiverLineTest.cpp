// The status window's receiver line read off the screen of a display without a window manager:
// a receiver named by its /dev/serial/by-id/... link that is not there, the line saying which
// name did not open and why. The demo starts with the device library on; the start-up boxes are
// answered and Settings > Show Status is opened by pointer clicks where they are seen, as the
// operator does.
#include "IniFile.h"
#include "IniUtils.h"
#include "Main.h"
#include "MainState.h"
#include "StatusWindowForm.h"

#include "../../support/ScreenImages.h"
#include "../../support/ScreenReading.h"
#include "../../support/DemoOnOwnDisplay.h"
#include "../../support/ViewTestMain.h"
#include "../../support/XPointer.h"
#include "ScreenText.h"
#include "WaitFor.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// A receiver's stable name as udev makes it: 80 characters, and no such device on this machine.
const std::string kGnss1 = "/dev/serial/by-id/usb-Halvoric_Navigation_GNSS_Receiver_0123456789ABCDEF-if00-port0";
const std::string kGnss2 = "/dev/serial/by-id/usb-Halvoric_Navigation_GNSS_Receiver_0123456789ABCDEF-if01-port0";
const QStringList kReason = {"not", "opened", "(No", "such", "file", "or", "directory)"};

// The pieces a name is read in: it may go on in the next line after each '/', '-' and '_'.
QStringList nameSegments(const std::string& name) {
    QStringList out;
    QString piece;
    for (const QChar c : QString::fromStdString(name)) {
        piece += c;
        if (c == '/' || c == '-' || c == '_') out << piece, piece.clear();
    }
    if (!piece.isEmpty()) out << piece;
    return out;
}

using screenimages::onScreenRect;
using screenimages::screenAt;

// Whether the screen shows the widget as it draws itself (each colour channel within a few levels).
bool drawnOnScreen(QWidget* w) {
    return w->isVisible() && screenimages::alike(w->grab().toImage(), screenAt(onScreenRect(w)));
}

bool clickOn(const QWidget* w, const QRect& r) { return xpointer::click(w->mapToGlobal(r.center())); }

class StatusReceiverLine : public DemoOnOwnDisplay {
protected:
    // The demo on the device library with `ports` as GNSS1 (and GNSS2), started; each start-up
    // box of a receiver that is not there answered by a click on its OK.
    void start(const std::vector<std::string>& ports) {
        const std::string ini = (home->path() / "Trendal.ini").string();
        ASSERT_TRUE(IniWritePlain("Common", "GpsType", "12", ini));
        ASSERT_TRUE(IniWritePlain("Common", "DualRTK", ports.size() > 1 ? "1" : "0", ini));
        ASSERT_TRUE(IniWritePlain("libSatio", "Enabled", "1", ini));
        ASSERT_TRUE(IniWritePlain("libSatio", "PortGNSS1", ports[0].c_str(), ini));
        if (ports.size() > 1) {
            ASSERT_TRUE(IniWritePlain("libSatio", "PortGNSS2", ports[1].c_str(), ini));
        }
        form = std::make_unique<TMainForm>();
        form->UpdateLayout();
        form->show();
        ASSERT_TRUE(QTest::qWaitFor([] { return MainState().StartingUp == 0; }, testwait::scaledMs(30000)));
        for (std::size_t answered = 0; answered < ports.size(); ++answered) {
            // With two receivers the two boxes lie one over the other: the one on top is answered.
            QPointer<QMessageBox> box;
            ASSERT_TRUE(QTest::qWaitFor([&] {
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (auto* b = qobject_cast<QMessageBox*>(w);
                        b && b->isVisible() && b->text().contains("receiver unavailable") && drawnOnScreen(b))
                        box = b;
                return box != nullptr;
            }, testwait::scaledMs(15000))) << "no start-up box of a receiver that is not there on the screen";
            QAbstractButton* ok = box->button(QMessageBox::Ok);
            ASSERT_TRUE(ok && clickOn(ok, ok->rect()));
            ASSERT_TRUE(QTest::qWaitFor([&] { return !box || !box->isVisible(); }, testwait::scaledMs(5000)));
        }
    }

    // Settings > Show Status by clicks on the menu bar's title and the menu's entry.
    void openStatusWindow() {
        QMenuBar* bar = form->menuBar();
        QAction* settings = nullptr;
        for (QAction* a : bar->actions())
            if (a->menu() && a->menu()->actions().contains(form->ShowStatus)) settings = a;
        ASSERT_TRUE(settings);
        QMenu* menu = settings->menu();
        ASSERT_TRUE(QTest::qWaitFor([&] {
            if (!menu->isVisible()) (void)clickOn(bar, bar->actionGeometry(settings));
            return QTest::qWaitFor([&] { return menu->isVisible(); }, testwait::scaledMs(1000));
        }, testwait::scaledMs(10000))) << "the Settings menu did not open to a click";
        const QRect entry = menu->actionGeometry(form->ShowStatus);
        ASSERT_FALSE(entry.isEmpty());
        ASSERT_TRUE(clickOn(menu, entry));
        ASSERT_TRUE(QTest::qWaitFor([&] { return form->StatusWindow && form->StatusWindow->isVisible(); },
                                    testwait::scaledMs(5000)));
    }
};

// The receiver line as it stands, and the rest of the window in its place: the geoid line under
// it and the Close button read whole inside the window.
void checkStatusWindow(TStatusWindowForm& w, const std::string& line, const QStringList& pieces) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.LabelComPort->text().toStdString() == line; }, testwait::scaledMs(10000)))
        << w.LabelComPort->text().toStdString();
    EXPECT_TRUE(readsOnScreen(w.LabelComPort, pieces));
    EXPECT_TRUE(w.rect().contains(QRect(w.Button1->mapTo(&w, QPoint(0, 0)), w.Button1->size())));
    EXPECT_TRUE(readsOnScreen(w.Button1, {"Close"}));
    EXPECT_TRUE(readsOnScreen(w.LabelGeoidModel, w.LabelGeoidModel->text().split(' ', Qt::SkipEmptyParts)))
        << w.LabelGeoidModel->text().toStdString();
    EXPECT_GE(w.LabelGPSRow1->mapTo(&w, QPoint(0, 0)).y(), w.LabelComPort->mapTo(&w, QPoint(0, w.LabelComPort->height())).y())
        << "the next row lies below the receiver line";
}

const std::string kWhy = " not opened (No such file or directory)";

// As the program shows its main window, filling the screen, the status window is at its largest
// (600 x 800): the line goes on in a second line, the name whole. From a main window of a small
// panel computer (800 x 480) the status window is at its smallest (600 x 600), where the rows
// already fill it: the line keeps to one line and the name is shortened in its middle.
TEST_F(StatusReceiverLine, TheNameThatDidNotOpenAndWhyAreSeen) {
    ASSERT_NO_FATAL_FAILURE(start({kGnss1}));
    ASSERT_NO_FATAL_FAILURE(openStatusWindow());
    TStatusWindowForm& w = *form->StatusWindow;
    ASSERT_EQ(w.size(), QSize(600, 800));
    const std::string line = "GNSS1: " + kGnss1 + kWhy;
    ASSERT_NO_FATAL_FAILURE(checkStatusWindow(w, line, QStringList{"GNSS1:"} << nameSegments(kGnss1) << kReason));

    ASSERT_TRUE(clickOn(w.Button1, w.Button1->rect()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.isVisible(); }, testwait::scaledMs(5000)));
    form->showNormal();
    form->setGeometry(0, 0, 800, 480);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->size() == QSize(800, 480); }, testwait::scaledMs(5000)));
    ASSERT_NO_FATAL_FAILURE(openStatusWindow());
    ASSERT_EQ(w.size(), QSize(600, 600));
    ASSERT_NO_FATAL_FAILURE(checkStatusWindow(w, line, QStringList{"GNSS1:", "/dev/", "port0"} << kReason));
}

// Two receivers that did not open, as the program starts (the status window at 600 x 800) and
// after the digit keys 6 and 8 have made the main window 640 x 480 and 800 x 600 (the status
// window at its least, 600 x 600): both receivers and both reasons are read whole at each size.
// The names are two of 83 characters that are not there, or links of 80 and 130 characters to
// ports that are not there, whose reasons are longer; names too long for the window's room are
// shortened in their middle, the reasons never.
struct ReceiverNames {
    const char* what;
    bool links;   // links in a folder of the test's own, else names under /dev/serial/by-id
};
class BothReceivers : public StatusReceiverLine, public ::testing::WithParamInterface<ReceiverNames> {};

TEST_P(BothReceivers, AreSeenWithTheirReasonsAtEveryMainWindowSize) {
    std::vector<std::string> ports = {kGnss1, kGnss2};
    std::vector<QStringList> reasons = {kReason, kReason};
    std::vector<std::string> why = {kWhy, kWhy};
    if (GetParam().links) {
        const std::filesystem::path byId = home->path() / "by-id";
        std::filesystem::create_directories(byId);
        for (std::size_t i = 0; i < 2; ++i) {
            const std::string tail = "-if0" + std::to_string(i) + "-port0";
            std::string name = (byId / "usb-Halvoric_GNSS_").string();
            const std::size_t length = i == 0 ? 80 : 130;
            ASSERT_LT(name.size() + tail.size(), length) << "the test's folder has too long a name: " << name;
            for (char c = 'A'; name.size() + tail.size() < length; c = c == 'Z' ? 'A' : static_cast<char>(c + 1)) name += c;
            name += tail;
            const std::string target = "../../ttyUSB9" + std::to_string(i);
            std::filesystem::create_symlink(target, name);
            ports[i] = name;
            // The target is a path too: where the line is wrapped inside it, it goes on after a '/'.
            reasons[i] = QStringList{"not", "opened", "(link", "to"} << nameSegments(target + ":")
                                                                     << QStringList{"No", "such", "file", "or", "directory)"};
            why[i] = " not opened (link to " + target + ": No such file or directory)";
        }
    }
    ASSERT_NO_FATAL_FAILURE(start(ports));
    std::string line;
    for (std::size_t i = 0; i < 2; ++i)
        line += (i ? " GNSS" : "GNSS") + std::to_string(i + 1) + ": " + ports[i] + why[i];
    struct Size {
        const char* key;   // the digit key that sizes the main window, none as started
        QSize main, status;
    };
    const Size sizes[] = {{nullptr, {}, {600, 800}}, {"6", {640, 480}, {600, 600}}, {"8", {800, 600}, {600, 600}}};
    for (const Size& size : sizes) {
        SCOPED_TRACE(size.key ? std::string("after the key ") + size.key : std::string("as started"));
        if (size.key) {
            TStatusWindowForm& w = *form->StatusWindow;
            ASSERT_TRUE(clickOn(w.Button1, w.Button1->rect()));
            ASSERT_TRUE(QTest::qWaitFor([&] { return !w.isVisible(); }, testwait::scaledMs(5000)));
            // The key goes to the main window, which a click on its status line makes the one with the keyboard.
            ASSERT_TRUE(clickOn(form->StatusLine, form->StatusLine->rect()));
            ASSERT_TRUE(QTest::qWaitFor([&] { return xpointer::keyboardWindow() == form->winId(); }, testwait::scaledMs(5000)));
            ASSERT_TRUE(xpointer::key(size.key));
            ASSERT_TRUE(QTest::qWaitFor([&] { return form->size() == size.main; }, testwait::scaledMs(5000)))
                << form->width() << " x " << form->height();
        }
        ASSERT_NO_FATAL_FAILURE(openStatusWindow());
        TStatusWindowForm& w = *form->StatusWindow;
        ASSERT_EQ(w.size(), size.status);
        // The names are whole where the window has room for them.
        const bool whole = !GetParam().links && size.status.height() == 800;
        QStringList pieces;
        for (std::size_t i = 0; i < 2; ++i) {
            pieces << QString("GNSS%1:").arg(i + 1);
            if (whole) pieces << nameSegments(ports[i]);
            pieces << reasons[i];
        }
        ASSERT_NO_FATAL_FAILURE(checkStatusWindow(w, line, pieces));
    }
}

INSTANTIATE_TEST_SUITE_P(Names, BothReceivers,
                         ::testing::Values(ReceiverNames{"missing", false}, ReceiverNames{"danglingLinks", true}),
                         [](const auto& info) { return std::string(info.param.what); });

}  // namespace
