// A large scene drawing ("!E") read as the operator opens its project (Project > "Open Project
// Folder", the project chosen and "Read this working folder", all by pointer clicks the X server
// delivers), on a display without a window manager over the full-screen demo main window: while
// the drawing is read the "Reading" window is on top in the middle of the screen, with the file's
// name, the reader's own message and a bar that grows. The read keeps the GUI thread from start to
// end, so the screen is read on connections of the test's own, as an onlooker sees it: at each
// move of the bar, the read held until the screen shows the window as last drawn, and by a
// thread at a steady pace in between. The pictures are written to artefacts/ of the build folder
// for a person to look at.
#include "CustomDrawTreeView.h"
#include "IniFile.h"
#include "IniUtils.h"
#include "KartF.h"
#include "Main.h"
#include "MainState.h"
#include "StatusInfoForm.h"
#include "TerrainForm.h"

#include "../../support/DemoWindow.h"
#include "../../support/DxfText.h"
#include "../../support/ModalAnswer.h"
#include "../../support/ViewTestMain.h"
#include "../../support/XPointer.h"
#include "../../support/XScreenSampler.h"
#include "WaitFor.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using dxftext::Group;

// Entities of the drawing: enough that the read, under the sanitizers, lasts several readings of
// the screen while the bar still grows (it is full from 25,600 entities on).
constexpr int kEntities = 30000;
constexpr int kSampleMs = 20;

// A drawing as CAD programs write it (header, a layer table, an empty block section, then the
// entities), lines, polylines and texts in turn, in the project's axis order (x the northing)
// a kilometre and more from the machine, so that little of it is built into the scene.
std::string largeDrawing() {
    std::string t = Group(0, "SECTION") + Group(2, "HEADER") + Group(9, "$ACADVER") + Group(1, "AC1015") +
                    Group(0, "ENDSEC") + Group(0, "SECTION") + Group(2, "TABLES") + Group(0, "TABLE") +
                    Group(2, "LAYER") + Group(0, "LAYER") + Group(2, "PLAN") + Group(62, "3") + Group(0, "ENDTAB") +
                    Group(0, "ENDSEC") + Group(0, "SECTION") + Group(2, "BLOCKS") + Group(0, "ENDSEC") +
                    Group(0, "SECTION") + Group(2, "ENTITIES");
    t.reserve(static_cast<size_t>(kEntities) * 200);
    char entity[512];
    for (int i = 0; i < kEntities; ++i) {
        const double n = 6581100 + (i % 500), e = 675200 + (i / 500) * 2.0;
        int size = 0;
        switch (i % 3) {
        case 0:
            size = std::snprintf(entity, sizeof entity,
                                 "  0\nLINE\n  8\nPLAN\n 10\n%.3f\n 20\n%.3f\n 30\n25.0\n 11\n%.3f\n 21\n%.3f\n 31\n25.0\n",
                                 n, e, n + 0.5, e + 0.5);
            break;
        case 1:
            size = std::snprintf(entity, sizeof entity,
                                 "  0\nLWPOLYLINE\n  8\nPLAN\n 90\n3\n 70\n0\n 10\n%.3f\n 20\n%.3f\n 10\n%.3f\n 20\n%.3f\n"
                                 " 10\n%.3f\n 20\n%.3f\n",
                                 n, e, n + 0.4, e, n + 0.4, e + 0.4);
            break;
        default:
            size = std::snprintf(entity, sizeof entity, "  0\nTEXT\n  8\nPLAN\n 10\n%.3f\n 20\n%.3f\n 30\n25.0\n 40\n0.5\n  1\nP%d\n",
                                 n, e, i);
        }
        t.append(entity, static_cast<size_t>(size));
    }
    return t + Group(0, "ENDSEC") + Group(0, "EOF");
}

// The reader's messages in the order it gives them.
std::vector<QString> readerMessages() {
    std::vector<QString> m{"Reading dxf-header...", "Reading tables...", "Reading blocks...",
                           "Calculating file extents ...", "Reading entities..."};
    for (int n = 1024; n <= kEntities; n += 1024) m.push_back(QString("Reading entities %1...").arg(n));
    m.push_back("Done");
    return m;
}

QImage part(const QImage& img, const QRect& r) { return img.copy(r).convertToFormat(QImage::Format_RGB32); }

// The index of the first of `pictures` that `seen` is, pixel for pixel.
std::optional<size_t> which(const QImage& seen, const std::vector<QImage>& pictures) {
    for (size_t i = 0; i < pictures.size(); ++i)
        if (pictures[i] == seen) return i;
    return std::nullopt;
}

class DxfReadingWindow : public DemoWindowTest {
protected:
    void SetUp() override {
        DemoWindowTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        if (!xpointer::available()) GTEST_SKIP() << "no XTest on the display";
        QDir artefacts(kArtefacts);
        artefacts.mkpath(".");
        for (const QString& old : artefacts.entryList({"dxf-reading-*.png"})) artefacts.remove(old);
    }
    static QPoint centreOnScreen(const QWidget* w) { return w->mapToGlobal(w->rect().center()); }

    static constexpr const char* kArtefacts = TERVIO_STACKING_ARTEFACTS;
};

TEST_F(DxfReadingWindow, ShowsTheFileNameTheReadersMessageAndAGrowingBarOnTheScreenWhileALargeDrawingIsRead) {
    home.write("Road/Big/Plan!E.dxf", largeDrawing());
    // The program starts on an empty project: the demo's own takes long to load under the sanitizers.
    std::filesystem::create_directories(home.path() / "Road/Empty");
    const std::string ini = home.file("Trendal.ini");
    ASSERT_TRUE(IniWritePlain("Files", "LastFilePath", "Road/Empty/", ini));
    ASSERT_TRUE(IniWritePlain("Files", "LastFileName", "", ini));
    ASSERT_NO_FATAL_FAILURE(start());
    const QRect screen = form->screen()->availableGeometry();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->frameGeometry().contains(screen); }, testwait::scaledMs(5000)))
        << "the main window does not fill the screen";
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == form.get(); }, testwait::scaledMs(15000)))
        << "the main window is not active";
    TProgress* window = form->Progress;
    ASSERT_TRUE(window && form->Terrain && form->KartaForm);
    ASSERT_EQ(form->Terrain->DXFTest->childCount(), 0) << "the demo has a drawing of its own";

    // The window's parts as it draws itself, for each name, message and bar position it may show.
    window->LFilename->setText("Plan!E.dxf");
    const QImage own = window->grab().toImage();   // laid out now, never shown before
    const QRect place = window->geometry();
    const QRect nameRect = window->LFilename->geometry();
    const QRect messageRect = window->LMessage->geometry();
    const QRect barRect = window->ProgressBar->geometry();
    const QImage ownName = part(own, nameRect);
    const std::vector<QString> messages = readerMessages();
    std::vector<QImage> ownMessages;
    for (const QString& m : messages) {
        window->LMessage->setText(m);
        ownMessages.push_back(part(window->grab().toImage(), messageRect));
    }
    window->ProgressBar->setMaximum(100);
    std::vector<QImage> ownBars;
    for (int v = 0; v <= 100; ++v) {
        window->ProgressBar->setValue(v);
        ownBars.push_back(part(window->grab().toImage(), barRect));
    }
    window->ProgressBar->setValue(50);

    // Project > "Open Project Folder"; in the folder manager, the project "Big", then "Read this
    // working folder".
    QMenu* menu = xpointer::clickMenuTitle(form->menuBar(), "&Project");
    ASSERT_TRUE(menu) << "no Project menu to click";
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible() && menu->windowHandle()->isExposed(); },
                                testwait::scaledMs(5000)))
        << "the Project menu did not open";
    const QRect entry = menu->actionGeometry(form->Test1);
    ASSERT_FALSE(entry.isEmpty()) << "no \"Open Project Folder\" in the Project menu";
    bool chosen = false, readClicked = false;
    answerModal<TCustomDrawForm>([&](TCustomDrawForm& d) {
        if (!QTest::qWaitFor([&] { return d.windowHandle() && d.windowHandle()->isExposed(); }, testwait::scaledMs(5000)))
            return;
        const auto found = d.TV1->findItems("Big", Qt::MatchExactly);
        if (found.isEmpty()) return;
        d.TV1->scrollToItem(found.front());
        const QRect item = d.TV1->visualItemRect(found.front());
        if (!xpointer::click(d.TV1->viewport()->mapToGlobal(item.center()))) return;
        chosen = QTest::qWaitFor([&] { return d.NewFilePath.ends_with("/Big/"); }, testwait::scaledMs(5000));
        if (chosen) readClicked = xpointer::click(centreOnScreen(d.Button1));
    });

    // Each time the reader moves the bar, the screen (read on a connection of the test's own, while
    // the read holds the program) shows the window on top as it was last drawn: the name, a
    // message of the reader and the bar where the reader had put it before. The read goes on once
    // the screen shows it, so that every drawing is seen however long a busy machine keeps the
    // display or the test's own readings waiting; the steady readings below see what lies between.
    struct Sight {
        int bar;                              // where the reader had put the bar
        std::optional<size_t> message;        // the message of the reader seen with it
        bool seen;                            // the screen showed it in time
    };
    std::vector<Sight> sights;
    int lastBar = -1;   // where the reader last put the bar; none before its first report
    QObject watching;   // the watch ends with the test
    QObject::connect(window->ProgressBar, &QProgressBar::valueChanged, &watching, [&](int value) {
        const int drawn = std::exchange(lastBar, value);
        if (drawn < 0) return;   // the first report: nothing drawn yet
        std::optional<size_t> message;
        // Once a drawing has not come, the later ones are looked at once each.
        const bool waiting = std::all_of(sights.begin(), sights.end(), [](const Sight& s) { return s.seen; });
        const bool seen = testwait::waitFor([&] {
            const xscreen::Frame f = xscreen::read(place);
            if (f.image.isNull() || f.topName != "Reading" || part(f.image, nameRect) != ownName ||
                static_cast<size_t>(drawn) >= ownBars.size() || part(f.image, barRect) != ownBars[static_cast<size_t>(drawn)])
                return false;
            message = which(part(f.image, messageRect), ownMessages);
            return message.has_value();
        }, std::chrono::milliseconds(waiting ? 5000 : 0));
        sights.push_back({drawn, message, seen});
    });

    // From here the screen is read where the reading window comes up, the middle of the screen.
    xscreen::Sampler sampler(place, kSampleMs);
    ASSERT_TRUE(sampler.running());
    ASSERT_TRUE(xpointer::click(menu->mapToGlobal(entry.center())));
    const bool read = QTest::qWaitFor([&] { return form->Terrain->DXFTest->childCount() > 0 && !window->isVisible(); },
                                      testwait::scaledMs(60000));
    const std::vector<xscreen::Frame> frames = sampler.stop();
    ASSERT_TRUE(chosen) << "the project \"Big\" was not chosen by a click";
    ASSERT_TRUE(readClicked);
    ASSERT_TRUE(read) << "the drawing was not read";

    // What the screen showed at the reports: the first drawing with the reader's first message
    // and the bar at 1, then counts of entities read, the messages in the reader's order and the
    // bar growing.
    ASSERT_GE(sights.size(), 3u) << "the reader moved the bar " << sights.size() + 1 << " times";
    std::string unseen;
    for (const Sight& s : sights)
        if (!s.seen) unseen += " " + std::to_string(s.bar);
    EXPECT_EQ(unseen, "") << "the screen did not show the window on top, drawn with the name, a message of the reader "
                             "and the bar at these places";
    EXPECT_EQ(sights.front().bar, 1);
    EXPECT_EQ(sights.front().message, std::optional<size_t>(0))
        << "the screen does not show the window as drawn at the reader's first report";
    std::vector<size_t> sightMessages;
    for (const Sight& s : sights)
        if (s.message) sightMessages.push_back(*s.message);
    EXPECT_TRUE(std::is_sorted(sightMessages.begin(), sightMessages.end())) << "messages out of the reader's order";
    EXPECT_TRUE(std::any_of(sightMessages.begin(), sightMessages.end(), [](size_t m) { return m > 4; }))
        << "no count of entities read";

    // The steady readings while the window was on top (its caption is the top window's name
    // there): what it showed between the reports. Until it is first drawn, for a moment after it
    // is mapped, the screen shows what lay there before.
    int onTop = 0, drawnFrames = 0;
    std::vector<size_t> seenMessages, seenBars;
    std::string faults;
    for (size_t i = 0; i < frames.size(); ++i) {
        const xscreen::Frame& f = frames[i];
        if (f.topName != "Reading") continue;
        ++onTop;
        if (i == 0 || f.image != frames[i - 1].image)
            f.image.save(QString("%1/dxf-reading-%2.png").arg(kArtefacts).arg(onTop));
        const bool name = part(f.image, nameRect) == ownName;
        const std::optional<size_t> message = which(part(f.image, messageRect), ownMessages);
        const std::optional<size_t> bar = which(part(f.image, barRect), ownBars);
        const std::string at = " reading " + std::to_string(onTop);
        if (!name && !message && !bar) {
            if (drawnFrames > 0) faults += at + " lost the drawing;";
            continue;
        }
        ++drawnFrames;
        if (!name) faults += at + " without the name;";
        if (!message) faults += at + " without a message of the reader;";
        if (!bar) faults += at + " without the window's bar;";
        if (message) seenMessages.push_back(*message);
        if (bar) seenBars.push_back(*bar);
    }
    EXPECT_EQ(faults, "");
    EXPECT_TRUE(std::is_sorted(seenMessages.begin(), seenMessages.end())) << "messages out of the reader's order";
    EXPECT_TRUE(std::is_sorted(seenBars.begin(), seenBars.end())) << "the bar shrinks";
}

}  // namespace
