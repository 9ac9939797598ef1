/*
 * Builds the hidden form of message texts and a radio-button group box, then translates forms from
 * a language file and writes their present texts back into one. A form is a top-level window that
 * is not a menu, or the widget held directly by an MDI sub-window. Its components are the named
 * objects below it whose nearest form ancestor is that form, so the controls of a nested form
 * count only for that form. Captions, hints, plain-text lines and list items are read and set
 * through small per-type helpers, under keys built as form name, a dot, the component name and the
 * text kind, in the form's own section. The language list is scanned again from the program folder
 * each time it is filled, and choosing an entry applies its file before [Common] Language is
 * written.
 */
#include "Localisation.h"

#include "IniUtils.h"

#include <QAbstractButton>
#include <QAction>
#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabWidget>

#include <iterator>
#include <string_view>

// ---- TFormLanguagetemp ----

namespace {
// One message label: `name` becomes the label's object name (and so its translation key), `text`
// its English text.
struct TMessageText {
    const char* name;
    const char* text;
};
constexpr TMessageText kMessageTexts[] = {
    {"LabelTabTerrain", "Terrain"},
    {"LabelTabPoint", "Point"},
    {"LabelTabLine", "Line"},
    {"LabelTabDtmLine", "DTM+Line"},
    {"LabelTabGPS", "GPS"},
    {"LabelTabLog", "Log"},
    {"LabelBucketQuestion", "Change bucket measuringpoint ?"},
    {"LabelAccuracyPoor", "Poor"},
    {"LabelAccuracyAverage", "Average"},
    {"LabelAccuracyExcellent", "Excellent"},
    {"LabelBadAccuracy", "Bad accuracy, save anyway"},
    {"LabelSavePosition", "Save pos:"},
    {"LabelAccuracyCheck1", "Accuracy check last done"},
    {"LabelAccuracyCheck2", "days ago.Check accuracy ASAP."},
};
}  // namespace

// One label per table entry, one per grid row in table order, so a translation reaches each
// through the key "FormLanguagetemp.<name>.Caption".
TFormLanguagetemp::TFormLanguagetemp(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName("FormLanguagetemp");
    setWindowTitle("Language texts");
    auto* layout = new QGridLayout(this);
    int row = 0;
    for (const TMessageText& t : kMessageTexts) {
        auto* label = new QLabel(t.text, this);
        label->setObjectName(t.name);
        label->setTextFormat(Qt::PlainText);
        layout->addWidget(label, row++, 0);
    }
    // Never shown; the form exists only so that its labels are translated and collected like any
    // other form.
    hide();
}

// findChild searches all descendants, so this returns the label's current text, translated once
// TranslateForm has run.
QString TFormLanguagetemp::Text(const char* name) const {
    const auto* label = findChild<QLabel*>(name);
    return label ? label->text() : QString();
}

QString TFormLanguagetemp::DefaultText(const char* name) {
    for (const TMessageText& t : kMessageTexts)
        if (std::string_view(t.name) == name) return QString::fromLatin1(t.text);
    return {};
}

const char* TFormLanguagetemp::TabLabel(int tab) {
    // The tab of the selected line (3) is "DTM+Line", the receiver's (4) "GPS".
    static const char* const labels[] = {"LabelTabTerrain", "LabelTabPoint", "LabelTabLine",
                                         "LabelTabDtmLine", "LabelTabGPS",   "LabelTabLog"};
    // Any index outside 0..5 gives nullptr, e.g. tab 6 or -1.
    return tab >= 0 && tab < static_cast<int>(std::size(labels)) ? labels[tab] : nullptr;
}

// ---- TRadioGroupBox ----

TRadioGroupBox::TRadioGroupBox(const QString& title, const QStringList& items, int columns, QWidget* parent)
    : QGroupBox(title, parent), group_(new QButtonGroup(this)) {
    auto* grid = new QGridLayout(this);
    // Rows are the item count divided by the columns, rounded up: 5 items in 2 columns give (5 +
    // 1) / 2 = 3 rows.
    const int rows = (static_cast<int>(items.size()) + columns - 1) / std::max(columns, 1);
    for (int i = 0; i < items.size(); ++i) {
        auto* b = new QRadioButton(items[i], this);
        group_->addButton(b, i);
        // Buttons fill each column top to bottom before the next: with 3 rows, item 3 lands at row
        // 0, column 1. The max guards an empty item list, where rows is 0.
        grid->addWidget(b, i % std::max(rows, 1), i / std::max(rows, 1));
    }
    // The button's id is its item index, so a user click reports that index.
    connect(group_, &QButtonGroup::idClicked, this, &TRadioGroupBox::Clicked);
}

// -1 while no button is checked.
int TRadioGroupBox::ItemIndex() const { return group_->checkedId(); }

void TRadioGroupBox::SetItemIndex(int index) {
    // Re-selecting the current item does nothing and emits no signal.
    if (index == ItemIndex()) return;
    if (QAbstractButton* b = group_->button(index)) {
        b->setChecked(true);
    } else if (QAbstractButton* c = group_->checkedButton()) {
        // An exclusive group does not let its checked button be unchecked; exclusivity is lifted
        // just for the uncheck. An index without a button, such as -1, clears the choice this way
        // and emits nothing.
        group_->setExclusive(false);
        c->setChecked(false);
        group_->setExclusive(true);
        return;
    } else {
        return;
    }
    emit Clicked(index);
}

QStringList TRadioGroupBox::Items() const {
    QStringList items;
    for (QAbstractButton* b : group_->buttons()) items << b->text();
    return items;
}

void TRadioGroupBox::SetItem(int index, const QString& text) {
    if (QAbstractButton* b = group_->button(index)) b->setText(text);
}

int TRadioGroupBox::Count() const { return static_cast<int>(group_->buttons().size()); }

namespace {

// A form: a window that is not a menu, or the content of a child window of the main window's
// frame (the views).
bool isForm(const QWidget* w) {
    // A widget placed directly in an MDI sub-window counts as a form even though it is not a
    // window.
    return (w->isWindow() && !qobject_cast<const QMenu*>(w)) || qobject_cast<const QMdiSubWindow*>(w->parentWidget());
}

// The form an object belongs to: its nearest form ancestor.
QWidget* formOf(QObject* o) {
    // The walk starts at the parent, so a form is never its own form; nullptr when no ancestor is
    // a form.
    for (QObject* p = o->parent(); p; p = p->parent())
        if (auto* w = qobject_cast<QWidget*>(p); w && isForm(w)) return w;
    return nullptr;
}

// The components of a form: named objects below it that belong to no other form.
std::vector<QObject*> components(QWidget* form) {
    std::vector<QObject*> out;
    for (QObject* o : form->findChildren<QObject*>()) {
        // Unnamed objects are skipped: the name is the translation key.
        if (o->objectName().isEmpty()) continue;
        if (auto* w = qobject_cast<QWidget*>(o); w && isForm(w)) continue;
        // Drops objects that lie inside a nested form below this one.
        if (formOf(o) != form) continue;
        out.push_back(o);
    }
    return out;
}

// A tab widget's pages sit in its internal stacked widget, so a page is one only when its parent
// is a stack whose parent is a QTabWidget.
QTabWidget* tabOwner(QWidget* page) {
    auto* stack = qobject_cast<QStackedWidget*>(page->parentWidget());
    return stack ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr;
}


// Caption: whether the component has one, and reading and writing it.
bool hasCaption(QObject* o) {
    // A value button's caption is its number in a pattern; the pattern is not reachable here.
    if (o->property("pattern").isValid()) return false;
    // Other widgets carry a caption only as tab pages, through their tab's text.
    if (qobject_cast<QAction*>(o) || qobject_cast<QLabel*>(o) || qobject_cast<QAbstractButton*>(o) ||
        qobject_cast<QGroupBox*>(o) || qobject_cast<QMenu*>(o))
        return true;
    auto* w = qobject_cast<QWidget*>(o);
    return w && tabOwner(w);
}

QString caption(QObject* o) {
    if (auto* a = qobject_cast<QAction*>(o)) return a->text();
    if (auto* l = qobject_cast<QLabel*>(o)) return l->text();
    if (auto* b = qobject_cast<QAbstractButton*>(o)) return b->text();
    if (auto* g = qobject_cast<QGroupBox*>(o)) return g->title();
    if (auto* m = qobject_cast<QMenu*>(o)) return m->title();
    if (auto* w = qobject_cast<QWidget*>(o))
        if (QTabWidget* t = tabOwner(w)) return t->tabText(t->indexOf(w));
    return {};
}

void setCaption(QObject* o, const QString& text) {
    if (auto* a = qobject_cast<QAction*>(o)) {
        a->setText(text);
    } else if (auto* l = qobject_cast<QLabel*>(o)) {
        // Set before the text, so a translation is never read as rich text.
        l->setTextFormat(Qt::PlainText);
        l->setText(text);
    } else if (auto* b = qobject_cast<QAbstractButton*>(o)) {
        b->setText(text);
    } else if (auto* g = qobject_cast<QGroupBox*>(o)) {
        g->setTitle(text);
    } else if (auto* m = qobject_cast<QMenu*>(o)) {
        m->setTitle(text);
    } else if (auto* w = qobject_cast<QWidget*>(o)) {
        if (QTabWidget* t = tabOwner(w)) t->setTabText(t->indexOf(w), text);
    }
}

QString hint(QObject* o) {
    // An action without its own tool tip reports its text minus '&' (an "&Exit" action gives
    // "Exit"); that case counts as no hint, so it is not written to the file.
    if (auto* a = qobject_cast<QAction*>(o)) return a->toolTip() == a->text().remove('&') ? QString() : a->toolTip();
    if (auto* w = qobject_cast<QWidget*>(o)) return w->toolTip();
    return {};
}

void setHint(QObject* o, const QString& text) {
    if (auto* a = qobject_cast<QAction*>(o)) a->setToolTip(text);
    else if (auto* w = qobject_cast<QWidget*>(o)) w->setToolTip(text);
}

// Only combo boxes and radio groups have items; anything else gives an empty list.
QStringList items(QObject* o) {
    QStringList out;
    if (auto* c = qobject_cast<QComboBox*>(o))
        for (int i = 0; i < c->count(); ++i) out << c->itemText(i);
    else if (auto* r = qobject_cast<TRadioGroupBox*>(o))
        out = r->Items();
    return out;
}

void setItem(QObject* o, int i, const QString& text) {
    if (auto* c = qobject_cast<QComboBox*>(o)) c->setItemText(i, text);
    else if (auto* r = qobject_cast<TRadioGroupBox*>(o)) r->SetItem(i, text);
}

QString q(const std::string& s) { return QString::fromStdString(s); }
std::string s(const QString& t) { return t.toStdString(); }

}  // namespace

void TranslateForm(const std::vector<QWidget*>& forms, const TLanguageIni& ini, const QString& fontName,
                   int sizeModifier) {
    for (QWidget* form : forms) {
        if (!form) continue;
        const std::string f = s(form->objectName());
        // An empty or missing value leaves the title as it is; the same holds for every text
        // below.
        if (const std::string title = ini.Read(f, f + ".Caption", ""); !title.empty()) form->setWindowTitle(q(title));
        // The form itself comes first in the list, so the font change reaches it as well.
        std::vector<QWidget*> controls{form};
        for (QObject* o : components(form)) {
            if (auto* w = qobject_cast<QWidget*>(o)) controls.push_back(w);
            const std::string key = f + "." + s(o->objectName());
            if (const std::string c = ini.Read(f, key + ".Caption", ""); !c.empty() && hasCaption(o)) setCaption(o, q(c));
            if (const std::string h = ini.Read(f, key + ".Hint", ""); !h.empty()) setHint(o, q(h));
            if (auto* memo = qobject_cast<QPlainTextEdit*>(o)) {
                QStringList lines = memo->toPlainText().split('\n');
                bool changed = false;
                for (int i = 0; i < lines.size(); ++i) {
                    // The "fsdef" default marks a missing key, so a key present with an empty
                    // value still blanks its line. Only lines the edit already has are looked up.
                    const std::string v = ini.Read(f, key + ".lines[" + std::to_string(i) + "]", "fsdef");
                    if (v == "fsdef") continue;
                    lines[i] = q(v);
                    changed = true;
                }
                if (changed) memo->setPlainText(lines.join('\n'));
            }
            const QStringList its = items(o);
            // Only existing items are looked up; a file cannot add items.
            for (int i = 0; i < its.size(); ++i)
                if (const std::string v = ini.Read(f, key + ".items[" + std::to_string(i) + "]", ""); !v.empty())
                    setItem(o, i, q(v));
        }
        // Each control's own size plus the modifier, taken before any is changed (a child would
        // otherwise inherit its form's new size and get the modifier twice).
        std::vector<QFont> fonts;
        for (QWidget* w : controls) fonts.push_back(w->font());
        for (size_t i = 0; i < controls.size(); ++i) {
            QFont font = fonts[i];
            // An empty font name keeps each control's family.
            if (!fontName.isEmpty()) font.setFamily(fontName);
            // Fonts sized in pixels report a point size of 0 or less and keep their size. The
            // result never falls below 1: size 10 with modifier -12 gives 1.
            if (sizeModifier != 0 && font.pointSize() > 0) font.setPointSize(std::max(1, font.pointSize() + sizeModifier));
            controls[i]->setFont(font);
        }
    }
}

bool UpdateLanguageFile(const std::filesystem::path& path, int32_t codePage, const std::vector<QWidget*>& forms) {
    // A file that cannot be loaded is treated as empty, so every text is added.
    TLanguageIni ini = LoadLanguageFile(path, codePage).value_or(TLanguageIni::Parse(""));
    // Writes only keys that are absent or empty, so existing translations are never overwritten.
    const auto add = [&ini](const std::string& section, const std::string& key, const QString& value) {
        if (ini.Read(section, key, "").empty()) ini.Write(section, key, s(value));
    };
    for (QWidget* form : forms) {
        if (!form) continue;
        const QString name = form->objectName();
        const std::string f = s(name);
        // A title equal to the form's object name is taken as unset and not written.
        if (!form->windowTitle().isEmpty() && form->windowTitle() != name) add(f, f + ".Caption", form->windowTitle());
        for (QObject* o : components(form)) {
            const QString cname = o->objectName();
            if (cname.startsWith("out")) continue;
            const std::string key = f + "." + s(cname);
            if (hasCaption(o)) {
                const QString c = caption(o);
                // Captions equal to the component name, "-" or empty are not written.
                if (c != cname && c != "-" && !c.isEmpty()) add(f, key + ".Caption", c);
            }
            if (const QString h = hint(o); !h.isEmpty()) add(f, key + ".Hint", h);
            if (auto* memo = qobject_cast<QPlainTextEdit*>(o)) {
                const QStringList lines = memo->toPlainText().split('\n');
                // Stops at the first line equal to the component name: an edit whose only line is
                // its name writes nothing.
                for (int i = 0; i < lines.size() && lines[i] != cname; ++i)
                    add(f, key + ".Lines[" + std::to_string(i) + "]", lines[i]);
            }
            const QStringList its = items(o);
            for (int i = 0; i < its.size(); ++i) add(f, key + ".Items[" + std::to_string(i) + "]", its[i]);
        }
    }
    // The result is SaveLanguageFile's; the file is rewritten even when nothing was added.
    return SaveLanguageFile(path, ini, codePage);
}

void FillLanguageList(QListWidget* list, TLanguageState& state, const std::filesystem::path& programFolder) {
    state.LanguageList = ScanLanguageFiles(programFolder);
    state.Scanned = true;
    list->clear();
    const std::string current = CurrentLanguageCode(state);
    for (size_t i = 0; i < state.LanguageList.size(); ++i) {
        list->addItem(q(state.LanguageList[i].LanguageName));
        // A row is selected only when the current code is non-empty and matches an entry's code;
        // otherwise none is.
        if (!current.empty() && state.LanguageList[i].Code == current) list->setCurrentRow(static_cast<int>(i));
    }
}

void SelectLanguage(QListWidget* list, TLanguageState& state, const std::function<void(const std::string&)>& useLanguage) {
    const int row = list->currentRow();
    // currentRow is -1 with nothing selected, and then nothing happens.
    if (row < 0 || row >= static_cast<int>(state.LanguageList.size())) return;
    // Copied by value, so a change to LanguageList during useLanguage cannot alter the code
    // written below.
    const LangDetails entry = state.LanguageList[static_cast<size_t>(row)];
    state.SelectedCodePage = entry.CodePage;
    // Each file is decoded from its own code page, so the language applies at once whatever the
    // system's character set.
    if (useLanguage) useLanguage(entry.FileName);
    // Written only after the language was applied, as a plain write to the settings file in use.
    IniWritePlain("Common", "Language", entry.Code, IniState().IniFileName);
}
