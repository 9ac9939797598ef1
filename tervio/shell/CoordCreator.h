// The coordinate creator: point pairs (local coordinates beside WGS84 positions) are typed in,
// picked from the design points, measured with the receiver or imported from other field
// software's reports, fitted into a local transformation and saved as a coordinate-system file.
// The wizard adds one point (or one file of points) each time it runs.
#pragma once
#include "Clock.h"
#include "LocalizationPoints.h"
#include "ProfileSetup.h"

#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QButtonGroup;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

// A position of the receiver as the measuring timer reads it.
struct TMeasureFix {
    int Quality = 0;
    double Latitude = 0, Longitude = 0, Height = 0;
};

struct TCoordCreatorHost {
    // Keypad: a number for (label, value); nothing on cancel.
    std::function<std::optional<double>(const QString& label, double value)> EnterValue;
    // The operator picks one design point (Id -1 when none).
    std::function<TXyzId()> ReturnXYZfromCodeList;
    std::function<TMeasureFix()> Gps;
    // Where the open dialogs of the imports start, and the default road folder (save).
    std::function<std::string()> ImportFolder, RoadFolder;
    // The clock of the measuring timer; none: the steady clock.
    const platform::Clock* Clock = nullptr;
};

// An open or save dialog of our own (not the desktop's), so that it behaves the same everywhere.
// `filters` are Qt name filters; `filterIndex` from 0. Empty when cancelled.
QString CoordFileDialog(QWidget* parent, bool save, const QString& caption, const QString& folder,
                        const QStringList& filters, int filterIndex, const QString& defaultSuffix = {});

// The list of point pairs that the creator and its wizard share.
struct TLocalizationPoints {
    std::vector<TPosition> Points;   // at most kMaxLocalizationPoints
    double CRSResidual = 0.0;
    bool Full() const { return static_cast<int>(Points.size()) >= kMaxLocalizationPoints; }
};

inline constexpr const char* kListFullText = "The point list is full (101 points).";

class TFormCoordCreatorWizard : public QDialog {
    Q_OBJECT
public:
    TFormCoordCreatorWizard(TLocalizationPoints& list, TCoordCreatorHost& host, QWidget* parent = nullptr);

    QGroupBox *GroupXYZ = nullptr, *GroupWGS84 = nullptr, *GroupMeasure = nullptr;
    // "Enter XYZ coordinates", "Select XYZ from list", "Load SBG Localization report ",
    // "Load Halvoric CSV point file", "Load Carlson LOC file".
    std::vector<QRadioButton*> XyzItems;
    // "Enter WGS84 coordinates in decimal degrees", "Measure WGS84 coordinates".
    std::vector<QRadioButton*> WgsItems;
    QLabel *LabelLatitude = nullptr, *LabelLongitude = nullptr, *LabelAltitude = nullptr, *LabelPlane = nullptr;
    QPushButton* ButtonNext = nullptr;
    // While measuring, the receiver's position is sampled every kMeasureIntervalMs of the clock;
    // TimerMeasure looks at the clock every kMeasurePollMs.
    static constexpr int kMeasureIntervalMs = 1000;
    static constexpr int kMeasurePollMs = 50;
    QTimer* TimerMeasure = nullptr;
    int WizardStep = 0;               // 0 local input, 1 WGS84 input, 2 measuring

    void ButtonNextClick();
    const TGpsMeasurement& Measurement() const { return measurement_; }
    // Samples the receiver has been asked for in this measurement, taken or not.
    int MeasureTicks() const { return measureTicks_; }

protected:
    void showEvent(QShowEvent* e) override;

private:
    int checkedIndex(const std::vector<QRadioButton*>& items) const;
    void stepLocal();
    void stepWgs84();
    void acceptMeasurement();
    void TimerMeasureTimer();
    const platform::Clock& clock() const;
    void importFile(int item);
    void showGroups(bool xyz, bool wgs, bool measure);
    void appendCurrent();

    TLocalizationPoints& list_;
    TCoordCreatorHost& host_;
    TPosition current_;
    TGpsMeasurement measurement_;
    platform::Millis nextSampleMs_ = 0;
    int measureTicks_ = 0;
    double dH_ = 2.0;
};

class TFormCoordCreator : public QDialog {
    Q_OBJECT
public:
    explicit TFormCoordCreator(TCoordCreatorHost host, QWidget* parent = nullptr);

    QTreeWidget* TreeView1 = nullptr;
    QPushButton *ButtonAdd = nullptr, *ButtonModify = nullptr, *ButtonCalculate = nullptr, *ButtonSave = nullptr,
                *ButtonClose = nullptr;
    TFormCoordCreatorWizard* Wizard = nullptr;

    TLocalizationPoints Localization;
    // The measuring timer's clock, in place of the steady one.
    void SetClock(const platform::Clock& clock) { host_.Clock = &clock; }

    void PopulatePositionListToTreeView();
    void ButtonAddClick();
    void ButtonModifyClick();
    void ButtonCalculateClick();
    void ButtonSaveClick();

    // Roles of the tree items: the image number, the point index and the field of a value node.
    static constexpr int kImageRole = Qt::UserRole;
    static constexpr int kPointRole = Qt::UserRole + 1;
    static constexpr int kFieldRole = Qt::UserRole + 2;

protected:
    void showEvent(QShowEvent* e) override;

private:
    TCoordCreatorHost host_;
};
