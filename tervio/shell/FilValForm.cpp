/*
 * Builds and runs the two modal list choosers. Each constructor stacks the banner, a row of two
 * large buttons, a caption and the list, and wires the buttons so that the confirming one accepts
 * and Cancel rejects, each after KeyClick. Choose refills the list, runs exec() and turns the
 * outcome into an optional that is empty on reject. showEvent sizes the dialog over the main
 * window just before every show, so it follows that window's current size. The surface chooser
 * also carries a height mode in three radio buttons and calls updateLayout_ on OK before it
 * accepts.
 */
#include "FilValForm.h"

#include "Banner.h"

#include "IniUtils.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// The object name is what showEvent looks the button up by with findChild, so "ButtonRead",
// "ButtonOK" and "ButtonCancel" must stay the same here and there.
QPushButton* bigButton(QWidget* parent, const char* name, const char* caption) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    QFont f = b->font();
    f.setPointSize(18);
    b->setFont(f);
    return b;
}

QLabel* banner(QWidget* parent) {
    auto* image = new QLabel(parent);
    image->setObjectName("Image1");
    image->setPixmap(MainBannerPicture());
    image->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return image;
}

// The list gets the same 18-point font as the buttons, so rows are large enough to tap.
QListWidget* fileList(QWidget* parent) {
    auto* list = new QListWidget(parent);
    list->setObjectName("LBFiler");
    QFont f = list->font();
    f.setPointSize(18);
    list->setFont(f);
    return list;
}

// Clearing first lets one dialog be reused across calls without rows piling up; rows keep the
// order of `entries`, so a row number returned by Choose is an index into `entries`.
void fill(QListWidget& list, const std::vector<std::string>& entries) {
    list.clear();
    for (const std::string& e : entries) list.addItem(QString::fromStdString(e));
}

// Over the whole main window, the two buttons each a tenth of the height.
void coverParent(QDialog& d, const std::vector<QPushButton*>& buttons) {
    // Without a parent the dialog keeps its own geometry. Button height is a tenth of the dialog's
    // height with a floor of 40 px: a window 768 px high gives 76 px buttons, one under 400 px
    // high gives 40.
    if (QWidget* p = d.parentWidget()) d.setGeometry(p->window()->geometry());
    for (QPushButton* b : buttons) b->setFixedHeight(std::max(40, d.height() / 10));
}

}  // namespace

TFormFilVal::TFormFilVal(QWidget* parent) : QDialog(parent) {
    setObjectName("FormFilVal");
    setWindowTitle("File selection");
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    Image1 = banner(this);
    layout->addWidget(Image1);
    auto* buttons = new QHBoxLayout;
    auto* read = bigButton(this, "ButtonRead", "Read");
    auto* cancel = bigButton(this, "ButtonCancel", "Cancel");
    buttons->addWidget(read);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    Label1 = new QLabel("Several files found,select:", this);
    Label1->setObjectName("Label1");
    layout->addWidget(Label1);
    LBFiler = fileList(this);
    layout->addWidget(LBFiler, 1);
    // The key click sounds before accept() closes the dialog and ends exec() in Choose.
    connect(read, &QPushButton::clicked, this, [this] {
        KeyClick();
        accept();
    });
    connect(cancel, &QPushButton::clicked, this, [this] {
        KeyClick();
        reject();
    });
    // A double click accepts without the key click that the buttons give.
    connect(LBFiler, &QListWidget::itemDoubleClicked, this, [this] { accept(); });
}

void TFormFilVal::showEvent(QShowEvent* e) {
    // The buttons are found by object name because the constructor keeps no member for them.
    coverParent(*this, {findChild<QPushButton*>("ButtonRead"), findChild<QPushButton*>("ButtonCancel")});
    QDialog::showEvent(e);
}

// The result is read after exec() returns, from the list as the user left it.
std::optional<int> TFormFilVal::Choose(const std::vector<std::string>& entries) {
    fill(*LBFiler, entries);
    if (exec() != QDialog::Accepted) return std::nullopt;
    const int row = LBFiler->currentRow();
    // A current row can remain while nothing is highlighted; requiring a selected item means an
    // accept with no visible choice returns nothing, the same as Cancel.
    if (row < 0 || LBFiler->selectedItems().isEmpty()) return std::nullopt;
    return row;
}

// `updateLayout` may be empty; the OK handler then only accepts.
TFormSurfaceSelection::TFormSurfaceSelection(QWidget* parent, std::function<void()> updateLayout)
    : QDialog(parent), updateLayout_(std::move(updateLayout)) {
    setObjectName("FormSurfaceSelection");
    setWindowTitle("Surface selection");
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    Image1 = banner(this);
    layout->addWidget(Image1);
    auto* buttons = new QHBoxLayout;
    auto* ok = bigButton(this, "ButtonOK", "OK");
    auto* cancel = bigButton(this, "ButtonCancel", "Cancel");
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    Label1 = new QLabel("Välj yta", this);
    Label1->setObjectName("Label1");
    layout->addWidget(Label1);
    auto* body = new QHBoxLayout;
    LBFiler = fileList(this);
    body->addWidget(LBFiler, 1);
    auto* group = new QGroupBox("Select Height / Välj höjd", this);
    group->setObjectName("RGHeight");
    auto* radios = new QVBoxLayout(group);
    RB1Auto = new QRadioButton("Automatic (under skopan)", group);
    RB1Auto->setObjectName("RB1Auto");
    RBSurface = new QRadioButton("Surface slope / flate", group);
    RBSurface->setObjectName("RBSurface");
    RBHeight = new QRadioButton("Surface edge height / side line", group);
    RBHeight->setObjectName("RBHeight");
    for (QRadioButton* r : {RB1Auto, RBSurface, RBHeight}) radios->addWidget(r);
    body->addWidget(group);
    layout->addLayout(body, 1);
    // updateLayout_ runs before accept(), while the dialog is still open, and only when a function
    // was given.
    connect(ok, &QPushButton::clicked, this, [this] {
        KeyClick();
        if (updateLayout_) updateLayout_();
        accept();
    });
    connect(cancel, &QPushButton::clicked, this, [this] {
        KeyClick();
        reject();
    });
    // A single click only gives the key click; the list itself moves the selection.
    connect(LBFiler, &QListWidget::itemClicked, this, [] { KeyClick(); });
    connect(LBFiler, &QListWidget::itemDoubleClicked, this, [this] { accept(); });
}

void TFormSurfaceSelection::showEvent(QShowEvent* e) {
    coverParent(*this, {findChild<QPushButton*>("ButtonOK"), findChild<QPushButton*>("ButtonCancel")});
    QDialog::showEvent(e);
}

std::optional<TFormSurfaceSelection::Choice> TFormSurfaceSelection::Choose(const std::vector<std::string>& entries,
                                                                           int selected, int mode) {
    fill(*LBFiler, entries);
    // A row outside 0..count-1, such as -1, leaves the list with no current row. The next line
    // checks the radio button for `mode`: 1 is surface slope, 2 edge height, and any other value,
    // such as 0 or 5, falls back to automatic.
    if (selected >= 0 && selected < LBFiler->count()) LBFiler->setCurrentRow(selected);
    (mode == 1 ? RBSurface : mode == 2 ? RBHeight : RB1Auto)->setChecked(true);
    if (exec() != QDialog::Accepted) return std::nullopt;
    Choice c;
    // Unlike TFormFilVal::Choose, an accept with nothing selected still returns a Choice, with
    // Index -1, so the caller gets the height mode anyway.
    c.Index = LBFiler->selectedItems().isEmpty() ? -1 : LBFiler->currentRow();
    // The inverse of the mapping applied before exec(): surface slope gives 1, edge height 2, and
    // anything else 0.
    c.Mode = RBSurface->isChecked() ? 1 : RBHeight->isChecked() ? 2 : 0;
    return c;
}
