// What the once-a-second step and the project loader show in the main window: the head-up texts
// of the scene, the direction marker, the status window's receiver rows and port label, the file
// label; the DXF importer's progress window and its axis-order question; and the two entries that
// open the status window and the NTRIP client window.
#include "Main.h"

#include "Housekeeping.h"
#include "IniUtils.h"
#include "MainState.h"
#include "NtripForm.h"
#include "StatusGuidance.h"
#include "StatusInfoForm.h"
#include "StatusWindowForm.h"
#include "TerrainForm.h"
#include "TerrainFormDXF.h"
#include "VyRakForm.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QSerialPort>
#include <QStatusBar>

#include <algorithm>
#include <array>

namespace {

// The scene's direction marker by the source of the machine direction.
scene::Color MarkerColour(TDirectionMarker m) {
    switch (m) {
        case TDirectionMarker::FromCentre: return {0, 1, 0, 1};
        case TDirectionMarker::DualAntenna: return {0, 1, 1, 1};
        case TDirectionMarker::NoDirection: return {1, 0, 0, 1};
    }
    return {1, 0, 0, 1};
}

scene::HudAlignment HudAlignmentOf(THudText::Align a) {
    switch (a) {
        case THudText::Align::Left: return scene::HudAlignment::Left;
        case THudText::Align::Right: return scene::HudAlignment::Right;
        case THudText::Align::Centre: return scene::HudAlignment::Center;
    }
    return scene::HudAlignment::Center;
}

// The tilt and pitch texts stand one line above each other over the station line.
constexpr int kBucketAngleLinePx = 26;

QMenu* MenuNamed(QMenuBar* bar, const char* name, const char* title) {
    if (auto* existing = bar->findChild<QMenu*>(name)) return existing;
    QMenu* menu = bar->addMenu(title);
    menu->setObjectName(name);
    return menu;
}

}  // namespace

void TMainForm::CreateSecondsControls() {
    LabelFilnamn = new QLabel(this);
    LabelFilnamn->setObjectName("LabelFilnamn");
    statusBar()->addWidget(LabelFilnamn);

    ShowStatus = MenuNamed(menuBar(), "Settings1", "&Settings")->addAction("Show Status");
    ShowStatus->setObjectName("ShowStatus");
    connect(ShowStatus, &QAction::triggered, this, [this] {
        KeyClick();
        ShowStatusClick();
    });
    // Settings > GPS Control holds the receiver entries; the NTRIP client joins them.
    if (QMenu* gnss = findChild<QMenu*>("GPSControl1")) NtripClient1 = gnss->addAction("NTRIP client");
    if (NtripClient1) {
        NtripClient1->setObjectName("NtripClient1");
        connect(NtripClient1, &QAction::triggered, this, [this] {
            KeyClick();
            NtripClient1Click();
        });
    }
}

void TMainForm::ShowStatusClick() {
    // The status window comes with the delayed start; before it there is nothing to show.
    if (!StatusWindow) return;
    StatusWindow->FormShow(geometry());
    StatusWindow->raise();
    StatusWindow->activateWindow();
}

void TMainForm::NtripClient1Click() {
    FormNtrip->show();
    FormNtrip->raise();
    FormNtrip->activateWindow();
}

void TMainForm::ShowPortSummary(const std::string& text) {
    if (StatusWindow) StatusWindow->LabelComPort->setText(QString::fromStdString(text));
}

void TMainForm::ApplyHud(const THudTexts& hud) {
    if (!Terrain || !Terrain->GLHUDTextStation) return;
    const auto place = [](scene::HudTextNode& node, const THudText& t) {
        node.visible = t.Visible;
        if (!t.Visible) return;
        node.text = t.Text;
        node.x = static_cast<float>(t.X);
        node.y = static_cast<float>(t.Y);
        node.alignment = HudAlignmentOf(t.Alignment);
    };
    place(*Terrain->GLHUDTextStation, hud.Station);
    place(*Terrain->GLHUDTextOffset, hud.Offset);
    const bool angles = Setting.ShowBucketAngles != 0;
    scene::HudTextNode& tilt = *Terrain->GLHUDBucketTilt;
    scene::HudTextNode& pitch = *Terrain->GLHUDBucketPitch;
    tilt.text = hud.Tilt;
    pitch.text = hud.Pitch;
    tilt.visible = pitch.visible = angles;
    tilt.x = pitch.x = static_cast<float>(hud.Offset.Visible ? hud.Offset.X : hud.Station.X);
    tilt.alignment = pitch.alignment = hud.Offset.Visible ? scene::HudAlignment::Left : scene::HudAlignment::Center;
    pitch.y = static_cast<float>(hud.Station.Y - kBucketAngleLinePx);
    tilt.y = pitch.y - kBucketAngleLinePx;
}

void TMainForm::ApplyDirectionMarker(TDirectionMarker marker) {
    if (!Terrain || !Terrain->Direction) return;
    Terrain->Direction->material.setDiffuse(MarkerColour(marker));
    Terrain->Direction->structureChanged();
}

void TMainForm::ApplyStatusRows(const TStatusWindowRows& rows) {
    if (!StatusWindow) return;
    TStatusWindowForm& w = *StatusWindow;
    const auto set = [](QLabel* label, const std::string& text) { label->setText(QString::fromStdString(text)); };
    if (rows.LabelComPort) set(w.LabelComPort, *rows.LabelComPort);
    set(w.LabelHalvoricRow1, rows.LabelHalvoricRow1);
    set(w.LabelHalvoricRow2, rows.LabelHalvoricRow2);
    set(w.LabelHLD, rows.LabelHLD);
    set(w.LabelGPS, rows.LabelGPS);
    set(w.LabelGPSRow1, rows.LabelGPSRow1);
    set(w.LabelGPSRow2, rows.LabelGPSRow2);
    set(w.LabelFixStatus, rows.GpsStatus);
}

void TMainForm::PlaceMachineAndCentreFrontView() {
    if (!Terrain) return;
    const TSettingsXYZ& c = MainSettings().CenterPos;
    Terrain->SetMachinePosition({c.x, c.y, c.z});
    if (VyRak) VyRak->Centrera();
}

void TMainForm::EnsureCorrectionPortOpen() {
    // Tried again with the next sentence when it fails; no message, the sentences come 5 times a second.
    if (MainSettings().ComHalvoric < 1 || ApdComPortHalvoric->isOpen()) return;
    ApdComPortHalvoric->setBaudRate(MainSettings().BaudHalvoric);
    if (ApdComPortHalvoric->open(QIODevice::ReadWrite)) ApdComPortHalvoric->clear(QSerialPort::Input);
}

void TMainForm::ConnectDxfImportWindows(TDxfImportHost& host) {
    // The import keeps the GUI thread until the file is read: the window is drawn at each change.
    host.StatusText = [this](const std::string& text) {
        if (StatusInfo) StatusInfo->SetTextNow(QString::fromStdString(text));
    };
    host.Progress = [this](int percent) {
        if (StatusInfo) StatusInfo->SetPercentNow(percent);
    };
    host.ShowStatus = [this](bool shown) {
        if (!StatusInfo) return;
        if (shown) StatusInfo->ShowNow();
        else StatusInfo->hide();
    };
    host.StatusBarText = [this](const std::string& name) { StatusPanels[1]->setText(QString::fromStdString(name)); };
    host.AskYesNo = [this](const std::string& caption, const std::string& text) -> std::optional<bool> {
        // The load waits for the answer; the main timer waits with it, so that no guidance step
        // runs on a half-loaded project.
        const bool ticking = TimerMain->isActive();
        TimerMain->stop();
        QMessageBox box(QMessageBox::Question, QString::fromStdString(caption), QString::fromStdString(text),
                        QMessageBox::Yes | QMessageBox::No, this);
        box.setObjectName("AutomaticSwapXY");
        box.setWindowModality(Qt::ApplicationModal);
        const int answer = box.exec();
        if (ticking) TimerMain->start();
        return answer == QMessageBox::Yes;
    };
}
