/*
 * Runs the accuracy control dialog. The constructor gives Message a message box and Now the
 * filesystem clock. Sources, RecordBase, CheckIntervalDays and MessageText are optional, and each
 * use checks that they are set. While the form is shown, TimerUpdate copies the source texts into
 * the labels every 500 ms and rates them. Accept builds a log record from those labels.
 * StartReminder arms an hourly timer whose single tick shows the reminder if the check is still
 * overdue.
 */
#include "AccuracyControlForm.h"

#include "IniUtils.h"
#include "Localisation.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <ctime>

namespace {
constexpr int kUpdateMs = 500;
// One hour in milliseconds.
constexpr int kReminderMs = 3600000;

void ratingLook(QLabel* label, TAccuracyRating r, const QString& text) {
    // Indexed by the rating's enum value (None, Poor, Average, Excellent). None gets no colour.
    static constexpr const char* kColours[] = {"", "color: red;", "color: yellow;", "color: lime;"};
    label->setText(text);
    label->setStyleSheet(kColours[static_cast<int>(r)]);
}

// The text-store label of each rating's words.
constexpr const char* kRatingLabels[] = {"", "LabelAccuracyPoor", "LabelAccuracyAverage", "LabelAccuracyExcellent"};
}  // namespace

TFormAccuracyControl::TFormAccuracyControl(QWidget* parent) : QDialog(parent) {
    setObjectName("FormAccuracyControl");
    setWindowTitle("Accuracy control");
    setStyleSheet("TFormAccuracyControl { background: #202020; } QLabel { color: white; font-size: 16pt; }");
    Message = [this](const QString& title, const QString& text) { QMessageBox::information(this, title, text); };
    Now = [] { return std::filesystem::file_time_type::clock::now(); };
    auto* layout = new QVBoxLayout(this);
    const auto label = [this](const char* name) {
        auto* l = new QLabel(this);
        l->setObjectName(name);
        return l;
    };
    auto* point = new QGroupBox("Point", this);
    auto* pl = new QVBoxLayout(point);
    for (QLabel** l : {&LabelX, &LabelY, &LabelZ}) {
        *l = label(l == &LabelX ? "LabelX" : l == &LabelY ? "LabelY" : "LabelZ");
        pl->addWidget(*l);
    }
    auto* diffs = new QGroupBox("Difference", this);
    auto* dl = new QVBoxLayout(diffs);
    Labeldl = label("Labeldl");
    Labelds = label("Labelds");
    Labeldz = label("Labeldz");
    for (QLabel* l : {Labeldl, Labelds, Labeldz}) dl->addWidget(l);
    auto* row = new QHBoxLayout;
    row->addWidget(point);
    row->addWidget(diffs);
    layout->addLayout(row);
    LabelAccuracy = label("LabelAccuracy");
    LabelAccuracy->setAlignment(Qt::AlignCenter);
    layout->addWidget(LabelAccuracy);
    auto* buttons = new QHBoxLayout;
    Button1 = new QPushButton("Accept", this);
    Button1->setObjectName("Button1");
    ButtonClose = new QPushButton("Close", this);
    ButtonClose->setObjectName("ButtonClose");
    for (QPushButton* b : {Button1, ButtonClose}) {
        b->setMinimumHeight(60);
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);
    connect(Button1, &QPushButton::clicked, this, [this] { AcceptClick(); });
    connect(ButtonClose, &QPushButton::clicked, this, [this] { close(); });
    // A click on a label or group box closes the form like one on the form itself.
    for (QWidget* w : std::initializer_list<QWidget*>{point, diffs, LabelX, LabelY, LabelZ, Labeldl, Labelds, Labeldz, LabelAccuracy})
        w->setAttribute(Qt::WA_TransparentForMouseEvents);

    // This timer runs only while the form is shown: showEvent starts it and hideEvent stops it.
    TimerUpdate = new QTimer(this);
    TimerUpdate->setInterval(kUpdateMs);
    connect(TimerUpdate, &QTimer::timeout, this, [this] { UpdateTick(); });
    TimerReminder = new QTimer(this);
    TimerReminder->setInterval(kReminderMs);
    connect(TimerReminder, &QTimer::timeout, this, [this] { ReminderTick(); });
}

void TFormAccuracyControl::showEvent(QShowEvent* e) {
    // One tick before starting fills the labels at once rather than after the first 500 ms.
    UpdateTick();
    TimerUpdate->start();
    QDialog::showEvent(e);
}

void TFormAccuracyControl::hideEvent(QHideEvent* e) {
    TimerUpdate->stop();
    QDialog::hideEvent(e);
}

void TFormAccuracyControl::mousePressEvent(QMouseEvent* e) {
    // Labels and group boxes pass their presses through to here, so a press anywhere but on a
    // button closes the form.
    e->accept();
    close();
}

void TFormAccuracyControl::UpdateTick() {
    // Without Sources, the labels keep their texts and Rating is left as it was.
    if (!Sources) return;
    const TSources s = Sources();
    LabelX->setText(QString::fromStdString(s.X));
    LabelY->setText(QString::fromStdString(s.Y));
    LabelZ->setText(QString::fromStdString(s.Z));
    Labeldz->setText(QString::fromStdString(s.DZ));
    Labeldl->setText(QString::fromStdString(s.DL));
    Labelds->setText(QString::fromStdString(s.DS));
    Rating = RateAccuracy(s.DL, s.DS, s.DZ);
    QString text;
    // A None rating leaves the rating label empty and uncoloured. Otherwise its words come from
    // the rating's text-store label.
    if (Rating != TAccuracyRating::None) {
        const char* label = kRatingLabels[static_cast<int>(Rating)];
        text = MessageText ? MessageText(label) : TFormLanguagetemp::DefaultText(label);
    }
    ratingLook(LabelAccuracy, Rating, text);
}

bool TFormAccuracyControl::AcceptClick() {
    KeyClick();
    const auto shared = AccuracySharedFolder();
    // Without a shared folder, nothing is written and the user is told so.
    if (!shared) {
        Message("Accuracy control", "The shared folder is not set (HALVORIC_SHARED); nothing was logged.");
        return false;
    }
    // The logged values are the texts last mirrored onto the labels, not a fresh read of Sources.
    TAccuracyRecord r = RecordBase ? RecordBase() : TAccuracyRecord{};
    r.PointX = LabelX->text().toStdString();
    r.PointY = LabelY->text().toStdString();
    r.PointZ = LabelZ->text().toStdString();
    r.DL = Labeldl->text().toStdString();
    r.DS = Labelds->text().toStdString();
    r.DZ = Labeldz->text().toStdString();
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    // localtime_r converts to the local time zone, so the date and time are local, as in
    // "2024-05-01" style fields.
    localtime_r(&t, &local);
    char date[32], time[32];
    std::strftime(date, sizeof date, "%Y-%m-%d", &local);
    std::strftime(time, sizeof time, "%H:%M:%S", &local);
    r.Date = date;
    r.Time = time;
    std::string error;
    // On failure, the error text from AppendAccuracyRecord is shown as it is.
    if (!AppendAccuracyRecord(*shared, r, error)) {
        Message("Accuracy control", QString::fromStdString(error));
        return false;
    }
    Message("Accuracy control", "OK!");
    return true;
}

void TFormAccuracyControl::StartReminder() {
    const auto shared = AccuracySharedFolder();
    if (!shared) return;
    // Without CheckIntervalDays the interval is 0, so a log at least one whole day old is due.
    const int interval = CheckIntervalDays ? CheckIntervalDays() : 0;
    // A missing log, or no shared folder, never starts the reminder.
    if (AccuracyReminderDue(AccuracyLogPath(*shared), interval, Now())) TimerReminder->start();
}

void TFormAccuracyControl::ReminderTick() {
    // Stopping first makes the timer fire once, an hour after StartReminder.
    TimerReminder->stop();
    const auto shared = AccuracySharedFolder();
    if (!shared) return;
    int days = 0;
    const int interval = CheckIntervalDays ? CheckIntervalDays() : 0;
    const auto text = [this](const char* label) {
        return MessageText ? MessageText(label) : TFormLanguagetemp::DefaultText(label);
    };
    // Whether the check is due is tested again at the tick. A check logged during that hour
    // updates the log's write time, and then no message is shown.
    if (AccuracyReminderDue(AccuracyLogPath(*shared), interval, Now(), &days))
        Message("Info!", text("LabelAccuracyCheck1") + " " + QString::number(days) + " " + text("LabelAccuracyCheck2"));
}
