// How the scene's worker threads hand results to the GUI thread: the job is queued and the call
// returns at once, so a worker never waits for the GUI thread. That matters at shutdown, when the
// GUI thread joins the worker: a worker blocked in a synchronous hand-over would never end.
// The Qt side posts with QMetaObject::invokeMethod(..., Qt::QueuedConnection); tests queue the
// jobs and run them on the test thread.
#pragma once
#include <functional>

using TGuiJob = std::function<void()>;
using TPostToGui = std::function<void(TGuiJob)>;
