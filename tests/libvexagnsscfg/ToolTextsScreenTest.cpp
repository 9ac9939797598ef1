// The tool's texts as the operator sees them on a display without a window manager, in the fonts
// of this machine: each window opened from the tool's menus by pointer, and each of its texts
// whole inside its window (the text fits the place it is drawn in, and that place lies inside the
// window) and readable (its ink stands out from what is behind it on the screen). One tool start
// serves every row.
#include <QDialog>
#include <QFontMetricsF>
#include <QMenuBar>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>

#include <cmath>
#include <functional>
#include <map>

#include "Contrast.h"
#include "OwnXvfb.h"
#include "ScreenText.h"
#include "ToolMenuClick.h"
#include "ToolSessionFixture.h"

using namespace vexatest;

namespace {

// The contrast of the text drawn in `area` (global coordinates) as read off the screen: its
// background is the area's most common colour, its ink the colour that stands out most from it.
double contrastOnScreen(QScreen* screen, const QRect& area) {
    const QImage shot = screen->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                            .toImage()
                            .convertToFormat(QImage::Format_RGB32);
    std::map<QRgb, int> counts;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) ++counts[shot.pixel(x, y) & 0xFFFFFF];
    if (counts.empty()) return 0;
    const QRgb paper = std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
    double best = 1;
    for (const auto& [colour, n] : counts) best = std::max(best, wcag::contrast(colour, paper));
    return best;
}

// A text of a window: where it is drawn (in `widget`'s coordinates), in which font.
struct Drawn {
    QWidget* widget = nullptr;
    QRect place;
    QString text;
    QFont font;
    QWidget* window = nullptr;   // the window it lies in when not the row's (a menu's popup)
};

// Whether `d` is whole inside `window` and readable on the screen.
testing::AssertionResult wholeAndReadable(QWidget* window, const Drawn& d) {
    if (d.window) window = d.window;
    const QString what = QStringLiteral("\"%1\"").arg(d.text);
    if (d.text.isEmpty()) return testing::AssertionFailure() << "an empty text";
    const int needed = static_cast<int>(std::ceil(QFontMetricsF(d.font, d.widget).horizontalAdvance(d.text)));
    if (needed > d.place.width())
        return testing::AssertionFailure() << what.toStdString() << " needs " << needed << " px, has " << d.place.width();
    // Every widget from the text's up to the window shows the whole place.
    for (QWidget* w = d.widget; w != window; w = w->parentWidget()) {
        if (!w || !w->parentWidget()) return testing::AssertionFailure() << what.toStdString() << " is not in the window";
        const QRect in(d.widget->mapTo(w->parentWidget(), d.place.topLeft()), d.place.size());
        if (!w->parentWidget()->rect().contains(in))
            return testing::AssertionFailure() << what.toStdString() << " reaches past the edge of "
                                               << w->parentWidget()->objectName().toStdString();
    }
    const QRect global(d.widget->mapToGlobal(d.place.topLeft()), d.place.size());
    if (!window->screen()->geometry().contains(global))
        return testing::AssertionFailure() << what.toStdString() << " lies off the screen";
    double contrast = 0;
    waitGui([&] { return (contrast = contrastOnScreen(window->screen(), global)) >= 4.5; }, 3000ms);
    if (contrast < 4.5) return testing::AssertionFailure() << what.toStdString() << " reads at a contrast of " << contrast;
    return testing::AssertionSuccess();
}

// A label's text, in the place its alignment leaves for it.
Drawn label(QWidget* window, const char* name) {
    auto* l = window ? window->findChild<QLabel*>(QString::fromLatin1(name)) : nullptr;
    if (!l) return {};
    const QRect inside = l->contentsRect().adjusted(l->margin(), 0, -l->margin(), 0);
    return {l, inside, l->text(), l->font()};
}

// A menu bar title.
Drawn menuTitle(QWidget* window, const char* menuName) {
    auto* bar = window ? window->findChild<QMenuBar*>() : nullptr;
    auto* menu = window ? window->findChild<QMenu*>(QString::fromLatin1(menuName)) : nullptr;
    if (!bar || !menu) return {};
    return {bar, bar->actionGeometry(menu->menuAction()), menu->title().remove(QLatin1Char('&')), bar->font()};
}

// An entry of a menu bar's menu, the menu opened by a pointer click on its title.
Drawn menuEntry(QWidget* window, const char* menuName, const char* entryName) {
    auto* bar = window ? window->findChild<QMenuBar*>() : nullptr;
    auto* menu = window ? window->findChild<QMenu*>(QString::fromLatin1(menuName)) : nullptr;
    auto* entry = window ? window->findChild<QAction*>(QString::fromLatin1(entryName)) : nullptr;
    if (!bar || !menu || !entry) return {};
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu->menuAction()).center());
    if (!waitGui([&] { return menu->isVisible(); }, 3000ms)) return {};
    return {menu, menu->actionGeometry(entry), entry->text().remove(QLatin1Char('&')), menu->font(), menu};
}

// A button's caption, in the place its style leaves for it.
Drawn buttonText(QWidget* window, const QString& name) {
    auto* b = window ? window->findChild<QPushButton*>(name) : nullptr;
    if (!b) return {};
    QStyleOptionButton option;
    option.initFrom(b);
    option.text = b->text();
    return {b, b->style()->subElementRect(QStyle::SE_PushButtonContents, &option, b), b->text(), b->font()};
}

// Whether the words of `d` are read off the screen where it is drawn, each whole: a word cut at
// either end of its place is not.
testing::AssertionResult readOnScreen(const Drawn& d) {
    const QRect global(d.widget->mapToGlobal(d.place.topLeft()), d.place.size());
    const QStringList words = d.text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QString missing;
    const bool read = waitGui([&] {
        const QImage shot = d.widget->screen()->grabWindow(0, global.x(), global.y(), global.width(), global.height()).toImage();
        const screentext::Reader reader(shot, d.widget->palette().color(d.widget->foregroundRole()), d.widget->logicalDpiY());
        return reader.reads(words, d.font, &missing);
    }, 3000ms);
    if (read) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "\"" << missing.toStdString() << "\" of \"" << d.text.toStdString()
                                       << "\" is not seen whole on the screen";
}

template <class T>
T* shownWindow(const char* name) {
    T* w = nullptr;
    waitGui([&] { return (w = shownTop<T>(name)) != nullptr; }, 8000ms);
    return w;
}

class ToolTextsScreen : public ConnectedTool {
protected:
    void SetUp() override {
        if (!ownDisplay()) GTEST_SKIP() << "no Xvfb to run a display of this test's own";
    }
};

TEST_F(ToolTextsScreen, EveryTextIsWholeAndReadable) {
    rx->setProductInfo("ICT ACK-RX 3000,SN 1,HW 1");
    ASSERT_NO_FATAL_FAILURE(open({}));
    ASSERT_TRUE(waitGui([] { return panel(2).startsWith(QLatin1String("nSat: ")); }, 8000ms));

    // The windows, each opened as the operator opens it once the one before has gone.
    QDialog* outputs = nullptr;
    const auto menuWindow = [](const char* item, const char* window) {
        return [item, window]() -> QWidget* {
            if (!clickToolMenu(toolWindow(), item)) return nullptr;
            return shownWindow<QWidget>(window);
        };
    };
    enum Window { Main, About, Rtk, Message };
    const std::function<QWidget*()> opens[] = {
        [] { return toolWindow(); },
        menuWindow("ietoja1", "AboutForm"),
        menuWindow("RTKstatus1", "RtkStatusForm"),
        [&]() -> QWidget* {
            // "Add new stream" of the output-stream window, once it has read the four ports.
            const std::size_t from = rx->commands().size();
            if (!clickToolMenu(toolWindow(), "Muokkaalhteviviestej1")) return nullptr;
            outputs = shownWindow<QDialog>("MultiStreamConfigform");
            if (!outputs) return nullptr;
            waitGui([&] {
                const auto h = heard(*rx, from);
                return std::count(h.begin(), h.end(), "[OUTPUT],,,2\r\n") == 1;
            }, 8000ms);
            auto* add = outputs->findChild<QPushButton*>(QStringLiteral("Button1"));
            if (!add || !waitGui([&] { return add->isEnabled() && outputs->isEnabled(); }, 3000ms)) return nullptr;
            QTest::mouseClick(add, Qt::LeftButton, {}, add->rect().center());
            return shownWindow<QDialog>("MsgInputForm");
        },
    };
    const auto labelOf = [](const char* name) { return [name](QWidget* w) { return label(w, name); }; };
    // The position panel once the receiver reports the satellites and HDOP given.
    const auto positionWith = [this](const char* satellites, const char* hdop) {
        return [this, satellites, hdop](QWidget* w) {
            FakeNavcom::Gga gga = rx->gga();
            gga.satellites = satellites;
            gga.hdop = hdop;
            rx->setGga(gga);
            const QString shown = QStringLiteral("nSat: %1 HDOP: %2").arg(QLatin1String(satellites), QLatin1String(hdop));
            waitGui([&] { return panel(2) == shown; }, 8000ms);
            return label(w, "StatusBar1.Panel2");
        };
    };
    const struct {
        const char* what;
        Window window;
        std::function<Drawn(QWidget*)> text;
        QString expected;   // what the text reads; empty: whatever it reads
        bool read = false;  // also read word by word off the screen
    } rows[] = {
        {"port panel", Main, labelOf("StatusBar1.Panel0"), {}, true},
        {"receiver panel", Main, labelOf("StatusBar1.Panel1"), QStringLiteral("ICT ACK-RX 3000 connected"), true},
        {"position panel", Main, labelOf("StatusBar1.Panel2"), {}, true},
        {"position panel, HDOP 12.5", Main, positionWith("12", "12.5"), QStringLiteral("nSat: 12 HDOP: 12.5"), true},
        {"position panel, HDOP 99.9", Main, positionWith("12", "99.9"), QStringLiteral("nSat: 12 HDOP: 99.9"), true},
        {"port panel beside them", Main, labelOf("StatusBar1.Panel0"), {}, true},
        {"receiver panel beside them", Main, labelOf("StatusBar1.Panel1"), QStringLiteral("ICT ACK-RX 3000 connected"),
         true},
        {"close control", Main,
         [](QWidget* w) {
             auto* bar = w->findChild<QMenuBar*>();
             return buttonText(bar ? bar->cornerWidget() : nullptr, QStringLiteral("CloseButton"));
         },
         QStringLiteral("Close")},
        {"version: library", About, labelOf("Label1"), {}},
        {"version: receiver", About, labelOf("Label2"), QStringLiteral("GNSS receiver: NCT ICT ACK-RX 3000,SN 1,HW 1")},
        {"version: firmware", About, labelOf("Label3"), {}},
        {"version: details", About, labelOf("Label4"), {}},
        {"version: date", About, labelOf("Label5"), {}},
        {"version: profile caption", About, labelOf("Label6"), QStringLiteral("Profile in use:")},
        {"version: profile", About, labelOf("Label7"), {}},
        {"RTK diagnostics menu", Rtk, [](QWidget* w) { return menuTitle(w, "Options1"); }, QStringLiteral("Options")},
        {"RTK diagnostics menu entry", Rtk, [](QWidget* w) { return menuEntry(w, "Options1", "Ntripclient1"); },
         QStringLiteral("Ntrip-client")},
        {"message dialog: message", Message, labelOf("Label1"), QStringLiteral("Message:")},
        {"message dialog: interval", Message, labelOf("Label2"), QStringLiteral("Interval:")},
        {"message dialog: port", Message, labelOf("Label3"), QStringLiteral("Port:")},
    };
    QWidget* window = nullptr;
    Window shown = Main;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        if (!window || row.window != shown) {
            if (window && shown != Main) window->close();
            shown = row.window;
            window = opens[shown]();
        }
        ASSERT_NE(window, nullptr) << "the window is shown";
        const Drawn d = row.text(window);
        ASSERT_NE(d.widget, nullptr) << "the text's widget is there";
        if (!row.expected.isEmpty()) EXPECT_EQ(d.text, row.expected);
        EXPECT_TRUE(wholeAndReadable(window, d));
        if (row.read) EXPECT_TRUE(readOnScreen(d));
    }
    // The message dialog goes by its CANCEL button, then the output-stream window.
    if (auto* cancel = window->findChild<QPushButton*>(QStringLiteral("Button2"))) {
        QTest::mouseClick(cancel, Qt::LeftButton, {}, cancel->rect().center());
        EXPECT_TRUE(waitGui([&] { return !window->isVisible(); }));
    }
    if (outputs) outputs->close();
}

}  // namespace
