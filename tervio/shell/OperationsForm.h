// "Operations": the field tools' menu (reference line, line-float editor, drill plans, accuracy
// control), its entries shown and enabled by the user level.
#pragma once
#include <QDialog>

#include <functional>

class QPushButton;

class TOperationsForm : public QDialog {
    Q_OBJECT
public:
    TOperationsForm(QWidget* parent, int userLevel);

    std::function<void()> CreateReferenceLine;
    std::function<void()> EditLineFloat;
    std::function<void()> OpenIredesCreator;
    std::function<void()> OpenAccuracyControl;

    QPushButton* ButtonRefLine = nullptr;
    QPushButton* ButtonPLF = nullptr;
    QPushButton* ButtonIredesCreator = nullptr;
    QPushButton* ButtonLaunchAccuracyControl = nullptr;
    QPushButton* ButtonLinkDocuments = nullptr;
    QPushButton* Button1 = nullptr;
};
