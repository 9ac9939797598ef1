/*
 * The settings dialog: a fixed-size tool window whose pages sit in a tab widget with a touch tab
 * bar that wraps the tabs into rows of full-width buttons. The constructor builds the pages with
 * the Build functions, and FormShow fills the controls from MainSettings(), Setting and the
 * settings file on every show, with InstallLoading at -1 and signals blocked so that filling
 * writes nothing back. Most controls are wired through Switch, ChoiceGroup or ValueButton: a click
 * updates the in-memory setting and writes the key through logged. Choosing the CLOSE tab stores
 * touched network fields and rejects the dialog.
 */
#include "InstallFrm.h"
#include "FormWidgets.h"

#include "ComPorts.h"
#include "GPS.h"
#include "GuidanceStep.h"
#include "IniLang.h"
#include "IniUtils.h"
#include "Localisation.h"
#include "MainState.h"
#include "Numbers.h"
#include "Paths.h"
#include "ProfileSetup.h"
#include "ReceiverWatchdog.h"
#include "Satio.h"
#include "SetupForm.h"
#include "StartReceivers.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace {

// CheckUseLibSatioClick shows this at most once per show, through RestartNoticeArmed;
// ModelTypeClick shows it on every change.
constexpr const char* kRestartNotice = "This setting wont take effect until Tervio is restarted!";

// The receiver types of the "Positioning equipment" group, top to bottom.
struct TReceiverChoice {
    // The object name, which FormShow uses to find the button again with findChild.
    const char* Name;
    const char* Caption;
    // The value stored in GpsType and written as Common/GpsType when this button is clicked.
    int Code;
};
// Table order is display order; FormShow picks the button by Code, so each Code must be unique.
constexpr TReceiverChoice kReceiverChoices[] = {
    {"RadioButton2", "Generic GGA (+HDT)", 2},   {"RadioButtonNavCom", "NavCom PNCTGGA", 12},
    {"RadioButtonNavcomBin", "NavCom binary", 14}, {"RadioButton1", "Trimble ", 1},
    {"RadioButton3", "Leica", 3},                 {"RadioButton5", "Ashtech GGA", 5},
    {"RadioButton6", "Ashtech PASHR", 6},         {"RadioButton7", "Novatel / Sokkia", 7},
    {"RadioButton8", "DataGrid GGA", 9},          {"RadioButtonSirfStarIII", "Sirf Star III", 13},
    {"RadioButton4", "Joystick / Keyboard", 4},
};

// Every write goes to the program's settings file and is also recorded in the journal file named
// in IniState().
void logged(const char* section, const char* key, const std::string& value) {
    IniWriteLogged(section, key, value, IniState().JournalFileName, IniState().IniFileName);
}
// The number is written as decimal text, e.g. 12 becomes "12".
void logged(const char* section, const char* key, int value) { logged(section, key, std::to_string(value)); }

// [libSatio] Enabled is 1; a value that is no number counts as off.
bool libSatioEnabled() {
    // Only exactly 1 counts as on: 2 is off, and a missing key reads the default 0, also off.
    try {
        return IniReadInt("libSatio", "Enabled", 0, IniState().IniFileName) == 1;
    } catch (const EIniConvertError&) {
        return false;
    }
}


// The group is appended to the parent's layout, so the parent must already have one, and the order
// of calls is the order on the page.
QGroupBox* group(QWidget* parent, const char* name, const QString& title) {
    auto* g = new QGroupBox(title, parent);
    g->setObjectName(name);
    new QVBoxLayout(g);
    parent->layout()->addWidget(g);
    return g;
}

template <class W>
W* add(QWidget* parent, W* w, const char* name) {
    w->setObjectName(name);
    parent->layout()->addWidget(w);
    return w;
}

// A row or a grid of controls inside a page or group, without margins of its own.
QWidget* row(QWidget* parent) {
    // A widget with a horizontal layout, for controls that sit side by side.
    auto* w = new QWidget;
    auto* l = new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    parent->layout()->addWidget(w);
    return w;
}
// Returns the grid layout, not its holder widget, since callers place cells by row and column.
QGridLayout* grid(QWidget* parent) {
    auto* w = new QWidget;
    auto* l = new QGridLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setVerticalSpacing(2);
    parent->layout()->addWidget(w);
    return l;
}

// Pages hold every control within the dialog's height: small margins and spacing.
QWidget* page(QTabWidget* tabs, const char* name, const QString& caption) {
    // Margins 6/4 and spacing 4 apply to the page's own layout, not to the groups inside it.
    QWidget* p = AddTabPage(tabs, name, caption);
    p->layout()->setContentsMargins(6, 4, 6, 4);
    p->layout()->setSpacing(4);
    return p;
}

class TTouchTabWidget : public QTabWidget {
public:
    // QTabWidget::setTabBar is protected, so this subclass exists only to install the touch bar at
    // construction.
    TTouchTabWidget(QWidget* parent, QTabBar* bar) : QTabWidget(parent) { setTabBar(bar); }
};

}  // namespace

// ---- TTouchTabBar ----

TTouchTabBar::TTouchTabBar(QWidget* parent) : QTabBar(parent) {
    // No scroll buttons and no expanding, because Layout wraps and widens the tabs itself.
    QFont f = font();
    f.setPixelSize(16);
    setFont(f);
    setExpanding(false);
    setUsesScrollButtons(false);
    setDrawBase(false);
}

// Tabs flow left to right into rows of the tab widget's width; each row is then widened to
// fill it, so that the buttons are as large as the width allows.
std::vector<QRect> TTouchTabBar::Layout() const {
    // The tab widget's width is used when there is a parent, since the bar's own width follows its
    // sizeHint; the floor of 1 keeps a zero width from giving each tab a zero width.
    const int width = std::max(parentWidget() ? parentWidget()->width() : this->width(), 1);
    const QFontMetrics fm(font());
    std::vector<QRect> rects(static_cast<size_t>(count()));
    std::vector<std::vector<int>> rows(1);
    int x = 0;
    for (int i = 0; i < count(); ++i) {
        // A hidden tab keeps the empty default rect, which painting, hit testing and sizeHint all
        // skip.
        if (!isTabVisible(i)) continue;
        // Text width plus 24 px of padding, capped at the full width, so an overlong caption takes
        // a row of its own.
        const int w = std::min(fm.horizontalAdvance(tabText(i)) + 24, width);
        // A tab starts a new row only when it is not the first in its row and would cross the
        // right edge.
        if (x > 0 && x + w > width) {
            rows.emplace_back();
            x = 0;
        }
        rects[static_cast<size_t>(i)] = QRect(x, 0, w, kRowHeight);
        rows.back().push_back(i);
        x += w + kGap;
    }
    // Only the first row can be empty, when every tab is hidden.
    for (size_t r = 0; r < rows.size(); ++r) {
        if (rows[r].empty()) continue;
        const QRect& last = rects[static_cast<size_t>(rows[r].back())];
        // Leftover width right of the row's last tab, which is shared out over the row's tabs.
        const int extra = width - (last.x() + last.width());
        const int n = static_cast<int>(rows[r].size());
        int shift = 0;
        for (int k = 0; k < n; ++k) {
            QRect& rc = rects[static_cast<size_t>(rows[r][static_cast<size_t>(k)])];
            // The difference of two running integer shares spreads the leftover without rounding
            // loss: 10 px over 3 tabs gives 3, 3 and 4, summing to 10.
            const int add = extra * (k + 1) / n - extra * k / n;
            // Each tab moves right by what earlier tabs in its row gained, so the gaps stay kGap;
            // row r sits at y = r * (kRowHeight + kGap).
            rc = QRect(rc.x() + shift, static_cast<int>(r) * (kRowHeight + kGap), rc.width() + add, kRowHeight);
            shift += add;
        }
    }
    return rects;
}

// An index out of range gives an empty rect instead of indexing past the vector.
QRect TTouchTabBar::TabButtonRect(int index) const {
    if (index < 0 || index >= count()) return {};
    return Layout()[static_cast<size_t>(index)];
}

QSize TTouchTabBar::sizeHint() const {
    // Height is the lowest used row's bottom plus one gap; with every tab hidden it is just kGap.
    int bottom = 0;
    for (const QRect& r : Layout())
        if (!r.isEmpty()) bottom = std::max(bottom, r.bottom() + 1);
    return {std::max(parentWidget() ? parentWidget()->width() : width(), 1), bottom + kGap};
}

// Equal to sizeHint so that the layout cannot squeeze the bar to fewer rows than Layout makes.
QSize TTouchTabBar::minimumSizeHint() const { return sizeHint(); }

// Layout is recomputed on each paint, so a resize of the tab widget reflows the rows.
void TTouchTabBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const std::vector<QRect> rects = Layout();
    for (int i = 0; i < count(); ++i) {
        const QRect& r = rects[static_cast<size_t>(i)];
        if (r.isEmpty()) continue;
        // The current tab is filled lighter than the others.
        p.fillRect(r, i == currentIndex() ? QColor(0x80, 0x80, 0x80) : QColor(0x40, 0x40, 0x40));
        p.setPen(Qt::gray);
        p.drawRect(r.adjusted(0, 0, -1, -1));
        p.setPen(isTabEnabled(i) ? Qt::white : Qt::darkGray);
        p.drawText(r, Qt::AlignCenter, tabText(i));
    }
}

// Every press is accepted so the base bar does no handling of its own; only the left button, on an
// enabled tab's rect, changes the tab.
void TTouchTabBar::mousePressEvent(QMouseEvent* e) {
    e->accept();
    if (e->button() != Qt::LeftButton) return;
    const std::vector<QRect> rects = Layout();
    for (int i = 0; i < count(); ++i)
        if (rects[static_cast<size_t>(i)].contains(e->position().toPoint()) && isTabEnabled(i)) {
            setCurrentIndex(i);
            return;
        }
}

// The tab is chosen on the press; moving, releasing and double clicks do nothing more.
void TTouchTabBar::mouseMoveEvent(QMouseEvent* e) { e->accept(); }
void TTouchTabBar::mouseReleaseEvent(QMouseEvent* e) { e->accept(); }
void TTouchTabBar::mouseDoubleClickEvent(QMouseEvent* e) { e->accept(); }

// Walks from the current tab in the direction of `step`, skipping hidden and disabled tabs, with
// no wrap-around: -1 past either end.
int TTouchTabBar::Neighbour(int step) const {
    for (int i = currentIndex() + step; i >= 0 && i < count(); i += step)
        if (isTabVisible(i) && isTabEnabled(i)) return i;
    return -1;
}

// Left and Up go back, Right and Down forward; other keys are ignored so they reach the parent.
void TTouchTabBar::keyPressEvent(QKeyEvent* e) {
    const int step = e->key() == Qt::Key_Left || e->key() == Qt::Key_Up     ? -1
                     : e->key() == Qt::Key_Right || e->key() == Qt::Key_Down ? 1
                                                                               : 0;
    if (step == 0) {
        e->ignore();
        return;
    }
    if (const int i = Neighbour(step); i >= 0) setCurrentIndex(i);
    e->accept();
}

// A wheel turned over the dialog does not leaf through its pages.
void TTouchTabBar::wheelEvent(QWheelEvent* e) { e->ignore(); }

// Builds every page once; the controls' values come from FormShow on each show.
TInstall::TInstall(TInstallHost host, QWidget* parent) : QDialog(parent), Host(std::move(host)) {
    setObjectName("Install");
    setWindowTitle("Settings");
    setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    // Pages hold every control within this height, which is why the page margins and the tab bar's
    // rows are kept small.
    setFixedSize(456, 617);
    // The marks of the check boxes and radio buttons have a light frame on the black page, empty
    // when not chosen and filled when chosen: drawn in the page's colours they would be black on
    // black, so that only the captions showed and an unchecked box could not be told from no box.
    setStyleSheet("#Install, QWidget { background: black; color: white; } QPushButton { background: #303030; "
                  "min-height: 30px; } QLineEdit, QListWidget { background: white; color: black; } "
                  "QCheckBox::indicator, QRadioButton::indicator { width: 10px; height: 10px; padding: 2px; "
                  "border: 2px solid #c8c8c8; background: black; background-clip: content; } "
                  "QRadioButton::indicator { border-radius: 9px; } "
                  "QCheckBox::indicator:disabled, QRadioButton::indicator:disabled { border-color: #707070; } "
                  "QCheckBox::indicator:checked { background: white; } "
                  "QCheckBox::indicator:checked:disabled { background: #909090; } "
                  "QRadioButton::indicator:checked { background: qradialgradient(cx: 0.5, cy: 0.5, radius: 0.5, "
                  "fx: 0.5, fy: 0.5, stop: 0 white, stop: 0.8 white, stop: 0.9 black, stop: 1 black); } "
                  "QRadioButton::indicator:checked:disabled { background: qradialgradient(cx: 0.5, cy: 0.5, "
                  "radius: 0.5, fx: 0.5, fy: 0.5, stop: 0 #909090, stop: 0.8 #909090, stop: 0.9 black, "
                  "stop: 1 black); }");
    auto* layout = new QVBoxLayout(this);
    // No outer margins, so the tab widget and its touch bar use the full width.
    layout->setContentsMargins(0, 0, 0, 0);
    TabBar = new TTouchTabBar;
    TabBar->setObjectName("PageControl1Tabs");
    PageControl1 = new TTouchTabWidget(this, TabBar);
    PageControl1->setObjectName("PageControl1");
    layout->addWidget(PageControl1);

    // Call order is tab order; the currentChanged handler compares the index with Close and
    // FormShow selects Positioning, so these calls and page() below must stay in this order.
    BuildPositioning();
    BuildMachineControl();
    BuildFileImport();
    BuildDataLog();
    BuildLanguage();
    // The feature code lists: a page of the dialog that is never shown, so it is no tab.
    TabSheetFCL = new QWidget(this);
    TabSheetFCL->setObjectName("TabSheetFCL");
    new QVBoxLayout(TabSheetFCL);
    TabSheetFCL->hide();
    ListBoxCodeLists = add(TabSheetFCL, new QListWidget, "ListBoxCodeLists");
    connect(ListBoxCodeLists, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        // Clicks are ignored while FormShow fills; otherwise the item's text, "<NONE>" included,
        // is written as the feature code list without a journal line.
        if (InstallLoading != 0 || !item) return;
        IniWritePlain("Common", "FeatureCodeList", item->text().toStdString(), IniState().IniFileName);
    });
    BuildUserInterface();
    // The last tab, whose choice closes the dialog.
    QWidget* closePage = page(PageControl1, "TabSheet1", "CLOSE");
    Button1 = add(closePage, new QPushButton("CLOSE"), "Button1");
    // Hidden: choosing the CLOSE tab closes; the button stays for the same handler.
    Button1->hide();
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    // Choosing the CLOSE tab closes without a key click; any other tab gives one.
    connect(PageControl1, &QTabWidget::currentChanged, this, [this](int index) {
        if (index == Close) {
            Button1Click();
            return;
        }
        KeyClick();
    });

    // Creation: the side offset shown, the network block untouched, the HUD box from the record.
    BBValSideShift->SetNewValue(0);
    NetworkSettingsChanged = false;
    {
        // The record's value is set quietly over the default tick given in BuildUserInterface.
        const QSignalBlocker quiet(CheckBoxHideAllControls);
        CheckBoxHideAllControls->setChecked(Setting.HideAllControls == 1);
    }
}

// Builds a check box that on a click gives its value to `set` and writes "1" or "0" under
// section/key. With `guarded`, clicks while InstallLoading is nonzero do nothing; `click` controls
// the key click.
QCheckBox* TInstall::Switch(QWidget* parent, const char* name, const QString& caption, const char* section,
                            const char* key, std::function<void(bool)> set, bool guarded, bool click) {
    auto* box = add(parent, new QCheckBox(caption), name);
    // clicked comes only from the user or click(), not from setChecked, so FormShow's filling
    // never reaches this handler. section and key are kept as pointers, so they must outlive the
    // dialog, as string literals do.
    connect(box, &QCheckBox::clicked, this, [this, box, section, key, set, guarded, click] {
        if (guarded && InstallLoading != 0) return;
        if (click) KeyClick();
        const bool on = box->isChecked();
        set(on);
        logged(section, key, on ? "1" : "0");
    });
    return box;
}

// The chosen index is stored as a number: in "Time interval", "1 day" is stored as 1.
TRadioGroupBox* TInstall::ChoiceGroup(QWidget* parent, const char* name, const QString& caption,
                                      const QStringList& items, const char* section, const char* key,
                                      std::function<void(int)> set, int columns) {
    auto* g = add(parent, new TRadioGroupBox(caption, items, columns, nullptr), name);
    connect(g, &TRadioGroupBox::Clicked, this, [section, key, set](int index) {
        KeyClick();
        set(index);
        logged(section, key, index);
    });
    return g;
}

// The tag is handed to Host.EnterNumber with the caption when the button is clicked.
TBitBtnValueButton* TInstall::ValueButton(QWidget* parent, const char* name, const QString& pattern, int tag) {
    auto* b = add(parent, new TBitBtnValueButton(pattern, nullptr), name);
    b->setProperty("tag", tag);
    b->setProperty("pattern", pattern);
    return b;
}

// The receiver radio buttons share one grid, so choosing one unchecks the others.
void TInstall::BuildPositioning() {
    QWidget* p = page(PageControl1, "TabSheetPositioning", "Positioning");
    QGroupBox* equipment = group(p, "GroupBoxPositioning", "Positioning equipment");
    // The receiver types in two columns, top to bottom and then the second column.
    QGridLayout* choices = grid(equipment);
    // With 11 entries kRows is 6: entries 0 to 5 fill the first column and entry 6 starts the
    // second at row 0.
    constexpr int kRows = (std::size(kReceiverChoices) + 1) / 2;
    int n = 0;
    for (const TReceiverChoice& c : kReceiverChoices) {
        auto* b = new QRadioButton(c.Caption);
        b->setObjectName(c.Name);
        choices->addWidget(b, n % kRows, n / kRows);
        ++n;
        const int code = c.Code;
        // The code is copied into the handler, so each button reports its own table entry.
        connect(b, &QRadioButton::clicked, this, [this, code] { ReceiverTypeClick(code); });
        // Each member is bound by its Code, not by its place in the table.
        if (code == 2) RadioButton2 = b;
        if (code == 12) RadioButtonNavCom = b;
        if (code == 14) RadioButtonNavcomBin = b;
        if (code == 1) RadioButton1 = b;
        if (code == 3) RadioButton3 = b;
        if (code == 5) RadioButton5 = b;
        if (code == 6) RadioButton6 = b;
        if (code == 7) RadioButton7 = b;
        if (code == 9) RadioButton8 = b;
        if (code == 13) RadioButtonSirfStarIII = b;
        if (code == 4) RadioButton4 = b;
    }
    CheckUseLibSatio = add(equipment, new QCheckBox("Use libSatio "), "CheckUseLibSatio");
    // toggled, unlike clicked, also fires on setChecked, so ApplyReceiverRow and FormShow run this
    // handler too; the handler returns at once while InstallLoading is nonzero.
    connect(CheckUseLibSatio, &QCheckBox::toggled, this, [this] { CheckUseLibSatioClick(); });
    BtnSatioPortSetup = add(equipment, new QPushButton("Port setup"), "BtnSatioPortSetup");
    BtnSatioPortSetup->hide();
    connect(BtnSatioPortSetup, &QPushButton::clicked, this, [this] {
        KeyClick();
        if (Host.PortSetup) Host.PortSetup();
    });
    auto& ms = MainSettings();
    CBJavadXYZ = add(p, new QCheckBox("XYZ Coordinates"), "CBJavadXYZ");
    // Writes 2 when ticked and 1 otherwise; FormShow ticks the box only for 2.
    connect(CBJavadXYZ, &QCheckBox::clicked, this, [this, &ms] {
        KeyClick();
        ms.GpsJavadStyle = CBJavadXYZ->isChecked() ? 2 : 1;
        logged("Common", "GpsJavadStyle", ms.GpsJavadStyle);
    });
    CheckBoxUseGeoid = Switch(p, "CheckBoxUseGeoid", "Add Geoidal separation to Z", "Common", "UseGeoid",
                              [&ms](bool on) { ms.UseGeoid = on ? 1 : 0; });
    CheckBoxSendTopconInit = Switch(p, "CheckBoxSendTopconInit", "Send 5Hz Init", "Common", "InitTopcon5Hz",
                                    [](bool on) { Setting.InitTopcon5Hz = on ? 1 : 0; });
    CheckBoxLeicaNtrip = Switch(p, "CheckBoxLeicaNtrip", "NTRIP button", "Common", "LeicaNtripButton",
                                [](bool on) { Setting.LeicaNtripButton = on ? 1 : 0; });
    CheckBoxDualGPS = add(p, new QCheckBox("Enable second XYZ receiver (Dual GPS)"), "CheckBoxDualGPS");
    connect(CheckBoxDualGPS, &QCheckBox::clicked, this, [this] { CheckBoxDualGPSClick(); });
    // Shown in millimetres: FormShow passes CentreDistTolerance * 1000, so a tolerance of 0.1
    // shows 100.
    BBdistgpscentermaxmm = ValueButton(p, "BBdistgpscentermaxmm", "Accuracy of center calculation %1.0f", 1);
    add(p, new QLabel("100=high accuracy  300=low accuracy  10000=compass off"), "LabelCenterAccuracy");
    connect(BBdistgpscentermaxmm, &QPushButton::clicked, this, [this] { ValueButtonClick(BBdistgpscentermaxmm); });
    ButtonCalibrateCompass = add(p, new QPushButton("Calibrate Heading Calculation"), "ButtonCalibrateCompass");
    // With no calibration function nothing happens; otherwise the calibration starts and the
    // dialog closes.
    connect(ButtonCalibrateCompass, &QPushButton::clicked, this, [this] {
        KeyClick();
        if (!Host.StartHeadingCalibration) return;
        Host.StartHeadingCalibration();
        reject();
    });
    ButtonRecordGPS = add(p, new QPushButton("Record GPS Data"), "ButtonRecordGPS");
    connect(ButtonRecordGPS, &QPushButton::clicked, this, [this] {
        KeyClick();
        // A toggle of the shared flag; the caption tells which state it is in now.
        bool& on = GuidanceState().GpsDataLogOn;
        on = !on;
        ButtonRecordGPS->setText(on ? "Stop Recording" : "Record simulation data");
    });
    // The stretch keeps the controls packed at the top of the page.
    static_cast<QVBoxLayout*>(p->layout())->addStretch();
}

void TInstall::BuildMachineControl() {
    QWidget* p = page(PageControl1, "TabSheetMachineControl", "Machine Control");
    QGroupBox* system = group(p, "GroupBoxMachineControl", "Machine Control System");
    // Hidden choices are created with no handler, so FormShow can still check them; their Code is
    // unused.
    struct Choice { QRadioButton** Button; const char* Name; const char* Caption; int Code; bool Shown; };
    const Choice choices[] = {
        {&RadioButtonOndrel, "RadioButtonOndrel", "Halvoric Ondrel", 3, true},
        {&RadioButtonSurvey, "RadioButtonSurvey", "Survey", 7, true},
        {&RadioButtonExaJoy, "RadioButtonExaJoy", "Joystick / Keyboard", 4, true},
        {&RadioButtonDozerCan, "RadioButtonDozerCan", "Halvoric K7-Dozer", 0, false},
        {&RadioButtonDuctraV1, "RadioButtonDuctraV1", "Halvoric Ductra", 0, false},
    };
    for (const Choice& c : choices) {
        *c.Button = add(system, new QRadioButton(c.Caption), c.Name);
        (*c.Button)->setVisible(c.Shown);
        if (!c.Shown) continue;
        const int code = c.Code;
        connect(*c.Button, &QRadioButton::clicked, this, [this, code] { MachineSystemClick(code); });
    }
    // The chosen index is the machine model type, e.g. "Bulldozer" is 3.
    RadioGroupModelType = add(p,
                              new TRadioGroupBox("Machine Type",
                                                 {"Excavator Model", "Classic Excavator", "None (Survey)", "Bulldozer",
                                                  "Motor Grader", "Piling Machine", "Wheel Loader", "Dredge"},
                                                 2, nullptr),
                              "RadioGroupModelType");
    // Runs on every click; ModelTypeClick itself decides what to do while filling.
    connect(RadioGroupModelType, &TRadioGroupBox::Clicked, this, [this](int index) { ModelTypeClick(index); });
    auto& ms = MainSettings();
    CheckBoxTiltBucket = Switch(p, "CheckBoxTiltBucket", "Use Bucket Tilt", "Common", "UseTiltBucket",
                                [&ms](bool on) { ms.UseTiltBucket = on; });
    CheckBoxUsePitchRoll = Switch(p, "CheckBoxUsePitchRoll", "Use Pitch and Roll", "Common", "UsePitchAndRoll",
                                  [&ms](bool on) { ms.UsePitchAndRoll = on; });
    static_cast<QVBoxLayout*>(p->layout())->addStretch();
}

void TInstall::BuildFileImport() {
    QWidget* p = page(PageControl1, "TabSheetFileImport", "File Import");
    auto& ms = MainSettings();
    QGroupBox* coords = group(p, "GroupBoxCoordinatesystem", "Coordinatesystem");
    RBKoordNE = add(coords, new QRadioButton("North East"), "RBKoordNE");
    RBKoordNW = add(coords, new QRadioButton("North West"), "RBKoordNW");
    for (QRadioButton* b : {RBKoordNE, RBKoordNW})
        connect(b, &QRadioButton::clicked, this, [b, this, &ms] {
            KeyClick();
            ms.CoordSystNW = b == RBKoordNW;
            logged("Common", "CoordSystNW", ms.CoordSystNW ? "1" : "0");
        });
    // Guarded: clicks while InstallLoading is nonzero are ignored.
    CBUseDXFTexts = Switch(p, "CBUseDXFTexts", "Import DXF texts", "Common", "ShowTexts",
                           [&ms](bool on) { ms.ShowTexts = on; }, true);
    CheckBoxUseAutoReload = Switch(p, "CheckBoxUseAutoReload", "Use Autoreload", "Common", "UseAutoReload",
                                   [&ms](bool on) { ms.UseAutoReload = on; });
    // Guarded and silent, with no key click, and hidden below.
    CB3dwin = Switch(p, "CB3dwin", "Swap XY in DXF files", "Common", "3DWinfiler", [&ms](bool on) { ms.SwapXYInDxf = on; },
                     true, false);
    CB3dwin->hide();
    // The tags 2, 3, 4 and 6 go to Host.EnterNumber to tell the entries apart.
    BBValMapDist = ValueButton(p, "BBValMapDist", "Drawing range %1.0f m", 2);
    BBValSideShift = ValueButton(p, "BBValSideShift", "File Side Offset %1.0f mm", 3);
    BBValXMLCurveStep = ValueButton(p, "BBValXMLCurveStep", "XML Accuracy %1.0f mm", 4);
    BBAnpakkeSlope = ValueButton(p, "BBAnpakkeSlope", "Anpakke slope %1.0f m", 6);
    for (TBitBtnValueButton* b : {BBValMapDist, BBValSideShift, BBValXMLCurveStep})
        connect(b, &QPushButton::clicked, this, [this, b] { ValueButtonClick(b); });
    // The slope is entered as a whole number, so it has a handler of its own.
    connect(BBAnpakkeSlope, &QPushButton::clicked, this, [this] { AnpakkeSlopeClick(); });
    static_cast<QVBoxLayout*>(p->layout())->addStretch();
}

void TInstall::BuildDataLog() {
    QWidget* p = page(PageControl1, "TabSheetDataLog", "Data Log");
    QGroupBox* exportGroup = group(p, "GroupBoxAutomaticExport", "Automatic Export");
    exportGroup->layout()->setSpacing(2);
    QWidget* targets = row(exportGroup);
    CheckBoxExportHD = add(targets, new QCheckBox("Export to local HD"), "CheckBoxExportHD");
    CheckBoxExportFTP = add(targets, new QCheckBox("Export to FTP server"), "CheckBoxExportFTP");
    // Neither handler repaints the other box: it shows the new state after the next load.
    connect(CheckBoxExportHD, &QCheckBox::clicked, this, [this] {
        KeyClick();
        // FTP export needs HD export: unticking HD also turns FTP off, and ticking FTP below also
        // turns HD on.
        if (CheckBoxExportHD->isChecked()) {
            Setting.AutomaticExportHD = 1;
            logged("Settings", "AutomaticExportHD", 1);
        } else {
            Setting.AutomaticExportHD = 0;
            Setting.AutomaticExportFTP = 0;
            logged("Settings", "AutomaticExportFTP", 0);
            logged("Settings", "AutomaticExportHD", 0);
        }
    });
    connect(CheckBoxExportFTP, &QCheckBox::clicked, this, [this] {
        KeyClick();
        if (CheckBoxExportFTP->isChecked()) {
            Setting.AutomaticExportFTP = 1;
            Setting.AutomaticExportHD = 1;
            logged("Settings", "AutomaticExportHD", 1);
            logged("Settings", "AutomaticExportFTP", 1);
        } else {
            Setting.AutomaticExportFTP = 0;
            logged("Settings", "AutomaticExportFTP", 0);
        }
    });
    // Each group lays its choices out in as many columns as it has choices, on one line.
    RadioGroupExportTime = ChoiceGroup(exportGroup, "RadioGroupExportTime", "Time interval",
                                       {"1 hour", "1 day", "1 week", "1 month"}, "Settings", "AutomaticExportTime",
                                       [](int i) { Setting.AutomaticExportTime = i; }, 4);
    RadioGroupExportCount = ChoiceGroup(exportGroup, "RadioGroupExportCount", "Point Count", {"10", "50", "100", "500"},
                                        "Settings", "AutomaticExportCount",
                                        [](int i) { Setting.AutomaticExportCount = i; }, 4);
    RadioGroupFileFormat = ChoiceGroup(exportGroup, "RadioGroupFileFormat", "File Format",
                                       {"DXF", "KOF", "CSV", "XML", "GT"}, "Settings", "ExportFileType",
                                       [](int i) { Setting.ExportFileType = i; }, 5);
    CheckBoxCumulativeExport = Switch(exportGroup, "CheckBoxCumulativeExport", "Cumulative export", "Settings",
                                      "CumulativeExport", [](bool on) { Setting.CumulativeExport = on ? 1 : 0; });
    // The network fields, each label beside its field.
    QGridLayout* fields = grid(exportGroup);
    // Each field adds two cells, so its row is the cell count over two: the third field finds 4
    // cells and goes to row 2.
    const auto field = [&](const char* labelName, const char* label, const char* name) {
        const int r = fields->count() / 2;
        auto* l = new QLabel(label);
        l->setObjectName(labelName);
        fields->addWidget(l, r, 0);
        auto* e = new QLineEdit;
        e->setObjectName(name);
        fields->addWidget(e, r, 1);
        return e;
    };
    EditServer = field("LabelServer", "Server address:", "EditServer");
    EditUser = field("LabelUser", "Username:", "EditUser");
    MaskEditPassword = field("LabelPassword", "Password:", "MaskEditPassword");
    MaskEditPassword->setEchoMode(QLineEdit::Password);
    EditMachineId = field("LabelMachineId", "Machine ID:", "EditMachineId");
    // Typing in these three fields marks the network block touched at once; the server field goes
    // through EditServerChange, which can decline.
    for (QLineEdit* e : {EditUser, MaskEditPassword, EditMachineId})
        connect(e, &QLineEdit::textChanged, this, [this] {
            KeyClick();
            NetworkSettingsChanged = true;
        });
    connect(EditServer, &QLineEdit::textChanged, this, [this] { EditServerChange(); });
    // A press on any of the four fields reaches eventFilter, so tapping a field counts as touching
    // the network block.
    for (QLineEdit* e : {EditServer, EditUser, MaskEditPassword, EditMachineId}) e->installEventFilter(this);

    QGroupBox* terrain = group(p, "GroupBoxTerrainLog", "Terrain log options");
    CheckBoxTerrainColoring = Switch(terrain, "CheckBoxTerrainColoring", "Enable terrain logging", "Settings",
                                     "TerrainColoring", [](bool on) { Setting.TerrainColoring = on ? 1 : 0; });
    CheckBoxTimeBasedLogging = Switch(terrain, "CheckBoxTimeBasedLogging", "Enable time based logging (fixed 1/min)",
                                      "Settings", "EnableTimeBasedExport",
                                      [](bool on) { Setting.EnableTimeBasedExport = on ? 1 : 0; });
    CheckBoxEnableTerrainPainterExport =
        Switch(terrain, "CheckBoxEnableTerrainPainterExport", "Enable automatic export for automatic logging",
               "Settings", "EnableTerrainPainterExport", [](bool on) { Setting.EnableTerrainPainterExport = on ? 1 : 0; });
    static_cast<QVBoxLayout*>(p->layout())->addStretch();
}

// The list is filled by FillLanguageList on each show.
void TInstall::BuildLanguage() {
    QWidget* p = page(PageControl1, "TabSheetLanguage", "Language");
    QGroupBox* g = group(p, "GroupBoxLanguage", "Select language");
    add(g, new QLabel("English (from .exe file)"), "LabelEnglish")->hide();
    LangBox = add(g, new QListWidget, "LangBox");
    // Clicks while FormShow fills are ignored.
    connect(LangBox, &QListWidget::itemClicked, this, [this] {
        if (InstallLoading != 0) return;
        SelectLanguage(LangBox, LanguageState(), Host.UseLanguage);
    });
    ButtonCreateLNG = add(g, new QPushButton("Update language file"), "ButtonCreateLNG");
    // Only the flag is written; the caption asks for a restart.
    connect(ButtonCreateLNG, &QPushButton::clicked, this, [this] {
        KeyClick();
        logged("Common", "LanguageUpdate", 1);
        ButtonCreateLNG->setText("Restart program");
    });
}

void TInstall::BuildUserInterface() {
    QWidget* p = page(PageControl1, "TabSheetUserInterface", "User Interface");
    auto& ms = MainSettings();
    CheckBoxMaximizeOnStart = Switch(p, "CheckBoxMaximizeOnStart", "Maximize On Start Up", "Common", "MaximizeOnStart",
                                     [](bool on) { Setting.MaximizeOnStart = on ? 1 : 0; });
    CheckBoxHideAllControls = Switch(p, "CheckBoxHideAllControls", "Hide View Controls with HUD", "Settings",
                                     "HideAllControls", [](bool on) { Setting.HideAllControls = on ? 1 : 0; });
    // Ticked at construction; the constructor then sets it quietly from Setting.HideAllControls.
    CheckBoxHideAllControls->setChecked(true);
    CBTouchScreen = Switch(p, "CBTouchScreen", "Touch Screen", "Com", "TouchScreen",
                           [&ms](bool on) { ms.TouchScreen = on ? -1 : 0; });
    CBLineRoadDir = Switch(p, "CBLineRoadDir", "Calculate road direction from selected line", "Settings",
                           "UseLinesForDir", [](bool on) { Setting.UseLinesForDir = on ? 1 : 0; });
    CBStaticSharedAsBuiltData =
        Switch(p, "CBStaticSharedAsBuiltData", "Disable measuring functions for shared as-built data    ", "Settings",
               "StaticSharedAsBuiltData", [](bool on) { Setting.StaticSharedAsBuiltData = on ? 1 : 0; });
    // The index equals the centimetres, e.g. "3 cm" is stored as 3.
    RadioGroupRedrawFilter = ChoiceGroup(p, "RadioGroupRedrawFilter", "Redraw Filter",
                                         {"0 cm", "1 cm", "2 cm", "3 cm", "4 cm", "5 cm"}, "Common", "ReDrawFilter",
                                         [&ms](int i) { ms.RedrawFilter = i; }, 3);
    BBValDualViewSize = ValueButton(p, "BBValDualViewSize", "Dual View Height %1.0f", 5);
    connect(BBValDualViewSize, &QPushButton::clicked, this, [this] { ValueButtonClick(BBValDualViewSize); });
    static_cast<QVBoxLayout*>(p->layout())->addStretch();
}

void TInstall::showEvent(QShowEvent* e) {
    // Filling runs after the base show, so the widgets exist on screen when their values are set.
    QDialog::showEvent(e);
    FormShow();
}

void TInstall::FormShow() {
    const TMainSettings& ms = MainSettings();
    {
        // Blocked, so returning to the first page neither clicks nor fires the CLOSE check.
        const QSignalBlocker quiet(PageControl1);
        PageControl1->setCurrentIndex(Positioning);
    }
    FillLanguageList(LangBox, LanguageState(), platform::programFolder());
    FillCodeLists();
    // -1 makes the guarded handlers return during the fill; it is set back to 0 once the switches
    // are set.
    InstallLoading = -1;
    // Filling runs no handler of the simple controls: their values are the program's already.
    const auto set = [](QAbstractButton* b, bool on) {
        const QSignalBlocker quiet(b);
        b->setChecked(on);
    };
    set(CBTouchScreen, ms.TouchScreen != 0);
    set(CBLineRoadDir, Setting.UseLinesForDir != 0);
    set(CBStaticSharedAsBuiltData, Setting.StaticSharedAsBuiltData != 0);
    set(CB3dwin, ms.SwapXYInDxf);
    set(CheckBoxTiltBucket, ms.UseTiltBucket);
    set(CheckBoxUsePitchRoll, ms.UsePitchAndRoll);
    {
        const QSignalBlocker quiet(RadioGroupRedrawFilter);
        RadioGroupRedrawFilter->SetItemIndex(ms.RedrawFilter);
    }
    set(CheckBoxUseAutoReload, ms.UseAutoReload);
    const bool libSatio = libSatioEnabled();
    // Not blocked: toggled runs CheckUseLibSatioClick, which returns at once while InstallLoading
    // is -1.
    CheckUseLibSatio->setChecked(libSatio);   // its handler does nothing while loading
    BtnSatioPortSetup->setVisible(libSatio);
    set(ms.CoordSystNW ? RBKoordNW : RBKoordNE, true);
    // The receiver type: its row of the table.
    for (const TReceiverChoice& c : kReceiverChoices)
        if (c.Code == ms.GpsType) {
            set(findChild<QRadioButton*>(c.Name), true);
            // May re-tick the library switch with setChecked; its handler also returns here
            // because of InstallLoading. A GpsType not in the table checks no button and skips
            // this.
            ApplyReceiverRow(c.Code);
            // Overrides ApplyReceiverRow, which enabled the box for any code other than 14: codes
            // 12, 13 and 14 leave it disabled.
            CBJavadXYZ->setEnabled(c.Code != 12 && c.Code != 13 && c.Code != 14);
            break;
        }
    // Values not listed leave the radio buttons as they were; 9 checks a hidden button.
    switch (ms.ExaSyst) {
        case 3: set(RadioButtonOndrel, true); break;
        case 4: set(RadioButtonExaJoy, true); break;
        case 7: set(RadioButtonSurvey, true); break;
        case 9: set(RadioButtonDuctraV1, true); break;
        default: break;
    }
    // Model type 6 sets DozerMode to -1 through MainSettings(), since ms is a read-only reference.
    if (ms.ModelType == 6) MainSettings().DozerMode = -1;
    // Set only when it differs, and quietly, so no click handler runs.
    if (RadioGroupModelType->ItemIndex() != ms.ModelType) {
        const QSignalBlocker quiet(RadioGroupModelType);
        RadioGroupModelType->SetItemIndex(ms.ModelType);
    }
    // The machine model's parts are shown for the type also while filling.
    if (Host.ShowMachineModel) Host.ShowMachineModel(ms.ModelType);
    set(CBJavadXYZ, ms.GpsJavadStyle == 2);
    // Values other than 0 and 1 leave the box unchanged: DualRTK 2 keeps the box as it was.
    const auto setIf = [&set](QAbstractButton* b, int32_t v) {
        if (v == 1 || v == 0) set(b, v == 1);
    };
    setIf(CheckBoxDualGPS, Setting.DualRTK);
    setIf(CheckBoxUseGeoid, ms.UseGeoid);
    setIf(CheckBoxSendTopconInit, Setting.InitTopcon5Hz);
    setIf(CheckBoxMaximizeOnStart, Setting.MaximizeOnStart);
    setIf(CBUseDXFTexts, ms.ShowTexts ? 1 : 0);
    setIf(CheckBoxLeicaNtrip, Setting.LeicaNtripButton);
    // Filling of the switches is over; the value buttons below show values without writing them.
    InstallLoading = 0;
    BBValMapDist->SetNewValue(ms.MapDist);
    BBAnpakkeSlope->SetNewValue(ms.AnpakkeSlope);
    BBValXMLCurveStep->SetNewValue(Setting.XMLaccuracy);
    BBValDualViewSize->SetNewValue(Setting.DualViewWindowSize);
    // Metres to millimetres for display, e.g. 0.3 shows 300.
    BBdistgpscentermaxmm->SetNewValue(ms.CentreDistTolerance * 1000);
    // Writes to the settings file are allowed again from this show on.
    IniState().SuppressIniWrite = false;
    // The next change of the library flag in this show gives the restart notice once.
    RestartNoticeArmed = true;
}

// Sets the data-log page from `c`. The check boxes and groups are set quietly; the text fields are
// not blocked, so a changed text counts as user input.
void TInstall::LoadControls(const TSettingsControls& c) {
    const auto set = [](QAbstractButton* b, bool on) {
        const QSignalBlocker quiet(b);
        b->setChecked(on);
    };
    set(CheckBoxCumulativeExport, c.CumulativeExport);
    set(CheckBoxTerrainColoring, c.TerrainColoring);
    set(CheckBoxTimeBasedLogging, c.TimeBasedExport);
    set(CheckBoxEnableTerrainPainterExport, c.TerrainPainterExport);
    set(CheckBoxExportHD, c.ExportToHD);
    set(CheckBoxExportFTP, c.ExportToFTP);
    BBValXMLCurveStep->SetNewValue(c.XmlAccuracyButton);
    BBValDualViewSize->SetNewValue(c.DualViewHeightButton);
    for (auto [g, i] : {std::pair{RadioGroupExportTime, c.ExportTimeIndex}, std::pair{RadioGroupExportCount, c.ExportCountIndex},
                        std::pair{RadioGroupFileFormat, c.ExportFileTypeIndex}}) {
        const QSignalBlocker quiet(g);
        g->SetItemIndex(i);
    }
    // A text that differs from the field's marks the network block as touched, as typing does.
    const auto text = [](QLineEdit* e, const std::string& v) {
        // Equal text is left alone, so loading unchanged values does not mark the network block
        // touched; a different text fires textChanged like typing.
        if (e->text() != QString::fromStdString(v)) e->setText(QString::fromStdString(v));
    };
    text(EditServer, c.FtpServerEdit);
    text(EditUser, c.FtpUserEdit);
    text(MaskEditPassword, c.FtpPasswordEdit);
    text(EditMachineId, c.MachineIdEdit);
}

// The library switch is enabled only for code 12. It is ticked for 14, for 12 when the file's flag
// is 1, and unticked otherwise. Code 3 shows the NTRIP box and code 2 the 5 Hz init box.
void TInstall::ApplyReceiverRow(int code) {
    if (code != 14) CBJavadXYZ->setEnabled(true);
    CheckUseLibSatio->setEnabled(code == 12);
    CheckUseLibSatio->setChecked(code == 14 || (code == 12 && libSatioEnabled()));
    CheckBoxLeicaNtrip->setVisible(code == 3);
    CheckBoxSendTopconInit->setVisible(code == 2);
}

// The type is stored and written before ApplyReceiverRow so that the library handler sees the new
// GpsType.
void TInstall::ReceiverTypeClick(int code) {
    KeyClick();
    MainSettings().GpsType = code;
    logged("Common", "GpsType", code);
    // setChecked fires toggled only on a change, so comparing with the state before tells whether
    // the handler has run yet; either way it runs once per click.
    const bool before = CheckUseLibSatio->isChecked();
    ApplyReceiverRow(code);
    // A changed tick has run the library switch's handler already.
    if (CheckUseLibSatio->isChecked() == before) CheckUseLibSatioClick();
}

// Turning the library off takes both device handles with exchange(0), so each held handle is
// closed once and a zero or negative handle is not closed.
void TInstall::CheckUseLibSatioClick() {
    if (InstallLoading != 0) return;
    const bool on = CheckUseLibSatio->isChecked();
    TGnssBinding& binding = GnssBinding();
    if (on) {
        BtnSatioPortSetup->show();
        logged("libSatio", "Enabled", 1);
    } else {
        for (std::atomic<int>* h : {&binding.GnssDevice1, &binding.GnssDevice2})
            if (const int handle = h->exchange(0); handle > 0 && Host.Devices) Host.Devices->Close(handle);
        BtnSatioPortSetup->hide();
        logged("libSatio", "Enabled", 0);
    }
    TMainSettings& ms = MainSettings();
    // Notice only when the flag actually changes and has not been given in this show.
    if (on != ms.UseLibSatio && RestartNoticeArmed) {
        Inform(kRestartNotice);
        RestartNoticeArmed = false;
    }
    ms.UseLibSatio = on;
    // The config tool menus follow the receiver type and the new flag.
    const bool shown = ConfigToolMenusShown(ms.GpsType, ms.UseLibSatio);
    if (Host.ShowGnss1) Host.ShowGnss1(shown);
    if (Host.ShowGnss2) Host.ShowGnss2(shown);
}

void TInstall::CheckBoxDualGPSClick() {
    if (InstallLoading != 0) return;
    KeyClick();
    TGnssBinding& binding = GnssBinding();
    // Ticking opens the second receiver only when no handle is held and a device host is given.
    if (CheckBoxDualGPS->isChecked()) {
        Setting.DualRTK = 1;
        if (binding.GnssDevice2.load() <= 0 && Host.Devices) {
            const std::string& ini = IniState().IniFileName;
            // A port named in the settings file comes first, at the file's BaudGNSS2 or 57600.
            const std::string port = ConfiguredReceiverPort(ini, "PortGNSS2");
            const int baud = IniReadIntDef("libSatio", "BaudGNSS2", 57600, ini);
            if (!port.empty()) {
                binding.GnssDevice2 = Host.Devices->Open(port, baud, GpsData[1]);
            } else if (const int n = Host.MachinePortNumber ? Host.MachinePortNumber() : 0; n != 0) {
                // Without a named port the machine port number is used, and if none is given (0)
                // nothing is opened; a failed open in this branch sets PortState to 3.
                binding.GnssDevice2 = Host.Devices->Open(platform::comPortDevicePath(n, ini), baud, GpsData[1]);
                if (binding.GnssDevice2.load() <= 0) GpsData[1].PortState = 3;
            }
        }
    } else {
        // The direction receiver is closed whenever a handle is held, with or without the library.
        if (const int handle = binding.GnssDevice2.exchange(0); handle > 0 && Host.Devices) Host.Devices->Close(handle);
        Setting.DualRTK = 0;
    }
    // The second receiver's display follows DualRTK, which unticking has just set to 0.
    if (Host.ShowGnss2) Host.ShowGnss2(Setting.DualRTK == 1);
    logged("Common", "DualRTK", Setting.DualRTK);
}

// Guarded against filling. A machine choice also resets OndrelDozer and DozerMode to 0.
void TInstall::MachineSystemClick(int exaSyst) {
    if (InstallLoading != 0) return;
    KeyClick();
    TMainSettings& ms = MainSettings();
    ms.ExaSyst = exaSyst;
    logged("Com", "ExaSyst", exaSyst);
    logged("Com", "OndrelDozer", 0);
    ms.DozerMode = 0;
    // Choosing 4 unticks tilt bucket with click(), which runs its Switch handler and writes
    // UseTiltBucket as 0.
    if (exaSyst == 4 && CheckBoxTiltBucket->isChecked()) CheckBoxTiltBucket->click();
    if (Host.MachineControlChosen) Host.MachineControlChosen(exaSyst, ms.ModelType);
}

// The model is shown even while filling; only user changes write the file, without a journal line,
// and give the notice every time.
void TInstall::ModelTypeClick(int index) {
    KeyClick();
    if (Host.ShowMachineModel) Host.ShowMachineModel(index);
    if (InstallLoading != 0) return;
    IniWritePlain("Com", "ModelType", std::to_string(index), IniState().IniFileName);
    Inform(kRestartNotice);
}

// Starts from the button's value; an empty answer from EnterNumber, or no EnterNumber, keeps that
// value. The button then shows what the setter stored, not what was typed, so a value the setter
// changes shows as stored.
void TInstall::ValueButtonClick(TBitBtnValueButton* b) {
    KeyClick();
    const double start = b->Value();
    double v = start;
    if (Host.EnterNumber)
        if (auto entered = Host.EnterNumber(b->text(), start, b->property("tag").toInt())) v = *entered;
    TMainSettings& ms = MainSettings();
    double shown = v;
    if (b == BBdistgpscentermaxmm) {
        SetCenterAccuracy(v);
        // The tolerance is held in metres and shown rounded to millimetres.
        shown = std::round(ms.CentreDistTolerance * 1000);
    } else if (b == BBValMapDist) {
        SetDrawingRange(v);
        shown = ms.MapDist;
    } else if (b == BBValSideShift) {
        // The side offset goes to the guide file path, empty without GuideFilePath; the returned
        // millimetres are shown and passed on.
        const int mm = SaveSideShift(v, Host.GuideFilePath ? Host.GuideFilePath() : std::string(), IniState().JournalFileName);
        if (Host.SideShiftStored) Host.SideShiftStored(mm);
        shown = mm;
    } else if (b == BBValXMLCurveStep) {
        SetXMLAccuracy(v);
        shown = Setting.XMLaccuracy;
    } else if (b == BBValDualViewSize) {
        SetDualViewWindowSize(v);
        shown = Setting.DualViewWindowSize;
        // The terrain view is set up again after a change of the dual view height.
        if (Host.TerrainInit) Host.TerrainInit();
    }
    b->SetNewValue(shown);
    // The main window lays itself out again after every value entry.
    if (Host.UpdateLayout) Host.UpdateLayout();
}

// Same entry as ValueButtonClick, then stored as a whole number.
void TInstall::AnpakkeSlopeClick() {
    KeyClick();
    const double start = BBAnpakkeSlope->Value();
    double v = start;
    if (Host.EnterNumber)
        if (auto entered = Host.EnterNumber(BBAnpakkeSlope->text(), start, BBAnpakkeSlope->property("tag").toInt()))
            v = *entered;
    // Truncated toward zero; a value beyond the whole-number range keeps the old one.
    const double t = std::trunc(v);
    // 12.9 gives 12 and -3.7 gives -3; 3e9 or NaN keep the old slope.
    const int32_t slope = std::isfinite(t) && std::fabs(t) < 2e9 ? static_cast<int32_t>(t) : MainSettings().AnpakkeSlope;
    MainSettings().AnpakkeSlope = slope;
    logged("Common", "AnpakkeSlope", slope);
    BBAnpakkeSlope->SetNewValue(slope);
}

// Does nothing during start-up. With an external keyboard a change gives only the key click and
// does not mark the network block touched.
void TInstall::EditServerChange() {
    if (MainState().StartingUp != 0) return;
    KeyClick();
    if (Setting.ExtKeyboard == 0) NetworkSettingsChanged = true;
}

bool TInstall::eventFilter(QObject* watched, QEvent* event) {
    // Returns the base result, so the press still reaches the field after being counted.
    if (event->type() == QEvent::MouseButtonPress && qobject_cast<QLineEdit*>(watched)) EditServerChange();
    return QDialog::eventFilter(watched, event);
}

// Untouched network fields are not written, so the file keeps its values.
void TInstall::Button1Click() {
    if (NetworkSettingsChanged) {
        Setting.FtpAddress = EditServer->text().toStdString();
        Setting.FtpUser = EditUser->text().toStdString();
        Setting.FtpPassword = MaskEditPassword->text().toStdString();
        MainSettings().MachineID = EditMachineId->text().toStdString();
        logged("Network", "FtpAddress", Setting.FtpAddress);
        logged("Network", "FtpUser", Setting.FtpUser);
        // The password's journal line is masked by the journal itself.
        logged("Network", "FtpPassword", Scramble(Setting.FtpPassword));
        logged("HalvoricExcavator", "MachineID", MainSettings().MachineID);
        NetworkSettingsChanged = false;
        // The file now holds the FTP password: readable by its owner only, also when it was
        // made by hand with wider permissions.
        std::error_code ec;
        // The error_code form does not throw; if the permissions cannot be set the dialog still
        // closes. Replacing the whole mode turns e.g. 0644 into 0600.
        std::filesystem::permissions(IniState().IniFileName,
                                     std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::replace, ec);
    }
    // Closes with reject in both cases; the settings were written as they changed.
    reject();
}

// "<NONE>" is always the first row, followed by the sorted names of the *.nfcl files in the
// codelists folder without the extension; a missing folder gives only "<NONE>".
void TInstall::FillCodeLists() {
    ListBoxCodeLists->clear();
    ListBoxCodeLists->addItem("<NONE>");
    std::vector<std::string> names;
    std::error_code ec;
    const std::filesystem::path folder = platform::programFolder() / "codelists";
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // The name must be longer than the 5-character extension, so a file named only ".nfcl" is
        // skipped.
        if (name.size() > 5 && name.compare(name.size() - 5, 5, ".nfcl") == 0) names.push_back(name.substr(0, name.size() - 5));
    }
    std::sort(names.begin(), names.end());
    for (const std::string& n : names) ListBoxCodeLists->addItem(QString::fromStdString(n));
}

// Every notice has the title "Information"; without a host function nothing is shown.
void TInstall::Inform(const QString& text) {
    if (Host.Inform) Host.Inform("Information", text);
}
