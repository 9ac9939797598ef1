/*
 * Provides a colour editor for a list of scene items. Each item has red, green and blue scroll
 * bars, an opacity bar and a visibility box. SetList fills the list; choosing a row reads that
 * item's stored colour into the controls, and every later control change is applied to the scene
 * at once and marks the item as changed. The changed item is written to the ini files by Save,
 * before another row is chosen, or on Close. filling_ holds back control signals while the form
 * itself sets values, and selected_ and changed_ track the item being edited.
 */
#include "FergValForm.h"

#include "IniUtils.h"
#include "Log.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>

TFormFergVal::TFormFergVal(std::function<IColourScene*()> scene, std::function<std::string()> mainIni,
                           std::function<std::string()> journal, QWidget* parent)
    : QDialog(parent), scene_(std::move(scene)), mainIni_(std::move(mainIni)), journal_(std::move(journal)) {
    setObjectName("FormFergVal");
    setWindowTitle("Color settings");
    auto* grid = new QGridLayout(this);
    LBColorFileName = new QListWidget(this);
    LBColorFileName->setObjectName("LBColorFileName");
    grid->addWidget(LBColorFileName, 0, 0, 6, 1);
    // Each bar gets a caption in column 1 and the bar in column 2, and any move applies the colour
    // through ControlsChanged.
    const auto bar = [&](const char* name, const char* label, int max, int row) {
        auto* b = new QScrollBar(Qt::Horizontal, this);
        b->setObjectName(name);
        b->setRange(0, max);
        grid->addWidget(new QLabel(label, this), row, 1);
        grid->addWidget(b, row, 2);
        connect(b, &QScrollBar::valueChanged, this, [this] { ControlsChanged(); });
        return b;
    };
    ScrollBarR = bar("ScrollBarR", "Red", 255, 0);
    ScrollBarG = bar("ScrollBarG", "Green", 255, 1);
    ScrollBarB = bar("ScrollBarB", "Blue", 255, 2);
    // The opacity bar runs 0..116, and AlphaFromScrollBar turns its position into the stored
    // alpha.
    ScrollBarA = bar("ScrollBarA", "Opacity", 116, 3);
    CBVisible = new QCheckBox("Visible", this);
    CBVisible->setObjectName("CBVisible");
    grid->addWidget(CBVisible, 4, 1, 1, 2);
    connect(CBVisible, &QCheckBox::toggled, this, [this] { ControlsChanged(); });
    auto* save = new QPushButton("&Save", this);
    save->setObjectName("Button2");
    auto* close = new QPushButton("&Close", this);
    close->setObjectName("ButtonClose");
    grid->addWidget(save, 5, 1);
    grid->addWidget(close, 5, 2);
    connect(save, &QPushButton::clicked, this, [this] {
        KeyClick();
        SaveSelected();
        // After an explicit save, Close and a row change no longer save again.
        changed_ = false;
    });
    connect(close, &QPushButton::clicked, this, [this] { ButtonCloseClick(); });
    connect(LBColorFileName, &QListWidget::currentRowChanged, this, [this](int row) { LBColorFileNameClick(row); });
}

void TFormFergVal::SetList(std::vector<TColourItem> items, std::string sideIni) {
    items_ = std::move(items);
    sideIni_ = std::move(sideIni);
    // Any negative selection leaves all controls disabled when the form is next shown.
    selected_ = -2;
    changed_ = false;
    // Clearing and refilling the list emits currentRowChanged; filling_ stops LBColorFileNameClick
    // from saving or reading during that.
    filling_ = true;
    LBColorFileName->clear();
    for (const TColourItem& item : items_) LBColorFileName->addItem(QString::fromStdString(item.Name));
    LBColorFileName->setCurrentRow(-1);
    filling_ = false;
}

void TFormFergVal::SetAllColors() {
    IColourScene* scene = scene_ ? scene_() : nullptr;
    if (!scene) return;
    ::SetAllColors(*scene, items_, sideIni_, mainIni_ ? mainIni_() : std::string());
}

void TFormFergVal::showEvent(QShowEvent* e) {
    const bool any = selected_ >= 0;
    // The controls are usable only when a row is selected; the casts give the mixed list one
    // element type.
    for (QWidget* w : {static_cast<QWidget*>(ScrollBarR), static_cast<QWidget*>(ScrollBarG),
                       static_cast<QWidget*>(ScrollBarB), static_cast<QWidget*>(ScrollBarA),
                       static_cast<QWidget*>(CBVisible)})
        w->setEnabled(any);
    QDialog::showEvent(e);
}

void TFormFergVal::LBColorFileNameClick(int row) {
    if (filling_) return;
    // The item edited before is stored first when it changed.
    if (changed_ && selected_ >= 0 && selected_ != row) SaveSelected();
    selected_ = row;
    changed_ = false;
    if (row < 0 || row >= static_cast<int>(items_.size())) return;
    TFileColour c;
    try {
        // If reading fails, the error is logged and the item's default colour for its position and
        // name is used instead.
        c = ReadFileColour(items_[static_cast<size_t>(row)], sideIni_, mainIni_ ? mainIni_() : std::string());
    } catch (const std::exception& ex) {
        platform::warnLog("colours", ex.what());
        c = DefaultFileColour(items_[static_cast<size_t>(row)].Position, items_[static_cast<size_t>(row)].Name);
    }
    // While the values are set, filling_ keeps ControlsChanged from marking the new item as
    // changed or repainting it.
    filling_ = true;
    // Red is in the low byte, green in the next and blue above it: 0xFF8040 gives R 64, G 128, B
    // 255.
    ScrollBarR->setValue(c.Color & 0xFF);
    ScrollBarG->setValue((c.Color >> 8) & 0xFF);
    ScrollBarB->setValue((c.Color >> 16) & 0xFF);
    ScrollBarA->setValue(c.Alpha);
    CBVisible->setChecked(c.Visible);
    // The machine model's visibility cannot be toggled; every other item's box can be.
    CBVisible->setEnabled(items_[static_cast<size_t>(row)].FileNo != kMachineModelFileNo);
    for (QScrollBar* b : {ScrollBarR, ScrollBarG, ScrollBarB, ScrollBarA}) b->setEnabled(true);
    filling_ = false;
}

TFileColour TFormFergVal::FromControls() const {
    return {ColourValue(ScrollBarR->value(), ScrollBarG->value(), ScrollBarB->value()),
            AlphaFromScrollBar(ScrollBarA->value()), CBVisible->isChecked()};
}

void TFormFergVal::ControlsChanged() {
    // Changes are ignored while filling or without a valid selection, so a stray signal cannot
    // write to a wrong item.
    if (filling_ || selected_ < 0 || selected_ >= static_cast<int>(items_.size())) return;
    changed_ = true;
    if (IColourScene* scene = scene_ ? scene_() : nullptr)
        ApplyFileColour(*scene, items_[static_cast<size_t>(selected_)], FromControls());
}

void TFormFergVal::SaveSelected() {
    if (selected_ < 0 || selected_ >= static_cast<int>(items_.size())) return;
    try {
        // A write error is only logged; changed_ is still cleared by the caller.
        SaveFileColour(items_[static_cast<size_t>(selected_)], FromControls(), sideIni_,
                       mainIni_ ? mainIni_() : std::string(), journal_ ? journal_() : std::string("-1"));
    } catch (const std::exception& ex) {
        platform::warnLog("colours", ex.what());
    }
}

void TFormFergVal::ButtonCloseClick() {
    KeyClick();
    // Only an unsaved change is written before the dialog is accepted.
    if (changed_) SaveSelected();
    changed_ = false;
    accept();
}
