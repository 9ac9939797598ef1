// The terminal "Terminaali": every message of the receiver as one line by its type, and a command
// entry. The view filters and shows the lines; its controller on the tool thread runs the reader
// while the window is shown and sends the typed commands.
#pragma once
#include <QAction>
#include <QByteArray>
#include <QCheckBox>
#include <QComboBox>
#include <QObject>
#include <QPlainTextEdit>
#include <QWidget>
#include <functional>
#include <memory>

#include "TerminalReader.h"

namespace vexacfg {

class SatioHelper;

class TerminalView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxLines = 10000;
    explicit TerminalView(QWidget* parent = nullptr);
    // One received message, as the reader copied it.
    void ShowMessage(int type, const QByteArray& bytes);

Q_SIGNALS:
    void shown();
    void hidden();
    void sendCommand(const QString& text);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void send();

    QPlainTextEdit* memo_;
    QComboBox* command_;
    QCheckBox* pause_;
    QCheckBox* showType_;
    QAction* nmea_;
    QAction* proprietary_;
    QAction* corrections_;
};

class TerminalController : public QObject {
public:
    // `post` hands a received message to the view (queued, a copy).
    TerminalController(SatioHelper& device, std::function<void(int, QByteArray)> post);
    ~TerminalController() override;
    // Connects to the view's requests (queued: they run on the controller's thread).
    void Attach(TerminalView* view);

    void Shown();
    void Hidden();
    void Send(const QString& text);
    bool ReaderPaused() const { return reader_ && reader_->Paused(); }

private:
    SatioHelper& device_;
    std::function<void(int, QByteArray)> post_;
    std::unique_ptr<TerminalReader> reader_;
};

}  // namespace vexacfg
