// The output-stream window as the operator sees it on a display without a window manager: opened
// from the tool's menu, it stands centred on the screen and every caption of its buttons, its
// group and its grid's columns is read whole off the screen, in the fonts of this machine.
#include <QDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QScreen>
#include <QTableWidget>

#include "OwnXvfb.h"
#include "ScreenText.h"
#include "ToolMenuClick.h"
#include "ToolSessionFixture.h"

using namespace vexatest;

namespace {

QRect onScreen(const QWidget* w, const QRect& r) { return {w->mapToGlobal(r.topLeft()), r.size()}; }

// Whether the operator comes to read `text` whole on the screen within `area` of `w`, in the
// widget's font or in its bold form (a grid draws the titles of the selected row's columns bold).
testing::AssertionResult readsOnScreen(QWidget* w, const QRect& area, const QString& text, QPalette::ColorRole ink) {
    QFont bold = w->font();
    bold.setBold(true);
    const bool read = waitGui([&] {
        const QRect r = onScreen(w, area);
        const QImage shot = w->screen()->grabWindow(0, r.x(), r.y(), r.width(), r.height()).toImage();
        const screentext::Reader reader(shot, w->palette().color(ink), w->logicalDpiY());
        const QStringList words = text.split(QLatin1Char(' '));
        return reader.reads(words, w->font()) || reader.reads(words, bold);
    }, 5000ms);
    if (read) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "\"" << text.toStdString() << "\" is not seen whole";
}

class OutputStreamScreen : public ConnectedTool {
protected:
    void SetUp() override {
        if (!ownDisplay()) GTEST_SKIP() << "no Xvfb to run a display of this test's own";
    }
};

TEST_F(OutputStreamScreen, OpensCentredWithEveryCaptionWhole) {
    // Streams with the longest names, groups and port labels the window shows, and one the
    // message dialog does not offer.
    rx->setStreams({{"CMRPLUSREFDESCRIPTION", "10", 2, {}},
                    {"GLNS_CMROBSERVATIONS", "", 4, {}},
                    {"RTCM3_1004", "0.5", 3, {}},
                    {"PSEUDORANGESTATSB_OF_A_NEWER_FIRMWARE", "120", 1, {}}});
    ASSERT_NO_FATAL_FAILURE(open({}));
    const std::size_t from = rx->commands().size();
    ASSERT_TRUE(clickToolMenu(toolWindow(), "Muokkaalhteviviestej1"));
    QDialog* window = nullptr;
    ASSERT_TRUE(waitGui([&] { return (window = shownTop<QDialog>("MultiStreamConfigform")) != nullptr; }));
    // The four ports listed: the grid holds what it will show.
    ASSERT_TRUE(waitGui([&] {
        const auto h = heard(*rx, from);
        return std::count(h.begin(), h.end(), "[OUTPUT],,,2\r\n") == 1;
    }, 8000ms));
    auto* grid = window->findChild<QTableWidget*>(QStringLiteral("StringGrid1"));
    ASSERT_NE(grid, nullptr);
    ASSERT_TRUE(waitGui([&] { return grid->rowCount() == 4 && grid->item(3, 3); }));

    const QRect screen = window->screen()->availableGeometry();
    EXPECT_LE((window->frameGeometry().center() - screen.center()).manhattanLength(), 2)
        << "the window at " << window->frameGeometry().x() << "," << window->frameGeometry().y();
    EXPECT_TRUE(screen.contains(window->frameGeometry()));

    for (int i = 1; i <= 4; ++i) {
        auto* b = window->findChild<QPushButton*>(QStringLiteral("Button%1").arg(i), Qt::FindDirectChildrenOnly);
        ASSERT_NE(b, nullptr);
        EXPECT_TRUE(window->rect().contains(QRect(b->mapTo(window, QPoint(0, 0)), b->size())));
        EXPECT_TRUE(readsOnScreen(b, b->rect(), b->text(), QPalette::ButtonText));
    }
    auto* group = window->findChild<QGroupBox*>(QStringLiteral("GroupBox1"));
    ASSERT_NE(group, nullptr);
    EXPECT_TRUE(readsOnScreen(group, group->rect(), group->title(), QPalette::WindowText));
    QHeaderView* header = grid->horizontalHeader();
    for (int c = 0; c < grid->columnCount(); ++c) {
        const QRect section(header->sectionViewportPosition(c), 0, header->sectionSize(c), header->height());
        EXPECT_TRUE(header->rect().contains(section)) << "column " << c << " lies inside the grid";
        EXPECT_TRUE(readsOnScreen(header, section, grid->horizontalHeaderItem(c)->text(), QPalette::ButtonText));
    }
    // Every cell of every stream, whole inside the grid.
    for (int r = 0; r < grid->rowCount(); ++r)
        for (int c = 0; c < grid->columnCount(); ++c) {
            const QModelIndex cell = grid->model()->index(r, c);
            const QRect place = grid->visualRect(cell);
            EXPECT_TRUE(grid->viewport()->rect().contains(place)) << "row " << r << " column " << c << " lies inside the grid";
            const bool selected = grid->selectionModel()->isSelected(cell);
            EXPECT_TRUE(readsOnScreen(grid->viewport(), place, grid->item(r, c)->text(),
                                      selected ? QPalette::HighlightedText : QPalette::Text));
        }
    window->close();
}

}  // namespace
