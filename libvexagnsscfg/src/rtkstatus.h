// The "RTK diagnostics" window: what the receiver reports about its RTK solution, refreshed once
// per polling cycle. The view (GUI thread) holds the labels; the controller (tool thread) runs the
// poller while the window shows and stops it, waiting for its cycle to end, when it closes.
#pragma once
#include <QObject>
#include <QWidget>
#include <functional>
#include <memory>

#include "RtkStatusText.h"

namespace vexacfg {

class RtkThread;
class SatioHelper;

class TRtkStatusView : public QWidget {
    Q_OBJECT
public:
    explicit TRtkStatusView(QWidget* owner);
    // GUI thread: sets the texts an update carries and the search labels' visibility.
    void Apply(const RtkTexts& texts);

Q_SIGNALS:
    void shown();
    void hidden();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
};

class TRtkStatusForm : public QObject {
    Q_OBJECT
public:
    // `post` queues one update for the view; it never waits for the GUI thread.
    TRtkStatusForm(SatioHelper& device, std::function<void(RtkTexts)> post);
    // Stops a poller that still runs.
    ~TRtkStatusForm() override;
    // Connects to the view's shown and hidden notices (queued: they run on this thread).
    void Attach(TRtkStatusView* view);

    void FormShow();
    void FormClose();
    bool Polling() const { return poller_ != nullptr; }

private:
    SatioHelper& device_;
    std::function<void(RtkTexts)> post_;
    std::unique_ptr<RtkThread> poller_;
};

}  // namespace vexacfg
