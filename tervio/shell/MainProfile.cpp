// The main window's colour dialog, profile generator and logged points.
#include "FergValForm.h"
#include "FileColours.h"
#include "FilValForm.h"
#include "KartF.h"
#include "Main.h"
#include "MainState.h"
#include "SettingsRecord.h"
#include "SetupForm.h"
#include "TerrainForm.h"

#include "DesignText.h"
#include "IniUtils.h"
#include "Paths.h"

#include <QAction>
#include <QInputDialog>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>

// Builds the Options menu with the colour dialog and profile creation. It makes the colour form
// and the setup form, handing the setup form its access to the window as callbacks, and connects
// the show-all-points view entry.
void TMainForm::CreateOptionsMenu() {
    QMenu* options = menuBar()->addMenu("&Options");
    options->setObjectName("Options1");
    ColorSelections1 = options->addAction("Color settings");
    ColorSelections1->setObjectName("ColorSelections1");
    connect(ColorSelections1, &QAction::triggered, this, [this] { ButtonFergClick(); });
    Instllningar1 = options->addAction("Create profile");
    Instllningar1->setObjectName("Instllningar1");
    connect(Instllningar1, &QAction::triggered, this, [this] {
        KeyClick();
        Instllningar1Click();
    });

    FormFergVal = new TFormFergVal(
        [this]() -> IColourScene* {
            // The colour scene is made at the first request that finds the terrain's point
            // container, then reused; before that the dialog gets nullptr.
            if (!Terrain || !Terrain->ContainerPoint) return nullptr;
            if (!TerrainColours) TerrainColours = std::make_unique<TTerrainColours>(*Terrain);
            return TerrainColours.get();
        },
        [] { return IniState().IniFileName; }, [] { return IniState().JournalFileName; }, this);

    TSetupHost host;
    host.ProjectFolder = [this] { return KartaForm ? KartaForm->ProjectFolderPath() : std::string(); };
    host.MachineID = [] { return MainSettings().MachineID; };
    host.IniFile = [] { return IniState().IniFileName; };
    host.JournalFile = [] { return IniState().JournalFileName; };
    // Accepts values between -1e9 and 1e9 with three decimals; a cancelled dialog gives nullopt.
    host.EnterValue = [this](const std::string& label, double value) -> std::optional<double> {
        bool ok = false;
        const double v = QInputDialog::getDouble(this, "Value", QString::fromStdString(label), value, -1e9, 1e9, 3, &ok);
        return ok ? std::optional<double>(v) : std::nullopt;
    };
    host.Markers = [this] {
        std::vector<TMarkerView> markers;
        if (!Terrain || !Terrain->ContainerPoint) return markers;
        // Only disk nodes are returned, each with its index among all children, so indices can
        // skip numbers.
        for (int i = 0; i < Terrain->ContainerPoint->childCount(); ++i) {
            scene::Node* n = Terrain->ContainerPoint->child(i);
            if (!dynamic_cast<scene::DiskNode*>(n)) continue;
            const scene::Vec3 p = n->position();
            markers.push_back({i, n->hint, n->tag, Terrain->Origin.LocalToWorld(TAffineVector{p.x, p.y, p.z})});
        }
        return markers;
    };
    host.FileName = [this](int no) {
        // A file number outside the loaded list gives an empty name.
        if (!KartaForm || no < 0 || no >= static_cast<int>(KartaForm->LoadedFiles.size())) return std::string();
        return DesignFileName(KartaForm->LoadedFiles[static_cast<size_t>(no)].FileName);
    };
    host.ChooseLine = [this](const std::vector<std::string>& lines) -> std::optional<std::string> {
        // The shared pick form is relabelled for points and set back to its file caption
        // afterwards.
        FormFilVal->Label1->setText("Several points found, pick:");
        const std::optional<int> row = FormFilVal->Choose(lines);
        FormFilVal->Label1->setText("Several files found, pick:");
        if (!row || *row < 0 || *row >= static_cast<int>(lines.size())) return std::nullopt;
        return lines[static_cast<size_t>(*row)];
    };
    host.PickedNode = [this](int node) -> std::optional<TWorldXYZ> {
        if (!Terrain || !Terrain->LinesKofRefLine) return std::nullopt;
        const auto& nodes = Terrain->LinesKofRefLine->nodes;
        if (node < 0 || node >= static_cast<int>(nodes.size())) return std::nullopt;
        const scene::Vec3 p = Terrain->LinesKofRefLine->localToAbsolute(nodes[static_cast<size_t>(node)].position);
        return Terrain->Origin.LocalToWorld(TAffineVector{p.x, p.y, p.z});
    };
    // These hand out references to the window's own fields, so the setup form changes them
    // directly.
    host.ProfilePickState = [this]() -> int& { return ProfilePickState; };
    host.MeasureMode = [this]() -> bool& { return MeasureMode; };
    host.LoadAndGuide = [this](const std::string& path) { LoadAndGuide(path); };
    host.Error = [this](const std::string& text) { QMessageBox::warning(this, "Create profile", QString::fromStdString(text)); };
    FormSetup = new TFormSetup(std::move(host), this);

    connect(ViewActions[static_cast<size_t>(TViewEntry::ShowAllPoints)], &QAction::triggered, this,
            [this](bool on) { Allloggedpoints1Click(on); });
}

void TMainForm::ButtonFergClick() {
    // The list of the last load, with the project's SIDE.INI.
    if (KartaForm) SetColorList(KartaForm->SideIniPath);
    // Modal; hidden again once closed.
    FormFergVal->exec();
    FormFergVal->hide();
}

void TMainForm::SetColorList(const std::string& sideIni) {
    std::vector<std::pair<int, std::string>> files;
    if (KartaForm)
        for (int i = 0; i <= kMaxFileNo; ++i) {
            const std::string& name = KartaForm->LoadedFiles[static_cast<size_t>(i)].FileName;
            if (!name.empty()) files.emplace_back(i, DesignFileName(name));
        }
    // The project's own SIDE.INI: the loader's path may still name the previous project's until a
    // file of this one is made active.
    std::string ini = sideIni;
    if (KartaForm && !KartaForm->ProjectFolderPath().empty()) ini = SideIniFor(KartaForm->ProjectFolderPath() + "SIDE.INI");
    FormFergVal->SetList(ColourItems(files), ini);
}

void TMainForm::SetAllColors() {
    if (FormFergVal) FormFergVal->SetAllColors();
}

void TMainForm::Instllningar1Click() {
    // After the setup form closes, the level button caption is refreshed.
    FormSetup->exec();
    FormSetup->hide();
    ShowLevelButtonCaption();
}

void TMainForm::LoadAndGuide(const std::string& path) {
    if (!KartaForm) return;
    KartaForm->ReadFiles();
    DesignLoaded();
    const std::string name = platform::toUpperAscii(DesignFileName(path));
    TSelectionHooks hooks = SelectionHooks();
    // The first entry whose upper-cased text begins with the upper-cased file name is picked;
    // "road.dxf" matches "ROAD.DXF 3". With no match, nullopt is returned.
    hooks.ChooseFile = [name](const std::vector<std::string>& entries) -> std::optional<int32_t> {
        for (size_t i = 0; i < entries.size(); ++i)
            if (platform::toUpperAscii(entries[i]).rfind(name, 0) == 0) return static_cast<int32_t>(i);
        return std::nullopt;
    };
    bool directionFromLine = GuidanceState().DirectionFromLine;
    // The guidance direction flag is passed as a local and written back afterwards.
    ChooseGuidingFile(selection_, nullptr, LoadedFileViews(), false, SelectedLine != nullptr, directionFromLine, hooks);
    GuidanceState().DirectionFromLine = directionFromLine;
    LayoutChanged = true;
    UpdateLayout();
}

void TMainForm::LoadPointsLog(const std::string& folder) {
    if (!Terrain || !Terrain->ContainerPoint) return;
    TTerrain::TPointsLogOptions options;
    options.TerrainColoring = Setting.TerrainColoring == 1;
    const TTerrain::TPointsLogResult r = Terrain->LoadPointsLog(folder, options);
    // The readers of point files count points too; the log's number is the one the next saved
    // point continues from.
    if (KartaForm) KartaForm->LastPointNumber = r.LastPointNumber;
    MainState().PointNo = r.LastPointNumber;
    // The export mark is restored from the log, so the count and time checks continue from the
    // last export.
    Setting.AutoExportPointCount = r.LastExportedNumber;
    Setting.LastAutoExportTime = r.LastExportTime;
}

void TMainForm::Allloggedpoints1Click(bool on) {
    if (!Terrain || !Terrain->ContainerPoint) return;
    // Logged markers are removed from the end backwards, so freeing a child does not shift the
    // indices still to be visited.
    for (int i = Terrain->ContainerPoint->childCount() - 1; i >= 0; --i) {
        scene::Node* n = Terrain->ContainerPoint->child(i);
        if (n->tag == kPointsLogFileNo && dynamic_cast<scene::DiskNode*>(n)) Terrain->ContainerPoint->freeChild(n);
    }
    if (Terrain->LoggedPainterPoints) {
        Terrain->LoggedPainterPoints->Clear();
        Terrain->LoggedPainterPoints->structureChanged();
    }
    // Marker places change: no pick list or highlight may name the old ones.
    ViewPickList.clear();
    MainState().SelectedMarkerIndex = -1;
    Setting.ShowAllPoints = on ? 1 : 0;
    if (on && KartaForm && !KartaForm->ProjectFolderPath().empty()) LoadPointsLog(KartaForm->ProjectFolderPath());
}
