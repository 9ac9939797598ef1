// The tool's windows on an in-cab screen: an X display with no window manager, which places no
// window, draws no title bar or close box and closes nothing by a key. Each window is opened from
// the tool's menus by the pointer; where it stands is read from the X server (its place on the root
// window and the stacking there), then it is closed by a pointer click on its own control and,
// opened again, by Escape; the tool's menu titles are seen again each time it has gone. On each
// in-cab screen (800 x 600, 1024 x 768, 1280 x 1024, an Xvfb of that size each) a base-station
// receiver grows the tool and a rover shrinks it again, the tool keeping its middle on the
// screen's, and the windows that leave its menus usable, opened together, keep clear of each
// other's controls where the screen has the room, each raised by a click into it, the tool too.
// Those windows are held against every place the screen has for them: none buries a window where
// another place buries none, nor leaves fewer of the menus and controls of the tool's windows out
// of reach or unusable (a menu title partly covered still opens by a click on the piece in sight;
// the tool's own Close counts as one of its controls), nor as few hides less of those windows or
// stands nearer the desktop's middle, nor, equal in that, leaves the tool's Close in sight where
// the window covers it. Every two of the tool's windows that can be open together are so tried,
// in each order. The progress of a profile load and of "Save settings" stands on that middle. Run
// by run, standalone and lent, Escape closes the tool after one of its menus was left by Escape,
// a box waiting for an answer keeps the keyboard when another window of the tool is clicked into,
// and a window of the tool buried under others and asked for again from its menus comes on top
// with the keyboard, so that Escape closes that window and not the tool. Each window of the tool
// closed while another lies over it, under it or beside it leaves the keys with the window then
// on top (ToolKeysAfterClose.h).
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QGroupBox>
#include <QDialogButtonBox>
#include <QRegion>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QMenuBar>
#include <QScreen>
#include <qguiapplication_platform.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <tuple>

#include "../tervio/support/PointerClick.h"
#include "../tervio/support/XPointer.h"
#include "OwnXvfb.h"
#include "ScreenText.h"
#include "ToolSessionFixture.h"
#include "ToolKeysAfterClose.h"
#include "ToolWindowRows.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

using namespace vexatest;
using namespace toolscreen;

namespace {

// What the X server says of the screen, on a connection of the test's own.
class XView {
public:
    XView() : d_(XOpenDisplay(nullptr)) {
        // A window that has just gone is asked about too: its error is no reason to end the test.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    }
    ~XView() {
        if (d_) XCloseDisplay(d_);
    }
    XView(const XView&) = delete;
    XView& operator=(const XView&) = delete;
    bool open() const { return d_ != nullptr; }
    QRect screen() const { return {0, 0, DisplayWidth(d_, DefaultScreen(d_)), DisplayHeight(d_, DefaultScreen(d_))}; }
    // Whether the window is mapped and viewable.
    bool shown(WId w) const {
        XWindowAttributes a{};
        XSync(d_, 0);
        return XGetWindowAttributes(d_, static_cast<Window>(w), &a) && a.map_state == IsViewable;
    }
    // The window's place on the root window.
    QRect place(WId w) const {
        XWindowAttributes a{};
        Window child = 0;
        int x = 0, y = 0;
        XSync(d_, 0);
        if (!XGetWindowAttributes(d_, static_cast<Window>(w), &a) ||
            !XTranslateCoordinates(d_, static_cast<Window>(w), DefaultRootWindow(d_), 0, 0, &x, &y, &child))
            return {};
        return {x, y, a.width, a.height};
    }
    // The top-level window the screen shows at `at` (a child of the root: nothing frames it).
    WId topAt(QPoint at) const {
        Window root = DefaultRootWindow(d_), child = 0;
        int x = 0, y = 0;
        XSync(d_, 0);
        if (!XTranslateCoordinates(d_, root, root, at.x(), at.y(), &x, &y, &child)) return 0;
        return child;
    }
    // Whether `upper` lies above `lower` in the root window's stacking order.
    bool above(WId upper, WId lower) const {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned n = 0;
        XSync(d_, 0);
        if (!XQueryTree(d_, DefaultRootWindow(d_), &root, &parent, &children, &n)) return false;
        int up = -1, low = -1;   // bottom first
        for (unsigned i = 0; i < n; ++i) {
            if (children[i] == static_cast<Window>(upper)) up = static_cast<int>(i);
            if (children[i] == static_cast<Window>(lower)) low = static_cast<int>(i);
        }
        if (children) XFree(children);
        return up >= 0 && low >= 0 && up > low;
    }

private:
    Display* d_;
};

// Whether the tool window shows its component `name`.
bool toolShows(const char* name) {
    auto* w = child<QWidget>(name);
    return w && w->isVisible();
}

QPoint onScreen(const QWidget* control) { return control->mapToGlobal(clickPoint(control)); }

// Opens the tool's menus down to the entry named `name` and clicks it, each step by the X server's
// pointer where the screen shows it, as the operator does.
bool pointToolMenu(const char* name) {
    auto* main = qobject_cast<QMainWindow*>(toolWindow());
    QAction* a = main ? main->findChild<QAction*>(QString::fromLatin1(name)) : nullptr;
    if (!a) {
        ADD_FAILURE() << "no menu entry " << name << " in the tool window";
        return false;
    }
    const bool clicked = xpointer::clickMenuEntry(*main, a);
    EXPECT_TRUE(clicked) << "the menus down to " << name << " are not on the screen to be clicked";
    return clicked;
}

// The menu titles of the tool's menu bar, where the screen shows them.
std::vector<std::pair<QString, QPoint>> menuTitles() {
    std::vector<std::pair<QString, QPoint>> titles;
    auto* bar = child<QMenuBar>("MainMenu1");
    if (bar)
        for (QAction* a : bar->actions()) titles.emplace_back(a->text(), bar->mapToGlobal(bar->actionGeometry(a).center()));
    return titles;
}

class ToolWindowPlacement : public ToolSession {
protected:
    void SetUp() override {
        if (!ownDisplay()) GTEST_SKIP() << "no Xvfb to run a display of this test's own";
        ASSERT_TRUE(x.open());
        ASSERT_TRUE(xpointer::available());
    }
    // Opens the row's window as the operator does; nullptr (with a failure) when it does not come.
    QWidget* open(const Row& row) { return keys.open(row.window) ? shownWindow(row.window) : nullptr; }
    // The window's place as X has it: where its row says, on the screen, above the tool, and on top
    // at its own centre; the tool's menu titles that no window of the tool lies over are seen.
    void checkPlace(const Row& row, QWidget* w) {
        const QRect screen = x.screen();
        const QRect place = x.place(w->winId());
        const QRect tool = x.place(toolWindow()->winId());
        QWidget* owner = row.owner && row.place == Place::Owner ? shownWindow(row.owner) : toolWindow();
        ASSERT_NE(owner, nullptr);
        const auto centre = [](const QRect& r) { return QPointF(r.x() + r.width() / 2.0, r.y() + r.height() / 2.0); };
        if (row.place == Place::Desktop) {
            const QPointF off = centre(place) - centre(screen);
            EXPECT_TRUE(std::abs(off.x()) <= 2 && std::abs(off.y()) <= 2)
                << "at " << place.x() << "," << place.y() << " " << place.width() << "x" << place.height()
                << ", centred on the desktop it would be " << off.x() << "," << off.y() << " away";
        } else if (row.place == Place::OffMenus) {
            // Alone beside the tool where the screen has the room, it hides nothing of the tool's
            // controls; and nowhere does it do better.
            if (roomy() && roomBesideTool(place.size()) && otherWindows(w).size() == 1) {
                EXPECT_EQ(hiddenControls(toolWindow()), "") << "under the window at " << text(place);
            }
            checkNoBetterPlace(w);
        } else {
            // Its place is left to the toolkit, which opens a dialog over the middle of its owner.
            const QRect over = x.place(owner->winId());
            EXPECT_TRUE(place.contains(over.center())) << "at " << place.x() << "," << place.y() << ", not over its owner at "
                                                       << over.x() << "," << over.y();
        }
        EXPECT_TRUE(screen.contains(place)) << "wholly on the screen";
        EXPECT_TRUE(x.above(w->winId(), toolWindow()->winId())) << "above the tool";
        EXPECT_EQ(x.topAt(place.center()), w->winId()) << "the screen shows the window at its centre";
        // Where no window of the tool lies, the tool's menu titles are seen.
        QRegion covered(place);
        for (QWidget* other : otherWindows(w))
            if (other != toolWindow()) covered += x.place(other->winId());
        for (const auto& [title, at] : menuTitles())
            if (!covered.contains(at))
                EXPECT_EQ(x.topAt(at), toolWindow()->winId()) << "the menu " << title.toStdString() << " is hidden";
        EXPECT_TRUE(tool.contains(menuTitles().front().second));
    }
    // Each of the tool's menus whose title a window of the tool covers at its middle, where the
    // screen still shows a clickable piece of it, opens by a click on that piece, and a second
    // click there closes it again.
    void checkPartlyCoveredMenusOpen() {
        auto* bar = child<QMenuBar>("MainMenu1");
        ASSERT_NE(bar, nullptr);
        for (QAction* a : bar->actions()) {
            QMenu* menu = a->menu();
            const QRect r = bar->actionGeometry(a);
            if (!menu || x.topAt(bar->mapToGlobal(r.center())) == toolWindow()->winId()) continue;
            const std::optional<QPoint> at = xpointer::seenIn(bar, r);
            if (!at) continue;   // all of it covered: the placement answers for that
            const std::string where = a->text().toStdString() + " at " + std::to_string(at->x()) + "," + std::to_string(at->y());
            xpointer::click(*at);
            EXPECT_TRUE(waitGui([&] { return menu->isVisible() && x.shown(menu->winId()); }, 3000ms))
                << "the menu does not open by a click on the piece of its title in sight: " << where;
            xpointer::click(*at);
            EXPECT_TRUE(waitGui([&] { return !menu->isVisible(); }, 3000ms)) << "the menu does not close by a second click: " << where;
        }
    }
    // The window has gone from the screen.
    void checkGone(const QPointer<QWidget>& w, WId id, const char* how) {
        EXPECT_TRUE(waitGui([&] { return (!w || !w->isVisible()) && !x.shown(id); })) << "it does not close by " << how;
    }
    // The tool's menu titles are seen again, and keys reach the tool again.
    void checkMenusSeen(const char* how) {
        for (const auto& [title, at] : menuTitles())
            EXPECT_EQ(x.topAt(at), toolWindow()->winId()) << "the menu " << title.toStdString() << " is not seen after " << how;
        EXPECT_TRUE(waitGui([] { return xpointer::keyboardWindow() == toolWindow()->winId(); }, 3000ms))
            << "the keyboard does not come back to the tool after " << how;
    }
    // The window's title, its step, is seen written inside it (nothing draws the title itself).
    static void checkStepText(const QPointer<QWidget>& w) {
        const bool read = waitGui([&] {
            if (!w || !w->isVisible()) return false;
            for (QLabel* l : w->findChildren<QLabel*>()) {
                if (!l->isVisible() || l->text().isEmpty() || l->text() != w->windowTitle()) continue;
                const QRect r(l->mapToGlobal(QPoint(0, 0)), l->size());
                const QImage shot = w->screen()->grabWindow(0, r.x(), r.y(), r.width(), r.height()).toImage();
                const screentext::Reader reader(shot, l->palette().color(QPalette::WindowText), l->logicalDpiY());
                if (reader.reads(l->text().split(QLatin1Char(' ')), l->font())) return true;
            }
            return false;
        }, 5000ms);
        EXPECT_TRUE(read) << "the step \"" << (w ? w->windowTitle().toStdString() : "") << "\" is not seen in the window";
    }

    static std::string text(const QRect& r) {
        return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
               std::to_string(r.height());
    }
    // Whether the screen has the room for the tool's windows beside each other.
    bool roomy() const { return x.screen().width() >= 1280; }
    // Whether the screen has the room for a window of `size` beside the tool, on some side of it:
    // where it has none, the window lies over some of the tool (the tool keeps its middle, and its
    // menu bar holds its Close at the right).
    bool roomBesideTool(QSize size) const {
        const QRect screen = x.screen();
        const QRect tool = x.place(toolWindow()->winId());
        return tool.left() - screen.left() >= size.width() || screen.right() - tool.right() >= size.width() ||
               tool.top() - screen.top() >= size.height() || screen.bottom() - tool.bottom() >= size.height();
    }
    // What the operator works with in the window `w`, where it is on the screen: its buttons,
    // boxes, lists, edits, and its menu titles (named "menu ...").
    static std::vector<std::pair<std::string, QRect>> controlsOf(QWidget* w) {
        std::vector<std::pair<std::string, QRect>> found = buttonsAndBoxesOf(w);
        for (auto& title : titlesOf(w)) found.push_back(title);
        return found;
    }
    static std::vector<std::pair<std::string, QRect>> buttonsAndBoxesOf(QWidget* w) {
        std::vector<std::pair<std::string, QRect>> found;
        for (QWidget* c : w->findChildren<QWidget*>()) {
            if (!c->isVisible() || c->window() != w) continue;
            if (qobject_cast<QAbstractButton*>(c) || qobject_cast<QComboBox*>(c) || qobject_cast<QAbstractItemView*>(c) ||
                qobject_cast<QPlainTextEdit*>(c) || (qobject_cast<QLineEdit*>(c) && !qobject_cast<QComboBox*>(c->parentWidget())))
                found.emplace_back(c->objectName().toStdString() + " " + c->metaObject()->className(),
                                   QRect(c->mapToGlobal(QPoint(0, 0)), c->size()));
        }
        return found;
    }
    static std::vector<std::pair<std::string, QRect>> titlesOf(QWidget* w) {
        std::vector<std::pair<std::string, QRect>> found;
        for (QMenuBar* bar : w->findChildren<QMenuBar*>())
            if (bar->isVisible() && bar->window() == w)
                for (QAction* a : bar->actions())
                    found.emplace_back("menu " + a->text().toStdString(),
                                       QRect(bar->mapToGlobal(bar->actionGeometry(a).topLeft()), bar->actionGeometry(a).size()));
        return found;
    }
    // The windows shown besides `w`, menus and tips aside.
    static std::vector<QWidget*> otherWindows(const QWidget* w) {
        std::vector<QWidget*> others;
        for (QWidget* t : QApplication::topLevelWidgets())
            if (t != w && t->isVisible() && t->windowType() != Qt::Popup && t->windowType() != Qt::ToolTip) others.push_back(t);
        return others;
    }
    // The least piece of a menu title, wide and high, that the pointer opens its menu by.
    static constexpr int kClickable = 8;
    // Whether the window at `place` leaves a clickable piece of the menu title `t` (at least that
    // wide and high itself) beside, above or below it.
    static bool clickable(const QRect& t, const QRect& place) {
        return !t.intersects(place) || place.left() - t.left() >= kClickable || t.right() - place.right() >= kClickable ||
               place.top() - t.top() >= kClickable || t.bottom() - place.bottom() >= kClickable;
    }
    // A window that leaves the tool's menus usable, against every place the screen has for it
    // (every fourth pixel, and the desktop's middle). Where one of those buries none of the tool's
    // windows (each keeps a piece in sight that a click can bring up again, itself too), it buries
    // none. Of the places that bury none, none leaves fewer menus out of reach (under a window
    // that a click into theirs does not bring them above: RTK diagnostics over the main window),
    // nor, as many, fewer controls out of reach; nor, equal in that, makes fewer of what the operator
    // works with in the tool's windows unusable: the controls it lies over and the menu titles it
    // leaves no clickable piece of, the main window's and the others' alike, the tool's own Close
    // among them; nor as few and hides less of those windows; nor as few and as little nearer the
    // desktop's middle; nor, equal in all that, leaves the tool's own Close in sight where the
    // window covers it (then fewer of the other windows' Close buttons covered).
    void checkNoBetterPlace(QWidget* w) const {
        const QRect screen = x.screen();
        const QRect place = x.place(w->winId());
        const Surroundings around = surroundings(w);
        QRect middle(QPoint(0, 0), place.size());
        middle.moveCenter(screen.center());
        const Standing actual = standing(around, place, middle.topLeft(), true);
        std::vector<QPoint> tried{middle.topLeft()};
        for (int y = screen.top(); y + place.height() <= screen.bottom() + 1; y += 4)
            for (int x0 = screen.left(); x0 + place.width() <= screen.right() + 1; x0 += 4) tried.emplace_back(x0, y);
        const std::string name = w->objectName().toStdString();
        // Buried where another place buries none.
        const bool buriesOne = buries(around, place);
        if (buriesOne) {
            for (const QPoint& at : tried) {
                const QRect other(at, place.size());
                if (!buries(around, other)) {
                    ADD_FAILURE() << name << " at " << text(place) << " buries " << buried(around, place) << "; at "
                                  << text(other) << " it would bury none";
                    return;
                }
            }
        }
        // The places that do better than the window's own, best first; only then is it asked
        // whether they bury a window.
        std::vector<std::pair<Standing, QRect>> better;
        for (const QPoint& at : tried) {
            const QRect other(at, place.size());
            const Standing s = standing(around, other, middle.topLeft());
            const bool equal = s.rank() == actual.rank();
            if (s.rank() < actual.rank() || (equal && s.away + 1 < actual.away) ||
                (equal && std::abs(s.away - actual.away) < 1e-6 && s.closes < actual.closes))
                better.emplace_back(s, other);
        }
        std::sort(better.begin(), better.end(), [](const auto& a, const auto& b) {
            return std::tuple_cat(a.first.rank(), std::make_tuple(a.first.away, a.first.closes)) <
                   std::tuple_cat(b.first.rank(), std::make_tuple(b.first.away, b.first.closes));
        });
        for (const auto& [s0, other] : better) {
            if (!buriesOne && buries(around, other)) continue;
            const Standing s = standing(around, other, middle.topLeft(), true);
            ADD_FAILURE() << name << " at " << text(place) << " leaves " << standingText(actual) << "; at " << text(other)
                          << " it would leave " << standingText(s);
            return;
        }
    }
    // The tool's windows around a window: their places, menu titles and other controls (those of
    // the main window under the window placed for good where it is kept above it), and of each
    // window the squares of a piece seen, 24 pixels wide and high (every 8 pixels), that no other
    // window of the tool can come to lie over (a click into one brings it above all but the dialogs
    // and tool windows it owns, RTK diagnostics the tool's), nor cross one's top or bottom edge.
    struct Usable {
        std::string name;
        QRect at;
        bool outOfReach;   // its window stays under the one placed whatever is clicked
    };
    struct Surroundings {
        std::vector<QRect> windows;
        std::vector<Usable> titles, controls;
        std::vector<std::vector<QRect>> pieces;   // one list for each other window
        std::vector<std::string> names;           // and its name
        std::vector<QRect> overPlaced;            // what can lie over the window placed
        std::optional<QRect> toolClose;           // the tool's own Close
        std::vector<QRect> otherCloses;           // the other windows' Close buttons
    };
    static bool keptAboveTool(const QWidget* w) { return w->windowType() == Qt::Tool || w->windowType() == Qt::Dialog; }
    // The squares of `r` (from its corner, every 8 pixels, and along its right and bottom edges)
    // clear of the windows `over` and of their edges; `first`: the first only.
    static std::vector<QRect> piecesOf(const QRect& r, const std::vector<QRect>& over, bool first = false) {
        std::vector<QRect> pieces;
        const auto steps = [](int low, int high) {
            std::vector<int> at;
            for (int v = low; v + 24 <= high + 1; v += 8) at.push_back(v);
            if (high + 1 - 24 >= low && (at.empty() || at.back() != high + 1 - 24)) at.push_back(high + 1 - 24);
            return at;
        };
        for (const int py : steps(r.top(), r.bottom()))
            for (const int px : steps(r.left(), r.right())) {
                const QRect piece(px, py, 24, 24);
                if (std::none_of(over.begin(), over.end(), [&](const QRect& u) {
                        const auto crosses = [&](int edge) { return edge > piece.top() && edge <= piece.bottom(); };
                        return u.intersects(piece) || crosses(u.top()) || crosses(u.bottom() + 1);
                    })) {
                    pieces.push_back(piece);
                    if (first) return pieces;
                }
            }
        return pieces;
    }
    Surroundings surroundings(QWidget* w) const {
        Surroundings s;
        const std::vector<QWidget*> others = otherWindows(w);
        const auto over = [&](const QWidget* t) {
            std::vector<QRect> rs;
            for (QWidget* u : others)
                if (u != t && !(u == toolWindow() && keptAboveTool(t))) rs.push_back(x.place(u->winId()));
            return rs;
        };
        for (QWidget* t : others) {
            if (auto* close = t->findChild<QAbstractButton*>(QStringLiteral("CloseButton")); close && close->isVisible()) {
                const QRect r(close->mapToGlobal(QPoint(0, 0)), close->size());
                if (t == toolWindow()) s.toolClose = r;
                else s.otherCloses.push_back(r);
            }
            const bool under = t == toolWindow() && keptAboveTool(w);
            const std::string window = t->objectName().toStdString() + " ";
            for (auto& [name, r] : titlesOf(t)) s.titles.push_back({window + name, r, under});
            for (auto& [name, r] : buttonsAndBoxesOf(t)) s.controls.push_back({window + name, r, under});
            s.windows.push_back(x.place(t->winId()));
            s.pieces.push_back(piecesOf(x.place(t->winId()), over(t)));
            s.names.push_back(t->objectName().toStdString());
        }
        s.overPlaced = over(w);
        return s;
    }
    struct Standing {
        int menusOutOfReach = 0, controlsOutOfReach = 0, unusable = 0;
        std::int64_t hidden = 0;   // of the other windows
        double away = 0;
        std::pair<int, int> closes;   // the tool's own Close covered (1) or not, the others' covered
        std::string covered;
        std::tuple<int, int, int, std::int64_t> rank() const { return {menusOutOfReach, controlsOutOfReach, unusable, hidden}; }
    };
    static std::string standingText(const Standing& s) {
        return std::to_string(s.menusOutOfReach) + " menus and " + std::to_string(s.controlsOutOfReach) +
               " controls out of reach, " + std::to_string(s.unusable) + " unusable (" + s.covered + "), " +
               std::to_string(s.hidden) + " px² of the tool's windows hidden, " + std::to_string(s.away) +
               " px from the desktop's middle" + (s.closes.first ? ", over the tool's Close" : ", the tool's Close in sight") +
               (s.closes.second ? ", over " + std::to_string(s.closes.second) + " other Close buttons" : "");
    }
    // Where the window would stand at `place`; `named`: with what it makes unusable named.
    static Standing standing(const Surroundings& around, const QRect& place, QPoint middle, bool named = false) {
        Standing s;
        const auto lost = [&](const Usable& u, bool title) {
            ++s.unusable;
            if (u.outOfReach) ++(title ? s.menusOutOfReach : s.controlsOutOfReach);
            if (named) s.covered += u.name + (u.outOfReach ? " (out of reach); " : "; ");
        };
        for (const Usable& t : around.titles)
            if (!clickable(t.at, place)) lost(t, true);
        for (const Usable& c : around.controls)
            if (place.intersects(c.at)) lost(c, false);
        for (const QRect& r : around.windows) {
            const QRect o = place & r;
            s.hidden += std::int64_t(o.width()) * o.height();
        }
        s.away = std::hypot(place.x() - middle.x(), place.y() - middle.y());
        s.closes.first = around.toolClose && place.intersects(*around.toolClose) ? 1 : 0;
        for (const QRect& r : around.otherCloses) s.closes.second += place.intersects(r) ? 1 : 0;
        return s;
    }
    // The window that the one placed at `place` leaves no piece of in sight (itself, "the window
    // placed"); empty when none.
    static std::string buried(const Surroundings& around, const QRect& place) {
        for (std::size_t i = 0; i < around.pieces.size(); ++i)
            if (std::none_of(around.pieces[i].begin(), around.pieces[i].end(), [&](const QRect& p) { return !p.intersects(place); }))
                return around.names[i];
        return piecesOf(place, around.overPlaced, true).empty() ? "the window placed" : "";
    }
    static bool buries(const Surroundings& around, const QRect& place) { return !buried(around, place).empty(); }
    // What of `w`, brought on top by a click into it, the operator cannot reach, named: the controls
    // the screen does not show at their centre and the menu titles of which it shows no clickable
    // piece, of those no window that stays above `w` lies over (the tool's tool windows and dialogs
    // stay above it; where one lies over the tool's controls, the placement answered for that).
    std::string unreached(QWidget* w) const {
        std::vector<QRect> keptOver;
        if (w == toolWindow())
            for (QWidget* t : otherWindows(w))
                if (keptAboveTool(t)) keptOver.push_back(x.place(t->winId()));
        const auto under = [&](const QRect& r) {
            return std::any_of(keptOver.begin(), keptOver.end(), [&](const QRect& k) { return k.intersects(r); });
        };
        std::string lost;
        for (const auto& [name, r] : buttonsAndBoxesOf(w))
            if (!under(QRect(r.center(), QSize(1, 1))) && x.topAt(r.center()) != w->winId()) lost += name + " at " + text(r) + "; ";
        for (const auto& [name, r] : titlesOf(w)) {
            std::optional<QRect> piece;
            for (int py = r.top(); py + kClickable <= r.bottom() + 1 && !piece; ++py)
                for (int px = r.left(); px + kClickable <= r.right() + 1 && !piece; ++px)
                    if (!under(QRect(px, py, kClickable, kClickable))) piece = QRect(px, py, kClickable, kClickable);
            if (piece && x.topAt(piece->center()) != w->winId()) lost += name + " at " + text(r) + "; ";
        }
        return lost;
    }
    // The controls of `w` that the screen does not show at their centre (another window lies
    // there), named; empty when all are seen.
    std::string hiddenControls(QWidget* w) const {
        std::string hidden;
        for (const auto& [name, r] : controlsOf(w))
            if (x.topAt(r.center()) != w->winId()) hidden += name + " at " + text(r) + "; ";
        return hidden;
    }
    // A point of `w` that the screen shows (no other window over it), for a click into the window
    // that sets nothing off: on none of its buttons, boxes or menu bars (in a text or a list, a
    // click only puts the cursor or picks a line).
    static std::optional<QPoint> seenPoint(QWidget* w) { return KeysOperator::seenPoint(w); }
    // The tool's middle on the screen's, all of it on the screen; `what` says which of its layouts.
    void checkToolCentred(const std::string& what) {
        const QRect screen = x.screen();
        QRect tool;
        // Its new height is taken by the X server after the layout has run.
        const bool centred = waitGui([&] {
            tool = x.place(toolWindow()->winId());
            const QPoint off = tool.center() - screen.center();
            return tool.size() == toolWindow()->size() && std::abs(off.x()) <= 1 && std::abs(off.y()) <= 1;
        }, 5000ms);
        EXPECT_TRUE(centred) << what << ": the tool at " << text(tool) << " on the screen " << text(screen);
        EXPECT_TRUE(screen.contains(tool)) << what << ": the tool at " << text(tool) << " runs off the screen";
        EXPECT_EQ(hiddenControls(toolWindow()), "") << what;
    }
    // Opens every window of the rows, closes it by its own control, opens it again and closes it by
    // Escape; the tool's menu titles are seen and its keyboard is back each time.
    void runRows() {
        for (const Row& row : kRows) {
            SCOPED_TRACE(row.what);
            for (const bool byEscape : {false, true}) {
                const char* how = byEscape ? "Escape" : "a click on its own control";
                QPointer<QWidget> w = open(row);
                if (!w) break;
                const WId id = w->winId();   // the dialogs that go when closed take their widget along
                checkPlace(row, w);
                if (row.close == Close::Itself) {
                    checkStepText(w);
                    EXPECT_TRUE(waitGui([&] { return !w || !w->isVisible(); }, 40000ms)) << "it stays when its work is done";
                    checkGone(w, id, "itself");
                    checkMenusSeen("it has gone");
                    break;
                }
                if (byEscape) {
                    xpointer::click(x.place(id).bottomLeft() + QPoint(4, -4));
                    EXPECT_TRUE(waitGui([&] { return xpointer::keyboardWindow() == id; }, 3000ms))
                        << "the keyboard is not the window's after a click into it";
                    xpointer::key("Escape");
                } else {
                    QAbstractButton* control = button(w, row.control);
                    EXPECT_NE(control, nullptr) << "no " << row.control << " to close it by";
                    if (control) {
                        EXPECT_EQ(unreachable(control, w), "");
                        EXPECT_TRUE(x.place(id).contains(onScreen(control))) << "the control lies outside the window";
                        xpointer::click(onScreen(control));
                    }
                }
                checkGone(w, id, how);
                if (w && w->isVisible()) w->close();
                if (row.owner) {
                    // The window that opened it goes by its own close button, as tried in its own row.
                    if (QWidget* owner = shownWindow(row.owner))
                        if (QAbstractButton* b = button(owner, "CloseButton")) xpointer::click(onScreen(b));
                    if (!waitGui([&] { return !shownWindow(row.owner); }, 3000ms)) shownWindow(row.owner)->close();
                }
                checkMenusSeen(how);
            }
        }
    }
    // The terminal, the stream list and RTK diagnostics open together from the tool's menus (one
    // that covers the menus closed first, as the operator must, to reach them again): all on
    // the screen, clear of the tool's menu titles, and, where the screen has the room, of each
    // other's controls and the tool's; a click into the one underneath brings it on top; after
    // "Options" of RTK diagnostics is left by Escape, one more Escape closes it.
    void runTogether(const std::string& what) {
        SCOPED_TRACE(what);
        const char* order[] = {"TerminalForm", "MPNtripServerForm", "RtkStatusForm"};
        std::vector<QPointer<QWidget>> ws;
        for (const char* name : order) {
            const Row& row = menuRow(name);
            // Where a window lies over the menu's title the operator brings the tool up first (open).
            QWidget* w = open(row);
            if (!w) return;
            checkNoBetterPlace(w);
            ws.emplace_back(w);
        }
        for (const auto& w : ws) {
            const QRect place = x.place(w->winId());
            EXPECT_TRUE(x.screen().contains(place)) << w->objectName().toStdString() << " at " << text(place) << " runs off the screen";
            if (roomy()) {
                EXPECT_EQ(hiddenControls(w), "") << w->objectName().toStdString() << " at " << text(place);
            }
        }
        if (roomy() && std::all_of(ws.begin(), ws.end(), [&](const QPointer<QWidget>& w) { return roomBesideTool(x.place(w->winId()).size()); })) {
            EXPECT_EQ(hiddenControls(toolWindow()), "") << "the tool's controls";
        }
        // Each, brought on top by a click into it, the first opened (the lowest) first.
        for (const auto& w : ws) {
            const auto at = seenPoint(w);
            ASSERT_TRUE(at) << w->objectName().toStdString() << " is wholly hidden: no click can bring it up";
            xpointer::click(*at);
            for (const auto& other : ws) {
                if (other == w) continue;
                EXPECT_TRUE(waitGui([&] { return x.above(w->winId(), other->winId()); }, 3000ms))
                    << w->objectName().toStdString() << " is not above " << other->objectName().toStdString()
                    << " after a click into it";
            }
            EXPECT_TRUE(x.above(w->winId(), toolWindow()->winId()));
            EXPECT_EQ(hiddenControls(w), "") << w->objectName().toStdString() << " on top";
        }
        // A click into the tool brings it above the windows beside it (the terminal, the stream
        // list); RTK diagnostics, a tool window of its, stays above it, as a window manager keeps it.
        {
            const auto at = seenPoint(toolWindow());
            ASSERT_TRUE(at) << "the tool is wholly hidden: no click can bring it up";
            xpointer::click(*at);
            const WId tool = toolWindow()->winId();
            for (const auto& w : ws) {
                const bool owned = keptAboveTool(w);
                EXPECT_TRUE(waitGui([&] { return owned ? x.above(w->winId(), tool) : x.above(tool, w->winId()); }, 3000ms))
                    << w->objectName().toStdString() << (owned ? " is not kept above" : " stays above") << " the tool after a click into it";
            }
            // All the tool's controls in reach but those RTK diagnostics lies over.
            EXPECT_EQ(unreached(toolWindow()), "") << "the tool on top";
            // Where a window beside it lay over it, the screen shows the tool, or RTK diagnostics.
            for (const auto& w : ws) {
                const QRect over = x.place(w->winId()) & x.place(tool);
                if (keptAboveTool(w) || over.isEmpty()) continue;
                EXPECT_TRUE(x.topAt(over.center()) == tool || x.topAt(over.center()) == ws.back()->winId())
                    << w->objectName().toStdString() << " is still seen over the tool at " << text(over);
            }
            // The others brought up again by a click into them, RTK diagnostics last, as it was;
            // each on the screen above the rest before the next is looked for.
            for (const auto& w : ws) {
                const auto into = seenPoint(w);
                ASSERT_TRUE(into) << w->objectName().toStdString() << " is wholly hidden: no click can bring it up";
                xpointer::click(*into);
                EXPECT_TRUE(waitGui([&] {
                    const auto others = otherWindows(w);
                    return std::all_of(others.begin(), others.end(), [&](QWidget* o) { return x.above(w->winId(), o->winId()); });
                }, 3000ms)) << w->objectName().toStdString() << " is not above the others after a click into it";
            }
        }
        // RTK diagnostics, on top now: the labels of each group stand clear of the group's frame,
        // inside it (under its top line) as the box itself lays out what it holds.
        QWidget* rtk = ws.back();
        for (QGroupBox* g : rtk->findChildren<QGroupBox*>())
            for (QLabel* l : g->findChildren<QLabel*>())
                if (l->isVisible()) {
                    EXPECT_TRUE(g->contentsRect().contains(l->geometry()))
                        << l->objectName().toStdString() << " \"" << l->text().toStdString() << "\" at " << text(l->geometry())
                        << " lies over the frame of " << g->title().toStdString() << ", inside it " << text(g->contentsRect());
                }
        // Its "Options" opened by a click and left by Escape, then one Escape closes the window.
        const WId rtkId = rtk->winId();
        auto* bar = rtk->findChild<QMenuBar*>();
        ASSERT_NE(bar, nullptr);
        QMenu* options = xpointer::clickMenuTitle(bar, QStringLiteral("Options"));
        ASSERT_NE(options, nullptr);
        ASSERT_TRUE(waitGui([&] { return options->isVisible(); }, 3000ms)) << "Options does not open";
        xpointer::key("Escape");
        ASSERT_TRUE(waitGui([&] { return !options->isVisible(); }, 3000ms)) << "Escape does not leave Options";
        xpointer::key("Escape");
        checkGone(QPointer<QWidget>(rtk), rtkId, "one Escape after Options was left");
        // The others by their own Close buttons, the one on top first.
        for (auto w = ws.rbegin(); w != ws.rend(); ++w)
            if (*w && (*w)->isVisible()) {
                const WId id = (*w)->winId();
                xpointer::click(onScreen(button(*w, "CloseButton")));
                checkGone(*w, id, "its own control");
            }
        checkMenusSeen("the windows have gone");
    }
    // "Save settings" clicked as the operator does: its progress stands on the desktop's middle
    // while the settings go to the receiver, then goes, and the tool takes input again.
    void checkSaveProgress() {
        SCOPED_TRACE("the progress of Save settings");
        auto* save = child<QAbstractButton>("Button1");
        ASSERT_NE(save, nullptr);
        ASSERT_EQ(unreachable(save, toolWindow()), "");
        ASSERT_EQ(x.topAt(onScreen(save)), toolWindow()->winId()) << "Save settings is not seen";
        ASSERT_TRUE(waitGui([&] { return idle() && save->isEnabled(); }, 15000ms)) << "Save settings cannot be clicked";
        xpointer::click(onScreen(save));
        QPointer<QWidget> w;
        ASSERT_TRUE(waitGui([&] { return (w = shownWindow("Progressor")) && x.shown(w->winId()); }, 10000ms))
            << "no progress comes";
        const Row row{"progress of Save settings", "", nullptr, nullptr, "Progressor", Place::Desktop, Close::Itself, nullptr};
        checkPlace(row, w);
        EXPECT_TRUE(waitGui([&] { return toolBox() || (idle() && (!w || !w->isVisible())); }, 40000ms)) << "the save does not end";
        if (QMessageBox* box = toolBox()) {
            ADD_FAILURE() << "the save ends in \"" << box->text().toStdString() << "\"";
            box->reject();
        }
        ASSERT_TRUE(waitGui([] { return idle(); }, 15000ms));
    }
    // The operator leaves the tool by Main > Exit, clicked once the tool is done with the last row.
    void leaveTool(std::atomic<bool>& returned, std::thread& caller) {
        // Left open only by a failed row: out of the way of the menus.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible()) d->reject();
        EXPECT_TRUE(waitGui([] { return idle(); }, 15000ms)) << "the tool is busy";
        EXPECT_TRUE(pointToolMenu("Poistu1"));
        const bool ended = waitGui([&] { return returned.load(); }, 15000ms);
        EXPECT_TRUE(ended) << "Main > Exit, clicked, does not end the tool";
        // Only after that failure, so that the tool's thread can be joined: the tool's own Close,
        // clicked where the screen shows it.
        if (!ended && toolWindow()) {
            QAbstractButton* close = button(toolWindow(), "CloseButton");
            ASSERT_NE(close, nullptr) << "the tool has no Close";
            EXPECT_EQ(unreachable(close, toolWindow()), "");
            xpointer::click(onScreen(close));
        }
        EXPECT_TRUE(waitGui([&] { return returned.load(); }, 15000ms));
        caller.join();
    }
    void writeProfile() {
        keys.profile = env.configHome().string() + "/Field.npt";
        std::ofstream(keys.profile) << "[NAVELEVMASK]7\\r\\n";
    }

    XView x;
    // The operator's way to each window, and the order the windows are in.
    KeysOperator keys;
};

TEST_F(ToolWindowPlacement, EachWindowOpensInItsPlaceAboveTheToolAndClosesByItsOwnControlAndByEscape) {
    writeProfile();
    std::atomic<bool> returned{false};
    std::thread caller = startStandalone(returned);
    const bool connected = waitGui([] { return panel(1).endsWith(QLatin1String(" connected")); }, 15000ms);
    EXPECT_TRUE(connected) << panel(1).toStdString();
    if (connected) {
        // The tool itself, centred on the desktop.
        const QRect tool = x.place(toolWindow()->winId());
        const QRect screen = x.screen();
        EXPECT_LE((tool.center() - screen.center()).manhattanLength(), 2)
            << "the tool at " << tool.x() << "," << tool.y() << " " << tool.width() << "x" << tool.height();
        runRows();
    }
    leaveTool(returned, caller);
}

// On each in-cab screen, with a receiver that works as a base station: the tool keeps its middle on
// the screen's as it grows with the base-station view and the extended settings and shrinks again
// when the receiver has become a rover; its windows in their places, opened alone and together.
class ToolOnInCabScreen : public ToolWindowPlacement, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override {
        ToolWindowPlacement::SetUp();
        if (IsSkipped()) return;
        const QRect screen = x.screen();
        const std::string size = std::to_string(screen.width()) + "x" + std::to_string(screen.height());
        if (size != GetParam()) GTEST_SKIP() << "the screen is " << size << ": run this case alone (as ctest does) for its own";
    }
};

TEST_P(ToolOnInCabScreen, BaseStationToolCentredAndItsWindowsWhollyOnTheScreenClearOfEachOther) {
    writeProfile();
    FakeNavcom::BaseStation station;
    station.rtkMode = "BASECMR,0,1,3,57600,8";
    rx->setBaseStation(station);
    std::atomic<bool> returned{false};
    std::thread caller = startStandalone(returned);
    // Connected, the base-station view read (and read again by the delayed re-check).
    const bool base = waitGui([&] { return toolShows("Button1") && rx->count("RTKMODE") >= 2 && idle(); }, 20000ms);
    EXPECT_TRUE(base) << panel(1).toStdString();
    if (base) {
        checkToolCentred("the base-station view");
        ASSERT_TRUE(pointToolMenu("Nytlisasetukset1"));
        ASSERT_TRUE(waitGui([] { return toolShows("GroupBox2"); })) << "no extended settings";
        checkToolCentred("the base-station view with extended settings");
        checkSaveProgress();
        runRows();
        runTogether("with the base-station view and extended settings");
        ASSERT_TRUE(waitGui([] { return idle(); }, 15000ms));
        ASSERT_TRUE(pointToolMenu("Nytlisasetukset1"));
        ASSERT_TRUE(waitGui([] { return !toolShows("GroupBox2"); })) << "the extended settings stay";
        checkToolCentred("the base-station view without extended settings");
        // The receiver a rover now: the profile load reads the settings again, and the tool shrinks
        // to the view without base-station settings.
        station.rtkMode = "ROVER,0,1,3,57600,8";
        rx->setBaseStation(station);
        const Row& load = *std::find_if(std::begin(kRows), std::end(kRows), [](const Row& r) { return r.via && std::string(r.via) == "file"; });
        QPointer<QWidget> progress = open(load);
        if (progress) checkPlace(load, progress);
        EXPECT_TRUE(waitGui([&] { return !toolShows("Button1") && idle() && (!progress || !progress->isVisible()); }, 40000ms))
            << "the rover's view does not come";
        checkToolCentred("the rover's view");
        // The progress of a profile load read into the rover's settings.
        {
            SCOPED_TRACE("the progress of a profile load with the rover's view");
            progress = open(load);
            if (progress) checkPlace(load, progress);
            EXPECT_TRUE(waitGui([&] { return idle() && (!progress || !progress->isVisible()); }, 40000ms)) << "the load does not end";
        }
        runTogether("with the rover's view");
    }
    leaveTool(returned, caller);
}

// One run of the tool as the operator has it: started on its own (it opens the receiver itself) or
// lent the receiver that a host holds open; ended once Startup has returned or the host's wait on
// the lent run's thread is over.
enum class Mode { Standalone, Lent };
const char* modeName(Mode m) { return m == Mode::Standalone ? "standalone" : "lent"; }

class ToolRunsOnInCabScreen : public ToolOnInCabScreen {
protected:
    // Starts the tool with the receiver as a rover or a base station and waits until it is
    // connected and has read the receiver's settings twice (the delayed re-check, which holds its
    // menus, has run): the operator's menus and keys are then the tool's.
    bool start(Mode mode, bool base) {
        FakeNavcom::BaseStation station;
        station.rtkMode = base ? "BASECMR,0,1,3,57600,8" : "ROVER,0,1,3,57600,8";
        rx->setBaseStation(station);
        const std::size_t read = rx->count("RTKMODE");
        if (!launch(mode == Mode::Lent, returned, caller, fd)) return false;
        const bool ready = waitGui([&] {
            return toolWindow() && panel(1).endsWith(QLatin1String(" connected")) && rx->count("RTKMODE") >= read + 2 &&
                   toolShows("Button1") == base && idle() && x.shown(toolWindow()->winId());
        }, 25000ms);
        EXPECT_TRUE(ready) << "the tool does not come ready: " << panel(1).toStdString();
        return ready;
    }
    // Whether the run has ended, the tool's window gone from the screen.
    bool ended(WId tool) {
        return waitGui([&] {
            return (fd >= 0 ? signalled(fd) : returned.load()) && !toolWindow() && !x.shown(tool);
        }, 10000ms);
    }
    // The end of the run, closed as the box closes it where the operator could not.
    void finish() {
        if (!(fd >= 0 ? signalled(fd) : returned.load()) && toolWindow()) toolWindow()->close();
        EXPECT_TRUE(waitGui([&] { return fd >= 0 ? signalled(fd) : returned.load(); }, 15000ms)) << "the run does not end";
        if (fd >= 0) ::close(fd);
        fd = -1;
        if (caller.joinable()) caller.join();
    }
    // Presses `key` with the Control key held, as the X server delivers them.
    static bool controlKey(const char* key) {
        Display* d = XOpenDisplay(nullptr);
        if (!d) return false;
        const KeyCode control = XKeysymToKeycode(d, XK_Control_L), k = XKeysymToKeycode(d, XStringToKeysym(key));
        if (control && k) {
            XTestFakeKeyEvent(d, control, True, CurrentTime);
            XTestFakeKeyEvent(d, k, True, CurrentTime);
            XTestFakeKeyEvent(d, k, False, CurrentTime);
            XTestFakeKeyEvent(d, control, False, CurrentTime);
        }
        XSync(d, False);
        XCloseDisplay(d);
        return control && k;
    }
    // The name of the window of the tool that has the keyboard.
    static std::string keyboardHolder() {
        const unsigned long focus = xpointer::keyboardWindow();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->winId() == focus) return w->objectName().toStdString();
        return "window " + std::to_string(focus);
    }
    // The banner the tool shows (its station view's), where a click sets nothing off.
    static QWidget* banner() {
        for (const char* name : {"Image1", "Image2", "Image3"})
            if (toolShows(name)) return child<QWidget>(name);
        return nullptr;
    }

    std::atomic<bool> returned{false};
    std::thread caller;
    int fd = -1;
};

// A menu of the tool opened by a click on its title and left by Escape, then a click on the tool's
// banner (which takes no keys) and Escape: the tool closes, standalone and lent, with the rover's
// view and the base station's. Without a window manager the tool's Close may lie under its own
// windows, and "Exit" is off in the lent tool: Escape is the operator's way out.
TEST_P(ToolRunsOnInCabScreen, EscapeClosesTheToolAfterAMenuLeftByEscapeAndAClickOnItsBanner) {
    for (const Mode mode : {Mode::Standalone, Mode::Lent})
        for (const bool base : {false, true})
            for (const char* menu : {"Main", "Receiver"}) {
                SCOPED_TRACE(std::string(modeName(mode)) + (base ? ", base station, " : ", rover, ") + menu);
                if (!start(mode, base)) {
                    finish();
                    continue;
                }
                const WId tool = toolWindow()->winId();
                auto* bar = child<QMenuBar>("MainMenu1");
                ASSERT_NE(bar, nullptr);
                QMenu* opened = xpointer::clickMenuTitle(bar, QString::fromLatin1(menu));
                ASSERT_NE(opened, nullptr) << "no menu " << menu;
                EXPECT_TRUE(waitGui([&] { return opened->isVisible(); }, 3000ms)) << menu << " does not open";
                xpointer::key("Escape");
                EXPECT_TRUE(waitGui([&] { return !opened->isVisible(); }, 3000ms)) << "Escape does not leave " << menu;
                QWidget* picture = banner();
                ASSERT_NE(picture, nullptr) << "no banner";
                const QPoint at = onScreen(picture);
                EXPECT_EQ(x.topAt(at), tool) << "the banner is not seen at " << at.x() << "," << at.y();
                xpointer::click(at);
                EXPECT_TRUE(waitGui([&] { return xpointer::keyboardWindow() == tool; }, 3000ms))
                    << "the keyboard is not the tool's after a click on its banner";
                xpointer::key("Escape");
                EXPECT_TRUE(ended(tool)) << "Escape after " << menu << " was left by Escape and a click on the banner "
                                         << "does not close the tool";
                finish();
            }
}

// A box of the tool that waits for an answer ("!info!" of Ctrl+B over the tool, the stream list's
// "Ntrip server settings") keeps the keyboard when the operator clicks into another window of the
// tool: the box stays on top and the key that answers it closes it, standalone and lent.
TEST_P(ToolRunsOnInCabScreen, ABoxWaitingForAnAnswerKeepsTheKeysAfterAClickIntoAnotherToolWindow) {
    struct BoxRow {
        const char* what;
        const char* box;       // "!info!": Ctrl+B to the tool; otherwise the stream list's Button1
        const char* into;      // the window clicked into, where nothing there takes a click: "tool" or a window's name
        const char* key;       // the key that answers the box
    };
    const BoxRow rows[] = {
        {"!info! after a click into the tool, Return", "!info!", "tool", "Return"},
        {"!info! after a click into the terminal, Escape", "!info!", "TerminalForm", "Escape"},
        {"Ntrip server settings after a click into the stream list, Escape", "ServerInputForm", "MPNtripServerForm", "Escape"},
        {"Ntrip server settings after a click into the tool, Escape", "ServerInputForm", "tool", "Escape"},
    };
    for (const Mode mode : {Mode::Standalone, Mode::Lent}) {
        SCOPED_TRACE(modeName(mode));
        if (!start(mode, mode == Mode::Lent)) {
            finish();
            continue;
        }
        const WId tool = toolWindow()->winId();
        for (const BoxRow& row : rows) {
            SCOPED_TRACE(row.what);
            ASSERT_TRUE(waitGui([] { return idle(); }, 15000ms)) << "the tool is busy";
            const bool info = std::string(row.box) == "!info!";
            // The window beside the box opened from the tool's menus by pointer: the one clicked
            // into, or the stream list whose Button1 asks for the settings.
            QPointer<QWidget> beside;
            if (std::string(row.into) != "tool") beside = open(menuRow(row.into));
            else if (!info) beside = open(menuRow("MPNtripServerForm"));
            ASSERT_TRUE(beside || (info && std::string(row.into) == "tool"));
            // Opened, it takes the keyboard, before the operator clicks anywhere else.
            if (beside)
                ASSERT_TRUE(waitGui([&] { return xpointer::keyboardWindow() == beside->winId(); }, 3000ms))
                    << "the keyboard is " << keyboardHolder() << "'s, not that of " << row.into << " opened";
            QPointer<QWidget> box;
            if (info) {
                // Ctrl+B to the tool, the keyboard its after a click into it.
                const auto in = seenPoint(toolWindow());
                ASSERT_TRUE(in) << "the tool is wholly hidden";
                xpointer::click(*in);
                ASSERT_TRUE(waitGui([&] { return xpointer::keyboardWindow() == tool; }, 3000ms))
                    << "the keyboard is " << keyboardHolder() << "'s, not the tool's, after a click at " << in->x() << ","
                    << in->y();
                ASSERT_TRUE(controlKey("b"));
                ASSERT_TRUE(waitGui([&] { return (box = toolBox()) && x.shown(box->winId()); }, 5000ms)) << "no !info!";
                EXPECT_EQ(box->windowTitle(), QStringLiteral("!info!"));
            } else {
                QAbstractButton* add = button(beside, "Button1");
                ASSERT_NE(add, nullptr);
                ASSERT_EQ(x.topAt(onScreen(add)), beside->winId()) << "the stream list's Button1 is not seen";
                xpointer::click(onScreen(add));
                ASSERT_TRUE(waitGui([&] { return (box = shownWindow(row.box)) && x.shown(box->winId()); }, 5000ms))
                    << "no " << row.box;
            }
            const WId boxId = box->winId();
            ASSERT_TRUE(waitGui([&] { return xpointer::keyboardWindow() == boxId; }, 3000ms)) << "the box has not the keyboard";
            // A click into the other window where the screen shows it, on nothing that takes a click.
            QWidget* into = std::string(row.into) == "tool" ? toolWindow() : beside.data();
            const auto at = seenPoint(into);
            ASSERT_TRUE(at) << row.into << " is not seen beside the box";
            xpointer::click(*at);
            // The box stays on top, the keyboard with it, and the key answers it.
            EXPECT_TRUE(waitGui([&] { return xpointer::keyboardWindow() == boxId; }, 3000ms))
                << "the keyboard is " << keyboardHolder() << "'s, not the box's, after a click into " << row.into;
            EXPECT_EQ(x.topAt(x.place(boxId).center()), boxId) << "the box is not on top";
            xpointer::key(row.key);
            EXPECT_TRUE(waitGui([&] { return (!box || !box->isVisible()) && !x.shown(boxId); }, 3000ms))
                << row.key << " does not answer the box after a click into " << row.into;
            if (box && box->isVisible()) qobject_cast<QDialog*>(box.data())->reject();
            ASSERT_TRUE(waitGui([&] { return !box || !x.shown(boxId); }, 3000ms));
            // The window beside it goes by its own Close, brought on top first where it lies under another.
            if (beside) {
                QAbstractButton* close = button(beside, "CloseButton");
                ASSERT_NE(close, nullptr);
                if (x.topAt(onScreen(close)) != beside->winId())
                    if (const auto seen = seenPoint(beside)) xpointer::click(*seen);
                if (waitGui([&] { return x.topAt(onScreen(close)) == beside->winId(); }, 3000ms)) xpointer::click(onScreen(close));
                if (!waitGui([&] { return !beside || !beside->isVisible(); }, 3000ms)) {
                    ADD_FAILURE() << row.into << " does not close by its Close";
                    beside->close();
                }
            }
        }
        finish();
    }
}

// A click into a window of the tool gives it the keyboard also when it comes before the program has
// seen the keyboard go elsewhere: the terminal has the keys, the stream list asks the X server for
// them (as a window of the tool just opened does when the server maps it), and the operator at once
// clicks into the terminal, which the program, not yet having handled the server's word of the
// change, still counts as holding them.
TEST_P(ToolRunsOnInCabScreen, AClickGivesTheWindowTheKeysBeforeTheProgramHasSeenThemGoToAnother) {
    if (!start(Mode::Standalone, false)) {
        finish();
        return;
    }
    const QPointer<QWidget> list = open(menuRow("MPNtripServerForm"));
    const QPointer<QWidget> terminal = open(menuRow("TerminalForm"));
    ASSERT_TRUE(terminal && list);
    // Opened last, the terminal has the keys, as the X server and the program have it.
    ASSERT_TRUE(waitGui([&] {
        return xpointer::keyboardWindow() == terminal->winId() && QApplication::activeWindow() == terminal;
    }, 3000ms)) << "the keyboard is " << keyboardHolder() << "'s, not that of the terminal opened";
    const auto at = seenPoint(terminal);
    ASSERT_TRUE(at) << "the terminal is wholly hidden";
    // The stream list given the keyboard by the X server, then the click, no event handled between.
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    XSetInputFocus(d, static_cast<Window>(list->winId()), RevertToParent, CurrentTime);
    XSync(d, False);
    XCloseDisplay(d);
    ASSERT_TRUE(xpointer::click(*at));
    // The server's word of both in the program's hands before it goes on.
    if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()) XSync(x11->display(), False);
    EXPECT_TRUE(waitGui([&] { return xpointer::keyboardWindow() == terminal->winId(); }, 3000ms))
        << "the keyboard is " << keyboardHolder() << "'s, not the terminal's, after a click into it";
    EXPECT_TRUE(waitGui([&] { return QApplication::activeWindow() == terminal; }, 3000ms)) << "the terminal is not active";
    for (const QPointer<QWidget>& w : {terminal, list})
        if (w) w->close();
    finish();
}

// Every two of the tool's windows that the operator can have open together, in each order, on each
// in-cab screen with the rover's view and the base station's: the terminal, the stream list or RTK
// diagnostics opened first from the tool's menus, then beside it each other window the tool opens
// (the other two of those, and those that wait for an answer: output streams, version, navigation
// settings, the profile file and the progress of its load, the serial port, the stream list's
// server settings). The windows that leave the menus usable are held against every place the
// screen has for them: none buries a window where a place burying none exists, nor leaves more of
// the controls of the tool's windows out of reach or unusable than another place would; the
// windows that wait for an answer stand where their rows say, on top. With the two open, a click
// into each window of the tool brings all its controls in reach but those a window that stays
// above it lies over, and a menu title that a window covers partly opens its menu by a click on
// the piece in sight. The tool's windows place themselves alike lent and standalone (the lent
// tool's entries that are off change none of its menu titles): the rover's view is run standalone,
// the base station's lent.
TEST_P(ToolRunsOnInCabScreen, EveryTwoWindowsOpenTogetherBuryNoneWhereABetterPlaceExistsAndKeepTheirControlsInReach) {
    writeProfile();
    for (const bool base : {false, true}) {
        SCOPED_TRACE(base ? "the base station's view" : "the rover's view");
        const Mode mode = base ? Mode::Lent : Mode::Standalone;
        SCOPED_TRACE(modeName(mode));
        if (!start(mode, base)) {
            finish();
            continue;
        }
        for (const char* firstName : {"TerminalForm", "MPNtripServerForm", "RtkStatusForm"}) {
            SCOPED_TRACE(std::string("first ") + firstName);
            const Row& firstRow = menuRow(firstName);
            const QPointer<QWidget> first = open(firstRow);
            if (!first) continue;
            checkPlace(firstRow, first);
            const QRect firstAt = x.place(first->winId());
            for (const Row& row : kRows) {
                // Two windows: one opened from a third (the message configurator from the output
                // streams) is not among them; the progress of a load follows the file dialog.
                const bool opener = !row.owner || std::string(row.via) == "file" || std::string(row.owner) == firstName;
                if (std::string(row.window) == firstName || !opener) continue;
                // The lent tool's "Serial communications" is off.
                const QAction* entry = toolWindow()->findChild<QAction*>(QString::fromLatin1(row.item));
                if (entry && !entry->isEnabled()) continue;
                SCOPED_TRACE(std::string("then ") + row.what);
                QPointer<QWidget> w = open(row);
                if (!w) continue;
                const WId id = w->winId();
                checkPlace(row, w);
                EXPECT_EQ(x.place(first->winId()), firstAt) << "the first window moved";
                if (row.close == Close::Itself) {
                    EXPECT_TRUE(waitGui([&] { return !w || !w->isVisible(); }, 40000ms)) << "it stays when its work is done";
                    checkGone(w, id, "itself");
                    continue;
                }
                if (w->windowModality() == Qt::NonModal) {
                    // Each brought on top by a click into it, the one opened last last.
                    for (QWidget* each : {toolWindow(), first.data(), w.data()}) {
                        const std::string name = each->objectName().toStdString();
                        const auto at = seenPoint(each);
                        if (!at) {
                            ADD_FAILURE() << name << " is wholly hidden: no click can bring it up";
                            continue;
                        }
                        xpointer::click(*at);
                        for (QWidget* other : otherWindows(each)) {
                            const bool keptOver = each == toolWindow() && keptAboveTool(other);
                            EXPECT_TRUE(waitGui([&] { return keptOver ? x.above(other->winId(), each->winId()) : x.above(each->winId(), other->winId()); },
                                                3000ms))
                                << name << (keptOver ? " lies above " : " is not above ") << other->objectName().toStdString()
                                << " after a click into it";
                        }
                        EXPECT_EQ(unreached(each), "") << name << " on top";
                    }
                    checkPartlyCoveredMenusOpen();
                } else {
                    EXPECT_EQ(hiddenControls(w), "") << "on top, waiting for an answer";
                }
                QAbstractButton* control = button(w, row.control);
                EXPECT_NE(control, nullptr) << "no " << row.control << " to close it by";
                if (control) {
                    EXPECT_EQ(x.topAt(onScreen(control)), id) << "its " << row.control << " is not seen";
                    xpointer::click(onScreen(control));
                }
                checkGone(w, id, "a click on its own control");
                if (w && w->isVisible()) w->close();
            }
            // The first window goes by its own Close, brought on top first.
            if (const auto at = seenPoint(first)) xpointer::click(*at);
            const WId id = first->winId();
            QAbstractButton* close = button(first, "CloseButton");
            ASSERT_NE(close, nullptr);
            EXPECT_TRUE(waitGui([&] { return x.topAt(onScreen(close)) == id; }, 3000ms)) << "its Close is not seen on top";
            xpointer::click(onScreen(close));
            checkGone(first, id, "its own control");
            if (first && first->isVisible()) first->close();
            checkMenusSeen("the windows have gone");
        }
        finish();
    }
}

// Each window of the tool that leaves its menus usable (the terminal, the stream list, RTK
// diagnostics), opened first and then buried under the other two opened after it, asked for again
// from the tool's Main or Receiver menu by pointer: it comes on top with the X server's keyboard,
// and Escape then closes it, not the tool with all its windows; the keys then go to the window
// left on top, which the next Escape closes in turn, down to the tool. Standalone and lent, with
// the rover's view and the base station's. Where a window lies over the tool's menu titles the
// operator first clicks into the tool where the screen shows it, which brings its menus up.
TEST_P(ToolRunsOnInCabScreen, AWindowAskedForAgainComesOnTopWithTheKeys) {
    // The tool's menu titles in sight, each with a piece for a click (RTK diagnostics, kept above
    // the tool, may lie over part of one), brought up by a click into the tool where they are not.
    const auto menusSeen = [&] {
        const auto seen = [&] {
            auto* bar = child<QMenuBar>("MainMenu1");
            if (!bar) return false;
            const QList<QAction*> titles = bar->actions();
            return std::all_of(titles.begin(), titles.end(), [&](QAction* a) { return xpointer::seenIn(bar, bar->actionGeometry(a)).has_value(); });
        };
        if (seen()) return true;
        const auto at = seenPoint(toolWindow());
        if (!at) return false;
        xpointer::click(*at);
        keys.stack.pressedInto(kTool);
        return waitGui(seen, 3000ms);
    };
    const char* const windows[] = {"TerminalForm", "MPNtripServerForm", "RtkStatusForm"};
    for (const Mode mode : {Mode::Standalone, Mode::Lent})
        for (const bool base : {false, true}) {
            SCOPED_TRACE(std::string(modeName(mode)) + (base ? ", base station" : ", rover"));
            if (!start(mode, base)) {
                finish();
                continue;
            }
            keys.running = [&] { return !(fd >= 0 ? signalled(fd) : returned.load()); };
            for (const char* asked : windows) {
                SCOPED_TRACE(std::string(asked) + " asked for again");
                const WId tool = toolWindow()->winId();
                keys.stack.reset();
                std::vector<QPointer<QWidget>> opened;
                bool allOpen = true;
                // The one asked for again first, then the other two over it.
                std::vector<const char*> order{asked};
                for (const char* name : windows)
                    if (name != asked) order.push_back(name);
                for (const char* name : order) {
                    ASSERT_TRUE(menusSeen()) << "the tool's menus are out of reach to open " << name;
                    QWidget* w = open(menuRow(name));
                    allOpen = allOpen && w;
                    opened.emplace_back(w);
                }
                ASSERT_TRUE(allOpen);
                const QPointer<QWidget> w = opened.front();
                const WId id = w->winId();
                ASSERT_TRUE(menusSeen()) << "the tool's menus are out of reach to ask for " << asked << " again";
                ASSERT_TRUE(waitGui([&] { return idle(); }, 15000ms)) << "the tool is busy";
                ASSERT_TRUE(pointToolMenu(menuRow(asked).item));
                keys.stack.pressedInto(kTool);
                keys.stack.opened(asked);
                const auto onTop = [&] {
                    if (!w || x.topAt(x.place(id).center()) != id) return false;
                    for (QWidget* other : QApplication::topLevelWidgets())
                        if (other != w && other->isVisible() && x.shown(other->winId()) && !x.above(id, other->winId()))
                            return false;
                    return true;
                };
                EXPECT_TRUE(waitGui(onTop, 3000ms)) << asked << " does not come on top";
                EXPECT_TRUE(waitGui([&] { return xpointer::keyboardWindow() == id; }, 3000ms))
                    << "the keyboard is " << keyboardHolder() << "'s, not that of " << asked << " asked for again";
                xpointer::key("Escape");
                checkGone(w, id, "Escape");
                keys.stack.closed(asked);
                // Still there once the program has handled all the key set off.
                for (int turn = 0; turn < 10; ++turn) {
                    auto handled = std::make_shared<bool>(false);
                    QMetaObject::invokeMethod(qApp, [handled] { *handled = true; }, Qt::QueuedConnection);
                    (void)waitGui([&] { return *handled; });
                }
                const bool toolOpen = toolWindow() && x.shown(tool) && !(fd >= 0 ? signalled(fd) : returned.load());
                EXPECT_TRUE(toolOpen) << "Escape meant for " << asked << " closes the tool";
                if (!toolOpen) {
                    // Started again for the next window.
                    finish();
                    if (!start(mode, base)) break;
                    continue;
                }
                // The keys with the window left on top, which Escape closes in turn.
                EXPECT_TRUE(keys.keysFollowDown(std::string("Escape to ") + asked + " asked for again"));
                for (const QPointer<QWidget>& o : opened)
                    if (o && o->isVisible()) o->close();
                ASSERT_TRUE(waitGui([&] {
                    return std::none_of(opened.begin(), opened.end(), [&](const QPointer<QWidget>& o) { return o && o->isVisible(); });
                }, 3000ms));
            }
            finish();
        }
}

// Each window of the tool closed while another of its windows lies over it, under it or beside it
// (the terminal, the stream list and RTK diagnostics in every order; those that wait for an
// answer over RTK diagnostics; the windows the stream list and the output streams open over
// them), by its own control and by Escape, on each in-cab screen with the rover's view and the
// base station's: the keys go each time to the window the screen shows on top, and Escape then
// closes that one, not the tool, down to the tool's main window, which Escape at last closes.
class ToolKeysAfterAClose : public ToolRunsOnInCabScreen {
protected:
    void closeEachWindow(bool base) {
        writeProfile();
        if (!start(Mode::Standalone, base)) {
            finish();
            return;
        }
        keys.running = [&] { return !returned.load(); };
        for (const Sequence& s : closingSequences(true)) {
            if (keys.run(s) || (toolWindow() && !returned.load())) continue;
            // Ended by a key meant for one of its windows: started again for the next sequence.
            finish();
            if (!start(Mode::Standalone, base)) break;
        }
        ASSERT_NE(toolWindow(), nullptr);
        const WId tool = toolWindow()->winId();
        ASSERT_EQ(xpointer::keyboardWindow(), tool);
        xpointer::key("Escape");
        EXPECT_TRUE(ended(tool)) << "Escape to the tool alone does not end it";
        finish();
    }
};

TEST_P(ToolKeysAfterAClose, EachWindowClosedLeavesTheKeysWithTheWindowOnTopAsARover) { closeEachWindow(false); }

TEST_P(ToolKeysAfterAClose, EachWindowClosedLeavesTheKeysWithTheWindowOnTopAsABaseStation) { closeEachWindow(true); }

INSTANTIATE_TEST_SUITE_P(Screens, ToolKeysAfterAClose, ::testing::Values("800x600", "1024x768", "1280x1024"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

INSTANTIATE_TEST_SUITE_P(Screens, ToolRunsOnInCabScreen, ::testing::Values("800x600", "1024x768", "1280x1024"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

INSTANTIATE_TEST_SUITE_P(Screens, ToolOnInCabScreen, ::testing::Values("800x600", "1024x768", "1280x1024"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
