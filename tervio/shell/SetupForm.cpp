/*
 * Builds the "Create profile" dialog on a grid: the six profile buttons (left column group, right
 * column group), point rows at rows 3 and 4, and the action row at 5. It reaches the rest of the
 * program only through TSetupHost callbacks, each checked before use. Dimensions are loaded on
 * every show, and each edit is stored at once in metres. Generate reads the buttons, writes the
 * surface file and hands its path to LoadAndGuide. Pick closes the dialog with pick state 1 or 2;
 * on a later show, state 3 or 4 brings in picked node 0 or 1.
 */
#include "SetupForm.h"

#include "IniUtils.h"

#include <QGridLayout>
#include <QLabel>

#include <ctime>

TBitBtnValueButton::TBitBtnValueButton(const QString& pattern, QWidget* parent) : QPushButton(parent) {
    // The pattern is set before SetNewValue(0), so the first caption already uses it.
    value_.Pattern = pattern.toStdString();
    SetNewValue(0);
}

// The caption is the text value_ gives for v with the stored pattern.
void TBitBtnValueButton::SetNewValue(double v) { setText(QString::fromStdString(value_.SetNewValue(v, {}))); }

namespace {
constexpr const char* kProfileNames[6] = {"BBValL1", "BBValL2", "BBValL2U", "BBValR1", "BBValR2", "BBValR2U"};
constexpr const char* kProfileLabels[6] = {"Left flat", "Left slope", "Left rise", "Right flat", "Right slope",
                                           "Right rise"};
constexpr const char* kPoint1Names[3] = {"BitBtnValueSetp1X", "BitBtnValueSetp1Y", "BitBtnValueSetp1Z"};
constexpr const char* kPoint2Names[3] = {"BitBtnValuesetp2X", "BitBtnValueSetp2Y", "BitBtnValuesetp2z"};
}  // namespace

TFormSetup::TFormSetup(TSetupHost host, QWidget* parent) : QDialog(parent), host_(std::move(host)) {
    setObjectName("FormSetup");
    setWindowTitle("Create profile");
    setSizeGripEnabled(true);
    auto* grid = new QGridLayout(this);
    for (int i = 0; i < 6; ++i) {
        auto* b = new TBitBtnValueButton("%1.0f mm", this);
        b->setObjectName(kProfileNames[i]);
        Profile[static_cast<size_t>(i)] = b;
        // The row is i % 3 and the column pair is (i / 3) * 2: i = 4 ("Right slope") puts its
        // label at row 1, column 2, and its button at column 3.
        grid->addWidget(new QLabel(kProfileLabels[i], this), i % 3, (i / 3) * 2);
        grid->addWidget(b, i % 3, (i / 3) * 2 + 1);
        connect(b, &QPushButton::clicked, this, [this, b, i] { BBValClick(b, i); });
    }
    const auto pointRow = [&](std::array<TBitBtnValueButton*, 3>& point, const char* const names[3], const char* label,
                              int row, QPushButton*& pick, QPushButton*& list, const char* pickName,
                              const char* listName) {
        grid->addWidget(new QLabel(label, this), row, 0);
        for (int c = 0; c < 3; ++c) {
            auto* b = new TBitBtnValueButton("%1.0f", this);
            b->setObjectName(names[c]);
            point[static_cast<size_t>(c)] = b;
            grid->addWidget(b, row, 1 + c);
            // Index -1 marks a point coordinate, which BBValClick does not store in the settings
            // file.
            connect(b, &QPushButton::clicked, this, [this, b] { BBValClick(b, -1); });
        }
        pick = new QPushButton("Pick", this);
        pick->setObjectName(pickName);
        list = new QPushButton("List", this);
        list->setObjectName(listName);
        grid->addWidget(pick, row, 4);
        grid->addWidget(list, row, 5);
    };
    pointRow(Point1, kPoint1Names, "Point 1", 3, ButtonPickPoint1, ButtonPickList1, "ButtonPickPoint1", "ButtonPickList1");
    pointRow(Point2, kPoint2Names, "Point 2", 4, ButtonPickPoint2, ButtonPickList2, "ButtonPickPoint2", "ButtonPickList2");
    ButtonSetDitch = new QPushButton("Generate", this);
    ButtonSetDitch->setObjectName("ButtonSetDitch");
    ButtonMeas = new QPushButton("Measure", this);
    ButtonMeas->setObjectName("ButtonMeas");
    ButtonMeas->setCheckable(true);
    ButtonExit = new QPushButton("Close", this);
    ButtonExit->setObjectName("ButtonExit");
    grid->addWidget(ButtonSetDitch, 5, 0, 1, 2);
    grid->addWidget(ButtonMeas, 5, 2, 1, 2);
    grid->addWidget(ButtonExit, 5, 4, 1, 2);

    connect(ButtonSetDitch, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(ButtonExit, &QPushButton::clicked, this, [this] { ButtonExitClick(); });
    connect(ButtonMeas, &QPushButton::clicked, this, [this] { ButtonMeasClick(); });
    // The dialog is rejected so the operator can click a marker in the view; the state (1 or 2)
    // tells the host which point is being picked.
    const auto pick = [this](int state) {
        KeyClick();
        if (host_.ProfilePickState) host_.ProfilePickState() = state;
        reject();
    };
    connect(ButtonPickPoint1, &QPushButton::clicked, this, [pick] { pick(1); });
    connect(ButtonPickPoint2, &QPushButton::clicked, this, [pick] { pick(2); });
    connect(ButtonPickList1, &QPushButton::clicked, this, [this] { PickList(Point1); });
    connect(ButtonPickList2, &QPushButton::clicked, this, [this] { PickList(Point2); });
}

void TFormSetup::showEvent(QShowEvent* e) {
    const TProfileDimensions d = ReadProfileDimensions(host_.IniFile ? host_.IniFile() : std::string());
    const double mm[6] = {d.L1, d.L2, d.L2U, d.R1, d.R2, d.R2U};
    // The values read are scaled by 1000 for the mm buttons, the inverse of the division by 1000
    // when a value is stored or the file is generated.
    for (size_t i = 0; i < 6; ++i) Profile[i]->SetNewValue(mm[i] * 1000);
    const int state = host_.ProfilePickState ? host_.ProfilePickState() : 0;
    if (host_.PickedNode) {
        if (state == 3)
            if (const auto p = host_.PickedNode(0)) SetPoint(Point1, *p);
        if (state == 4)
            if (const auto p = host_.PickedNode(1)) SetPoint(Point2, *p);
    }
    // The point captions are overwritten with three decimals, replacing the "%1.0f" pattern
    // caption.
    for (auto* b : Point1) b->setText(QString::number(b->Value(), 'f', 3));
    for (auto* b : Point2) b->setText(QString::number(b->Value(), 'f', 3));
    if (host_.MeasureMode) ButtonMeas->setChecked(host_.MeasureMode());
    QDialog::showEvent(e);
}

void TFormSetup::BBValClick(TBitBtnValueButton* b, int profileIndex) {
    KeyClick();
    if (!host_.EnterValue) return;
    // With no value (keypad cancelled), the button keeps its old value.
    const std::optional<double> v = host_.EnterValue(" " + b->text().toStdString(), b->Value());
    if (!v) return;
    b->SetNewValue(*v);
    if (profileIndex < 0) {
        b->setText(QString::number(*v, 'f', 3));
        return;
    }
    try {
        // The stored value is in metres: 1500 mm from the keypad is stored as 1.5. "-1" is passed
        // as the journal when the host gives none.
        StoreProfileDimension(kProfileKeys[profileIndex], *v / 1000, host_.JournalFile ? host_.JournalFile() : "-1",
                              host_.IniFile ? host_.IniFile() : std::string());
    } catch (const std::exception&) {
        // The value stays in the dialog; storing it is retried with the next change.
    }
}

void TFormSetup::SetPoint(std::array<TBitBtnValueButton*, 3>& point, const TWorldXYZ& p) {
    point[0]->SetNewValue(p.X);
    point[1]->SetNewValue(p.Y);
    point[2]->SetNewValue(p.Z);
    for (auto* b : point) b->setText(QString::number(b->Value(), 'f', 3));
}

TWorldXYZ TFormSetup::PointOf(const std::array<TBitBtnValueButton*, 3>& point) const {
    return {point[0]->Value(), point[1]->Value(), point[2]->Value()};
}

TXyzId TFormSetup::ReturnXYZfromCodeList() {
    const std::vector<TMarkerView> markers = host_.Markers ? host_.Markers() : std::vector<TMarkerView>{};
    const std::vector<std::string> lines = CodeListLines(markers, host_.FileName);
    const std::optional<std::string> chosen = host_.ChooseLine ? host_.ChooseLine(lines) : std::nullopt;
    return chosen ? CodeListChoice(markers, *chosen) : TXyzId{};
}

void TFormSetup::PickList(std::array<TBitBtnValueButton*, 3>& point) {
    KeyClick();
    const TXyzId r = ReturnXYZfromCodeList();
    // Id -1 (list cancelled or no marker found) leaves the point unchanged.
    if (r.Id != -1) SetPoint(point, {r.X, r.Y, r.Z});
}

void TFormSetup::Button1Click() {
    KeyClick();
    TProfileDimensions d;
    // The button values in mm become metres for the surface.
    d.L1 = Profile[0]->Value() / 1000, d.L2 = Profile[1]->Value() / 1000, d.L2U = Profile[2]->Value() / 1000;
    d.R1 = Profile[3]->Value() / 1000, d.R2 = Profile[4]->Value() / 1000, d.R2U = Profile[5]->Value() / 1000;
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    // localtime_r (POSIX) gives the local time used in the file name.
    localtime_r(&t, &local);
    const TProfileWriteResult r = WriteProfileSurface(host_.ProjectFolder ? host_.ProjectFolder() : std::string(),
                                                      host_.MachineID ? host_.MachineID() : std::string(), local,
                                                      PointOf(Point1), PointOf(Point2), d);
    // On failure the dialog stays open, so the operator can change the values and try again.
    if (!r.Ok) {
        if (host_.Error) host_.Error(r.Error);
        return;
    }
    if (host_.LoadAndGuide) host_.LoadAndGuide(r.Path);
    accept();
}

void TFormSetup::ButtonExitClick() {
    KeyClick();
    // Resetting the state means the next show brings in no picked node.
    if (host_.ProfilePickState) host_.ProfilePickState() = 0;
    reject();
}

void TFormSetup::ButtonMeasClick() {
    KeyClick();
    if (!host_.MeasureMode) return;
    // The host's flag is toggled through the reference, so the host sees the new mode at once.
    bool& on = host_.MeasureMode();
    on = !on;
    ButtonMeas->setChecked(on);
}
