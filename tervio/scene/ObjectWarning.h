// The proximity alarm: a worker thread that keeps private copies of the design's warning objects
// (lines and disks whose tagFloat holds a warning distance in metres), measures the tool's
// distance to each of them every period, and reports entries and leaves to a callback on the
// GUI thread.
//
// Each copy's tag holds its alarm state:
//   0     outside, nothing to report        8888  inside, entry not yet reported
//   8887  inside, entry reported            1     left, leave not yet reported
#pragma once
#include "Clock.h"
#include "GuiPost.h"
#include "terrainorigin.h"

#include "scene/Node.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class TObjectProximityAlarm {
public:
    static constexpr int kOutside = 0;
    static constexpr int kEntered = 8888;
    static constexpr int kEntryReported = 8887;
    static constexpr int kLeft = 1;
    // A copy node this close (m) to the scene height of world height 0 counts as lying at 0, and
    // is then measured horizontally.
    static constexpr double kZeroHeightToleranceM = 0.01;
    static constexpr uint32_t kDefaultPeriodMs = 100;

    // Entered: the tool came within the object's distance; otherwise it left (Obj given) or no
    // object is near any more (Obj null: all clear). Runs on the GUI thread.
    using TCallback = std::function<void(bool Entered, scene::Node* Obj)>;

    // The thread starts waiting; its rounds begin with the first LoadObjects that yields copies.
    TObjectProximityAlarm(TCallback Callback, uint32_t PeriodMs, TPostToGui post,
                          const platform::Clock& clock = platform::steadyClock());
    // Ends the thread (suspended or inside a round) and joins it before the copies are freed; a
    // report still queued then does nothing.
    ~TObjectProximityAlarm();
    TObjectProximityAlarm(const TObjectProximityAlarm&) = delete;
    TObjectProximityAlarm& operator=(const TObjectProximityAlarm&) = delete;

    // GUI thread. The tool position (scene) for the next round.
    void SetPosition(const TAffineVector& Position);
    // GUI thread. Deletes every copy. When there were copies, the callback gets an all clear at
    // once, so that no alert display outlives the objects it showed.
    void ClearObjects();
    // GUI thread. Appends copies of the container's warning children; Depth is the scene
    // origin's Z (the scene height of world height 0 is -Depth).
    void LoadObjects(scene::Node& Container, double Depth);

    bool Started() const;
    int CopyCount();

    // One distance round over the copies (the worker's step). False when the lock could not be
    // had within the period; the round is then skipped.
    bool DistanceRound();
    // The report step (GUI thread): runs the callback for every copy with something to report.
    void ReportStep();
    // Runs f(copies) under the lock, for inspection.
    template <class F>
    void InspectCopies(F&& f) {
        std::lock_guard lock(Mutex);
        f(static_cast<const scene::Node&>(*Copies));
    }

private:
    struct TShared {
        bool Alive = true;   // GUI thread only
    };

    void Execute();
    void ClearCopies();

    TCallback Callback;
    uint32_t Period;
    TPostToGui Post;
    const platform::Clock& Clock;
    std::shared_ptr<TShared> Shared;

    std::timed_mutex Mutex;   // guards Copies, their tags and Position
    std::unique_ptr<scene::Node> Copies;
    TAffineVector Position{99999, 99999, 99999};

    mutable std::mutex GateMutex;   // guards the two flags below
    std::condition_variable Gate;
    bool Running = false;
    bool Terminated = false;
    std::thread Worker;
};
