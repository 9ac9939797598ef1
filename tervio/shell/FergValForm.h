// The colour dialog: colour, transparency and visibility of each loaded design file, of the
// logged points and of the machine model. Changes show at once; "&Save" stores the selected
// item, "&Close" stores it when it changed.
#pragma once
#include "FileColours.h"

#include <QDialog>

#include <functional>
#include <memory>

class QCheckBox;
class QListWidget;
class QScrollBar;

class TFormFergVal : public QDialog {
    Q_OBJECT
public:
    // `scene` gets every applied colour; `mainIni` and `journal` give the settings file.
    TFormFergVal(std::function<IColourScene*()> scene, std::function<std::string()> mainIni,
                 std::function<std::string()> journal, QWidget* parent = nullptr);

    // The list and the project's SIDE.INI, set before the dialog is shown and after each load.
    void SetList(std::vector<TColourItem> items, std::string sideIni);
    const std::vector<TColourItem>& Items() const { return items_; }
    const std::string& SideIni() const { return sideIni_; }
    // Stored or default values applied to every item.
    void SetAllColors();

    QListWidget* LBColorFileName = nullptr;
    QScrollBar *ScrollBarR = nullptr, *ScrollBarG = nullptr, *ScrollBarB = nullptr, *ScrollBarA = nullptr;
    QCheckBox* CBVisible = nullptr;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void LBColorFileNameClick(int row);
    void ControlsChanged();
    void SaveSelected();
    TFileColour FromControls() const;
    void ButtonCloseClick();

    std::function<IColourScene*()> scene_;
    std::function<std::string()> mainIni_, journal_;
    std::vector<TColourItem> items_;
    std::string sideIni_;
    int selected_ = -2;
    bool changed_ = false;
    bool filling_ = false;
};
