// The main window's field tools: the "Operations" menu and the forms it opens (reference line,
// line-float editor, drill plans, accuracy control), the coordinate entry form and its point
// saved to the point log.
#include "Main.h"

#include "AccuracyControlForm.h"
#include "EditXYZForm.h"
#include "GPS.h"
#include "GuidanceStep.h"
#include "IniUtils.h"
#include "IredesCreatorForm.h"
#include "KartF.h"
#include "MainState.h"
#include "OperationsForm.h"
#include "PLFEdit.h"
#include "PointPopUp.h"
#include "SettingsRecord.h"
#include "TerrainForm.h"
#include "Transformation.h"

#include <QAction>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTabBar>

#include <cstdio>
#include <filesystem>

namespace {
std::string labelText(const QWidget* w) {
    const auto* l = qobject_cast<const QLabel*>(w);
    return l ? l->text().toStdString() : std::string();
}
}  // namespace

void TMainForm::CreateFieldTools() {
    // A plain item of the menu bar; with external programs installed it moves to the head of their menu.
    Operation1 = menuBar()->addAction("Operations");
    Operation1->setObjectName("Operation1");
    connect(Operation1, &QAction::triggered, this, [this] { Operation1Click(); });

    const auto bucket = [] {
        const TWorldPoint& b = GuidanceState().BucketPos;
        return std::array<double, 3>{b.X, b.Y, b.Z};
    };
    const auto altDiff = [] { return Transformation().TranslationParams.AltDiff; };

    FormIredesCreator = new TFormIredesCreator(this);
    FormIredesCreator->BucketPos = [bucket] {
        const auto b = bucket();
        return TFormIredesCreator::TToolPoint{b[0], b[1], b[2]};
    };
    FormIredesCreator->AltDiff = altDiff;
    FormIredesCreator->ProjectFolder = [] { return MainSettings().LastFilePath; };
    FormIredesCreator->ReloadProject = [this] {
        if (!KartaForm) return;
        KartaForm->ReadFiles();
        DesignLoaded();
    };

    FormAccuracyControl = new TFormAccuracyControl(this);
    // The words come from the translated text store, read at each rating so a language chosen
    // later shows at once.
    FormAccuracyControl->MessageText = [this](const char* label) { return MessageText(label); };
    FormAccuracyControl->Sources = [this] {
        TFormAccuracyControl::TSources s;
        if (FormPointPopUp) {
            s.X = FormPointPopUp->LabelX->text().toStdString();
            s.Y = FormPointPopUp->LabelY->text().toStdString();
            s.Z = FormPointPopUp->LabelZ->text().toStdString();
        }
        s.DZ = labelText(TabWidgets["PaneldZ2"]);
        s.DL = labelText(TabWidgets["PaneldL"]);
        s.DS = labelText(TabWidgets["PaneldS"]);
        return s;
    };
    FormAccuracyControl->RecordBase = [] {
        TAccuracyRecord r;
        const TMainSettings& ms = MainSettings();
        r.MachineId = ms.MachineID;
        r.DirectionDeg = GuidanceState().ToolDirection * 0.9;
        r.ProjectName = ms.LastFilePath;
        r.Satellites = GpsData[0].GpsSVs + GpsData[0].GlonassSVs;
        r.Pdop = GpsData[0].Dop;
        return r;
    };
    FormAccuracyControl->CheckIntervalDays = [] { return MainSettings().AccuracyCheckInterval; };
    FormAccuracyControl->StartReminder();

    FormEditXYZ = new TFormEditXYZ(this);
    FormEditXYZ->Receiver = [] {
        return TFormEditXYZ::TSource{GpsData[0].X, GpsData[0].Y, GpsData[0].Z};
    };
    FormEditXYZ->BucketPos = [bucket] {
        const auto b = bucket();
        return TFormEditXYZ::TSource{b[0], b[1], b[2]};
    };
    FormEditXYZ->MachineDirection = [] { return GuidanceState().MachineDirection; };
    FormEditXYZ->AltDiff = altDiff;
    FormEditXYZ->SavePoint = [this](double x, double y, double z) { SaveManualPoint(x, y, z); };
    connect(static_cast<QPushButton*>(TabWidgets["ButtonSavePosManual"]), &QPushButton::clicked, this,
            [this] { ButtonSavePosManualClick(); });
    FormEditXYZ->LogTabText = [this](const std::string& text) {
        if (TabBar->count() > 5) TabBar->setTabText(5, QString::fromStdString(text));
    };
}

void TMainForm::Operation1Click() {
    KeyClick();
    if (!OperationsForm) {
        // The user level decides the entries once, when the menu is first made.
        OperationsForm = new TOperationsForm(this, MainSettings().UserLevel);
        OperationsForm->CreateReferenceLine = [this] { Instllningar1Click(); };
        OperationsForm->EditLineFloat = [this] { FormEditPLF->Edit(); };
        OperationsForm->OpenIredesCreator = [this] { FormIredesCreator->Open(); };
        OperationsForm->OpenAccuracyControl = [this] {
            FormAccuracyControl->show();
            FormAccuracyControl->raise();
        };
        TranslateLateForm(OperationsForm);
    }
    // The menu takes the keyboard, as a window manager would give it: on a display without one
    // Escape would otherwise reach the main window and bring up the shut-down dialog over it.
    OperationsForm->show();
    OperationsForm->raise();
    OperationsForm->activateWindow();
}

void TMainForm::ButtonSavePosManualClick() {
    KeyClick();
    FormEditXYZ->show();
    FormEditXYZ->raise();
}

bool TMainForm::SaveManualPoint(double x, double y, double z) {
    // The point log's own path, with the form's "Save point" as the sender: the row, the marker
    // and the point number as for any other logged point.
    const int32_t before = MainState().PointNo;
    ButtonSavePositionClick(FormEditXYZ->ButtonSavePoint, TWorldPoint{x, y, z});
    return MainState().PointNo != before;
}

std::string TMainForm::LayerNameAt(int index) const {
    int32_t centre = 0;
    const std::vector<TLayerEntry> layers = LayerEntries(centre);
    if (index < 1 || index > static_cast<int>(layers.size())) return {};
    return layers[static_cast<size_t>(index - 1)].Description;
}
