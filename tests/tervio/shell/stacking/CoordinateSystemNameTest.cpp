// The name a coordinate-system file that cannot be read or used goes by, read off the screen of a
// display without a window manager. The demo's project folder holds such a file instead of its
// own: the load report names it as the folder lists it, and so does the status line once the
// once-a-second step has it back after the report's hold. The same file chosen in Settings >
// Coordinate System > Load coordinate transformation, by pointer clicks on the menu, the chooser's
// list and its Select button, brings up the box "Coordinate system" naming it as the list did.
// Neither names the folder the file lies in. From the start on, the status line names the built-in
// default only where the project has no coordinate-system file of its own.
#include "ChangeCoordSystem.h"
#include "IniUtils.h"
#include "KartF.h"
#include "Main.h"
#include "MainState.h"

#include "../../support/ScreenImages.h"
#include "../../support/DemoHome.h"
#include "../../support/DemoOnOwnDisplay.h"
#include "../../support/ViewTestMain.h"
#include "../../support/XPointer.h"
#include "ScreenText.h"
#include "WaitFor.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace {

using screenimages::onScreenRect;
using screenimages::screenAt;

// Clicks the middle of `r` of `w` once the screen shows `w`'s window there (a click made while a
// new window is not yet on the screen lands on the window under it).
bool clickWhereSeen(const QWidget* w, const QRect& r) {
    const QPoint at = w->mapToGlobal(r.center());
    return xpointer::windowAt(at) == w->window()->winId() && xpointer::click(at);
}

// Whether the screen shows `seen` as `w`'s window draws it now (each colour channel within a few
// levels): the screen is not still showing an earlier text.
bool drawnNow(QWidget* w, const QImage& seen) {
    QWidget* window = w->window();
    return screenimages::alike(window->grab(QRect(w->mapTo(window, QPoint(0, 0)), w->size())).toImage(), seen);
}

// The folder a path names the file in, as it is seen on the screen: no piece of the text the
// tests read may hold it.
const QString kFolderSeen = "Road/";

// Whether the operator comes to read `pieces` on the screen where `w` is, in reading order, drawn
// in `ink`, and nowhere `absent` (unless empty), once the screen shows what `w` holds now.
testing::AssertionResult readsOnScreen(QWidget* w, const QColor& ink, const QStringList& pieces,
                                       const QString& absent = kFolderSeen) {
    QString missing = "the screen does not show what is drawn now";
    bool folderSeen = false;
    const bool read = QTest::qWaitFor([&] {
        const QImage seen = screenAt(onScreenRect(w));
        if (!drawnNow(w, seen)) return false;
        const screentext::Reader reader(seen, ink, w->logicalDpiY());
        folderSeen = !absent.isEmpty() && reader.find(absent, w->font()).has_value();
        return reader.reads(pieces, w->font(), &missing) && !folderSeen;
    }, testwait::scaledMs(5000));
    if (read) return testing::AssertionSuccess();
    if (folderSeen) return testing::AssertionFailure() << "\"" << absent.toStdString() << "\" is seen";
    return testing::AssertionFailure() << "\"" << missing.toStdString() << "\" of \"" << pieces.join("|").toStdString()
                                       << "\" is not seen";
}

struct FileKind {
    const char* what;
    const char* text;      // the file's content
    const char* problem;   // what the program says is wrong with it, after its name
};
const FileKind kKinds[] = {
    {"unreadable", "not a coordinate system\n",
     "could not be read: it names no transformation mode ([TranslationMode] tm)"},
    {"refused", "[TranslationMode]\r\ntm=1\r\n", "cannot be used: [Ellips] Flat is missing or 0"},
};

struct FileName {
    const char* what;
    const char* name;
};
const FileName kNames[] = {
    {"lowerCase", "grid.prm"},
    {"mixedCase", "SiteGrid.Prm"},
    {"spaced", "Site Grid 2.prm"},
};

void PrintTo(const FileKind& k, std::ostream* os) { *os << k.what; }
void PrintTo(const FileName& n, std::ostream* os) { *os << '"' << n.name << '"'; }

class CoordinateSystemName : public DemoOnOwnDisplay,
                             public ::testing::WithParamInterface<std::tuple<FileKind, FileName>> {};

TEST_P(CoordinateSystemName, IsTheNameTheFolderListsInTheStatusLineAndTheChoosersBox) {
    const FileKind& kind = std::get<0>(GetParam());
    const std::string name = std::get<1>(GetParam()).name;
    const std::string message = "Coordinate system file " + name + " " + kind.problem;
    // In the project folder instead of the demo's own, and in the road folder the chooser lists.
    std::filesystem::remove(home->path() / "Road/Demo/Demo.prm");
    write("Road/Demo/" + name, kind.text);
    write("Road/" + name, kind.text);
    ASSERT_NO_FATAL_FAILURE(start());
    const std::string folder = home->path().string();

    // The load report, then what the once-a-second step writes in its place ("hh:mm:ss  ...").
    const std::vector<std::string>& report = form->KartaForm->LoadReport();
    EXPECT_EQ(std::count(report.begin(), report.end(), message), 1) << "the load report names it: " << message;
    const QRegularExpression stepLine("^\\d\\d:\\d\\d:\\d\\d  ");
    ASSERT_TRUE(QTest::qWaitFor([&] { return stepLine.match(form->StatusLine->text()).hasMatch(); },
                                testwait::scaledMs(40000)))
        << "the once-a-second step did not take the status line back: " << form->StatusLine->text().toStdString();
    const std::string line = form->StatusLine->text().toStdString();
    EXPECT_TRUE(line.size() > message.size() && line.compare(line.size() - message.size(), message.size(), message) == 0)
        << line;
    EXPECT_EQ(line.find(folder), std::string::npos) << "names the machine's path: " << line;
    // Where the line is drawn: the name right after "file", then what is wrong with it.
    const std::string said = std::string(kind.problem).substr(0, std::string(kind.problem).find(':') + 1);
    EXPECT_TRUE(readsOnScreen(form->StatusLine, Qt::white,
                              {"Coordinate system", QString::fromStdString("file " + name), QString::fromStdString(said)}));

    // Settings > Coordinate System > Load coordinate transformation, the file clicked in the
    // chooser's list and chosen with Select. The project has a coordinate-system file, so a note
    // that it overrides the choice comes first and goes with OK.
    const auto shownBox = [](const QString& title) -> QMessageBox* {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible() && b->windowTitle() == title) return b;
        return nullptr;
    };
    TFormChangeCoordSystem* chooser = form->FormChangeCoordSystem;
    ASSERT_TRUE(chooser);
    QListWidgetItem* listed = nullptr;
    std::string boxText;
    bool boxRead = false;
    std::string boxReadWhy;
    bool done = false;
    run({
        [&] {
            if (!chooser->isVisible()) return false;
            const QList<QListWidgetItem*> found = chooser->FileList->findItems(QString::fromStdString(name), Qt::MatchExactly);
            if (found.size() != 1) return false;
            listed = found.front();
            QListWidget* list = chooser->FileList;
            return clickWhereSeen(list->viewport(), list->visualItemRect(listed));
        },
        [&] {
            if (chooser->FileList->currentItem() != listed) return false;
            return clickWhereSeen(chooser->ButtonSelect, chooser->ButtonSelect->rect());
        },
        [&] {
            QMessageBox* note = shownBox("Note");
            if (!note) return false;
            QAbstractButton* ok = note->button(QMessageBox::Ok);
            return ok && clickWhereSeen(ok, ok->rect());
        },
        [&] {
            QMessageBox* box = shownBox("Coordinate system");
            if (!box) return false;
            boxText = box->text().toStdString();
            auto* label = box->findChild<QLabel*>("qt_msgbox_label");
            const testing::AssertionResult read =
                label ? readsOnScreen(label, label->palette().color(label->foregroundRole()),
                                      QString::fromStdString(message).split(' ', Qt::SkipEmptyParts))
                      : testing::AssertionFailure() << "the box has no text label";
            boxRead = read;
            boxReadWhy = read.message();
            QAbstractButton* ok = box->button(QMessageBox::Ok);
            return ok && clickWhereSeen(ok, ok->rect());
        },
        [&] { return done = !chooser->isVisible() && !QApplication::activeModalWidget(); },
    });
    ASSERT_TRUE(xpointer::clickMenuEntry(*form, form->ppna1)) << "Settings > Coordinate System > Load coordinate transformation";
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, testwait::scaledMs(30000)))
        << "the chooser's steps did not end; the box said: " << boxText;
    EXPECT_EQ(boxText, message);
    EXPECT_TRUE(boxRead) << boxReadWhy;
}

INSTANTIATE_TEST_SUITE_P(Files, CoordinateSystemName, ::testing::Combine(::testing::ValuesIn(kKinds), ::testing::ValuesIn(kNames)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).what) + "_" + std::get<1>(info.param).what;
                         });

// What the status line says of the coordinate system from the window's creation to the first
// line of the once-a-second step: the built-in default (the road folder holds no Z.PRM) is named
// only where the project has no coordinate-system file of its own either.
struct StartCase {
    const char* what;
    bool projectFile;   // the demo's Demo.prm stays in the project folder
};
void PrintTo(const StartCase& c, std::ostream* os) { *os << c.what; }

class StartUpLine : public DemoOnOwnDisplay, public ::testing::WithParamInterface<StartCase> {};

TEST_P(StartUpLine, NamesTheBuiltInDefaultOnlyWhereNoCoordinateSystemFileIsUsed) {
    const StartCase& c = GetParam();
    ASSERT_FALSE(std::filesystem::exists(home->path() / "Road/Z.PRM")) << "the demo's road folder holds no default file";
    if (!c.projectFile) std::filesystem::remove(home->path() / "Road/Demo/Demo.prm");
    const QString notice = "No coordinate system file";
    QString toldWrongly;
    const auto watchLine = [&] {
        if (form && toldWrongly.isEmpty() && form->StatusLine->text().contains(notice) && c.projectFile)
            toldWrongly = form->StatusLine->text();
    };
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, watchLine);
    watch.start(10);
    form = std::make_unique<TMainForm>();
    watchLine();
    form->UpdateLayout();
    form->show();
    ASSERT_TRUE(QTest::qWaitFor([] { return MainState().StartingUp == 0; }, testwait::scaledMs(30000)))
        << "the delayed start never ended";
    const QRegularExpression stepLine("^\\d\\d:\\d\\d:\\d\\d  ");
    ASSERT_TRUE(QTest::qWaitFor([&] { return stepLine.match(form->StatusLine->text()).hasMatch(); },
                                testwait::scaledMs(40000)))
        << "the once-a-second step did not take the status line back: " << form->StatusLine->text().toStdString();
    watch.stop();
    watchLine();
    const std::string line = form->StatusLine->text().toStdString();
    if (c.projectFile) {
        EXPECT_TRUE(toldWrongly.isEmpty()) << "while Demo.prm is the project's: " << toldWrongly.toStdString();
        EXPECT_TRUE(form->KartaForm->ProjectPrmLoaded);
        EXPECT_EQ(line.find(notice.toStdString()), std::string::npos) << line;
    } else {
        EXPECT_NE(line.find("No coordinate system file ("), std::string::npos) << line;
        EXPECT_NE(line.find("built-in default transformation (mode 2) in use"), std::string::npos) << line;
        EXPECT_TRUE(readsOnScreen(form->StatusLine, Qt::white, {"No coordinate system", "built-in default"}, QString()));
    }
}

INSTANTIATE_TEST_SUITE_P(Projects, StartUpLine,
                         ::testing::Values(StartCase{"theProjectsOwnFile", true}, StartCase{"noFile", false}),
                         [](const auto& info) { return std::string(info.param.what); });

}  // namespace
