// ToolUi over one window that lives on the GUI thread. Calls from the tool thread are queued into
// the GUI thread and waited for; the GUI thread itself never waits for the tool thread. Boxes and
// file dialogs are window-modal to the tool's window, so the host's own windows stay usable.
#pragma once
#include <QPointer>
#include <QWidget>
#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <mutex>

#include "ToolUi.h"

namespace vexacfg {

// The tool thread's way into the GUI thread. The GUI side can go first (the host quits): from
// then on nothing more runs there, and a call that was waiting returns instead of waiting on.
class GuiLink : public std::enable_shared_from_this<GuiLink> {
public:
    // Runs f on the GUI thread and returns when it has run there; false when the GUI side had gone.
    bool Run(std::function<void()> f);
    // Runs f on the GUI thread later; nothing when the GUI side has gone by then.
    void Post(std::function<void()> f);
    // Waits for an answer from the GUI thread; `fallback` when the GUI side goes first.
    template <class T>
    T Wait(std::future<T>& answer, T fallback) {
        while (answer.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready)
            if (gone_.load()) return fallback;
        try {
            return answer.get();
        } catch (const std::future_error&) {
            return fallback;
        }
    }
    // On the GUI thread, before the tool's windows are deleted there.
    void SetGone();
    bool Gone() const { return gone_.load(); }

private:
    std::recursive_mutex mutex_;   // held by the GUI thread while a posted call runs or the link goes
    std::atomic<bool> gone_{false};
};

class GuiToolUi : public ToolUi {
public:
    GuiToolUi(QWidget* window, std::shared_ptr<GuiLink> link) : window_(window), link_(std::move(link)) {}

    void SetText(const QString& component, const QString& text) override;
    QString Text(const QString& component) override;
    void SetVisible(const QString& component, bool visible) override;
    void SetEnabled(const QString& component, bool enabled) override;
    void SetProgress(const QString& component, int value) override;
    void Message(const QString& title, const QString& text) override;
    bool Question(const QString& title, const QString& text) override;
    QString OpenFile(const QString& title, const QString& filter, const QString& name = QString()) override;
    QString SaveFile(const QString& title, const QString& filter, const QString& name = QString()) override;
    QString ChooseSerialPort(const QStringList& lines) override;
    bool EditReceiverSettings(std::array<bool, 6>& on, QString& elevation) override;
    void SetItems(const QString& component, const QStringList& items) override;
    void SetItemIndex(const QString& component, int index) override;
    int ItemIndex(const QString& component) override;

private:
    template <class F>
    void onGui(F&& f);
    // Opens a dialog that `make` builds (parented to the window) and waits for its result.
    template <class Make>
    int dialogResult(Make&& make);

    QWidget* const window_;   // deleted by the session after the controllers are gone, or when the link goes
    std::shared_ptr<GuiLink> link_;
};

}  // namespace vexacfg
