// "GPS antenna": the antenna-centre and heading calibration window. It receives every antenna
// position (also while hidden), finds the slewing centre of a one-antenna excavator from the circle
// the antenna describes (a deliberate half circle, the newest positions, and one position per whole
// gon of heading), keeps the antenna radius and the dual-antenna heading correction, plots what it
// collected, and gives blade machines and wheel loaders their travel direction.
#pragma once
#include "AntennaCentre.h"
#include "ChildForm.h"
#include "Clock.h"
#include "TerrainServices.h"

#include <QWidget>

#include <functional>
#include <random>

class QLabel;
class QPushButton;
class TBitBtnValueButton;

// What the window asks of the rest of the program.
struct TCirkelHost {
    std::function<bool(const QString& text)> Confirm;                  // Yes/No question
    std::function<void(const TWorldPoint&)> SetMachinePosition;        // the scene's machine
    std::function<void(double, double, double)> SetMachineDirection;   // the machine's up axis
    std::function<void()> CalcCompassCenter;                           // the compass centre anew
    std::function<double()> GpsBomHeight;                              // m, antenna above the centre
    // The keypad: a number for (label, value, tag); nothing on cancel.
    std::function<std::optional<double>(const QString& label, double value, int tag)> EnterValue;
};

// The plot: points, triangles and centres from the stored arrays on every paint.
class TCirkelPlot : public QWidget {
public:
    explicit TCirkelPlot(class TCirkelForm& form);

protected:
    void paintEvent(QPaintEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    TCirkelForm& form_;
};

class TCirkelForm : public TChildForm {
    Q_OBJECT
public:
    TCirkelForm(QWidget* parent, TCirkelHost host, const platform::Clock& clock = platform::steadyClock(),
                unsigned seed = std::random_device{}());

    TAntennaCentreState Centre;
    double PlotScale = 50;
    double PlotOriginX = 0, PlotOriginY = 0;
    TCentrePoint LastPosition;
    bool HasLastPosition = false;
    // The drive-direction button's travel mode and its one-shot capture of the forward reference.
    bool TravelDirectionMode = false, TravelDirectionCapture = false;
    TTravelState Travel;

    TCirkelPlot* PaintBox2;
    QPushButton* SBCirkel;                 // 'Make half circle' (checkable)
    QLabel* LabelCirkel1;
    QLabel* LabelCirkel2;
    QLabel* LabelCirkel3;
    QPushButton* ButtonHideCirkelForm;     // 'Close antenna screen'
    TBitBtnValueButton* BtnDualAntennaFix;
    QLabel* LabDaf;
    // 'Direction (Combined)', 'Direction (Dual GPS)', 'Direction (Single GPS)': the directions of
    // each main-timer tick, stacked above 'Make half circle'.
    QLabel* LabelDirectionCombined;
    QLabel* LabelDirectionDual;
    QLabel* LabelDirectionSingle;

    void NewXYZPos(double X, double Y, double Z);
    // The three direction lines of a main-timer tick.
    void ShowDirections(const TDirectionTexts& texts);
    void StartCollectingPoints();
    void SBCirkelClick();
    bool CalulateCenter();
    double CalculateRiktning();
    void nollariktpunkter();
    void nollasenastepunkter();
    void EraseSenastePunkter();
    void SaveLastCenter();
    void FlagSaveLastCenter();
    // The centre flagged for saving is written once its deadline has passed (checked with each
    // position).
    void SaveCentreWhenDue();
    void ButtonTurnOffCompassClick();
    void BtnDualAntennaFixClick();
    void ButtonHideCirkelFormClick();
    void PaintBox2DblClick();
    // Shown over the main window with its position and size.
    void ShowOver(const QRect& mainGeometry);
    // Recentres the plot on the rotation centre (or the newest point of a blade machine).
    void CentrePlot();

protected:
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void ApplyLatestPointsCentre();
    void ApplyDirectionPointsCentre();
    void LayOut();

    TCirkelHost host_;
    const platform::Clock& clock_;
    std::mt19937 random_;
};
