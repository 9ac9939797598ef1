// "Accuracy control": the picked point and the tool's differences to it, mirrored twice a
// second and rated; "Accept" logs the check to the shared accuracy log, and a reminder comes
// when the last check is older than the configured number of days.
#pragma once
#include "AccuracyCheck.h"

#include <QDialog>

#include <filesystem>
#include <functional>
#include <string>

class QLabel;
class QPushButton;
class QTimer;

class TFormAccuracyControl : public QDialog {
    Q_OBJECT
public:
    explicit TFormAccuracyControl(QWidget* parent = nullptr);

    // The texts to mirror: the point pop-up's X, Y, Z and the main window's dZ, dL, dS panels.
    struct TSources {
        std::string X, Y, Z, DZ, DL, DS;
    };
    std::function<TSources()> Sources;
    // The record's fields that do not come from the labels (machine, direction, project,
    // satellites, PDOP); date and time are filled in here.
    std::function<TAccuracyRecord()> RecordBase;
    // The days setting and the clock of the reminder.
    std::function<int()> CheckIntervalDays;
    std::function<std::filesystem::file_time_type()> Now;
    // The message text of a label of the program's text store (the rating's words), in the
    // program's language; the store's English text when not given.
    std::function<QString(const char* label)> MessageText;
    // Shows a message (title, text); a test may answer it.
    std::function<void(const QString& title, const QString& text)> Message;

    // The mirror and rating of one tick.
    void UpdateTick();
    // Logs the check; true when the line was written.
    bool AcceptClick();
    // Starts the hourly reminder when the last check is too old (done once at start-up).
    void StartReminder();
    void ReminderTick();

    QLabel* LabelX = nullptr;
    QLabel* LabelY = nullptr;
    QLabel* LabelZ = nullptr;
    QLabel* Labeldz = nullptr;
    QLabel* Labeldl = nullptr;
    QLabel* Labelds = nullptr;
    QLabel* LabelAccuracy = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* ButtonClose = nullptr;
    QTimer* TimerUpdate = nullptr;
    QTimer* TimerReminder = nullptr;
    TAccuracyRating Rating = TAccuracyRating::None;

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
};
