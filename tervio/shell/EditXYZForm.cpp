/*
 * Provides a dialog for entering one point's Northing, Easting and Elevation. The point can be
 * typed in on three value buttons, taken from the receiver position with an antenna height, or
 * derived from the tool position with three offsets, and it is then handed to SavePoint. Every
 * source writes X, Y and Z and then calls ShowValues, which writes them back into the button
 * captions. Number input, position sources and saving all go through the public std::function
 * members, and each one is checked before use; the value buttons, the receiver button and the
 * measure button do nothing without EnterNumber. LayOut places the widgets by hand on show and on
 * every resize.
 */
#include "EditXYZForm.h"

#include "Cal.h"
#include "IniUtils.h"

#include <algorithm>

#include <QEvent>
#include <QResizeEvent>
#include <QLabel>
#include <QPushButton>

namespace {
// Three decimals, so an X of 1234.5678 is shown as "Northing (X) 1234.568 m".
constexpr const char* kXPattern = "Northing (X) %1.3f m";
constexpr const char* kYPattern = "Easting (Y) %1.3f m";
constexpr const char* kZPattern = "Elevation (Z) %1.3f m";
}  // namespace

TFormEditXYZ::TFormEditXYZ(QWidget* parent) : QDialog(parent) {
    setObjectName("FormEditXYZ");
    setWindowTitle("Insert XYZ coordinates");
    // The default input opens the keypad on a local copy of the value and returns that copy as the
    // keypad leaves it, or nothing when KeypadNumber reports a cancel. It can be replaced after
    // construction.
    EnterNumber = [this](const QString& prompt, double value) -> std::optional<double> {
        if (!KeypadNumber(this, prompt, value)) return std::nullopt;
        return value;
    };
    const auto button = [this](const char* name, const char* caption) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(name);
        return b;
    };
    ButtonClose = button("ButtonClose", "Close");
    LabelCoordinates = new QLabel("Coordinates:", this);
    LabelCoordinates->setObjectName("LabelCoordinates");
    // The coordinates label and the L, S and dZ labels are watched so that eventFilter can catch a
    // double-click on them.
    LabelCoordinates->installEventFilter(this);
    LabelDH = new QLabel("Set DH", this);
    LabelDH->setObjectName("LabelDH");
    // This label is never shown; its text only serves as the keypad prompt for the antenna height.
    LabelDH->hide();
    const auto label = [this](const char* name, const char* caption) {
        auto* l = new QLabel(caption, this);
        l->setObjectName(name);
        l->setAlignment(Qt::AlignCenter);
        l->installEventFilter(this);
        return l;
    };
    LabelL = label("LabelL", "L");
    LabelS = label("LabelS", "S");
    LabelDZ = label("LabelDZ", "dZ");
    BBValX = button("BBValX", "");
    BBValY = button("BBValY", "");
    BBValZ = button("BBValZ", "");
    ButtonReceiver = button("ButtonReceiver", "Get From the Receiver");
    ButtonMeasure = button("ButtonMeasure", "Measuring point using A, B, dZ");
    ButtonSavePoint = button("ButtonSavePoint", "Save point");
    for (QPushButton* b : {BBValX, BBValY, BBValZ})
        connect(b, &QPushButton::clicked, this, [this, b] { ValueButtonClick(b); });
    connect(ButtonReceiver, &QPushButton::clicked, this, [this] { GetFromReceiverClick(); });
    connect(ButtonMeasure, &QPushButton::clicked, this, [this] { MeasureOffsetClick(); });
    connect(ButtonSavePoint, &QPushButton::clicked, this, [this] { SavePointClick(); });
    connect(ButtonClose, &QPushButton::clicked, this, [this] {
        KeyClick();
        close();
    });
    // The captions are filled once here so that the buttons show the starting values 0 before any
    // input.
    ShowValues();
}

void TFormEditXYZ::ShowValues() {
    BBValX->setText(QString::asprintf(kXPattern, X));
    BBValY->setText(QString::asprintf(kYPattern, Y));
    BBValZ->setText(QString::asprintf(kZPattern, Z));
}

void TFormEditXYZ::ValueButtonClick(QPushButton* button) {
    KeyClick();
    // The reference selects which coordinate is edited; any button other than BBValX or BBValY
    // maps to Z.
    double& value = button == BBValX ? X : button == BBValY ? Y : Z;
    if (!EnterNumber) return;
    // The prompt repeats the button's current caption, so the operator sees the old value; a
    // cancel leaves both the value and the captions unchanged.
    const auto v = EnterNumber("Change: " + button->text(), value);
    if (!v) return;
    value = *v;
    ShowValues();
    if (LogTabText) LogTabText(PointLogTabText(Z));
}

void TFormEditXYZ::GetFromReceiverClick() {
    KeyClick();
    if (!EnterNumber) return;
    // The previous DH is offered as the starting value, and a cancel here leaves DH and the point
    // as they were.
    const auto dh = EnterNumber(LabelDH->text(), DH);
    if (!dh) return;
    DH = *dh;
    // A missing Receiver or AltDiff callback gives zeros, so the point is computed from the origin
    // rather than skipped.
    const TSource r = Receiver ? Receiver() : TSource{};
    const TEnteredPoint p = FromReceiver(r.X, r.Y, r.Z, DH, AltDiff ? AltDiff() : 0.0);
    X = p.X;
    Y = p.Y;
    Z = p.Z;
    ShowValues();
}

void TFormEditXYZ::MeasureOffsetClick() {
    KeyClick();
    if (!EnterNumber) return;
    // Each of the three offsets starts at 0 on every use, and a cancel at any prompt leaves the
    // point untouched.
    const auto a = EnterNumber(LabelL->text(), 0);
    if (!a) return;
    const auto b = EnterNumber(LabelS->text(), 0);
    if (!b) return;
    const auto dz = EnterNumber(LabelDZ->text(), 0);
    if (!dz) return;
    const TSource t = BucketPos ? BucketPos() : TSource{};
    const TEnteredPoint p = OffsetFromTool(t.X, t.Y, t.Z, MachineDirection ? MachineDirection() : 0.0, *a, *b, *dz,
                                           AltDiff ? AltDiff() : 0.0);
    X = p.X;
    Y = p.Y;
    Z = p.Z;
    ShowValues();
}

void TFormEditXYZ::SavePointClick() {
    KeyClick();
    if (SavePoint) SavePoint(X, Y, Z);
}

bool TFormEditXYZ::eventFilter(QObject* watched, QEvent* e) {
    const bool sizingLabel = watched == LabelCoordinates || watched == LabelL || watched == LabelS || watched == LabelDZ;
    // A double-click on any of the four labels sets the form to 350 pixels high and is consumed;
    // every other event goes on to QDialog.
    if (sizingLabel && e->type() == QEvent::MouseButtonDblClick) {
        resize(width(), 350);
        return true;
    }
    return QDialog::eventFilter(watched, e);
}

void TFormEditXYZ::showEvent(QShowEvent* e) {
    // 60 % of the main window's height, 70 % of its width, centred on it.
    if (QWidget* main = parentWidget()) {
        const QRect r = main->geometry();
        const int w = r.width() * 7 / 10, h = r.height() * 6 / 10;
        // For example, a main window of 1000 by 800 at the origin gives a 700 by 480 form placed
        // at (150, 160).
        setGeometry(r.left() + (r.width() - w) / 2, r.top() + (r.height() - h) / 2, w, h);
    }
    // The geometry has just been set, so the widgets are placed before the first paint.
    LayOut();
    QDialog::showEvent(e);
}

void TFormEditXYZ::resizeEvent(QResizeEvent* e) {
    // The stack keeps its proportions when the form is made 350 pixels high.
    QDialog::resizeEvent(e);
    LayOut();
}

void TFormEditXYZ::LayOut() {
    // "Close" on top, the label, then the six buttons stacked, each (height - label - 70) / 7.
    const int w = width();
    const int labelH = LabelCoordinates->sizeHint().height();
    // The seven buttons get equal heights of at least 20 pixels; at 350 high with a 20-pixel label
    // that is (350 - 20 - 70) / 7 = 37.
    const int bh = std::max(20, (height() - labelH - 70) / 7);
    int y = 5;
    ButtonClose->setGeometry(5, y, w - 10, bh);
    y += bh + 5;
    // The keypad labels L, S and dZ share the label's row, at its right end.
    const int small = std::max(30, w / 12);
    LabelCoordinates->setGeometry(5, y, w - 10 - 3 * small, labelH);
    int x = w - 5 - 3 * small;
    for (QLabel* l : {LabelL, LabelS, LabelDZ}) {
        l->setGeometry(x, y, small, labelH);
        x += small;
    }
    y += labelH + 5;
    for (QPushButton* b : {BBValX, BBValY, BBValZ, ButtonReceiver, ButtonMeasure, ButtonSavePoint}) {
        b->setGeometry(5, y, w - 10, bh);
        y += bh + 5;
    }
}
