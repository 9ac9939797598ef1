// The RTK diagnostics and output-stream windows, opened from the tool's main window on the fake
// receiver over a pseudo-terminal.
#include <QDialog>
#include <QGroupBox>
#include <QTableWidget>

#include "ToolSessionFixture.h"

using namespace vexatest;

namespace {

QString labelText(QWidget* w, const char* name) {
    auto* l = w->findChild<QLabel*>(QString::fromLatin1(name));
    return l ? l->text() : QStringLiteral("<none>");
}

// Counts the commands the fake receiver recorded with exactly these bytes at or after `after`. The
// default time point is the clock's epoch, so by default every command counts.
std::size_t countHeard(const FakeNavcom& rx, const std::string& bytes, FakeNavcom::Clock::time_point after = {}) {
    std::size_t n = 0;
    for (const auto& c : rx.commands())
        if (c.bytes == bytes && c.at >= after) ++n;
    return n;
}

// Creates the artefacts folder before saving the grab, and fails the test when the image is not
// written.
void saveShot(QWidget* w, const char* file) {
    std::filesystem::create_directories(VEXAGNSSCFG_ARTEFACTS);
    EXPECT_TRUE(w->grab().save(QString::fromLatin1(VEXAGNSSCFG_ARTEFACTS) + QLatin1Char('/') + QString::fromLatin1(file)));
}

// The fake answers with RTK status and position frames but marks MBRTK1B as unknown. The
// moving-base request therefore times out while the other labels fill from the frames.
TEST_F(ConnectedTool, RtkDiagnosticsWithAReceiverThatDoesNotKnowMovingBase) {
    FakeNavcom::RtkStatus status;
    status.solution = 0x35;   // RTK float, CMR+: the search labels show
    FakeNavcom::Pvt pvt;
    pvt.latitude = -123456789;
    rx->setRtk(status, pvt, {});
    rx->setUnknownMessage("MBRTK1B", true);
    ASSERT_NO_FATAL_FAILURE(open({}));
    ASSERT_NE(action("RTKstatus1"), nullptr);
    ASSERT_TRUE(action("RTKstatus1")->isEnabled());
    action("RTKstatus1")->trigger();
    ASSERT_TRUE(waitGui([] { return shownTop<QWidget>("RtkStatusForm") != nullptr; }));
    QWidget* w = shownTop<QWidget>("RtkStatusForm");
    EXPECT_EQ(w->windowTitle(), QLatin1String("RTK diagnostics"));
    // Label21 is the moving-base status label, so this waits up to 8 s for that request to time
    // out.
    EXPECT_TRUE(waitGui([&] { return labelText(w, "Label21") == QLatin1String("Status: REQUEST TIMEOUT!"); }, 8000ms));
    EXPECT_EQ(labelText(w, "Label1"), QLatin1String("Status: Nav valid,3D,Dual freq"));
    EXPECT_EQ(labelText(w, "Label2"), QLatin1String("Solution: RTK float(CMR+)"));
    EXPECT_TRUE(w->findChild<QLabel*>(QStringLiteral("Label3"))->isVisible());
    EXPECT_EQ(labelText(w, "Label3"), QLatin1String("RTK search flag: Fix success"));
    EXPECT_EQ(labelText(w, "Label12"), QLatin1String("Distance: 3.64 m"));
    EXPECT_EQ(labelText(w, "Label13"), QString::fromUtf8("Lat: -16\u00BA -44' -41.635254\""));
    EXPECT_EQ(labelText(w, "Label20"), QLatin1String("Position solution: 11 (8/3)"));
    EXPECT_EQ(labelText(w, "Label22"), QLatin1String("Heading:")) << "the moving-base labels keep their texts";
    // The moving-base group lies inside the window.
    auto* moving = w->findChild<QGroupBox*>(QStringLiteral("GroupBox6"));
    ASSERT_NE(moving, nullptr);
    EXPECT_LE(moving->geometry().bottom(), w->height());
    EXPECT_EQ(moving->title(), QLatin1String("Moving base RTK"));
    saveShot(w, "rtk-diagnostics-window.png");

    // A second show of the visible window starts no second poller: one request per cycle.
    action("RTKstatus1")->trigger();
    const auto from = FakeNavcom::Clock::now();
    // Waits for three requests after the second show, then checks that every gap between
    // consecutive requests is at least 1200 ms. A second poller would interleave its requests and
    // shorten some gaps.
    ASSERT_TRUE(waitGui([&] { return countHeard(*rx, "[OUTPUT]RTKSTATUS1B,ONCE,,1\r\n", from) >= 3; }, 8000ms));
    const auto all = rx->commands();
    std::vector<FakeNavcom::Clock::time_point> asked;
    for (const auto& c : all)
        if (c.bytes == "[OUTPUT]RTKSTATUS1B,ONCE,,1\r\n" && c.at >= from) asked.push_back(c.at);
    for (std::size_t i = 1; i < asked.size(); ++i) EXPECT_GE(asked[i] - asked[i - 1], 1200ms) << "one poller";

    // Closed: the poller ends within its cycle; the main window's position poller goes on.
    w->close();
    const auto closedAt = FakeNavcom::Clock::now();
    // The GGA requests counted so far; five more show the main window's poller still runs, and
    // they give the closed window's poller time to stop.
    const std::size_t gga = countHeard(*rx, "[OUTPUT]NMEAGGA,ONCE\r\n");
    ASSERT_TRUE(waitGui([&] { return countHeard(*rx, "[OUTPUT]NMEAGGA,ONCE\r\n") >= gga + 5; }, 15000ms));
    // Allows at most one status request after the close, the one from the cycle in progress. From
    // 3400 ms on, scaled by testwait::scaledMs, neither the status nor the moving-base request may
    // appear.
    EXPECT_LE(countHeard(*rx, "[OUTPUT]RTKSTATUS1B,ONCE,,1\r\n", closedAt), 1u);
    EXPECT_EQ(countHeard(*rx, "[OUTPUT]RTKSTATUS1B,ONCE,,1\r\n", closedAt + std::chrono::milliseconds(testwait::scaledMs(3400))), 0u);
    EXPECT_EQ(countHeard(*rx, "[OUTPUT]MBRTK1B,ONCE,,1\r\n", closedAt + std::chrono::milliseconds(testwait::scaledMs(3400))), 0u);
    // Shown again: a new poller.
    action("RTKstatus1")->trigger();
    const auto again = FakeNavcom::Clock::now();
    EXPECT_TRUE(waitGui([&] { return countHeard(*rx, "[OUTPUT]RTKSTATUS1B,ONCE,,1\r\n", again) >= 1; }, 5000ms));
    // The tool closes with the window open: the run still ends (the close waits for the poller).
}

// Finds the output-stream dialog and its widgets afresh on each call by object name, returning
// null while the dialog is not shown, so no pointer outlives a closed dialog.
class OutputStreams : public ConnectedTool {
protected:
    static QDialog* window() { return shownTop<QDialog>("MultiStreamConfigform"); }
    static QTableWidget* grid() { return window() ? window()->findChild<QTableWidget*>(QStringLiteral("StringGrid1")) : nullptr; }
    // Joins the first four cells of each row with '|', using an empty cell for a missing item, so
    // a row without items reads "|||".
    static QStringList rows() {
        QStringList out;
        QTableWidget* g = grid();
        if (!g) return out;
        for (int r = 0; r < g->rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < 4; ++c) cells << (g->item(r, c) ? g->item(r, c)->text() : QString());
            out << cells.join(QLatin1Char('|'));
        }
        return out;
    }
    // Looks only at the dialog's direct children, so a same-named button nested deeper is not
    // picked.
    static QPushButton* button(const char* name) {
        return window() ? window()->findChild<QPushButton*>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly) : nullptr;
    }
    // Makes current the row whose name column matches. With no match the current cell stays as it
    // was; with several matches the last one wins.
    static void select(const QString& name) {
        QTableWidget* g = grid();
        for (int r = 0; r < g->rowCount(); ++r)
            if (g->item(r, 1) && g->item(r, 1)->text() == name) g->setCurrentCell(r, 1);
    }
    static QDialog* messageDialog() { return shownTop<QDialog>("MsgInputForm"); }
    static QComboBox* box(const char* name) {
        return messageDialog() ? messageDialog()->findChild<QComboBox*>(QString::fromLatin1(name)) : nullptr;
    }
    // The listing of the four ports, once more since `from`, and the grid refilled after it.
    bool listed(std::size_t from, const QStringList& expected) {
        return waitGui([&] {
            const auto h = heard(*rx, from);
            // Port 2 is the last port the listing asks for, so its request marks a finished round.
            // The grid must also match, since it refills after the replies.
            return std::count(h.begin(), h.end(), "[OUTPUT],,,2\r\n") >= 1 && rows() == expected;
        }, 10000ms);
    }
};

// Port numbers show in the grid by name: 1 as PC/NTRIP, 3 as RADIO, 4 as INTERNAL PORT and 2 as
// SLAVE RECEIVER. The NONE entry is not listed, and an empty rate shows as ONCHG.
TEST_F(OutputStreams, ListedAcrossThePortsThenAddedChangedDeletedAndSaved) {
    rx->setStreams({
        {"NMEAGGA", "1", 1, {}},
        {"NCT5B", "1", 1, 700ms},   // late: after port 1's silence, so listed under the next port
        {"RTCM3_1004", "1", 3, {}},
        {"PVT1B", "", 4, {}},
        {"CMRPLUSREFDESCRIPTION", "10", 2, {}},
        {"NONE", "", 2, {}},
    });
    FakeNavcom::BaseStation station;
    // The save step at the end saves under this profile name, blank included.
    station.profile = "my base 2";
    ASSERT_NO_FATAL_FAILURE(open(station));
    ASSERT_NO_FATAL_FAILURE(acknowledging());
    ASSERT_NE(action("Muokkaalhteviviestej1"), nullptr);
    ASSERT_TRUE(action("Muokkaalhteviviestej1")->isEnabled());
    // Commands are indexed from here, so heard(from) sees only what opening the window sends.
    std::size_t from = rx->commands().size();
    action("Muokkaalhteviviestej1")->trigger();
    ASSERT_TRUE(waitGui([] { return window() != nullptr; }));
    EXPECT_EQ(window()->windowTitle(), QLatin1String("Output stream configuration"));
    EXPECT_TRUE(window()->isModal());
    const QStringList first = {
        "NMEA|NMEAGGA|1|PC/NTRIP",
        "RTCM 3.x|RTCM3_1004|1|RADIO",
        "NCT base|NCT5B|1|RADIO",
        "NCT A/B|PVT1B|ONCHG|INTERNAL PORT",
        "CMR/CMR+|CMRPLUSREFDESCRIPTION|10|SLAVE RECEIVER",
    };
    ASSERT_TRUE(listed(from, first)) << rows().join(QLatin1Char('\n')).toStdString();
    std::vector<std::string> ports;
    for (const auto& h : heard(*rx, from))
        if (h.rfind("[OUTPUT],,,", 0) == 0) ports.push_back(h);
    EXPECT_EQ(ports, (std::vector<std::string>{"[OUTPUT],,,1\r\n", "[OUTPUT],,,3\r\n", "[OUTPUT],,,4\r\n", "[OUTPUT],,,2\r\n"}));
    // No position request is heard from the first command of the listing onwards while the dialog
    // is open.
    EXPECT_EQ(countHeard(*rx, "[OUTPUT]NMEAGGA,ONCE\r\n", rx->commands()[from].at), 0u) << "the position poller rests";
    saveShot(window(), "output-streams-window.png");

    // Add: 0.5 s on the radio port.
    from = rx->commands().size();
    button("Button1")->click();
    ASSERT_TRUE(waitGui([] { return messageDialog() != nullptr; }));
    EXPECT_TRUE(box("ComboBox1")->isEnabled());
    box("ComboBox1")->setCurrentText(QStringLiteral("NMEAGSV"));
    box("ComboBox2")->setCurrentText(QStringLiteral("0.5"));
    box("ComboBox3")->setCurrentText(QStringLiteral("RADIO"));
    messageDialog()->findChild<QPushButton*>(QStringLiteral("Button1"))->click();
    QStringList second = first;
    second.insert(2, QStringLiteral("NMEA|NMEAGSV|0.5|RADIO"));   // before the late reply
    ASSERT_TRUE(listed(from, second)) << rows().join(QLatin1Char('\n')).toStdString();
    // The added row goes out as an ONTIME command carrying RADIO's port number, 3.
    EXPECT_EQ(heard(*rx, from).front(), "[OUTPUT]NMEAGSV,ONTIME,0.5,3\r\n");

    // Modify a stream sent on change: offered as "ON CHANGE", name and port fixed.
    from = rx->commands().size();
    // A stream with an empty rate is offered as ON CHANGE. When modifying, the name and port are
    // fixed and only the rate can be edited.
    select(QStringLiteral("PVT1B"));
    button("Button2")->click();
    ASSERT_TRUE(waitGui([] { return messageDialog() != nullptr; }));
    EXPECT_EQ(box("ComboBox1")->currentText(), QLatin1String("PVT1B"));
    EXPECT_FALSE(box("ComboBox1")->isEnabled());
    EXPECT_EQ(box("ComboBox2")->currentText(), QLatin1String("ON CHANGE"));
    EXPECT_TRUE(box("ComboBox2")->isEnabled());
    EXPECT_EQ(box("ComboBox3")->currentText(), QLatin1String("INTERNAL PORT"));
    EXPECT_FALSE(box("ComboBox3")->isEnabled());
    box("ComboBox2")->setCurrentText(QStringLiteral("5"));
    messageDialog()->findChild<QPushButton*>(QStringLiteral("Button1"))->click();
    QStringList third = second;
    third.replace(third.indexOf(QStringLiteral("NCT A/B|PVT1B|ONCHG|INTERNAL PORT")), QStringLiteral("NCT A/B|PVT1B|5|INTERNAL PORT"));
    ASSERT_TRUE(listed(from, third)) << rows().join(QLatin1Char('\n')).toStdString();
    // The changed rate is sent as ONTIME on the stream's port, 4.
    EXPECT_EQ(heard(*rx, from).front(), "[OUTPUT]PVT1B,ONTIME,5,4\r\n");

    // Delete.
    from = rx->commands().size();
    select(QStringLiteral("NMEAGGA"));
    button("Button3")->click();
    QStringList fourth = third;
    fourth.removeFirst();
    ASSERT_TRUE(listed(from, fourth)) << rows().join(QLatin1Char('\n')).toStdString();
    // A delete switches the stream OFF, with an empty rate, on its port.
    EXPECT_EQ(heard(*rx, from).front(), "[OUTPUT]NMEAGGA,OFF,,1\r\n");

    // A delete the receiver does not acknowledge: the box, and no new listing.
    rx->setSilent("OUTPUT", true);
    from = rx->commands().size();
    select(QStringLiteral("NCT5B"));
    button("Button3")->click();
    ASSERT_TRUE(waitGui([] { return toolBox() != nullptr; }, 6000ms));
    EXPECT_EQ(toolBox()->windowTitle(), QLatin1String("Error"));
    EXPECT_EQ(toolBox()->text(), QLatin1String("Delete stream failed"));
    toolBox()->accept();
    EXPECT_EQ(heard(*rx, from), (std::vector<std::string>{"[OUTPUT]NCT5B,OFF,,3\r\n"}));
    rx->setSilent("OUTPUT", false);

    // Save: the active profile's name, blanks and all.
    from = rx->commands().size();
    button("Button4")->click();
    // Saving sends three commands: a USEPROFILE query, SAVEAS with the quoted name, then
    // USEPROFILE selecting that name. The fake records the saved profile.
    ASSERT_TRUE(waitGui([&] { return rx->count("USEPROFILE") > 0 && heard(*rx, from).size() >= 3; }, 8000ms));
    EXPECT_EQ(heard(*rx, from), (std::vector<std::string>{"[USEPROFILE]\r\n", "[PROFILE]SAVEAS,\"my base 2\"\r\n",
                                                           "[USEPROFILE]\"my base 2\"\r\n"}));
    EXPECT_EQ(rx->savedProfiles().back(), "my base 2");

    // Closed: the position poller goes on.
    window()->close();
    const auto closedAt = FakeNavcom::Clock::now();
    // After the close, the main window's position requests resume.
    EXPECT_TRUE(waitGui([&] { return countHeard(*rx, "[OUTPUT]NMEAGGA,ONCE\r\n", closedAt) > 0; }, 5000ms));

    // Opened on a receiver that sends nothing: no row left over, nothing to change or delete.
    rx->setStreams({});
    from = rx->commands().size();
    action("Muokkaalhteviviestej1")->trigger();
    ASSERT_TRUE(waitGui([] { return window() != nullptr; }));
    ASSERT_TRUE(listed(from, {"|||"})) << rows().join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(button("Button2")->isEnabled());
    EXPECT_FALSE(button("Button3")->isEnabled());
    EXPECT_TRUE(button("Button1")->isEnabled());
    window()->close();
}

}  // namespace
