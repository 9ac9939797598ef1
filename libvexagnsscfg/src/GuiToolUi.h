// ToolUi over one window that lives on the GUI thread. Calls from the tool thread are queued into
// the GUI thread and waited for; the GUI thread itself never waits for the tool thread. Boxes and
// file dialogs are window-modal to the tool's window, so the host's own windows stay usable.
#pragma once
#include <QPointer>
#include <QWidget>

#include "ToolUi.h"

namespace vexacfg {

class GuiToolUi : public ToolUi {
public:
    explicit GuiToolUi(QWidget* window) : window_(window) {}

    void SetText(const QString& component, const QString& text) override;
    QString Text(const QString& component) override;
    void SetVisible(const QString& component, bool visible) override;
    void SetEnabled(const QString& component, bool enabled) override;
    void SetProgress(const QString& component, int value) override;
    void Message(const QString& title, const QString& text) override;
    bool Question(const QString& title, const QString& text) override;
    QString OpenFile(const QString& title, const QString& filter) override;
    QString SaveFile(const QString& title, const QString& filter) override;
    QString ChooseSerialPort(const QStringList& lines) override;

private:
    template <class F>
    void onGui(F&& f);
    // Opens a dialog that `make` builds (parented to the window) and waits for its result.
    template <class Make>
    int dialogResult(Make&& make);

    QWidget* const window_;   // deleted by the session only after the controllers are gone
};

}  // namespace vexacfg
