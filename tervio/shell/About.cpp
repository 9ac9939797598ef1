/*
 * Builds the About dialog and reads the process's memory use for it. The constructor lays out
 * three tab pages of plain-text labels. UpdateInfo fills all labels but the memory line each time
 * the dialog is shown, reading SceneCounts and LanguageFileName, so those should be set before
 * showing. The memory line is filled only when the tracker button is pressed: it reads
 * /proc/self/status and parses its VmRSS and VmHWM lines.
 */
#include "About.h"
#include "FormWidgets.h"

#include "VersionInfo.h"

#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <fstream>
#include <sstream>

TMemoryUse ParseMemoryUse(const std::string& statusText) {
    TMemoryUse m;
    std::istringstream in(statusText);
    std::string line;
    while (std::getline(in, line)) {
        // rfind at position 0 tests for a prefix only. Both prefixes are six characters long, so
        // the value starts at index 6. For example, "VmRSS:\t  1234 kB" reads 1234, and the unit
        // is left unread.
        long* field = line.rfind("VmRSS:", 0) == 0 ? &m.VmRSSkB : line.rfind("VmHWM:", 0) == 0 ? &m.VmHWMkB : nullptr;
        if (!field) continue;
        std::istringstream value(line.substr(6));
        value >> *field;
        // A line whose value does not parse sets that field to 0. A repeated line overwrites the
        // earlier value.
        if (!value) *field = 0;
    }
    return m;
}

TMemoryUse ReadMemoryUse() {
    // When the file cannot be opened, the collected text is empty, and both values stay 0.
    std::ifstream in("/proc/self/status");
    std::ostringstream text;
    text << in.rdbuf();
    return ParseMemoryUse(text.str());
}

namespace {
// The page must already have a layout, since the label is added to page->layout().
QLabel* label(QWidget* page, const char* name, const QString& text = {}) {
    auto* l = new QLabel(text, page);
    l->setObjectName(name);
    l->setTextFormat(Qt::PlainText);
    page->layout()->addWidget(l);
    return l;
}

}  // namespace

TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent) {
    setObjectName("AboutBox");
    setWindowTitle("About");
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setStyleSheet("#AboutBox, QWidget { background: black; color: white; } QPushButton { background: #303030; "
                  "min-height: 30px; padding: 0 12px; }");
    auto* layout = new QVBoxLayout(this);
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName("PageControl1");
    layout->addWidget(PageControl1);
    QWidget* app = AddTabPage(PageControl1, "TabSheetApplication", "Application");
    LabelFileVersion = label(app, "LabelFileVersion");
    LabelLanguageFile = label(app, "LabelLanguageFile");
    QWidget* scene = AddTabPage(PageControl1, "TabSheet3D", "3D");
    LabelTriangles = label(scene, "LabelTriangles");
    LabelLines = label(scene, "LabelLines");
    LabelPoints = label(scene, "LabelPoints");
    LabelTerrainColouring = label(scene, "LabelTerrainColouring");
    QWidget* system = AddTabPage(PageControl1, "TabSheetSystem", "System");
    BtnFastMM = new QPushButton("Memory usage tracker", system);
    BtnFastMM->setObjectName("BtnFastMM");
    system->layout()->addWidget(BtnFastMM);
    LabelMemory = label(system, "outLabelMemory");
    connect(BtnFastMM, &QPushButton::clicked, this, [this] {
        const TMemoryUse m = ReadMemoryUse();
        LabelMemory->setText(QString("Resident memory %1 kB, peak %2 kB").arg(m.VmRSSkB).arg(m.VmHWMkB));
    });
    // The cast takes each page's layout to be a QVBoxLayout. The trailing stretch keeps the labels
    // packed at the top.
    for (QWidget* p : {app, scene, system}) static_cast<QVBoxLayout*>(p->layout())->addStretch();
    OKButton = new QPushButton("Close", this);
    OKButton->setObjectName("OKButton");
    OKButton->setDefault(true);
    layout->addWidget(OKButton, 0, Qt::AlignRight);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
}

void TAboutBox::showEvent(QShowEvent* e) {
    // The texts are refreshed on every show, after the base class has handled the event.
    QDialog::showEvent(e);
    UpdateInfo();
}

void TAboutBox::UpdateInfo() {
    TVersionRec rec;
    ReadOwnVersionInfo(rec);
    LabelFileVersion->setText(QString::fromStdString("Tervio version " + rec.FileVersion));
    // Without a SceneCounts function, every count shows 0.
    const TSceneCounts c = SceneCounts ? SceneCounts() : TSceneCounts{};
    LabelTriangles->setText(QString::asprintf("%d triangles on %d mesh objects", c.Triangles, c.MeshObjects));
    LabelLines->setText(QString::asprintf("%d line segments on %d line objects", c.LineNodes, c.LineObjects));
    LabelPoints->setText(QString::asprintf("%d point objects", c.Disks));
    LabelTerrainColouring->setText(QString::asprintf("%d+%d terrain painter tiles", c.LoggedTiles, c.LiveTiles));
    LabelLanguageFile->setText(QString::fromStdString(
        "Language file: " + (LanguageFileName.empty() ? std::string("<none>") : LanguageFileName)));
}
