// The installer's "Settings" dialog: receiver type and how receivers are reached, machine-control
// system and machine type, design-file import, automatic export and the FTP account, terrain
// logging, language and display. There is no OK or Cancel: each control takes effect at once and
// stores its key (journalled), except the machine type and the feature code list (plain writes)
// and the network block, which is stored when the dialog is closed through its "CLOSE" page.
#pragma once
#include "SettingsRecord.h"

#include <QDialog>
#include <QTabBar>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class IGnssDevices;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTabWidget;
class TBitBtnValueButton;
class TRadioGroupBox;

// The page tabs drawn as buttons 30 pixels high, in as many rows as the width needs, so that each
// page is one touch away: a single row pushes the last tabs out of the window, where only the
// arrow keys reach them. Hidden tabs take no place and no key or pointer reaches them.
class TTouchTabBar : public QTabBar {
public:
    explicit TTouchTabBar(QWidget* parent = nullptr);
    // Where tab `index` is drawn, in the bar's coordinates; empty for a hidden tab.
    QRect TabButtonRect(int index) const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static constexpr int kRowHeight = 30;
    static constexpr int kGap = 2;

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;

private:
    std::vector<QRect> Layout() const;
    // The next shown and enabled tab from the current one in direction `step` (+1/-1); -1: none.
    int Neighbour(int step) const;
};

// What the dialog needs of the rest of the program; the main window fills it.
struct TInstallHost {
    // The numeric keypad: a number for (prompt, starting value, tag); nothing after a cancel.
    std::function<std::optional<double>(const QString& prompt, double value, int tag)> EnterNumber;
    // An information box over the dialog (application-modal, OK only).
    std::function<void(const QString& title, const QString& text)> Inform;
    // The receiver device library (the watchdog's interface).
    IGnssDevices* Devices = nullptr;
    // The machine serial port's number (0: none), for the direction receiver without PortGNSS2.
    std::function<int()> MachinePortNumber;
    // Main window: the configuration-tool entries "GNSS1" and "GNSS2".
    std::function<void(bool shown)> ShowGnss1, ShowGnss2;
    // Main window: the machine-control buttons after a system choice (ExaSyst, ModelType).
    std::function<void(int exaSyst, int modelType)> MachineControlChosen;
    std::function<void()> UpdateLayout;
    std::function<void()> TerrainInit;
    // The scene shows the machine model parts of a machine type at once.
    std::function<void(int modelType)> ShowMachineModel;
    // The guiding design file (for the side offset's SIDE.INI) and where the offset is kept.
    std::function<std::string()> GuideFilePath;
    std::function<void(int mm)> SideShiftStored;
    // Receiver port setup window and the half-circle heading calibration; empty when the program
    // has none (their buttons then do nothing but the key click).
    std::function<void()> PortSetup;
    std::function<void()> StartHeadingCalibration;
    // Applies a translation file ("translations/xxx.lng") to the program's forms.
    std::function<void(const std::string& file)> UseLanguage;
};

class TInstall : public QDialog {
    Q_OBJECT
public:
    TInstall(TInstallHost host, QWidget* parent);

    // Fills the controls from the program's values; run on each show.
    void FormShow();
    // The Data Log page's fields from the main window's loader.
    void LoadControls(const TSettingsControls& c);
    // The close action of the "CLOSE" page: the network block when touched, then close.
    void Button1Click();

    static std::string Scramble(std::string_view password) { return ::Scramble(password); }
    static std::string UnScramble(std::string_view stored) { return ::UnScramble(stored); }

    int32_t InstallLoading = 0;
    bool RestartNoticeArmed = false;
    bool NetworkSettingsChanged = false;
    TInstallHost Host;

    QTabWidget* PageControl1 = nullptr;
    TTouchTabBar* TabBar = nullptr;   // PageControl1's tabs
    // Positioning.
    QRadioButton *RadioButton2 = nullptr, *RadioButtonNavCom = nullptr, *RadioButtonNavcomBin = nullptr,
                 *RadioButton1 = nullptr, *RadioButton3 = nullptr, *RadioButton5 = nullptr, *RadioButton6 = nullptr,
                 *RadioButton7 = nullptr, *RadioButton8 = nullptr, *RadioButtonSirfStarIII = nullptr,
                 *RadioButton4 = nullptr;
    QCheckBox *CBJavadXYZ = nullptr, *CheckUseLibSatio = nullptr, *CheckBoxLeicaNtrip = nullptr,
              *CheckBoxSendTopconInit = nullptr, *CheckBoxUseGeoid = nullptr, *CheckBoxDualGPS = nullptr;
    QPushButton *BtnSatioPortSetup = nullptr, *ButtonCalibrateCompass = nullptr, *ButtonRecordGPS = nullptr;
    TBitBtnValueButton* BBdistgpscentermaxmm = nullptr;
    // Machine Control.
    QRadioButton *RadioButtonOndrel = nullptr, *RadioButtonSurvey = nullptr, *RadioButtonExaJoy = nullptr,
                 *RadioButtonDozerCan = nullptr, *RadioButtonDuctraV1 = nullptr;
    TRadioGroupBox* RadioGroupModelType = nullptr;
    QCheckBox *CheckBoxTiltBucket = nullptr, *CheckBoxUsePitchRoll = nullptr;
    // File Import.
    QRadioButton *RBKoordNE = nullptr, *RBKoordNW = nullptr;
    QCheckBox *CBUseDXFTexts = nullptr, *CheckBoxUseAutoReload = nullptr, *CB3dwin = nullptr;
    TBitBtnValueButton *BBValMapDist = nullptr, *BBValSideShift = nullptr, *BBValXMLCurveStep = nullptr,
                       *BBAnpakkeSlope = nullptr;
    // Data Log.
    QCheckBox *CheckBoxExportHD = nullptr, *CheckBoxExportFTP = nullptr, *CheckBoxCumulativeExport = nullptr;
    TRadioGroupBox *RadioGroupExportTime = nullptr, *RadioGroupExportCount = nullptr, *RadioGroupFileFormat = nullptr;
    QLineEdit *EditServer = nullptr, *EditUser = nullptr, *MaskEditPassword = nullptr, *EditMachineId = nullptr;
    QCheckBox *CheckBoxTerrainColoring = nullptr, *CheckBoxTimeBasedLogging = nullptr,
              *CheckBoxEnableTerrainPainterExport = nullptr;
    // Language, and the feature code lists (a page that is never shown).
    QListWidget *LangBox = nullptr, *ListBoxCodeLists = nullptr;
    QWidget* TabSheetFCL = nullptr;
    QPushButton* ButtonCreateLNG = nullptr;
    // User Interface.
    QCheckBox *CheckBoxMaximizeOnStart = nullptr, *CheckBoxHideAllControls = nullptr, *CBTouchScreen = nullptr,
              *CBLineRoadDir = nullptr, *CBStaticSharedAsBuiltData = nullptr;
    TRadioGroupBox* RadioGroupRedrawFilter = nullptr;
    TBitBtnValueButton* BBValDualViewSize = nullptr;
    QPushButton* Button1 = nullptr;   // hidden; carries the close action

    // Page indices of PageControl1; the feature code list page is not among them.
    enum Page { Positioning, MachineControl, FileImport, DataLog, Language, UserInterface, Close };

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildPositioning();
    void BuildMachineControl();
    void BuildFileImport();
    void BuildDataLog();
    void BuildLanguage();
    void BuildUserInterface();
    void ReceiverTypeClick(int code);
    void ApplyReceiverRow(int code);
    void CheckUseLibSatioClick();
    void CheckBoxDualGPSClick();
    void MachineSystemClick(int exaSyst);
    void ModelTypeClick(int index);
    void ValueButtonClick(TBitBtnValueButton* b);
    void AnpakkeSlopeClick();
    void EditServerChange();
    void FillCodeLists();
    void Inform(const QString& text);
    // A check box that stores "1"/"0" under a key and sets a variable; `guarded`: nothing while
    // filling; `click`: the key click first.
    QCheckBox* Switch(QWidget* parent, const char* name, const QString& caption, const char* section, const char* key,
                      std::function<void(bool)> set, bool guarded = false, bool click = true);
    TRadioGroupBox* ChoiceGroup(QWidget* parent, const char* name, const QString& caption, const QStringList& items,
                                const char* section, const char* key, std::function<void(int)> set, int columns = 1);
    TBitBtnValueButton* ValueButton(QWidget* parent, const char* name, const QString& pattern, int tag);
};
