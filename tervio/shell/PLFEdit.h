// "Enter surface": the editor of a road design's widenings (its PLF file), with an on-screen
// keypad for the cells. The grid shows the rows; loading, checking and saving are the plain row
// functions of PlfRows.h, so the form only moves texts between the grid and the rows.
#pragma once
#include "PlfRows.h"

#include <QDialog>

#include <functional>
#include <string>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

class TFormEditPLF : public QDialog {
    Q_OBJECT
public:
    explicit TFormEditPLF(QWidget* parent = nullptr);

    // The road design whose widenings are edited; the PLF file sits beside it. The active
    // road's reader sets it; another design made active clears it.
    std::string DesignFileName;
    std::string PLFFileName() const { return PlfPathOf(DesignFileName); }

    // Gives the editor the design file and shows it modally.
    void Edit(const std::string& designFileName);
    // Shows the widenings of the current road (the one whose design file name was given last);
    // with no road the editor shows that there is no line-float file.
    void Edit();

    // The grid from the PLF file; a missing file leaves the grid empty.
    void LoadPLFFile();
    // Normalises the grid's rows, the check's messages in the memo.
    void CheckPLFFile(bool trim);
    TPlfRows Rows() const;
    bool Changed() const { return changed_; }

    QLabel* LabelFile = nullptr;
    QTableWidget* SGPLF = nullptr;
    QPlainTextEdit* MemoPLF = nullptr;
    QPushButton* ButtSave = nullptr;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void ShowRows(const TPlfRows& rows);
    void SetChanged(bool changed);
    // The current cell's text through `edit`; nothing without a current cell.
    void EditCell(const std::function<std::string(const std::string&)>& edit);
    void Butt1Click(const QString& digit);
    void ButtonDecimalClick();
    void ButtonSignClick();
    void SpeedButton13Click();
    void SBInsertClick();
    void SBDeleteClick();
    void ButtonCheckFileClick();
    void ButtSaveClick();
    void ButtonCloseClick();

    bool changed_ = false;
    bool filling_ = false;   // the grid is being filled by the program, not edited
};
