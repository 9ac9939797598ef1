/*
 * Edits a design's line-float rows in a three-column grid that is loaded from and saved to the PLF
 * file, with an on-screen keypad acting on the current cell. Every keypad key goes through
 * EditCell, which passes the current cell's text through a text function. The command buttons
 * insert or delete rows, check, save or close. A changed flag drives whether Save is enabled: load
 * and a successful save clear it, and user edits set it, while filling_ keeps the program's own
 * fills from setting it. Each show reloads the file, replacing whatever the grid held.
 */
#include "PLFEdit.h"

#include "DesignText.h"
#include "IniUtils.h"
#include "Log.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// These are the grid column indices that Rows and ShowRows map to TPlfRow's Surface, Position and
// Offset.
constexpr int kColumnSurface = 0, kColumnPosition = 1, kColumnOffset = 2;

// Builds a touch-sized button of at least 56 by 44 with a 14-point font. The caller places it and
// connects it.
QPushButton* keyButton(QWidget* parent, const QString& name, const QString& caption) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setMinimumSize(56, 44);
    QFont f = b->font();
    f.setPointSize(14);
    b->setFont(f);
    return b;
}

// A cell without an item, as in a freshly inserted row, reads as an empty string.
std::string cellText(const QTableWidget& grid, int row, int column) {
    const QTableWidgetItem* item = grid.item(row, column);
    return item ? item->text().toStdString() : std::string();
}

}  // namespace

TFormEditPLF::TFormEditPLF(QWidget* parent) : QDialog(parent) {
    setObjectName("FormEditPLF");
    setWindowTitle("Enter surface");
    setModal(true);
    auto* layout = new QHBoxLayout(this);

    auto* left = new QVBoxLayout;
    LabelFile = new QLabel("File:", this);
    LabelFile->setObjectName("LabelFile");
    left->addWidget(LabelFile);
    SGPLF = new QTableWidget(0, 3, this);
    SGPLF->setObjectName("SGPLF");
    SGPLF->setHorizontalHeaderLabels({"Surface", "Position", "Offset"});
    SGPLF->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    left->addWidget(SGPLF, 1);
    MemoPLF = new QPlainTextEdit(this);
    MemoPLF->setObjectName("MemoPLF");
    MemoPLF->setReadOnly(true);
    MemoPLF->setMaximumHeight(110);
    left->addWidget(MemoPLF);
    layout->addLayout(left, 1);

    auto* right = new QVBoxLayout;
    auto* keypad = new QGridLayout;
    // Keypad order: index i goes to row i / 3, column i % 3. So '7' lands top left and index 4,
    // '5', sits in the middle.
    const char* digits = "789456123";
    for (int i = 0; i < 9; ++i) {
        const QString d{QChar(digits[i])};
        QPushButton* b = keyButton(this, "Butt" + d, d);
        keypad->addWidget(b, i / 3, i % 3);
        // d is captured by value, so each button appends its own digit.
        connect(b, &QPushButton::clicked, this, [this, d] { Butt1Click(d); });
    }
    QPushButton* zero = keyButton(this, "Butt0", "0");
    connect(zero, &QPushButton::clicked, this, [this] { Butt1Click("0"); });
    QPushButton* decimal = keyButton(this, "ButtonDecimal", ",");
    connect(decimal, &QPushButton::clicked, this, [this] { ButtonDecimalClick(); });
    QPushButton* sign = keyButton(this, "ButtonSign", "+/-");
    connect(sign, &QPushButton::clicked, this, [this] { ButtonSignClick(); });
    QPushButton* erase = keyButton(this, "SpeedButton13", "CE");
    connect(erase, &QPushButton::clicked, this, [this] { SpeedButton13Click(); });
    keypad->addWidget(zero, 3, 0);
    keypad->addWidget(decimal, 3, 1);
    keypad->addWidget(sign, 3, 2);
    keypad->addWidget(erase, 4, 0, 1, 3);
    right->addLayout(keypad);

    // Each command is a name, a caption and a member-function pointer, and its lambda calls the
    // handler through this.
    struct Command {
        const char* name;
        const char* caption;
        void (TFormEditPLF::*handler)();
    } commands[] = {
        {"SBInsert", "&Insert Row", &TFormEditPLF::SBInsertClick},
        {"SBDelete", "&Delete Row", &TFormEditPLF::SBDeleteClick},
        {"ButtonCheckFile", "C&heck data", &TFormEditPLF::ButtonCheckFileClick},
        {"ButtSave", "&Save file", &TFormEditPLF::ButtSaveClick},
        {"ButtonClose", "&Close", &TFormEditPLF::ButtonCloseClick},
    };
    for (const Command& c : commands) {
        QPushButton* b = keyButton(this, c.name, c.caption);
        connect(b, &QPushButton::clicked, this, [this, h = c.handler] { (this->*h)(); });
        right->addWidget(b);
        // ButtSave must be set here, because the SetChanged call at the end of the constructor
        // enables or disables it.
        if (std::string_view(c.name) == "ButtSave") ButtSave = b;
    }
    right->addStretch(1);
    layout->addLayout(right);

    // A cell change made by the user marks the rows changed. Fills by ShowRows run with filling_
    // set and are ignored.
    connect(SGPLF, &QTableWidget::itemChanged, this, [this] {
        if (!filling_) SetChanged(true);
    });
    SetChanged(false);
}

// The design is stored before exec, so showEvent already sees the new PLF path.
void TFormEditPLF::Edit(const std::string& designFileName) {
    DesignFileName = designFileName;
    exec();
}

void TFormEditPLF::Edit() { exec(); }

// Without a road there is no line-float file: the editor says so and offers nothing to edit or
// save, only "Close".
void TFormEditPLF::showEvent(QShowEvent* e) {
    const bool hasFile = !PLFFileName().empty();
    LabelFile->setText(QString::fromStdString(hasFile ? "File: " + ::DesignFileName(PLFFileName())
                                                      : "File: no line-float file (no road design is active)"));
    // Only widgets whose parent is the dialog itself are switched: the keypad and command buttons,
    // the grid and the memo. The file label and Close stay usable.
    for (QWidget* w : findChildren<QWidget*>())
        if (w != LabelFile && w->objectName() != "ButtonClose" && w->parentWidget() == this) w->setEnabled(hasFile);
    LoadPLFFile();
    QDialog::showEvent(e);
}

void TFormEditPLF::LoadPLFFile() {
    TPlfRows rows;
    ::LoadPLFFile(PLFFileName(), rows);
    ShowRows(rows);
    MemoPLF->clear();
    SetChanged(false);
}

void TFormEditPLF::CheckPLFFile(bool trim) {
    TPlfRows rows = Rows();
    // The check works on a copy of the grid's rows and may rewrite it; the grid then shows the
    // result. Any message marks the rows changed, so the normalised rows can be saved.
    const auto memo = ::CheckPLFFile(rows, trim);
    MemoPLF->clear();
    for (const std::string& line : memo) MemoPLF->appendPlainText(QString::fromStdString(line));
    ShowRows(rows);
    if (!memo.empty()) SetChanged(true);
}

TPlfRows TFormEditPLF::Rows() const {
    TPlfRows rows;
    for (int r = 0; r < SGPLF->rowCount(); ++r)
        rows.push_back({cellText(*SGPLF, r, kColumnSurface), cellText(*SGPLF, r, kColumnPosition),
                        cellText(*SGPLF, r, kColumnOffset)});
    return rows;
}

void TFormEditPLF::ShowRows(const TPlfRows& rows) {
    filling_ = true;
    // Resizing first drops surplus rows. Each cell then gets a new item, which the table owns and
    // which replaces the old one.
    SGPLF->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const TPlfRow& row = rows[static_cast<size_t>(r)];
        SGPLF->setItem(r, kColumnSurface, new QTableWidgetItem(QString::fromStdString(row.Surface)));
        SGPLF->setItem(r, kColumnPosition, new QTableWidgetItem(QString::fromStdString(row.Position)));
        SGPLF->setItem(r, kColumnOffset, new QTableWidgetItem(QString::fromStdString(row.Offset)));
    }
    filling_ = false;
}

void TFormEditPLF::SetChanged(bool changed) {
    changed_ = changed;
    // Save is offered only when the rows have changed and there is a PLF path to write to.
    ButtSave->setEnabled(changed && !PLFFileName().empty());
}

void TFormEditPLF::EditCell(const std::function<std::string(const std::string&)>& edit) {
    KeyClick();
    const int row = SGPLF->currentRow(), column = SGPLF->currentColumn();
    // With no current cell nothing is edited. A cell without an item first gets an empty one, so
    // the edit starts from an empty string.
    if (row < 0 || column < 0) return;
    QTableWidgetItem* item = SGPLF->item(row, column);
    if (!item) {
        item = new QTableWidgetItem;
        SGPLF->setItem(row, column, item);
    }
    item->setText(QString::fromStdString(edit(item->text().toStdString())));
    SetChanged(true);
}

void TFormEditPLF::Butt1Click(const QString& digit) {
    // The digit is appended to the cell text: "12" and key 3 give "123".
    EditCell([&](const std::string& cell) { return cell + digit.toStdString(); });
}

void TFormEditPLF::ButtonDecimalClick() { EditCell(PlfCellDecimal); }
void TFormEditPLF::ButtonSignClick() { EditCell(PlfCellSign); }
void TFormEditPLF::SpeedButton13Click() { EditCell(PlfCellErase); }

void TFormEditPLF::SBInsertClick() {
    KeyClick();
    // An empty row is inserted above the current one, or as the first row when none is current
    // (currentRow -1 becomes 0).
    SGPLF->insertRow(std::max(SGPLF->currentRow(), 0));
    SetChanged(true);
}

void TFormEditPLF::SBDeleteClick() {
    KeyClick();
    const int row = SGPLF->currentRow();
    // Without a current row nothing is removed and the changed flag stays as it was.
    if (row < 0) return;
    SGPLF->removeRow(row);
    SetChanged(true);
}

void TFormEditPLF::ButtonCheckFileClick() {
    KeyClick();
    // The check button always runs the check with trimming.
    CheckPLFFile(true);
}

// A save that fails says so and keeps the rows marked as changed, so they are not taken for saved.
void TFormEditPLF::ButtSaveClick() {
    KeyClick();
    std::string error;
    if (!SavePLFFile(PLFFileName(), Rows(), error)) {
        const std::string text = "File not saved: " + error;
        MemoPLF->appendPlainText(QString::fromStdString(text));
        platform::warnLog("PLF", text);
        return;
    }
    SetChanged(false);
}

void TFormEditPLF::ButtonCloseClick() {
    KeyClick();
    accept();
}
