// The tool's main window as the operator works it by the pointer on a display without a window
// manager, every press and release made by the X server itself: the tool ended by its Close and by
// "Exit" while its first check waits for a receiver that does not answer, and the output streams
// opened from the correction-format box by a double click and from its label by a click, while a
// single click on the box still opens its list to choose a format from.
#include <QAbstractItemView>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QScreen>

#include <algorithm>
#include <optional>

#include "../tervio/support/XPointer.h"
#include "OwnXvfb.h"
#include "ScreenText.h"
#include "ToolSessionFixture.h"

using namespace vexatest;

namespace {

enum class Mode { Standalone, Lent };

QPoint middleOf(const QWidget* w) { return w->mapToGlobal(w->rect().center()); }

// Whether the screen shows the window `w` at its own middle.
bool seen(const QWidget* w) { return w && w->isVisible() && xpointer::windowAt(middleOf(w->window())) == w->window()->winId(); }

// Whether the screen shows the control `c` at its middle, in its own window.
bool seenAt(const QWidget* c) { return c && c->isVisible() && xpointer::windowAt(middleOf(c)) == c->window()->winId(); }

// The commands with one of `tags` that the receiver heard at or after `from`.
using Heard = std::vector<std::pair<std::string, FakeNavcom::Clock::time_point>>;
void heardSince(const FakeNavcom& rx, const std::vector<std::string>& tags, FakeNavcom::Clock::time_point from, Heard& out) {
    for (const auto& c : rx.commands())
        if (c.at >= from && std::find(tags.begin(), tags.end(), c.tag) != tags.end()) out.emplace_back(c.tag, c.at);
}

// One run of the tool, started on its own (it opens the receiver itself) or lent the receiver that
// the host holds open, and ended once Startup has returned or the host's wait on the lent run's
// thread is over.
class ToolByPointer : public ToolSession {
protected:
    void SetUp() override {
        if (!ownDisplay()) GTEST_SKIP() << "no Xvfb to run a display of this test's own";
        ASSERT_TRUE(xpointer::available());
    }
    void TearDown() override { finish(); }
    // Starts the tool; true once its window is on the screen.
    bool start(Mode mode) {
        if (!launch(mode == Mode::Lent, returned, caller, fd)) return false;
        const bool up = waitGui([] { return seen(toolWindow()); }, 15000ms);
        EXPECT_TRUE(up) << "the tool's window is not seen";
        return up;
    }
    bool runEnded() const { return fd >= 0 ? signalled(fd) : returned.load(); }
    // The end of the run; a tool still open is closed as its close box does, a port selection it
    // offers cancelled.
    void finish() {
        if (!runEnded() && toolWindow()) toolWindow()->close();
        if (fd >= 0 || caller.joinable())
            EXPECT_TRUE(waitGui([&] {
                if (auto* chooser = shownTop<QDialog>("SerialSetup")) chooser->reject();
                return runEnded();
            }, 15000ms)) << "the run does not end";
        if (fd >= 0) ::close(fd);
        fd = -1;
        if (caller.joinable()) caller.join();
    }

    std::atomic<bool> returned{false};
    std::thread caller;
    int fd = -1;
};

// The tool closed by the pointer while its first check waits for answers that do not come: the
// run ends after the query in progress, the last of the check's the receivers hear, whether the
// operator clicks the tool's Close or "Exit" in its "Main" menu (lent the host's receiver, the tool
// has no "Exit"). A receiver that answers "[PING]" but not the base-station queries holds the check
// three seconds a query; with none answering "[PING]", the standalone tool tries each listed port
// in turn, half a second a query, and offers the port selection when none has answered, which a
// tool being closed does not.
TEST_F(ToolByPointer, ACloseOrExitDuringTheConnectionCheckEndsTheRunAfterTheQueryInProgress) {
    struct Row {
        const char* what;
        Mode mode;
        const char* control;   // the Close button, or the menu entry
        bool pingAnswered;     // else no receiver answers at all
    };
    // Standalone first: lent, the receiver stays open in the host for the rest of the test.
    const Row rows[] = {
        {"the Close clicked, standalone", Mode::Standalone, "CloseButton", true},
        {"Main > Exit clicked, standalone", Mode::Standalone, "Poistu1", true},
        {"the Close clicked, no receiver answering, standalone", Mode::Standalone, "CloseButton", false},
        {"Main > Exit clicked, no receiver answering, standalone", Mode::Standalone, "Poistu1", false},
        {"the Close clicked, lent", Mode::Lent, "CloseButton", true},
        {"the Close clicked, the receiver not answering, lent", Mode::Lent, "CloseButton", false},
    };
    const std::vector<std::string> baseStation = {"REFSTNPOS", "REFNAME", "USEPROFILE", "RTKMODE"};
    for (const std::string& tag : baseStation) rx->setSilent(tag, true);
    // Three more ports listed, none with a receiver that answers.
    std::vector<std::unique_ptr<FakeNavcom>> others;
    std::string ports = rx->slavePath();
    for (int i = 0; i < 3; ++i) {
        others.push_back(std::make_unique<FakeNavcom>());
        others.back()->setSilent("PING", true);
        ports += ":" + others.back()->slavePath();
    }
    ::setenv("SATIO_EXTRA_PORTS", ports.c_str(), 1);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        rx->setSilent("PING", !row.pingAnswered);
        // The check's queries left unanswered, asked of every listed receiver.
        const std::vector<std::string> unanswered = row.pingAnswered ? baseStation : std::vector<std::string>{"PING"};
        std::vector<FakeNavcom*> receivers{rx.get()};
        for (auto& o : others) receivers.push_back(o.get());
        const auto asked = [&] {
            std::size_t n = 0;
            for (FakeNavcom* r : receivers) n += r->count(unanswered.front());
            return n;
        };
        const std::size_t before = asked();
        bool chooser = false;   // the port selection seen
        const auto watchChooser = [&chooser] {
            if (QWidget* w = shownTop<QWidget>("SerialSetup")) {
                chooser = true;
                qobject_cast<QDialog*>(w)->reject();   // as the operator who closed the tool would
            }
        };
        if (!start(row.mode)) {
            finish();
            continue;
        }
        const WId tool = toolWindow()->winId();
        const QPoint toolMiddle = middleOf(toolWindow());
        ASSERT_TRUE(waitGui([&] { return asked() > before; }, 8000ms)) << "the check does not reach " << unanswered.front();
        // The moment the program has taken the click: the close is asked from then on.
        std::optional<FakeNavcom::Clock::time_point> taken;
        const auto take = [&taken] {
            if (!taken) taken = FakeNavcom::Clock::now();
        };
        QMetaObject::Connection watch;
        if (std::string(row.control) == "CloseButton") {
            auto* close = child<QPushButton>("CloseButton");
            ASSERT_NE(close, nullptr);
            ASSERT_TRUE(seenAt(close)) << "the tool's Close is not seen";
            watch = QObject::connect(close, &QPushButton::clicked, take);
            ASSERT_TRUE(xpointer::click(middleOf(close)));
        } else {
            QAction* exit = action(row.control);
            ASSERT_NE(exit, nullptr);
            ASSERT_TRUE(exit->isEnabled()) << "no Exit to click";
            watch = QObject::connect(exit, &QAction::triggered, take);
            ASSERT_TRUE(xpointer::clickMenuEntry(*qobject_cast<QMainWindow*>(toolWindow()), exit))
                << "the Main menu's Exit is not on the screen to be clicked";
        }
        // The query in progress waits out its time, three seconds at most; the check's others
        // would take six more.
        const bool ended = waitGui([&] {
            watchChooser();
            return runEnded();
        }, 10000ms);
        QObject::disconnect(watch);
        EXPECT_TRUE(taken) << "the click was not taken";
        EXPECT_TRUE(ended) << "the run does not end after the query in progress";
        EXPECT_FALSE(chooser) << "the port selection is offered after the close";
        EXPECT_TRUE(waitGui([&] { return !toolWindow() && xpointer::windowAt(toolMiddle) != tool; }, 3000ms))
            << "the tool's window is still seen";
        if (taken) {
            // A query heard after the click is one the tool had begun as it came: sent as the one
            // before it ran out, it reaches the receiver a moment later.
            Heard after;
            for (FakeNavcom* r : receivers) heardSince(*r, unanswered, *taken, after);
            const auto begun = std::chrono::milliseconds(testwait::scaledMs(250));
            const auto beyond = std::count_if(after.begin(), after.end(), [&](const auto& c) { return c.second > *taken + begun; });
            EXPECT_TRUE(after.size() <= 1 && beyond == 0) << [&] {
                std::string s = "heard after the click:";
                for (const auto& [tag, at] : after) {
                    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(at - *taken).count();
                    s += " " + tag + " at " + std::to_string(ms) + " ms";
                }
                return s;
            }();
        }
        finish();
    }
}

// On each in-cab screen, a base-station receiver's format box in the extended settings.
class FormatBoxByPointer : public ToolByPointer, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override {
        ToolByPointer::SetUp();
        if (IsSkipped()) return;
        const QSize screen = QGuiApplication::primaryScreen()->size();
        const std::string size = std::to_string(screen.width()) + "x" + std::to_string(screen.height());
        if (size != GetParam()) GTEST_SKIP() << "the screen is " << size << ": run this case alone (as ctest does) for its own";
    }
    // The tool connected to a base station, its settings read twice (the delayed re-check has run)
    // and the extended settings turned on from the "Main" menu: the format box is on the screen.
    bool startWithFormats() {
        FakeNavcom::BaseStation station;
        station.rtkMode = "BASECMR,0,1,3,57600,8";
        rx->setBaseStation(station);
        const std::size_t read = rx->count("RTKMODE");
        if (!start(Mode::Standalone)) return false;
        if (!waitGui([&] { return rx->count("RTKMODE") >= read + 2 && idle() && seenAt(child<QWidget>("Button1")); }, 25000ms)) {
            ADD_FAILURE() << "the base-station view does not come: " << panel(1).toStdString();
            return false;
        }
        QAction* extended = action("Nytlisasetukset1");
        if (!extended || !xpointer::clickMenuEntry(*qobject_cast<QMainWindow*>(toolWindow()), extended)) {
            ADD_FAILURE() << "Show extended settings is not on the screen to be clicked";
            return false;
        }
        const bool shown = waitGui([] { return idle() && seenAt(child<QComboBox>("ComboBox2")); });
        EXPECT_TRUE(shown) << "the format box is not seen";
        return shown;
    }
    // Whether the operator reads `text` whole in the format box.
    static bool boxReads(QComboBox* box, const QString& text) {
        return waitGui([&] {
            const QRect r(box->mapToGlobal(QPoint(0, 0)), box->size());
            const QImage shot = box->screen()->grabWindow(0, r.x(), r.y(), r.width(), r.height()).toImage();
            const screentext::Reader reader(shot, box->palette().color(QPalette::ButtonText), box->logicalDpiY());
            return reader.reads(text.split(QLatin1Char(' ')), box->font());
        }, 3000ms);
    }
    // How many ports' streams the receiver was asked for since its `from`th command.
    std::size_t listings(std::size_t from) const {
        const auto h = heard(*rx, from);
        const auto listing = [](const std::string& c) { return c.rfind("[OUTPUT],,,", 0) == 0; };
        return static_cast<std::size_t>(std::count_if(h.begin(), h.end(), listing));
    }
    // The output-stream window, once the screen shows it and it has asked for the four ports'
    // streams; then closed by its own Close.
    void streamsOpenAndClose(std::size_t from) {
        QPointer<QDialog> streams;
        ASSERT_TRUE(waitGui([&] { return (streams = shownTop<QDialog>("MultiStreamConfigform")) && seen(streams); }, 5000ms))
            << "no output stream configuration on the screen";
        EXPECT_EQ(streams->windowTitle(), QLatin1String("Output stream configuration"));
        ASSERT_TRUE(waitGui([&] {
            const auto h = heard(*rx, from);
            return std::count(h.begin(), h.end(), "[OUTPUT],,,2\r\n") == 1;
        }, 8000ms)) << "the streams of the four ports are not asked";
        auto* close = streams->findChild<QPushButton*>(QStringLiteral("CloseButton"));
        ASSERT_NE(close, nullptr);
        ASSERT_TRUE(seenAt(close)) << "its Close is not seen";
        xpointer::click(middleOf(close));
        ASSERT_TRUE(waitGui([&] { return !streams || !streams->isVisible(); })) << "it does not close by its Close";
        ASSERT_TRUE(waitGui([] { return idle(); }, 8000ms));
    }
};

// A single click on the box opens its list, and a click or a double click on a format in the list
// chooses it. A real double click on the box (two presses 20 or 60 ms apart, the first of which
// opens the list) opens the output streams instead, the list closed and the format as it was; a
// click on the box's label "Format:" opens them too.
TEST_P(FormatBoxByPointer, ADoubleClickOnTheBoxAndAClickOnItsLabelOpenTheOutputStreamsAClickChoosesAFormat) {
    ASSERT_TRUE(startWithFormats());
    auto* box = child<QComboBox>("ComboBox2");
    ASSERT_NE(box, nullptr);
    QWidget* list = box->view()->window();
    QLabel* label = nullptr;
    for (QLabel* l : child<QWidget>("GroupBox2")->findChildren<QLabel*>())
        if (l->text() == QLatin1String("Format:")) label = l;
    ASSERT_NE(label, nullptr);
    ASSERT_TRUE(seenAt(label)) << "the label is not seen";

    // A click opens the list over the tool; a click, or a double click, on a format in it
    // chooses that one and closes the list.
    struct Choice {
        const char* what;
        int gap;   // the double click's, 0 for a click
        QString caption;
    };
    const Choice choices[] = {{"a click on a format in the list", 0, QStringLiteral("RTCM 2 (9)")},
                              {"a double click on a format in the list", 40, QStringLiteral("CMR+")}};
    QString chosen;
    int index = -1;
    for (const Choice& choice : choices) {
        SCOPED_TRACE(choice.what);
        chosen = choice.caption;
        index = box->findText(chosen);
        ASSERT_GE(index, 0);
        const std::size_t from = rx->commands().size();
        ASSERT_TRUE(seenAt(box));
        ASSERT_TRUE(xpointer::click(middleOf(box)));
        ASSERT_TRUE(waitGui([&] { return seen(list); }, 3000ms)) << "a click does not open the list";
        QAbstractItemView* view = box->view();
        const QModelIndex item = view->model()->index(index, box->modelColumn(), view->rootIndex());
        const auto itemAt = [&] { return view->viewport()->mapToGlobal(view->visualRect(item).center()); };
        ASSERT_TRUE(waitGui([&] {
            return view->viewport()->rect().contains(view->visualRect(item).center()) &&
                   xpointer::windowAt(itemAt()) == list->winId();
        }, 3000ms)) << chosen.toStdString() << " is not seen in the list";
        const QPoint at = itemAt();
        ASSERT_TRUE(choice.gap ? xpointer::doubleClick(at, choice.gap) : xpointer::click(at));
        EXPECT_TRUE(waitGui([&] { return !list->isVisible() && xpointer::windowAt(at) != list->winId(); }, 3000ms))
            << "the list stays open";
        EXPECT_EQ(box->currentIndex(), index) << "chosen: " << box->currentText().toStdString();
        EXPECT_TRUE(boxReads(box, chosen)) << chosen.toStdString() << " is not seen in the box";
        EXPECT_TRUE(waitGui([] { return idle(); }));
        EXPECT_EQ(shownTop<QDialog>("MultiStreamConfigform"), nullptr) << "the output streams opened";
        EXPECT_EQ(listings(from), 0u) << "the streams are asked for";
    }

    for (const int gap : {20, 60}) {
        SCOPED_TRACE("a double click, the presses " + std::to_string(gap) + " ms apart");
        ASSERT_TRUE(seenAt(box));
        const std::size_t from = rx->commands().size();
        ASSERT_TRUE(xpointer::doubleClick(middleOf(box), gap));
        ASSERT_NO_FATAL_FAILURE(streamsOpenAndClose(from));
        EXPECT_TRUE(!list->isVisible() && xpointer::windowAt(middleOf(box)) == toolWindow()->winId()) << "the list stays open";
        EXPECT_EQ(box->currentIndex(), index) << "the double click chose " << box->currentText().toStdString();
        EXPECT_TRUE(boxReads(box, chosen)) << chosen.toStdString() << " is not seen in the box";
    }
    {
        SCOPED_TRACE("a click on the label");
        const std::size_t from = rx->commands().size();
        ASSERT_TRUE(xpointer::click(middleOf(label)));
        ASSERT_NO_FATAL_FAILURE(streamsOpenAndClose(from));
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, FormatBoxByPointer, ::testing::Values("800x600", "1024x768", "1280x1024"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
