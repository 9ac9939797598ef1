// The "Output stream configuration" window: the streams the receiver sends on its four output
// ports, with adding, changing the interval of, switching off and saving them. The view (GUI
// thread) holds the grid and the message dialog; the controller (tool thread) talks to the
// receiver and reads the grid back through the view.
#pragma once
#include <QDialog>
#include <QObject>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "MultiStreamText.h"

class QTableWidget;
class QPushButton;

namespace vexacfg {

class GuiLink;
class SatioHelper;
class TMsgInputForm;
class ToolUi;

class TMultiStreamConfigView : public QDialog {
    Q_OBJECT
public:
    explicit TMultiStreamConfigView(QWidget* owner);

    // GUI thread only.
    // The grid refilled: the title row, then one row per stream; with none, one blank row.
    void SetRows(const std::vector<StreamRow>& rows);
    // The stream of the grid's current row; nothing when that row is blank.
    std::optional<StreamRow> CurrentStream() const;
    TMsgInputForm* MessageDialog() const { return dialog_; }

Q_SIGNALS:
    void buttonClicked(int button);   // 1 "Add new stream" ... 4 "Save settings"
    void hidden();

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void fitColumns();   // each column as wide as its widest cell

    QTableWidget* grid_;
    QPushButton* buttons_[4];
    TMsgInputForm* dialog_;
};

class TMultiStreamConfigform : public QObject {
    Q_OBJECT
public:
    // `ui` shows this window's boxes; `closed` runs here when the window has been closed.
    TMultiStreamConfigform(SatioHelper& device, ToolUi& ui, std::shared_ptr<GuiLink> link, TMultiStreamConfigView* view,
                           std::function<void()> closed);
    void Attach();

    // Shows the window (modal to the main window) and reads the streams.
    void Show();
    void ReadStreams();
    // The message dialog's three boxes as one command; the grid is read again when it is answered.
    void SendStreamCommand(const QString& message, const QString& interval, const QString& port);
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();

private:
    // The message dialog, its boxes set up by `prepare` on the GUI thread; the three texts on OK.
    std::optional<std::array<QString, 3>> runDialog(std::function<void(TMsgInputForm*)> prepare);
    std::optional<StreamRow> currentStream();

    SatioHelper& device_;
    ToolUi& ui_;
    std::shared_ptr<GuiLink> link_;
    TMultiStreamConfigView* const view_;
    std::function<void()> closed_;
};

}  // namespace vexacfg
