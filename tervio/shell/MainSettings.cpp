// The main window's side of the settings dialog, the About box and the translation of the forms.
#include "About.h"
#include "Cal.h"
#include "FastTGLDisk.h"
#include "FergValForm.h"
#include "FilValForm.h"
#include "IniLang.h"
#include "IniUtils.h"
#include "InstallFrm.h"
#include "AccuracyControlForm.h"
#include "CirkelForm.h"
#include "EditXYZForm.h"
#include "IredesCreatorForm.h"
#include "LeicaSetup.h"
#include "NtripForm.h"
#include "OperationsForm.h"
#include "VyFlygForm.h"
#include "VyKartaForm.h"
#include "VyRakForm.h"
#include "VySidaForm.h"
#include "KartF.h"
#include "LevelButton.h"
#include "LevelForm.h"
#include "Localisation.h"
#include "Log.h"
#include "Main.h"
#include "PLFEdit.h"
#include "Paths.h"
#include "ReceiverWatchdog.h"
#include "SetupForm.h"
#include "StatusWindowForm.h"
#include "TerrainForm.h"
#include "WindowStacking.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QTabBar>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>

#include <map>

namespace {

// The action named `name` in the menu titled `menuTitle` (both made when missing); `created` tells
// whether it was made here.
QAction* menuAction(QMainWindow* w, const QString& menuTitle, const char* name, const QString& caption, bool& created) {
    created = false;
    if (auto* a = w->findChild<QAction*>(name)) return a;
    QMenu* menu = nullptr;
    for (QAction* top : w->menuBar()->actions())
        if (top->menu() && top->menu()->title().remove('&') == menuTitle) menu = top->menu();
    if (!menu) menu = w->menuBar()->addMenu(menuTitle);
    QAction* a = menu->addAction(caption);
    a->setObjectName(name);
    created = true;
    return a;
}

}  // namespace

void TMainForm::CreateSettingsForms() {
    TInstallHost host;
    host.EnterNumber = [this](const QString& prompt, double value, int tag) -> std::optional<double> {
        return KeypadNumber(Install, prompt, value, tag) ? std::optional<double>(value) : std::nullopt;
    };
    host.Inform = [this](const QString& title, const QString& text) {
        QMessageBox box(QMessageBox::Information, title, text, QMessageBox::Ok, Install);
        box.setWindowModality(Qt::ApplicationModal);
        box.exec();
    };
    host.Devices = &SatioDevices();
    host.MachinePortNumber = [] { return MainSettings().ComHalvoric; };
    host.ShowGnss1 = [this](bool shown) { VGNSSCfg1->setVisible(shown); };
    host.ShowGnss2 = [this](bool shown) { VGNSSCfg2->setVisible(shown); };
    host.MachineControlChosen = [this](int exaSyst, int modelType) {
        const auto show = [this](const char* name, bool on) {
            if (auto* w = findChild<QWidget*>(name)) w->setVisible(on);
        };
        if (exaSyst == 3) {
            show("ButtonOndrel", true);
            show("BBDriveDir", modelType == 3 || modelType == 6);
            show("ButtonBucketEdge", true);
        } else if (exaSyst == 7) {
            for (const char* name : {"ButtonOndrel", "BBDriveDir", "ButtonBucketEdge"}) show(name, false);
        }
    };
    host.UpdateLayout = [this] {
        LayoutChanged = true;
        UpdateLayout();
    };
    host.TerrainInit = [this] {
        if (Terrain) Terrain->TerrainInit();
    };
    host.ShowMachineModel = [this](int modelType) {
        if (Terrain) Terrain->CheckBoxUseEnhancedExcavatorClick(modelType);
    };
    host.GuideFilePath = [this] { return selection_.GuideFilePath; };
    host.PortSetup = [this] { BtnSatioPortSetupClick(); };
    host.StartHeadingCalibration = [this] { ButtonCalibrateCompassClick(); };
    host.SideShiftStored = [this](int mm) {
        if (KartaForm) KartaForm->SideShift = mm;
    };
    host.UseLanguage = [this](const std::string& file) { TranslateForms(file); };
    Install = new TInstall(std::move(host), this);
    CentreWhenShown(Install, TCentreOn::Screen);

    FormLanguagetemp = new TFormLanguagetemp(this);
    AboutBox = new TAboutBox(this);
    CentreWhenShown(AboutBox, TCentreOn::Screen);
    AboutBox->SceneCounts = [this] {
        TSceneCounts c;
        if (!Terrain || !Terrain->GLScene1) return c;
        scene::Node& root = Terrain->Scene();
        c.Triangles = TTerrain::CountTriangles(root, 0);
        c.MeshObjects = TTerrain::CountFreeFormObjects(root, 0);
        c.LineNodes = TTerrain::CountLineNodes(root, 0);
        c.LineObjects = TTerrain::CountLineObjects(root, 0);
        c.Disks = TTerrain::CountDiskObjects(root, 0);
        if (Terrain->LoggedPainterPoints) c.LoggedTiles = static_cast<int>(Terrain->LoggedPainterPoints->Points.size());
        if (Terrain->PainterPoints) c.LiveTiles = static_cast<int>(Terrain->PainterPoints->Points.size());
        return c;
    };

    bool created = false;
    QAction* install = menuAction(this, "Settings", "StartaInstall", "Installation settings", created);
    if (created)
        connect(install, &QAction::triggered, this, [this] {
            KeyClick();
            StartaInstallClick();
        });
    QAction* about = menuAction(this, "Project", "Om1", "About", created);
    if (created)
        connect(about, &QAction::triggered, this, [this] {
            KeyClick();
            Om1Click();
        });
}

void TMainForm::StartaInstallClick() {
    if (KartaForm) Install->BBValSideShift->SetNewValue(KartaForm->SideShift);
    IniState().SuppressIniWrite = true;
    Install->exec();
    // A dialog closed before its filling ended leaves no writes suppressed.
    IniState().SuppressIniWrite = false;
}

void TMainForm::Om1Click() {
    const std::string& code = MainSettings().LanguageCode;
    int32_t number = 99;
    for (int32_t n = 1; n <= 6; ++n)
        if (LanguageCodeForNumber(n) == code) number = n;
    if (code.empty()) number = 0;
    AboutBox->LanguageNumber = number;
    // Named under the program's folder, whatever the machine's path to it.
    AboutBox->LanguageFileName = LanguageState().LanguageIni ? LanguageState().LanguageFileName : std::string();
    AboutBox->exec();
    AboutBox->hide();
}

void TMainForm::TranslateForms(const std::string& file) {
    // A language whose file has no pattern for the level button gets the English one, not the
    // last language's.
    LabelLangBBValJustering->setText(kLevelButtonPattern);
    TLanguageState& state = LanguageState();
    const std::filesystem::path folder = platform::programFolder();
    OpenLanguageFile(state, folder, file);
    std::string font;
    font = IniReadRaw("Common", "Font", IniState().IniFileName);
    state.UiFontName = font == kIniMissing || font.empty() ? "Arial" : font;
    if (state.LanguageIni) {
        // The size modifier is added once per run, however often a language is chosen.
        const int modifier = fontSizeApplied_ ? 0 : MainSettings().FontSizeModifier;
        fontSizeApplied_ = true;
        // Forms made later (the keypad, for each entry) get the enlargement once each.
        state.FontSizeModifier = MainSettings().FontSizeModifier;
        // The loaded file stays the one in use (About box, the settings dialog's list, the keypad).
        TranslateForm(TranslatableForms(), *state.LanguageIni, QString::fromStdString(state.UiFontName), modifier);
    }
    // The tabs take their texts from the message texts, translated or not.
    if (FormLanguagetemp)
        for (int tab = 0; tab < TabBar->count(); ++tab)
            if (const char* label = TFormLanguagetemp::TabLabel(tab)) TabBar->setTabText(tab, FormLanguagetemp->Text(label));
    // So does the save button, with the number of the last logged point: the translation of the
    // window's own captions would leave the count the translation file was written with.
    if (auto* save = qobject_cast<QPushButton*>(TabWidgets["ButtonSavePosition"]))
        save->setText(MessageText("LabelSavePosition") + QString::number(MainState().PointNo));
    // And the level button, with the level and adjustment in force in the language's pattern.
    ShowLevelButtonCaption();
}

QString TMainForm::MessageText(const char* name) const {
    const QString text = FormLanguagetemp ? FormLanguagetemp->Text(name) : QString();
    return text.isEmpty() ? TFormLanguagetemp::DefaultText(name) : text;
}

void TMainForm::TranslateLateForm(QWidget* form) {
    const TLanguageState& state = LanguageState();
    if (form && state.LanguageIni)
        TranslateForm({form}, *state.LanguageIni, QString::fromStdString(state.UiFontName), state.FontSizeModifier);
}

std::vector<QWidget*> TMainForm::TranslatableForms() {
    // By name, in the order the translation runs; a form that is not made yet is left out (the
    // keypad is made for each entry and translated then).
    const std::map<std::string, QWidget*> known{
        {"FormFergVal", FormFergVal},     {"FormFilVal", FormFilVal},         {"OperationsForm", OperationsForm},
        {"VyFlyg", VyFlyg},               {"FormSetup", FormSetup},           {"Install", Install},
        {"VyKarta", VyKarta},             {"VySida", VySida},                 {"VyRak", VyRak},
        {"CirkelForm", CirkelForm},       {"KartaForm", StatusWindow},        {"FormEditPLF", FormEditPLF},
        {"FormLevel", FormLevel},         {"FormSurfaceSelection", FormSurfaceSelection},
        {"AboutBox", AboutBox},           {"LeicaConfig", LeicaConfig},       {"FormEditXYZ", FormEditXYZ},
        {"FormAccuracyControl", FormAccuracyControl},                         {"FormNtrip", FormNtrip},
        {"FormIredesCreator", FormIredesCreator}, {"FormLanguagetemp", FormLanguagetemp}};
    static const char* const order[] = {
        "CustomDrawForm", "FormChangeParam", "FormFergVal", "FormFilVal", "OperationsForm", "Terrain", "VyFlyg",
        "FormSetup", "Install", "VyKarta", "VySida", "VyRak", "CirkelForm", "KartaForm", "FormEditPLF",
        "FormLanguagetemp", "FormLevel", "FormSurfaceSelection", "AboutBox", "FormcurlFTP", "LeicaConfig",
        "ExportLogPoints", "FormEditXYZ", "FormAccuracyControl", "FormChangeCoordSystem", "FormNtrip",
        "FormCoordCreatorWizard", "FormCoordCreator", "FormIredesCreator"};
    std::vector<QWidget*> forms{this};
    for (const char* name : order) {
        QWidget* form = nullptr;
        if (auto it = known.find(name); it != known.end()) {
            form = it->second;
        } else {
            // A form of the main window known only by its name.
            for (QWidget* w : findChildren<QWidget*>(name))
                if (w->isWindow()) form = w;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (!form && w->objectName() == QLatin1String(name)) form = w;
        }
        if (form) forms.push_back(form);
    }
    return forms;
}

void TMainForm::StartLanguage() {
    TLanguageState& state = LanguageState();
    const std::filesystem::path folder = platform::programFolder();
    const std::string& code = MainSettings().LanguageCode;
    std::string file = code.empty() ? std::string() : LanguageFileForCode(state, folder, code);
    if (MainSettings().LanguageUpdateRequested && !code.empty()) {
        // A language without a file gets one: the English texts to translate.
        if (file.empty()) file = std::string(kTranslationsFolder) + "/" + code + ".lng";
        if (!UpdateLanguageFile(folder / file, CodePageOfFile(state.LanguageList, file), TranslatableForms()))
            platform::warnLog("language", "translation file " + (folder / file).string() + " could not be written");
        MainSettings().LanguageUpdateRequested = false;
        state.Scanned = false;
    }
    TranslateForms(file);
}
