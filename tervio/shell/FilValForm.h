// The list choosers: the design-file list ("File selection") and the layer list with the height
// mode ("Surface selection"). Both cover the main window: the main window's banner on top, the
// buttons below it, then the list; the caller fills the list and reads the selected row after OK.
#pragma once
#include <QDialog>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QListWidget;
class QRadioButton;

class TFormFilVal : public QDialog {
    Q_OBJECT
public:
    explicit TFormFilVal(QWidget* parent = nullptr);
    // Shows `entries` modally; the selected row on "Read" (or a double click), nothing on Cancel or
    // when no row is selected.
    std::optional<int> Choose(const std::vector<std::string>& entries);

    QLabel* Image1 = nullptr;   // the main window's banner
    QLabel* Label1 = nullptr;
    QListWidget* LBFiler = nullptr;

protected:
    void showEvent(QShowEvent* e) override;
};

class TFormSurfaceSelection : public QDialog {
    Q_OBJECT
public:
    // `updateLayout` runs on OK (the main window lays itself out again).
    explicit TFormSurfaceSelection(QWidget* parent = nullptr, std::function<void()> updateLayout = {});

    struct Choice {
        int Index = -1;   // selected row, -1 none
        int Mode = 0;     // 0 automatic, 1 surface slope, 2 edge height / side line
    };
    // Shows `entries` with row `selected` and height mode `mode`; the choice on OK, nothing on Cancel.
    std::optional<Choice> Choose(const std::vector<std::string>& entries, int selected, int mode);

    QLabel* Image1 = nullptr;   // the main window's banner
    QLabel* Label1 = nullptr;
    QListWidget* LBFiler = nullptr;
    QRadioButton* RB1Auto = nullptr;
    QRadioButton* RBSurface = nullptr;
    QRadioButton* RBHeight = nullptr;

protected:
    void showEvent(QShowEvent* e) override;

private:
    std::function<void()> updateLayout_;
};
