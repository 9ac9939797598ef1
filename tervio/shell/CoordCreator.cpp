/*
 * Two dialogs that build a list of localization points. The creator owns the list, shows it as a
 * tree and edits, calculates and saves it. The wizard, holding references to that list and the
 * host, adds one point per run. Its WizardStep moves from 0 (local XYZ) to 1 (WGS84) to 2 (accept
 * a GPS measurement). Choosing a file method at step 0 instead imports many points at once and
 * closes the wizard. Tree nodes carry the point index and field number in item data roles; the
 * creator's Modify reads them to find which value a node stands for.
 */
#include "CoordCreator.h"
#include "FormWidgets.h"

#include "IniUtils.h"
#include "Orvanta.h"

#include <QButtonGroup>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Application-modal and blocking: the caller continues only after OK is pressed.
void inform(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox box(QMessageBox::Information, title, text, QMessageBox::Ok, parent);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

void warn(QWidget* parent, const QString& text) {
    QMessageBox box(QMessageBox::Warning, "Warning", text, QMessageBox::Ok, parent);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

// Images of the tree: 1 a good point, 2 a point not used, 3 a point to look at.
QIcon treeImage(int image) {
    // Entry 0 is never drawn. Any image outside 1..3 gives a fully transparent 12×12 icon.
    static const QColor colours[] = {Qt::transparent, QColor(0, 170, 0), QColor(150, 150, 150), QColor(230, 140, 0)};
    QPixmap pix(12, 12);
    pix.fill(Qt::transparent);
    if (image > 0 && image < 4) {
        QPainter p(&pix);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(colours[image]);
        p.setPen(Qt::black);
        p.drawEllipse(1, 1, 10, 10);
    }
    return QIcon(pix);
}

void setImage(QTreeWidgetItem* item, int image) {
    // The number is also stored in the item, since it cannot be read back from the icon.
    item->setData(0, TFormCoordCreator::kImageRole, image);
    item->setIcon(0, treeImage(image));
}

// The editable fields of a point, in the order of the tree's value nodes.
constexpr double TPosition::*kFields[] = {&TPosition::X,        &TPosition::Y,         &TPosition::Z,
                                          &TPosition::Latitude, &TPosition::Longitude, &TPosition::Height};
// Follows the six value fields. It is not an index into kFields, so ButtonModifyClick handles it
// before indexing.
constexpr int kUseField = 6;

}  // namespace

QString CoordFileDialog(QWidget* parent, bool save, const QString& caption, const QString& folder,
                        const QStringList& filters, int filterIndex, const QString& defaultSuffix) {
    QFileDialog dialog(parent, caption, folder);
    // Qt's own file dialog is used instead of the platform's.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setNameFilters(filters);
    // An out-of-range index leaves the dialog's default filter selected.
    if (filterIndex >= 0 && filterIndex < filters.size()) dialog.selectNameFilter(filters[filterIndex]);
    if (!defaultSuffix.isEmpty()) dialog.setDefaultSuffix(defaultSuffix);
    dialog.setWindowModality(Qt::ApplicationModal);
    // A cancelled dialog returns an empty string, and every caller treats an empty path as "do
    // nothing".
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().first();
}

// ---- Wizard -------------------------------------------------------------------------------------

TFormCoordCreatorWizard::TFormCoordCreatorWizard(TLocalizationPoints& list, TCoordCreatorHost& host, QWidget* parent)
    : QDialog(parent), list_(list), host_(host) {
    setObjectName("FormCoordCreatorWizard");
    setWindowTitle("Coordinate Creator Wizard");
    auto* layout = new QVBoxLayout(this);
    // Requires at least one item because it checks the first button, so each group always starts
    // with a choice made.
    const auto group = [&](const char* name, const QString& title, const QStringList& items,
                           std::vector<QRadioButton*>& buttons) {
        auto* box = new QGroupBox(title, this);
        box->setObjectName(name);
        auto* v = new QVBoxLayout(box);
        auto* exclusive = new QButtonGroup(box);
        for (const QString& text : items) {
            auto* b = new QRadioButton(text, box);
            exclusive->addButton(b);
            v->addWidget(b);
            buttons.push_back(b);
        }
        buttons.front()->setChecked(true);
        layout->addWidget(box);
        return box;
    };
    // The order matters: indices 0 and 1 are handled in stepLocal, and 2..4 map to kImports[item -
    // 2].
    GroupXYZ = group("RadioGroupXYZ", "Select XYZ input method ",
                     {"Enter XYZ coordinates", "Select XYZ from list", "Load SBG Localization report ",
                      "Load Halvoric CSV point file", "Load Carlson LOC file"},
                     XyzItems);
    GroupWGS84 = group("RadioGroupWGS84", "Select WGS84 input method ",
                       {"Enter WGS84 coordinates in decimal degrees", "Measure WGS84 coordinates"}, WgsItems);
    GroupMeasure = new QGroupBox(" GPS measurement ", this);
    GroupMeasure->setObjectName("GroupMeasure");
    auto* m = new QVBoxLayout(GroupMeasure);
    for (QLabel** l : {&LabelLatitude, &LabelLongitude, &LabelAltitude, &LabelPlane}) {
        *l = new QLabel(GroupMeasure);
        m->addWidget(*l);
    }
    layout->addWidget(GroupMeasure);
    ButtonNext = new QPushButton("Next", this);
    ButtonNext->setObjectName("ButtonNext");
    layout->addWidget(ButtonNext);
    connect(ButtonNext, &QPushButton::clicked, this, [this] { ButtonNextClick(); });
    TimerMeasure = new QTimer(this);
    TimerMeasure->setInterval(kMeasurePollMs);
    // The timer only polls. A sample is taken when the host clock reaches nextSampleMs_, so sample
    // spacing follows kMeasureIntervalMs on that clock rather than the timer interval.
    connect(TimerMeasure, &QTimer::timeout, this, [this] {
        const platform::Millis now = clock().nowMs();
        if (now < nextSampleMs_) return;
        nextSampleMs_ = now + kMeasureIntervalMs;
        TimerMeasureTimer();
    });
    // Closing the window ends a measurement.
    connect(this, &QDialog::finished, TimerMeasure, &QTimer::stop);
}

// A show from the window system (spontaneous) keeps the wizard's state. A show from exec restarts
// at step 0 with only the XYZ group visible.
void TFormCoordCreatorWizard::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    if (e->spontaneous()) return;
    WizardStep = 0;
    TimerMeasure->stop();
    ButtonNext->setText("Next");
    ButtonNext->setEnabled(true);
    showGroups(true, false, false);
}

void TFormCoordCreatorWizard::showGroups(bool xyz, bool wgs, bool measure) {
    GroupXYZ->setVisible(xyz);
    GroupWGS84->setVisible(wgs);
    GroupMeasure->setVisible(measure);
}

// Returns -1 only when no button is checked; the group setup checks the first one.
int TFormCoordCreatorWizard::checkedIndex(const std::vector<QRadioButton*>& items) const {
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i]->isChecked()) return static_cast<int>(i);
    return -1;
}

void TFormCoordCreatorWizard::ButtonNextClick() {
    KeyClick();
    switch (WizardStep) {
    case 0: return stepLocal();
    case 1: return stepWgs84();
    case 2: return acceptMeasurement();
    default: return;
    }
}

void TFormCoordCreatorWizard::stepLocal() {
    const int item = checkedIndex(XyzItems);
    // File imports skip the Full check here because the loaders report points they refused.
    if (item >= 2) return importFile(item);
    if (list_.Full()) return warn(this, kListFullText);
    TPosition p;
    if (item == 0) {
        // A cancelled keypad leaves the point as it was: nothing is entered.
        const auto id = host_.EnterValue ? host_.EnterValue("Set Point ID", 0) : std::nullopt;
        if (!id) return;
        // The numeric ID becomes the name with up to 15 significant digits, so 12 gives "12" and
        // 1.5 gives "1.5".
        p.Name = QString::number(*id, 'g', 15).toStdString();
        const std::pair<const char*, double TPosition::*> prompts[] = {
            {"Set Northing (x)", &TPosition::X}, {"Set Easting (y)", &TPosition::Y}, {"Set Height (z)", &TPosition::Z}};
        // A cancelled prompt returns with current_ unchanged and WizardStep still 0.
        for (const auto& [label, to] : prompts) {
            const auto v = host_.EnterValue(label, 0);
            if (!v) return;
            p.*to = *v;
        }
    } else if (item == 1) {
        const TXyzId chosen = host_.ReturnXYZfromCodeList ? host_.ReturnXYZfromCodeList() : TXyzId{};
        // A zero X or Y is taken as no selection.
        if (chosen.X == 0 || chosen.Y == 0) return;
        // The design point's world X is north and Y east, as the local side of a pair.
        p.X = chosen.X;
        p.Y = chosen.Y;
        p.Z = chosen.Z;
        p.Name = chosen.Text;
    } else {
        return;
    }
    // current_ is set only after every value was obtained. The WGS84 group then appears below the
    // XYZ group.
    current_ = p;
    GroupWGS84->setVisible(true);
    WizardStep = 1;
}

void TFormCoordCreatorWizard::importFile(int item) {
    struct Import {
        int filter;
        const char* title;
        int (*load)(const std::string&, std::vector<TPosition>&, int*);
    };
    static const Import kImports[] = {
        {0, "SBG localization import", &LoadSBGLocalizationReportToPositionList},
        {1, "Halvoric CSV import", &LoadHalvoricCSVFormatToPositionList},
        {3, "Carlson LOC import", &LoadCarlsonLocFormatToPositionList},
    };
    // Items 2, 3 and 4 map to entries 0, 1 and 2. The filter indices 0, 1 and 3 skip "All files"
    // at position 2 of the filter list.
    const Import& imp = kImports[item - 2];
    const QString folder = QString::fromStdString(host_.ImportFolder ? host_.ImportFolder() : std::string());
    const QString path = CoordFileDialog(this, false, "Open", folder,
                                         {"SBG localization report files (*.txt)", "Halvoric CSV point file (*.csv)",
                                          "All files (*)", "Carlson LOC file (*.loc)"},
                                         imp.filter);
    if (!path.isEmpty()) {
        int refused = 0;
        // The loader appends to list_.Points and returns the count loaded, or a negative value on
        // failure. It writes into `refused` the number of points that did not fit.
        const int n = imp.load(path.toStdString(), list_.Points, &refused);
        QString text = n < 0 ? QString("FAILED") : QString::number(n) + " points loaded!";
        if (refused > 0) text += QString("\n%1 %2 points were not loaded.").arg(kListFullText).arg(refused);
        inform(this, imp.title, text);
    }
    WizardStep = 0;
    // The wizard closes with reject whether or not a file was chosen; ButtonAddClick rebuilds the
    // tree after exec in any case.
    reject();
}

void TFormCoordCreatorWizard::appendCurrent() {
    // The flags are set before the Full check. A full list gives only the warning, and the callers
    // still accept the wizard.
    current_.UseHorizontal = current_.UseVertical = 1;
    if (list_.Full()) return warn(this, kListFullText);
    list_.Points.push_back(current_);
}

void TFormCoordCreatorWizard::stepWgs84() {
    const int item = checkedIndex(WgsItems);
    if (item == 0) {
        // The values are entered into a copy, so a cancelled prompt leaves current_ as it was.
        TPosition p = current_;
        const std::pair<const char*, double TPosition::*> prompts[] = {{"Set Latitude", &TPosition::Latitude},
                                                                        {"Set Longitude", &TPosition::Longitude},
                                                                        {"Set Altitude", &TPosition::Height}};
        for (const auto& [label, to] : prompts) {
            const auto v = host_.EnterValue ? host_.EnterValue(label, 0) : std::nullopt;
            if (!v) return;
            p.*to = *v;
        }
        current_ = p;
        appendCurrent();
        WizardStep = 0;
        accept();
    } else if (item == 1) {
        // Each measurement starts empty: its point never takes the averages of the one before.
        measurement_.Reset();
        measureTicks_ = 0;
        LabelLatitude->setText("0.000000000");
        LabelLongitude->setText("0.000000000");
        LabelAltitude->setText("0.0000");
        LabelPlane->setText("Plane average: 0.000000000");
        // With no EnterValue, dH is 2.0. A cancelled prompt stays at step 1 with the measurement
        // group hidden.
        const auto dH = host_.EnterValue ? host_.EnterValue("Set dH", 2.0) : std::optional<double>(2.0);
        if (!dH) return;
        dH_ = *dH;
        ButtonNext->setText("Accept point");
        showGroups(false, false, true);
        WizardStep = 2;
        // The first sample comes one interval after the start, not at once.
        nextSampleMs_ = clock().nowMs() + kMeasureIntervalMs;
        TimerMeasure->start();
    }
}

void TFormCoordCreatorWizard::acceptMeasurement() {
    // With no sample there is no position to give the point.
    if (measurement_.Count() == 0) return warn(this, "No RTK Position!");
    TimerMeasure->stop();
    // Next stays disabled until ButtonAddClick enables it again before the next run.
    ButtonNext->setEnabled(false);
    GroupWGS84->setVisible(true);
    ButtonNext->setText("Next");
    WizardStep = 0;
    current_.Latitude = measurement_.Latitude();
    current_.Longitude = measurement_.Longitude();
    // dH is subtracted from the averaged height: a measured 102.5 with dH 2.0 stores 100.5.
    current_.Height = measurement_.Height() - dH_;
    appendCurrent();
    accept();
}

const platform::Clock& TFormCoordCreatorWizard::clock() const {
    // Without a host clock, the steady clock is used.
    return host_.Clock ? *host_.Clock : platform::steadyClock();
}

void TFormCoordCreatorWizard::TimerMeasureTimer() {
    // Every sample is counted, including those without an RTK position.
    ++measureTicks_;
    const TMeasureFix fix = host_.Gps ? host_.Gps() : TMeasureFix{};
    const TGpsMeasurement::Step step = measurement_.Sample(fix.Quality, fix.Latitude, fix.Longitude, fix.Height);
    if (step == TGpsMeasurement::Step::NoRtk) {
        LabelPlane->setText("No RTK Position!");
        return;
    }
    // Same leaves the labels as they are. Any other step shows the running averages and the plane
    // change.
    if (step == TGpsMeasurement::Step::Same) return;
    LabelLatitude->setText(QString::asprintf("Latitude: %.9f", measurement_.Latitude()));
    LabelLongitude->setText(QString::asprintf("Longitude: %.9f", measurement_.Longitude()));
    LabelAltitude->setText(QString::asprintf("Altitude: %.4f", measurement_.Height()));
    LabelPlane->setText(QString::asprintf("Plane average: %.9f", measurement_.PlaneChange()));
}

// ---- Creator ------------------------------------------------------------------------------------

TFormCoordCreator::TFormCoordCreator(TCoordCreatorHost host, QWidget* parent) : QDialog(parent), host_(std::move(host)) {
    setObjectName("FormCoordCreator");
    setWindowTitle("Coordinate Creator");
    auto* layout = new QVBoxLayout(this);
    TreeView1 = new QTreeWidget(this);
    TreeView1->setObjectName("TreeView1");
    TreeView1->setHeaderHidden(true);
    layout->addWidget(TreeView1, 3);
    auto* buttons = new QHBoxLayout;
    const auto button = [&](const char* name, const char* caption) { return AddButton(buttons, this, name, caption); };
    ButtonAdd = button("ButtonAdd", "Add new data");
    ButtonModify = button("ButtonModify", "Modify selected");
    ButtonCalculate = button("ButtonCalculate", "Calculate");
    ButtonSave = button("ButtonSave", "Save");
    ButtonClose = button("ButtonClose", "Close");
    auto* below = new QWidget(this);
    below->setLayout(buttons);
    layout->addWidget(below, 1);
    connect(ButtonAdd, &QPushButton::clicked, this, [this] { ButtonAddClick(); });
    connect(ButtonModify, &QPushButton::clicked, this, [this] { ButtonModifyClick(); });
    connect(ButtonCalculate, &QPushButton::clicked, this, [this] { ButtonCalculateClick(); });
    connect(ButtonSave, &QPushButton::clicked, this, [this] { ButtonSaveClick(); });
    connect(ButtonClose, &QPushButton::clicked, this, [this] { reject(); });
    // Whichever item is clicked, the first top-level item gets image 1.
    connect(TreeView1, &QTreeWidget::itemClicked, this, [this] {
        if (QTreeWidgetItem* first = TreeView1->topLevelItem(0)) setImage(first, 1);
    });
    // The wizard works directly on Localization, so points it adds or imports appear in this
    // dialog's list.
    Wizard = new TFormCoordCreatorWizard(Localization, host_, this);
    PopulatePositionListToTreeView();
}

void TFormCoordCreator::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    if (e->spontaneous()) return;
    // Each show from exec starts with an empty list and Save disabled, and the dialog is sized to
    // the main window.
    Localization = TLocalizationPoints{};
    ButtonSave->setEnabled(false);
    if (QWidget* main = parentWidget() ? parentWidget()->window() : nullptr) setGeometry(main->geometry());
    PopulatePositionListToTreeView();
}

// Each point's top node and value nodes carry its index. Value nodes carry field 0..5 and the Use
// node carries kUseField. Group and Diff nodes carry -1, which ButtonModifyClick refuses.
void TFormCoordCreator::PopulatePositionListToTreeView() {
    TreeView1->clear();
    const auto child = [](QTreeWidgetItem* parent, const QString& text, int point = -1, int field = -1) {
        auto* item = new QTreeWidgetItem(parent, {text});
        item->setData(0, kPointRole, point);
        item->setData(0, kFieldRole, field);
        return item;
    };
    for (size_t i = 0; i < Localization.Points.size(); ++i) {
        const TPosition& p = Localization.Points[i];
        const int index = static_cast<int>(i);
        auto* top = new QTreeWidgetItem(TreeView1, {QString::fromStdString(p.Name)});
        top->setData(0, kPointRole, index);
        top->setData(0, kFieldRole, -1);
        setImage(top, PointImage(p));
        auto* xyz = child(top, "XYZ");
        child(xyz, QString::asprintf("X: %.4f", p.X), index, 0);
        child(xyz, QString::asprintf("Y: %.4f", p.Y), index, 1);
        child(xyz, QString::asprintf("Z: %.4f", p.Z), index, 2);
        auto* wgs = child(top, "WGS84");
        child(wgs, QString::asprintf("Lat: %.9f", p.Latitude), index, 3);
        child(wgs, QString::asprintf("Lon: %.9f", p.Longitude), index, 4);
        child(wgs, QString::asprintf("Alt: %.9f", p.Height), index, 5);
        auto* diff = child(top, "Diff");
        // The Diff node gets an icon only when DiffImage is nonzero.
        if (DiffImage(p)) setImage(diff, DiffImage(p));
        child(diff, QString::asprintf("diffX: %.4f", p.dX));
        child(diff, QString::asprintf("diffY: %.4f", p.dY));
        child(diff, QString::asprintf("diffZ: %.4f", p.dZ));
        auto* options = child(top, "Options");
        auto* use = child(options, p.UseHorizontal ? "Use point in calculation: Yes" : "Use point in calculation: No",
                          index, kUseField);
        // Image 1 means the point is used and image 2 means it is not.
        setImage(use, p.UseHorizontal ? 1 : 2);
    }
    auto* transformation = new QTreeWidgetItem(TreeView1, {"Transformation"});
    new QTreeWidgetItem(transformation, {"Parameters"});
    auto* accuracy = new QTreeWidgetItem(transformation, {"Accuracy"});
    new QTreeWidgetItem(accuracy, {QString::asprintf("Residual error (m): %.4f", Localization.CRSResidual)});
}

void TFormCoordCreator::ButtonAddClick() {
    KeyClick();
    // Next is re-enabled because acceptMeasurement disables it at the end of a measured point.
    Wizard->ButtonNext->setEnabled(true);
    Wizard->exec();
    // The tree is rebuilt whatever the wizard did, since it may have appended or imported points.
    PopulatePositionListToTreeView();
}

void TFormCoordCreator::ButtonModifyClick() {
    KeyClick();
    QTreeWidgetItem* item = TreeView1->currentItem();
    const int point = item ? item->data(0, kPointRole).toInt() : -1;
    const int field = item ? item->data(0, kFieldRole).toInt() : -1;
    // This refuses having no selection, nodes without a point or field (-1), and an index past the
    // list.
    if (!item || point < 0 || point >= static_cast<int>(Localization.Points.size()) || field < 0)
        return warn(this, "Can not modify the value");
    TPosition& p = Localization.Points[static_cast<size_t>(point)];
    if (field == kUseField) {
        // Only UseHorizontal is toggled; UseVertical keeps its value.
        p.UseHorizontal = p.UseHorizontal == 1 ? 0 : 1;
        PopulatePositionListToTreeView();
        return;
    }
    // Fields 0..5 select X, Y, Z, Latitude, Longitude or Height through kFields.
    double& value = p.*kFields[field];
    const auto entered = host_.EnterValue ? host_.EnterValue("Modify value", value) : std::nullopt;
    if (!entered) return;
    value = *entered;
    // Only the edited node is relabelled. It keeps the text before ':' and shows 9 decimals for
    // WGS84 fields (3..5) and 4 for XYZ, so "Lat: 52.1" becomes "Lat: 52.100000000".
    const QString head = item->text(0).section(':', 0, 0);
    item->setText(0, head + ": " + QString::number(value, 'f', field >= 3 ? 9 : 4));
}

void TFormCoordCreator::ButtonCalculateClick() {
    KeyClick();
    // Save is disabled first, so a calculation that fails or refuses to save leaves it disabled.
    ButtonSave->setEnabled(false);
    const TFitOutcome o = CalculateLocalization(Localization.Points);
    if (!o.Calculated) return warn(this, "Five or more points needed");
    Localization.CRSResidual = o.Residual;
    ButtonSave->setEnabled(o.CanSave);
    PopulatePositionListToTreeView();
}

void TFormCoordCreator::ButtonSaveClick() {
    KeyClick();
    const QString folder = QString::fromStdString(host_.RoadFolder ? host_.RoadFolder() : std::string());
    const QString path = CoordFileDialog(this, true, "Save", folder, {"Halvoric CRS file (*.prm)", "All files (*)"},
                                         0, "prm");
    if (path.isEmpty()) return;
    // A failed store shows the library's last error text in a warning.
    if (!orvanta::StoreParams(path.toStdString().c_str()))
        warn(this, "The coordinate system was not saved: " + QString::fromStdString(orvanta::LastError()));
}
