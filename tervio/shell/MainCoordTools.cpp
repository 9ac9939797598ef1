// The main window's coordinate-system tools: Settings > Coordinate System with "Load coordinate
// transformation" (the chooser of coordinate systems, and from it the coordinate creator), "Edit
// coordinate offsets" and "Load geoid model" (the chooser of geoid models).
#include "Main.h"

#include "Cal.h"
#include "ChangeCoordSystem.h"
#include "ChangeParam.h"
#include "CoordCreator.h"
#include "GPS.h"
#include "IniUtils.h"
#include "KartF.h"
#include "Paths.h"
#include "SettingsRecord.h"
#include "SetupForm.h"
#include "StatusWindowForm.h"
#include "Transformation.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>

#include <filesystem>

namespace {

// A folder of the settings (backslashes, any letter case, relative to the program folder) as it
// exists here, ending in '/'.
std::string folderOf(const std::string& stored) {
    // The stored form goes through platform::toNativePath first; an empty result returns empty,
    // and a relative one is joined to the program folder before its case is resolved.
    std::filesystem::path p(platform::toNativePath(stored));
    if (p.empty()) return {};
    if (p.is_relative()) p = platform::programFolder() / p;
    std::string out = platform::resolveCaseInsensitive(p).string();
    // The '/' is added only when missing, so callers can append file names directly.
    if (out.back() != '/') out += '/';
    return out;
}

// Resolved anew on each call, so a changed StartFilePath takes effect the next time a form asks.
std::string roadFolder() { return folderOf(MainSettings().StartFilePath); }

// The project folder when it exists, else the program folder.
std::string startFolder() {
    // The error_code overload of is_directory lets a missing or unreadable project folder fall
    // back to the program folder instead of throwing.
    const std::string project = folderOf(MainSettings().LastFilePath);
    std::error_code ec;
    if (!project.empty() && std::filesystem::is_directory(project, ec)) return project;
    return platform::programFolder().string() + "/";
}

// The menu is looked up by object name on the whole bar first, so repeated calls reuse one menu;
// only a newly added menu gets the title and the name.
QMenu* namedMenu(QMenu* parent, QMenuBar* bar, const char* name, const char* title) {
    if (auto* existing = bar->findChild<QMenu*>(name)) return existing;
    QMenu* menu = parent ? parent->addMenu(title) : bar->addMenu(title);
    menu->setObjectName(name);
    return menu;
}

}  // namespace

void TMainForm::CreateCoordinateSystemCommands() {
    // The keypad opens over the window that asks.
    const auto keypad = [this](const QString& label, double value) -> std::optional<double> {
        // The keypad is parented to the open modal dialog, when there is one, so that it comes up
        // over that dialog; when KeypadNumber returns false the caller gets nullopt, otherwise the
        // value as it stands after the call.
        QWidget* over = QApplication::activeModalWidget();
        if (!KeypadNumber(over ? over : this, label, value)) return std::nullopt;
        return value;
    };

    TCoordCreatorHost creator;
    // Without a setup form the creator receives a default TXyzId.
    creator.ReturnXYZfromCodeList = [this] { return FormSetup ? FormSetup->ReturnXYZfromCodeList() : TXyzId{}; };
    creator.Gps = [] {
        // GpsData[0] is read at call time, so each call sees the latest fix.
        const aGPS& g = GpsData[0];
        return TMeasureFix{g.Quality, g.Latitude, g.Longitude, g.Height};
    };
    creator.ImportFolder = startFolder;
    creator.RoadFolder = roadFolder;
    creator.EnterValue = keypad;
    // The host is moved into the form, and the form is a Qt child of the main window, so it is
    // deleted with it; the callbacks capture this.
    FormCoordCreator = new TFormCoordCreator(std::move(creator), this);

    TChangeCoordSystemHost chooser;
    chooser.RoadFolder = roadFolder;
    chooser.GeoidsFolder = [] {
        // The Geoids folder is resolved on each call, and '/' is appended without a check.
        std::string out = platform::resolveCaseInsensitive(platform::programFolder() / "Geoids").string();
        return out + "/";
    };
    chooser.ImportFolder = [] { return platform::programFolder().string() + "/"; };
    chooser.LoadTransformation = [](const std::string& path, bool copy) { return LoadTransformation(path, copy); };
    chooser.CoordSystemName = [] { return Transformation().CoordSystemName; };
    chooser.ProjectCoordSystemFound = [this] { return KartaForm && KartaForm->ProjectPrmLoaded; };
    chooser.ProjectGeoidFound = [this] { return KartaForm && KartaForm->ProjectGeoidLoaded; };
    chooser.GpsJavadStyle = [] { return MainSettings().GpsJavadStyle; };
    chooser.LabelTM = [this](const std::string& text) {
        if (StatusWindow) StatusWindow->LabelTM->setText(QString::fromStdString(text));
    };
    chooser.ReadFiles = [this] {
        if (KartaForm) KartaForm->ReadFiles();
    };
    // CreateNew opens the creator modally from inside the chooser, which needs FormCoordCreator to
    // exist already; it is created above for that reason.
    chooser.CreateNew = [this] { FormCoordCreator->exec(); };
    FormChangeCoordSystem = new TFormChangeCoordSystem(std::move(chooser), this);

    TChangeParamHost offsets;
    offsets.CurrentPosition = [] { return TWorldXYZ{GpsData[0].X, GpsData[0].Y, GpsData[0].Z}; };
    // "Z.PRM" is appended straight to StartFilePath, so that stored value must end in its
    // separator.
    offsets.FileName = [] { return CoordinateSystemFilePath(MainSettings().StartFilePath + "Z.PRM"); };
    offsets.EnterValue = keypad;
    FormChangeParam = new TFormChangeParam(std::move(offsets), this);

    QMenu* settings = namedMenu(nullptr, menuBar(), "Settings1", "&Settings");
    // Nested under Settings1; both menus are reused when already present on the bar.
    QMenu* system = namedMenu(settings, menuBar(), "CoordinateSystem1", "Coordinate System");
    const auto item = [&](const char* name, const char* caption, void (TMainForm::*handler)()) {
        QAction* a = system->addAction(caption);
        a->setObjectName(name);
        // The member-function pointer is captured by value and called on this when the action
        // fires.
        connect(a, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
        return a;
    };
    ppna1 = item("ppna1", "Load coordinate transformation", &TMainForm::FileOpen);
    ndrakoordinatomvandling1 =
        item("ndrakoordinatomvandling1", "Edit coordinate offsets", &TMainForm::ndrakoordinatomvandling1Click);
    LoadGlobalGeoidModel1 = item("LoadGlobalGeoidModel1", "Load geoid model", &TMainForm::LoadGlobalGeoidModel1Click);
}

void TMainForm::FileOpen() {
    // The one chooser serves both commands: Mode 1 here and Mode 2 for the geoid, set before each
    // exec.
    FormChangeCoordSystem->Mode = 1;
    FormChangeCoordSystem->exec();
}

void TMainForm::ndrakoordinatomvandling1Click() {
    FormChangeParam->exec();
    // The form is hidden again after its modal run ends.
    FormChangeParam->hide();
}

void TMainForm::LoadGlobalGeoidModel1Click() {
    FormChangeCoordSystem->Mode = 2;
    FormChangeCoordSystem->exec();
}
