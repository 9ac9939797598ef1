/*
 * Runs the proximity alarm's worker and its report step. LoadObjects copies a container's warning
 * objects into Copies and opens the start gate. The worker thread then measures the tool position
 * against every copy once per period in DistanceRound, moving each copy's tag through the alarm
 * states, and posts ReportStep to the GUI thread, which turns pending states into callback calls.
 * Mutex guards the copies, their tags and Position across both threads, while GateMutex and Gate
 * carry the Running and Terminated flags that start and end the worker.
 */
#include "ObjectWarning.h"

#include "FastTGLDisk.h"
#include "FastTGLLines.h"
#include "ProfileEngine2.h"

#include <chrono>
#include <cmath>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace {

// The worker only wakes from the start gate to wait again.
constexpr auto kGateWait = std::chrono::milliseconds(1000);
// The rounds give way to the GUI and the receivers (a nicer value for this thread only).
constexpr int kLowerPriorityNice = 5;

// True when z lies strictly within kZeroHeightToleranceM of -depth; with depth 12.5, any z between
// -12.51 and -12.49 (both excluded) counts as world height 0.
bool AtWorldZero(float z, double depth) {
    return z > -(depth + TObjectProximityAlarm::kZeroHeightToleranceM) &&
           z < -(depth - TObjectProximityAlarm::kZeroHeightToleranceM);
}

// Makes an empty line copy carrying the source's warning distance, spline mode and position, with
// its tag set to outside; the caller adds the nodes.
std::unique_ptr<FTGLLines> LineCopy(const scene::LinesNode& source, scene::SplineMode mode) {
    auto copy = std::make_unique<FTGLLines>();
    copy->tagFloat = source.tagFloat;
    copy->tag = TObjectProximityAlarm::kOutside;
    copy->splineMode = mode;
    copy->setPosition(source.position());
    return copy;
}

// Line copies are shifted by their position into p's frame and measured by DistanceToPolyline,
// where a node at height 0 is taken at p's height; a disk copy is measured from its position.
double DistanceTo(scene::Node& copy, const TAffineVector& p) {
    if (auto* line = dynamic_cast<scene::LinesNode*>(&copy)) {
        std::vector<TAffineVector> nodes;
        nodes.reserve(line->nodes.size());
        const scene::Vec3 at = line->position();
        for (const scene::LineNode& n : line->nodes)
            nodes.push_back({n.position.x + at.x, n.position.y + at.y, n.position.z + at.z});
        const TLineView view{nodes, line->splineMode == scene::SplineMode::Segments ? lsmSegments : lsmLines};
        return DistanceToPolyline(view, p);
    }
    const scene::Vec3 d = copy.position();
    // A disk at world height 0 stands for a vertical cylinder: measured at the tool's height.
    const double dz = d.z == 0 ? 0.0 : double(d.z) - p.z;
    const double dx = double(d.x) - p.x, dy = double(d.y) - p.y;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

}  // namespace

TObjectProximityAlarm::TObjectProximityAlarm(TCallback callback, uint32_t periodMs, TPostToGui post,
                                             const platform::Clock& clock)
    : Callback(std::move(callback)),
      Period(periodMs),
      Post(std::move(post)),
      Clock(clock),
      Shared(std::make_shared<TShared>()),
      Copies(std::make_unique<scene::Node>("Copies")) {
    Worker = std::thread([this] { Execute(); });
}

// Alive is cleared first so that queued report steps do nothing. Terminated is set under GateMutex
// so the worker cannot miss it between its predicate check and its wait. The copies are freed only
// after the join, when no round can reach them.
TObjectProximityAlarm::~TObjectProximityAlarm() {
    Shared->Alive = false;
    {
        std::lock_guard lock(GateMutex);
        Terminated = true;
    }
    Gate.notify_all();
    if (Worker.joinable()) Worker.join();
    ClearCopies();
}

bool TObjectProximityAlarm::Started() const {
    std::lock_guard lock(GateMutex);
    return Running;
}

int TObjectProximityAlarm::CopyCount() {
    std::lock_guard lock(Mutex);
    return Copies->childCount();
}

void TObjectProximityAlarm::SetPosition(const TAffineVector& position) {
    std::lock_guard lock(Mutex);
    Position = position;
}

void TObjectProximityAlarm::ClearCopies() {
    std::lock_guard lock(Mutex);
    Copies->deleteChildren();
}

void TObjectProximityAlarm::ClearObjects() {
    bool had;
    {
        std::lock_guard lock(Mutex);
        had = Copies->childCount() > 0;
        Copies->deleteChildren();
    }
    // The alert display points at the copies just freed; a new project may have no warning
    // objects at all, so no later round would ever clear it.
    if (had && Callback) Callback(false, nullptr);
}

// Copies are appended to those already held, so a second load without ClearObjects measures both
// sets.
void TObjectProximityAlarm::LoadObjects(scene::Node& container, double depth) {
    bool any;
    {
        std::lock_guard lock(Mutex);
        for (int i = 0; i < container.childCount(); ++i) {
            scene::Node* child = container.child(i);
            // A zero tagFloat means no warning distance, so the child gets no copy.
            if (child->tagFloat == 0) continue;
            if (auto* line = dynamic_cast<scene::LinesNode*>(child)) {
                if (line->splineMode == scene::SplineMode::Lines) {
                    auto copy = LineCopy(*line, scene::SplineMode::Lines);
                    for (const scene::LineNode& n : line->nodes) {
                        scene::Vec3 p = n.position;
                        // Heights within the tolerance of world zero become 0, which the distance
                        // measure then treats as the tool's height.
                        if (AtWorldZero(p.z, depth)) p.z = 0;
                        copy->addNode(p);
                    }
                    Copies->addChild(std::move(copy));
                } else {
                    // One two-node copy per segment; the same 1 cm tolerance as polylines, since
                    // a single-precision scene height is rarely exactly -Depth.
                    for (size_t k = 0; k + 1 < line->nodes.size(); k += 2) {
                        auto copy = LineCopy(*line, scene::SplineMode::Lines);
                        for (size_t j = k; j <= k + 1; ++j) {
                            scene::Vec3 p = line->nodes[j].position;
                            if (AtWorldZero(p.z, depth)) p.z = 0;
                            copy->addNode(p);
                        }
                        Copies->addChild(std::move(copy));
                    }
                }
            } else if (auto* disk = dynamic_cast<scene::DiskNode*>(child)) {
                auto copy = std::make_unique<FTGLDisk>();
                copy->tagFloat = disk->tagFloat;
                copy->tag = kOutside;
                scene::Vec3 p = disk->position();
                // Only a disk strictly below world zero keeps its height; any other is put at 0
                // and measured as a vertical cylinder.
                if (!(p.z < -depth)) p.z = 0;
                copy->setPosition(p);
                copy->outerRadius = disk->outerRadius;
                Copies->addChild(std::move(copy));
            }
        }
        // Running is set only when copies exist, so a load that yields nothing leaves a waiting
        // worker at the gate.
        any = Copies->childCount() > 0;
    }
    if (!any) return;
    {
        std::lock_guard lock(GateMutex);
        Running = true;
    }
    Gate.notify_all();
}

bool TObjectProximityAlarm::DistanceRound() {
    // The lock wait is bounded by the period, so a GUI thread holding Mutex can delay a round by
    // at most one period.
    std::unique_lock lock(Mutex, std::chrono::milliseconds(Period));
    if (!lock.owns_lock()) return false;
    const TAffineVector p = Position;
    for (int i = 0; i < Copies->childCount(); ++i) {
        scene::Node& copy = *Copies->child(i);
        const bool inside = DistanceTo(copy, p) < copy.tagFloat;
        // Entering from outside or from an unreported leave marks an entry to report, and a copy
        // already inside keeps its state. Once outside, a reported entry or pending leave becomes
        // a leave to report, while an entry never reported falls back silently to outside.
        if (inside) {
            if (copy.tag == kOutside || copy.tag == kLeft) copy.tag = kEntered;
        } else {
            copy.tag = (copy.tag == kEntryReported || copy.tag == kLeft) ? kLeft : kOutside;
        }
    }
    return true;
}

// tagged counts copies that are not outside before their states move on, so a leave reported now
// still blocks the all clear. Example: a copy left; step 1 reports (false, copy) and sets it
// outside, and step 2 reports (false, nullptr). Each later step repeats the all clear while every
// copy stays outside.
void TObjectProximityAlarm::ReportStep() {
    std::vector<std::pair<bool, scene::Node*>> reports;
    bool allClear;
    {
        std::lock_guard lock(Mutex);
        int tagged = 0;
        for (int i = 0; i < Copies->childCount(); ++i) {
            scene::Node* copy = Copies->child(i);
            if (copy->tag == kOutside) continue;
            ++tagged;
            if (copy->tag == kEntered) {
                reports.emplace_back(true, copy);
                copy->tag = kEntryReported;
            } else if (copy->tag == kLeft) {
                reports.emplace_back(false, copy);
                copy->tag = kOutside;
            }
        }
        allClear = Copies->childCount() > 0 && tagged == 0;
    }
    // The callback runs without the lock, so that it may call back in. The copies stay valid:
    // only ClearObjects frees them, and it runs on this thread too.
    if (!Callback) return;
    for (auto& [entered, copy] : reports) Callback(entered, copy);
    if (allClear) Callback(false, nullptr);
}

void TObjectProximityAlarm::Execute() {
    // Raising a thread's nice value needs no privilege; should it fail, the rounds run as they are.
    (void)setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), kLowerPriorityNice);
    for (;;) {
        {
            std::unique_lock lock(GateMutex);
            // A timeout with neither flag set only waits again. Once Running is set the wait
            // returns at once, so each pass is one round.
            if (!Gate.wait_for(lock, kGateWait, [this] { return Running || Terminated; })) continue;
            if (Terminated) return;
        }
        const platform::Millis start = Clock.nowMs();
        // A skipped round posts nothing and returns straight to the gate without sleeping.
        if (!DistanceRound()) continue;
        if (Post) {
            Post([this, shared = Shared] {
                if (shared->Alive) ReportStep();   // the alarm is gone once Alive is cleared
            });
        }
        // Sleeps out the rest of the period, and only Terminated wakes it early. Example: Period
        // 100 and a 30 ms round give a 70 ms sleep, while a round that overran starts the next one
        // at once.
        const platform::Millis spent = Clock.nowMs() - start;
        if (spent < platform::Millis(Period)) {
            std::unique_lock lock(GateMutex);
            Gate.wait_for(lock, std::chrono::milliseconds(platform::Millis(Period) - spent),
                          [this] { return Terminated; });
        }
    }
}
