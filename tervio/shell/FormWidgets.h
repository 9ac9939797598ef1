// Small builders the forms share: a named tab page with a vertical layout, and a named push button
// added to a row.
#pragma once
#include <QBoxLayout>
#include <QPushButton>
#include <QString>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWidget>

inline QWidget* AddTabPage(QTabWidget* tabs, const char* name, const QString& caption) {
    auto* w = new QWidget;
    w->setObjectName(name);
    new QVBoxLayout(w);
    tabs->addTab(w, caption);
    return w;
}

inline QPushButton* AddButton(QBoxLayout* row, QWidget* parent, const char* name, const char* caption) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    row->addWidget(b);
    return b;
}
