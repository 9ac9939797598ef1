/*
 * Builds the operations menu as a column of tall buttons and turns clicks into calls of the public
 * std::function callbacks, which the owner sets after construction. A callback left empty is
 * skipped, so its button then only runs KeyClick and, where the handler has one, the close.
 */
#include "OperationsForm.h"

#include "IniUtils.h"

#include <QPushButton>
#include <QVBoxLayout>

TOperationsForm::TOperationsForm(QWidget* parent, int userLevel) : QDialog(parent) {
    setObjectName("OperationsForm");
    setWindowTitle("Operations");
    auto* layout = new QVBoxLayout(this);
    // Buttons are added to the layout in call order, which fixes their order on screen. The
    // returned pointer fills the matching public member.
    const auto button = [&](const char* name, const char* caption) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(name);
        b->setMinimumHeight(60);
        layout->addWidget(b);
        return b;
    };
    ButtonRefLine = button("ButtonRefLine", "Create Reference Line");
    ButtonPLF = button("ButtonPLF", "Anpakke Line Float ");
    ButtonIredesCreator = button("ButtonIredesCreator", "Iredes point creator");
    ButtonLaunchAccuracyControl = button("ButtonLaunchAccuracyControl", "Accuracy Control");
    ButtonLinkDocuments = button("ButtonLinkDocuments", "Link Documents");
    Button1 = button("Button1", "Close");

    // Below level 5 the line-float button is greyed out. The accuracy-control and link-documents
    // buttons appear only from level 100.
    ButtonPLF->setEnabled(userLevel >= 5);
    ButtonLaunchAccuracyControl->setVisible(userLevel >= 100);
    ButtonLinkDocuments->setVisible(userLevel >= 100);

    // The menu closes before the callback runs, so the tool it opens takes the menu's place. The
    // line-float button leaves the menu open behind its editor.
    connect(ButtonRefLine, &QPushButton::clicked, this, [this] {
        KeyClick();
        close();
        if (CreateReferenceLine) CreateReferenceLine();
    });
    connect(ButtonPLF, &QPushButton::clicked, this, [this] {
        KeyClick();
        if (EditLineFloat) EditLineFloat();
    });
    connect(ButtonIredesCreator, &QPushButton::clicked, this, [this] {
        KeyClick();
        close();
        if (OpenIredesCreator) OpenIredesCreator();
    });
    connect(ButtonLaunchAccuracyControl, &QPushButton::clicked, this, [this] {
        close();
        if (OpenAccuracyControl) OpenAccuracyControl();
    });
    connect(ButtonLinkDocuments, &QPushButton::clicked, this, [] { KeyClick(); });
    connect(Button1, &QPushButton::clicked, this, [this] {
        KeyClick();
        close();
    });
}
