// The "Reading" window of DXF drawings draws itself while the read holds the GUI thread, but not
// at every report of the reader: a large drawing reports hundreds of times a second.
#include "StatusInfoForm.h"

#include "Clock.h"

#include <QEvent>
#include <QLabel>
#include <QProgressBar>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The messages the window draws, in order: each drawing paints its message label.
class PaintedMessages : public QObject {
public:
    std::vector<std::string> messages;
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Paint)
            if (auto* label = qobject_cast<QLabel*>(o)) messages.push_back(label->text().toStdString());
        return false;
    }
};

TEST(ProgressWindow, DrawsAReadsFirstReportEachStepOfTheBarAndOtherwiseFiveTimesASecond) {
    platform::FakeClock clock;
    TProgress window;
    window.Clock = &clock;
    PaintedMessages painted;
    window.LMessage->installEventFilter(&painted);

    struct Report {
        bool showFirst;   // a new read: the window is shown before the report
        int afterMs;      // time since the report before
        const char* msg;
        int position;
        bool drawn;
    };
    const Report reports[] = {
        {true, 0, "Reading dxf-header...", 1, true},   // the read's first report
        {false, 0, "Reading tables...", 10, true},     // the bar moves
        {false, 0, "Reading blocks...", 20, true},
        {false, 0, "Calculating file extents ...", 30, true},
        {false, 0, "Reading entities...", 30, false},  // the bar stays, no time has passed
        {false, 5, "Reading entities 1024...", 78, true},
        {false, 5, "Reading entities 25600...", 100, true},
        {false, 100, "Reading entities 26624...", 100, false},
        {false, 99, "Reading entities 27648...", 100, false},
        {false, 1, "Reading entities 28672...", 100, true},   // 200 ms after the last drawing
        {false, 150, "Reading entities 29696...", 100, false},
        {false, 1, "Done", 100, false},
        // The next read: its first report is drawn, even with the bar where the last one left it.
        {true, 0, "Reading dxf-header...", 100, true},
        {false, 0, "Reading tables...", 100, false},
    };
    std::vector<std::string> expected;
    for (const Report& r : reports) {
        if (r.showFirst) {
            window.hide();
            window.ShowNow();
        }
        clock.advance(r.afterMs);
        window.ShowProgress(r.msg, r.position, 100);
        if (r.drawn) expected.push_back(r.msg);
        EXPECT_EQ(window.LMessage->text().toStdString(), r.msg);
        EXPECT_EQ(window.ProgressBar->value(), r.position);
    }
    EXPECT_EQ(painted.messages, expected);
}

}  // namespace
