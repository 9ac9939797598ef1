// The folder manager that Project > "Open Project Folder" opens, answered as the user does.
#pragma once
#include "CustomDrawTreeView.h"

#include "ModalAnswer.h"

#include <QPushButton>
#include <QString>
#include <QTest>
#include <QTreeWidget>

// When the folder manager comes up it chooses the project `name` below the root folder by a click
// on its first button; with no such project, or still open after the choice, it is closed by a
// click on its second.
inline void chooseProjectFolderWhenAsked(const QString& name) {
    answerModal<TCustomDrawForm>([name](TCustomDrawForm& d) {
        const auto found = d.TV1->findItems(name, Qt::MatchExactly);
        if (!found.isEmpty()) {
            d.TV1->setCurrentItem(found.front());
            QTest::mouseClick(d.Button1, Qt::LeftButton);
        }
        if (d.isVisible()) QTest::mouseClick(d.Button2, Qt::LeftButton);
    });
}
