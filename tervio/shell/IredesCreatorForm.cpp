/*
 * A dialog that lays out a rectangular drill hole pattern and writes it as a drill plan file. The
 * operator sets row and column counts and spacings with the keypad, records a start point and then
 * a direction point from the tool position, and presses Generate. PatternOrigin and
 * PatternDirection carry the state from one click to the next, and each step's button enables the
 * next one, so the steps run in that order. BucketPos, AltDiff, ProjectFolder and ReloadProject
 * may be empty; the code then falls back to a zero point, no height shift, no folder prefix and no
 * reload.
 */
#include "IredesCreatorForm.h"

#include "Cal.h"
#include "IniUtils.h"
#include "Numbers.h"

#include <QCheckBox>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>
#include <ctime>

TFormIredesCreator::TFormIredesCreator(QWidget* parent) : QDialog(parent) {
    setObjectName("FormIredesCreator");
    setWindowTitle("Iredes point creator");
    // KeypadNumber edits value in place, and its false return (a cancel) becomes no number at all.
    EnterNumber = [this](const QString& prompt, double value) -> std::optional<double> {
        if (!KeypadNumber(this, prompt, value)) return std::nullopt;
        return value;
    };
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    // The fields are read-only, so only the keypad opened by eventFilter changes them. The
    // "caption" property is the keypad's prompt.
    const auto edit = [&](const char* name, const char* caption, const char* value) {
        auto* e = new QLineEdit(value, this);
        e->setObjectName(name);
        e->setReadOnly(true);
        e->installEventFilter(this);
        e->setProperty("caption", QString(caption));
        form->addRow(caption, e);
        return e;
    };
    EditCountL = edit("EditCountL", "Row count (machine direction)", "1");
    EditSpacing = edit("EditSpacing", "Row spacing", "1");
    EditCountS = edit("EditCountS", "Column count (side direction)", "1");
    EditSpacing2 = edit("EditSpacing2", "Column spacing", "2");
    layout->addLayout(form);
    DualDir = new QCheckBox("Points to both directions from centerpoint", this);
    DualDir->setObjectName("DualDir");
    DualDir->setChecked(true);
    layout->addWidget(DualDir);
    auto* buttons = new QHBoxLayout;
    const auto button = [&](const char* name, const char* caption) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(name);
        b->setMinimumHeight(50);
        buttons->addWidget(b);
        return b;
    };
    ButtonStart = button("ButtonStart", "Start Point");
    ButtonDirection = button("ButtonDirection", "Direction Point");
    ButtonGenerate = button("ButtonGenerate", "Generate");
    ButtonClose = button("ButtonClose", "Close");
    layout->addLayout(buttons);
    LabelResult = new QLabel(this);
    LabelResult->setObjectName("LabelResult");
    layout->addWidget(LabelResult);
    connect(ButtonStart, &QPushButton::clicked, this, [this] { StartPointClick(); });
    connect(ButtonDirection, &QPushButton::clicked, this, [this] { DirectionPointClick(); });
    connect(ButtonGenerate, &QPushButton::clicked, this, [this] { GenerateClick(); });
    connect(ButtonClose, &QPushButton::clicked, this, [this] {
        KeyClick();
        close();
    });
}

// Each opening disables Direction and Generate, so a new pattern always needs a fresh start point
// first.
void TFormIredesCreator::Open() {
    ButtonDirection->setEnabled(false);
    ButtonGenerate->setEnabled(false);
    show();
    raise();
}

void TFormIredesCreator::showEvent(QShowEvent* e) {
    // At the main window's top edge, right-aligned with it.
    if (QWidget* main = parentWidget()) {
        const QRect r = main->frameGeometry();
        move(r.right() - frameGeometry().width() + 1, r.top());
    }
    QDialog::showEvent(e);
}

bool TFormIredesCreator::eventFilter(QObject* watched, QEvent* e) {
    // A release on any of the four fields opens the keypad and is consumed. Only the two count
    // fields get integer handling.
    if (e->type() == QEvent::MouseButtonRelease)
        for (QLineEdit* edit : {EditCountL, EditSpacing, EditCountS, EditSpacing2})
            if (watched == edit) {
                EditWithKeypad(edit, edit == EditCountL || edit == EditCountS);
                return true;
            }
    return QDialog::eventFilter(watched, e);
}

void TFormIredesCreator::EditWithKeypad(QLineEdit* edit, bool count) {
    if (!EnterNumber) return;
    const auto v = EnterNumber(edit->property("caption").toString(), static_cast<double>(StrToFloatSafe(edit->text().toStdString())));
    if (!v) return;
    double value = *v;
    // Counts are truncated and held at 1 or more: 2.7 becomes 2 and 0 becomes 1. Spacings keep up
    // to 10 significant digits and are not limited.
    if (count && value < 1) value = 1;
    edit->setText(count ? QString::number(static_cast<int>(value)) : QString::number(value, 'g', 10));
}

void TFormIredesCreator::StartPointClick() {
    KeyClick();
    const TToolPoint p = BucketPos ? BucketPos() : TToolPoint{};
    PatternOrigin[0] = p.X;
    PatternOrigin[1] = p.Y;
    // The stored height is the tool height less AltDiff, e.g. 105.2 - 0.3 = 104.9.
    PatternOrigin[2] = p.Z - (AltDiff ? AltDiff() : 0.0);
    ButtonDirection->setEnabled(true);
}

void TFormIredesCreator::DirectionPointClick() {
    KeyClick();
    const TToolPoint p = BucketPos ? BucketPos() : TToolPoint{};
    // atan2(dX, dY) is a bearing from the +Y axis toward +X. A point straight along +Y gives 0,
    // and a point along +X gives π/2.
    PatternDirection = std::atan2(p.X - PatternOrigin[0], p.Y - PatternOrigin[1]);
    ButtonGenerate->setEnabled(true);
}

std::optional<std::string> TFormIredesCreator::GenerateClick() {
    KeyClick();
    TDrillPatternInput in;
    in.OriginX = PatternOrigin[0];
    in.OriginY = PatternOrigin[1];
    in.OriginZ = PatternOrigin[2];
    in.Direction = PatternDirection;
    const auto count = [](QLineEdit* e) {
        const double v = static_cast<double>(StrToFloatSafe(e->text().toStdString()));
        // Text that reads below 1 or at 1e6 and above falls back to 1. This keeps the int
        // conversion in range and stops a bad field from asking for an empty or huge grid.
        return v >= 1 && v < 1e6 ? static_cast<int>(v) : 1;
    };
    in.RowCount = count(EditCountL);
    in.RowSpacing = static_cast<double>(StrToFloatSafe(EditSpacing->text().toStdString()));
    in.ColumnCount = count(EditCountS);
    in.ColumnSpacing = static_cast<double>(StrToFloatSafe(EditSpacing2->text().toStdString()));
    in.DualDir = DualDir->isChecked();
    const std::vector<TDrillHole> holes = DrillPattern(in);

    const std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    // tm_year counts from 1900 and tm_mon from 0, hence the offsets.
    const std::string path = (ProjectFolder ? ProjectFolder() : std::string()) +
                             DrillPlanFileName(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                                               local.tm_min, local.tm_sec);
    std::string error;
    // On failure the previous result line is cleared and the writer's message is shown. No project
    // reload happens.
    if (!WriteDrillPlan(path, holes, error)) {
        LabelResult->clear();
        QMessageBox::critical(this, "Iredes point creator", QString::fromStdString(error));
        return std::nullopt;
    }
    // An even count with the centred pattern gives one row or hole less: say what was written.
    int q0 = 0, q1 = 0, i0 = 0, i1 = 0;
    DrillIndexRange(in.RowCount, in.DualDir, q0, q1);
    DrillIndexRange(in.ColumnCount, in.DualDir, i0, i1);
    // q1 - q0 + 1 counts the indices DrillIndexRange reports, not the number typed in.
    LabelResult->setText(QString("%1 rows x %2 holes written").arg(q1 - q0 + 1).arg(i1 - i0 + 1));
    // The project reloads only after a successful write. The file's path is returned to the
    // caller.
    if (ReloadProject) ReloadProject();
    return path;
}
