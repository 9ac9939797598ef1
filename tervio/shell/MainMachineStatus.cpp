/*
 * Builds the machine status line of two white plain-text labels and refreshes it from the guidance
 * state, showing the row only when either text is set. The calibration directions and the compass
 * centre go to the circle form. calckompasscenter gathers the antenna position, sizes and distance
 * into one input, and on a result stores the centre in the settings and as the guidance tool
 * position, then moves the machine in the terrain view.
 */
#include "Main.h"

#include "AntennaCentre.h"
#include "CirkelForm.h"
#include "CompassCentre.h"
#include "GPS.h"
#include "GuidanceStep.h"
#include "SettingsRecord.h"
#include "StatusGuidance.h"
#include "TerrainForm.h"

#include <QHBoxLayout>
#include <QLabel>

QWidget* TMainForm::CreateMachineStatusLine(QWidget* parent) {
    auto* row = new QWidget(parent);
    row->setObjectName("MachineStatusLine");
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(2, 0, 2, 0);
    // The labels are kept in members; ShowMachineStatusLine tests LabelStatusHalvoric to know
    // whether the row exists.
    LabelStatusHalvoric = new QLabel(row);
    LabelStatusHalvoric->setObjectName("LabelStatusHalvoric");
    LabelStatusGPS = new QLabel(row);
    LabelStatusGPS->setObjectName("LabelStatusGPS");
    for (QLabel* l : {LabelStatusHalvoric, LabelStatusGPS}) {
        l->setStyleSheet("color: white;");
        // Plain text keeps status strings from being read as rich text.
        l->setTextFormat(Qt::PlainText);
    }
    // The Halvoric label has stretch 1 and takes the spare width; the GPS label keeps its size.
    layout->addWidget(LabelStatusHalvoric, 1);
    layout->addWidget(LabelStatusGPS);
    // Only the machine-control and survey systems fill it; the others keep the room.
    row->hide();
    return row;
}

void TMainForm::ShowMachineStatusLine() {
    // Nothing is done before CreateMachineStatusLine has run.
    if (!LabelStatusHalvoric) return;
    const TGuidanceState& g = GuidanceState();
    const QString halvoric = QString::fromStdString(g.LabelStatusHalvoric), gps = QString::fromStdString(g.LabelStatusGPS);
    // Each text is set only when it changed.
    if (LabelStatusHalvoric->text() != halvoric) LabelStatusHalvoric->setText(halvoric);
    if (LabelStatusGPS->text() != gps) LabelStatusGPS->setText(gps);
    QWidget* row = LabelStatusHalvoric->parentWidget();
    const bool shown = !halvoric.isEmpty() || !gps.isEmpty();
    // The row is shown when either text is non-empty, and its visibility is changed only when it
    // differs.
    if (row->isVisibleTo(this) != shown) row->setVisible(shown);
}

void TMainForm::ShowCalibrationDirections() {
    if (!CirkelForm) return;
    const TGuidanceState& g = GuidanceState();
    CirkelForm->ShowDirections(DirectionTexts(g.CentreDirection, DualAntennaDirection, g.MachineDirection));
}

void TMainForm::calckompasscenter(bool setCentre) {
    TCompassCentreInput in;
    in.CompassHeadingGon = 0.0;   // no compass input in this system
    if (Status) {
        // Without Status the angle and height keep their TCompassCentreInput defaults.
        in.GpsCenterAngleGon = Status->Size.GPSCenterAngleGon;
        in.GpsBomHeightM = Status->Size.GPSBomHeightM;
    }
    TMainSettings& ms = MainSettings();
    in.DistGpsToCenterM = ms.DistGpsToCenter;
    const aGPS& antenna = GpsData[kPositionRecord];
    in.AntennaX = antenna.X;
    in.AntennaY = antenna.Y;
    in.AntennaZ = antenna.Z;
    const std::optional<TWorldPoint> centre = CalcCompassCenter(setCentre, in);
    // Without a centre, the settings, the tool position and the terrain view stay as they were.
    if (!centre) return;
    // The centre goes first to the settings, then the circle form is flagged, then the guidance
    // tool position and the terrain view follow.
    ms.CenterPos = {centre->X, centre->Y, centre->Z};
    if (CirkelForm) CirkelForm->FlagSaveLastCenter();
    TGuidanceState& gs = GuidanceState();
    gs.ToolPos = *centre;
    if (Terrain) Terrain->SetMachinePosition(gs.ToolPos);
}
