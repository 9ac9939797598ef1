/*
 * Tests how TObjectProximityAlarm loads and reports warning objects, both driven by hand and
 * through its worker thread. LoadObjects copies each object that has a warning distance in
 * tagFloat, and snaps heights near world 0. DistanceRound measures the tool position given to
 * SetPosition against those copies, and ReportStep turns the state changes into callback calls.
 * With a GuiQueue poster, the worker posts the reports as jobs, and the scene form's callback
 * turns them into highlights and a sign. ClearObjects frees the copies, and destruction stops the
 * worker and silences any reports still queued.
 */
#include "FastTGLDisk.h"
#include "FastTGLLines.h"
#include "ObjectWarning.h"
#include "TerrainForm.h"
#include "../support/GuiQueue.h"
#include "WaitFor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace {

using Alarm = TObjectProximityAlarm;


// One callback call: whether a copy was entered, and which copy; the object is nullptr for an all
// clear.
struct Report {
    bool entered;
    scene::Node* obj;
};

// The origin's Z: world height 0 sits at scene z -kDepth.
constexpr double kDepth = 20.0;

// The tagFloat holds the warning distance the alarm reads, and a zero there means the object gets
// no copy.
FTGLLines* AddLine(scene::Node& c, float warning, scene::SplineMode mode, std::vector<scene::Vec3> nodes) {
    auto* l = c.addNew<FTGLLines>();
    l->tagFloat = warning;
    l->splineMode = mode;
    for (auto p : nodes) l->addNode(p);
    return l;
}

FTGLDisk* AddDisk(scene::Node& c, float warning, scene::Vec3 at) {
    auto* d = c.addNew<FTGLDisk>();
    d->tagFloat = warning;
    d->setPosition(at);
    return d;
}

// Gives one z per node for lines and the single position z for other nodes, so that copies of both
// kinds compare the same way.
std::vector<float> NodeZ(const scene::Node& n) {
    std::vector<float> z;
    if (auto* l = dynamic_cast<const scene::LinesNode*>(&n))
        for (const auto& node : l->nodes) z.push_back(node.position.z);
    else
        z.push_back(n.position().z);
    return z;
}

TEST(ProximityAlarm, CopiesWarningObjectsWithHeightZeroRules) {
    const float zero = float(-kDepth);
    scene::Node container;
    // With node offsets of 0, 0.005 and 0.02 above zero, the first two lie within 1 cm and become
    // 0, while the 0.02 node keeps its height.
    AddLine(container, 2, scene::SplineMode::Lines, {{0, 0, zero}, {1, 0, zero + 0.005f}, {2, 0, zero + 0.02f}});
    // Nodes pair up as (0,1) and (2,3), giving two copies, and zero - 0.005 snaps to 0. The
    // unpaired fifth node leaves no copy, as the expected list shows.
    AddLine(container, 2, scene::SplineMode::Segments, {{0, 0, zero}, {1, 0, 3}, {2, 0, zero - 0.005f}, {3, 0, 4}, {9, 9, 9}});
    AddLine(container, 0, scene::SplineMode::Lines, {{0, 0, 0}, {1, 0, 0}});   // no warning distance
    AddDisk(container, 2, {5, 5, zero + 1});     // above world 0: a vertical cylinder
    AddDisk(container, 2, {5, 5, zero});         // at world 0
    AddDisk(container, 2, {5, 5, zero - 1});     // below world 0 keeps its height
    AddDisk(container, 0, {5, 5, 0});

    Alarm alarm(nullptr, 1000, nullptr);
    alarm.LoadObjects(container, kDepth);
    EXPECT_TRUE(alarm.Started());
    // Six copies in load order; the two objects with zero warning add none. The disks above and at
    // world 0 both end at z 0.
    const std::vector<std::vector<float>> want = {
        {0, 0, zero + 0.02f},   // polyline: within 1 cm of world 0 becomes 0
        {0, 3},                 // segments split into two-node copies, same tolerance
        {0, 4},
        {0}, {0}, {zero - 1},
    };
    // Each copy keeps the warning distance 2 and starts in the outside state.
    alarm.InspectCopies([&](const scene::Node& copies) {
        ASSERT_EQ(copies.childCount(), int(want.size()));
        for (int i = 0; i < copies.childCount(); ++i) {
            EXPECT_EQ(NodeZ(*copies.child(i)), want[size_t(i)]) << "copy " << i;
            EXPECT_EQ(copies.child(i)->tagFloat, 2) << "copy " << i;
            EXPECT_EQ(copies.child(i)->tag, Alarm::kOutside) << "copy " << i;
        }
    });
}

TEST(ProximityAlarm, AProjectWithoutWarningObjectsNeverStarts) {
    scene::Node container;
    AddLine(container, 0, scene::SplineMode::Lines, {{0, 0, 0}, {1, 0, 0}});
    std::vector<Report> reports;
    Alarm alarm([&](bool e, scene::Node* o) { reports.push_back({e, o}); }, 100, nullptr);
    alarm.LoadObjects(container, kDepth);
    EXPECT_FALSE(alarm.Started());
    EXPECT_EQ(alarm.CopyCount(), 0);
    // With no copies loaded, clearing sends no all clear.
    alarm.ClearObjects();
    EXPECT_TRUE(reports.empty()) << "no all clear without copies";
}

// Drives the rounds and reports by hand (the worker only repeats rounds for the same position,
// which leave the states as they are) and checks the reports of a tool walking past a 2 m disk.
TEST(ProximityAlarm, EntryAndLeaveAreReportedOnce) {
    scene::Node container;
    // Scene z -25 is 5 m below world 0 (-20), so the distance stays three-dimensional.
    AddDisk(container, 2, {0, 0, -25});   // below world 0: measured in 3D
    std::vector<Report> reports;
    Alarm alarm([&](bool e, scene::Node* o) { reports.push_back({e, o}); }, 1000, nullptr);
    alarm.LoadObjects(container, kDepth);
    scene::Node* copy = nullptr;
    // Reports name the copy rather than the disk in the container, so the expected pointer comes
    // from here.
    alarm.InspectCopies([&](const scene::Node& copies) { copy = copies.child(0); });

    struct Step {
        const char* what;
        TAffineVector tool;
        bool report;
        // When report is false, the round runs but ReportStep does not, so the next reported step
        // sees the combined changes.
        std::vector<std::pair<bool, bool>> want;   // (entered, with object)
    };
    // With warning 2, x = 1 and x = 0.5 lie inside and x = 3 lies outside. In the last step the
    // tool is 2.5 m above the disk centre, so it counts as a leave.
    const Step steps[] = {
        {"far away: all clear", {10, 0, -25}, true, {{false, false}}},
        {"inside", {1, 0, -25}, true, {{true, true}}},
        {"still inside: nothing new", {0.5f, 0, -25}, true, {}},
        {"left", {3, 0, -25}, true, {{false, true}}},
        {"outside again: all clear", {3, 0, -25}, true, {{false, false}}},
        {"in ...", {1, 0, -25}, false, {}},
        {"... and out before a report: nothing", {3, 0, -25}, true, {{false, false}}},
        {"in, out, in again before a report: one entry", {1, 0, -25}, true, {{true, true}}},
        {"out unreported ...", {3, 0, -25}, false, {}},
        {"... back in: the entry is reported again", {1, 0, -25}, true, {{true, true}}},
        {"3D distance: 2.5 m above is outside", {0, 0, -22.5f}, true, {{false, true}}},
    };
    for (const Step& s : steps) {
        reports.clear();
        alarm.SetPosition(s.tool);
        // Every step's round is asserted to succeed before its reports are checked.
        ASSERT_TRUE(alarm.DistanceRound());
        if (s.report) alarm.ReportStep();
        ASSERT_EQ(reports.size(), s.want.size()) << s.what;
        for (size_t i = 0; i < reports.size(); ++i) {
            EXPECT_EQ(reports[i].entered, s.want[i].first) << s.what;
            EXPECT_EQ(reports[i].obj, s.want[i].second ? copy : nullptr) << s.what;
        }
    }
}

TEST(ProximityAlarm, LinesAndDisksAtWorldZeroAreMeasuredHorizontally) {
    const float zero = float(-kDepth);
    struct Row {
        const char* what;
        bool disk;
        TAffineVector tool;
        bool inside;
    };
    // The line runs from x 0 to 10 at world 0, and z 10 is 30 m above it. At x = 12 the tool is
    // exactly 2 m past the end, which equals the warning distance and counts as outside; the
    // distance is therefore to the segment, not to the whole line.
    const Row rows[] = {
        {"line at world 0, tool 30 m above, 1 m aside", false, {5, 1, 10}, true},
        {"line at world 0, tool 3 m aside", false, {5, 3, 10}, false},
        {"line, tool beyond its far end", false, {12, 0, 10}, false},
        {"disk at world 0, tool 30 m above, 1 m aside", true, {1, 0, 10}, true},
    };
    // A fresh container and alarm for each row, so no state carries over between rows.
    for (const Row& r : rows) {
        scene::Node container;
        if (r.disk) AddDisk(container, 2, {0, 0, zero});
        else AddLine(container, 2, scene::SplineMode::Lines, {{0, 0, zero}, {10, 0, zero}});
        std::vector<Report> reports;
        Alarm alarm([&](bool e, scene::Node* o) { reports.push_back({e, o}); }, 1000, nullptr);
        alarm.LoadObjects(container, kDepth);
        alarm.SetPosition(r.tool);
        ASSERT_TRUE(alarm.DistanceRound());
        alarm.ReportStep();
        // Nothing was inside before, so exactly one report comes back: an entry when inside and an
        // all clear otherwise.
        ASSERT_EQ(reports.size(), 1u) << r.what;
        EXPECT_EQ(reports[0].entered, r.inside) << r.what;
    }
}

TEST(ProximityAlarm, WorkerReportsThroughTheQueueAndNothingAfterDestroy) {
    GuiQueue gui;   // outlives the alarm's worker
    scene::Node container;
    AddDisk(container, 2, {0, 0, 5});
    std::vector<Report> reports;
    // A short interval and the queue's poster, so the callback runs only when this thread runs the
    // queued jobs.
    auto alarm = std::make_unique<Alarm>([&](bool e, scene::Node* o) { reports.push_back({e, o}); }, 5, gui.Poster());
    alarm->SetPosition({1, 0, 5});
    // Setting a position alone starts no round.
    EXPECT_FALSE(gui.WaitForJob(std::chrono::milliseconds(0))) << "no round before objects are loaded";
    alarm->LoadObjects(container, kDepth);
    // The reports arrive as jobs for the GUI thread: run them as they come.
    testwait::waitFor([&] {
        // Waits up to 100 ms per pass for a job and then runs everything queued; waitFor gives up
        // after 10 s.
        if (gui.WaitForJob(std::chrono::milliseconds(100))) gui.RunAll();
        return !reports.empty();
    }, std::chrono::seconds(10));
    ASSERT_FALSE(reports.empty());
    // The disk lies above world 0, so it is a cylinder, and the tool is 1 m aside, which is within
    // the 2 m warning.
    EXPECT_TRUE(reports[0].entered);

    // Destroyed mid-run: the thread is joined first, and reports still queued do nothing.
    alarm->SetPosition({10, 0, 5});
    // A report for the move outside is queued but not yet run when the alarm is destroyed.
    ASSERT_TRUE(gui.WaitForJob(std::chrono::seconds(10)));
    alarm.reset();
    reports.clear();
    gui.RunAll();
    EXPECT_TRUE(reports.empty());
}

TEST(ProximityAlarm, DestroyWhileSuspendedEnds) {
    GuiQueue gui;
    { Alarm alarm(nullptr, 100, gui.Poster()); }
    // An alarm that never loaded objects posts no job, even on destruction.
    EXPECT_EQ(gui.RunAll(), 0);
}

// The scene form's side: highlights, the sign, and the reset on a project reload.
TEST(ProximityAlarm, SceneHighlightsAndClearsOnReload) {
    TTerrain terrain;
    terrain.FormCreate();
    scene::Node container;
    AddLine(container, 2, scene::SplineMode::Segments, {{0, 0, 1}, {10, 0, 1}});
    AddDisk(container, 2, {0, 20, 1});
    // The form's own alarm, so its reports reach ProximityAlarmCallback.
    TObjectProximityAlarm& alarm = *terrain.ProximityAlarm;
    alarm.LoadObjects(container, kDepth);
    scene::Node *lineCopy = nullptr, *diskCopy = nullptr;
    // Copies follow load order: the two-node segment line first, then the disk.
    alarm.InspectCopies([&](const scene::Node& copies) {
        lineCopy = copies.child(0);
        diskCopy = copies.child(1);
    });

    // Each entry adds one highlight whose tagObject points back to its copy: a drawn-direct,
    // 40-wide white line over the same nodes, and a disk with red emission.
    terrain.ProximityAlarmCallback(true, lineCopy);
    terrain.ProximityAlarmCallback(true, diskCopy);
    ASSERT_EQ(terrain.AlertObjects->childCount(), 2);
    auto* line = dynamic_cast<FTGLLines*>(terrain.AlertObjects->child(0));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->tagObject, lineCopy);
    EXPECT_TRUE(line->directDraw);
    EXPECT_EQ(line->lineWidth, 40);
    EXPECT_EQ(line->lineColor, (scene::Color{1, 1, 1, 1}));
    EXPECT_EQ(line->nodes.size(), 2u);
    auto* disk = dynamic_cast<FTGLDisk*>(terrain.AlertObjects->child(1));
    ASSERT_NE(disk, nullptr);
    EXPECT_EQ(disk->tagObject, diskCopy);
    EXPECT_EQ(disk->outerRadius, 1);
    EXPECT_EQ(disk->material.front.emission, (scene::Color{1, 0, 0, 1}));
    EXPECT_TRUE(terrain.AlertSign->visible);

    // A leave removes only the highlight for that copy.
    terrain.ProximityAlarmCallback(false, lineCopy);
    ASSERT_EQ(terrain.AlertObjects->childCount(), 1);
    EXPECT_EQ(terrain.AlertObjects->child(0)->tagObject, diskCopy);
    EXPECT_TRUE(terrain.AlertSign->visible) << "the sign stays while one is left";

    // A reload frees the copies: the highlights pointing at them and the sign go with them.
    alarm.ClearObjects();
    EXPECT_EQ(terrain.AlertObjects->childCount(), 0);
    EXPECT_FALSE(terrain.AlertSign->visible);
}

}  // namespace
