// Translating the forms and bringing a translation file up to date.
//
// A form is a top-level widget; its components are the objects under it with an objectName
// (widgets and actions), found by that name, which is the component name the translation keys
// use. Texts map to Qt as: Caption → window title (forms), label and button text, group-box title,
// action text, tab text (a page of a tab widget); Hint → tool tip; Lines → the lines of a
// plain-text edit; Items → combo-box items and the buttons of a radio group (TRadioGroupBox).
// Translation texts are always shown as plain text.
#pragma once
#include "IniLang.h"

#include <QGroupBox>
#include <QWidget>
#include <QStringList>

#include <filesystem>
#include <functional>
#include <vector>

class QButtonGroup;
class QListWidget;
class QWidget;

// A group box of radio buttons whose index is the chosen item.
class TRadioGroupBox : public QGroupBox {
    Q_OBJECT
public:
    TRadioGroupBox(const QString& title, const QStringList& items, int columns, QWidget* parent);
    int ItemIndex() const;
    // Checks the item (and runs the change signal) ; -1 clears the choice.
    void SetItemIndex(int index);
    QStringList Items() const;
    void SetItem(int index, const QString& text);
    int Count() const;
    QButtonGroup* Group() const { return group_; }

signals:
    // A click on an item by the user or SetItemIndex with another item.
    void Clicked(int index);

private:
    QButtonGroup* group_;
};

// The message texts other windows show: a hidden form of labels, translated like every other
// form ("FormLanguagetemp"), so that a translation file carries these texts as well.
class TFormLanguagetemp : public QWidget {
public:
    explicit TFormLanguagetemp(QWidget* parent);
    // The text of the label `name`; empty when there is no such label.
    QString Text(const char* name) const;
    // The English text of the label `name`, as the form is made; empty when there is no such label.
    static QString DefaultText(const char* name);
    // The labels the main window's tabs take their texts from, by tab index.
    static const char* TabLabel(int tab);
};

// Applies `ini` to each form: texts, then the font name and the size modifier (added on each
// application).
void TranslateForm(const std::vector<QWidget*>& forms, const TLanguageIni& ini, const QString& fontName,
                   int sizeModifier);

// Adds to the translation file `path` (written in `codePage`) every text of the forms that it
// lacks or has empty; existing texts stay. Components whose names begin with "out" are left out.
bool UpdateLanguageFile(const std::filesystem::path& path, int32_t codePage, const std::vector<QWidget*>& forms);

// Scans the translations again and lists their names in `list`, the one in use selected.
void FillLanguageList(QListWidget* list, TLanguageState& state, const std::filesystem::path& programFolder);

// Applies the language selected in `list`: `useLanguage` with its file at once, then [Common]
// Language := its code (plain write). Nothing when no entry is selected.
void SelectLanguage(QListWidget* list, TLanguageState& state, const std::function<void(const std::string&)>& useLanguage);
