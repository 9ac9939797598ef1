// Translation of the forms: a translation file brought up to date from a form and applied back,
// a language chosen in the settings dialog, the language of the settings file at start, and the
// About box.
#include "About.h"
#include "Cal.h"
#include "IniLang.h"
#include "IniUtils.h"
#include "InstallFrm.h"
#include "Localisation.h"
#include "Main.h"
#include "MainState.h"
#include "SettingsRecord.h"

#include "../../support/CodePage.h"
#include "../../support/MainWindowTest.h"
#include "../../support/MenuClick.h"
#include "../../support/ModalAnswer.h"
#include "../../support/PointerClick.h"
#include "WaitFor.h"

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>


#include <filesystem>
#include <iterator>
#include <map>

namespace {

// A form with one component of each kind.
struct SampleForm {
    QDialog form;
    QLabel *label, *same, *empty, *outLabel;
    QPushButton* button;
    QPlainTextEdit* memo;
    QComboBox* combo;
    TRadioGroupBox* radio;
    SampleForm() {
        // The object name, not the window title, is the section name and the first part of every
        // key in the translation file, as the expected keys such as FormSample.Label1.Caption
        // show.
        form.setObjectName("FormSample");
        form.setWindowTitle("Sample");
        auto* l = new QVBoxLayout(&form);
        // Sets the object name that forms the middle part of a key and adds the widget to the
        // layout, which parents it to the form, so the raw pointers kept below live as long as the
        // SampleForm.
        const auto named = [l](auto* w, const char* name) {
            w->setObjectName(name);
            l->addWidget(w);
            return w;
        };
        label = named(new QLabel("Hello"), "Label1");
        same = named(new QLabel("Label2"), "Label2");
        empty = named(new QLabel(""), "Label3");
        outLabel = named(new QLabel("Status"), "outStatus");
        button = named(new QPushButton("-"), "Button1");
        button->setToolTip("Press it");
        // The third line equals the widget's name: the update offers only the lines before it
        // (Lines[0], Lines[1]), and translation leaves it and the line after it untouched.
        memo = named(new QPlainTextEdit("first\nsecond\nMemo1\nafter"), "Memo1");
        combo = named(new QComboBox, "Combo1");
        combo->addItems({"one", "two"});
        radio = named(new TRadioGroupBox("Choice", {"left", "right"}, 1, nullptr), "RadioGroup1");
    }
};

TEST(Translation, UpdateAddsOnlyWhatIsMissingAndTranslateAppliesIt) {
    TempFolder home;
    // The file exists beforehand in code page 1250, with a translated Label1 caption and an empty
    // memo line, so the test sees which existing entries the update keeps and which it fills.
    const std::string path = home.write("swe.lng", inCodePage("[FormSample]\r\nFormSample.Label1.Caption=Hall\xC3\xA1\r\n"
                                                              "FormSample.Memo1.Lines[1]=\r\n",
                                                              "CP1250"));
    SampleForm s;
    // Adds to the file the keys of each listed form that are missing or empty, reading and writing
    // in code page 1250; a filled value is left as it is.
    ASSERT_TRUE(UpdateLanguageFile(path, 1250, {&s.form}));
    TLanguageIni ini = *LoadLanguageFile(path, 1250);
    struct Key {
        const char* key;
        std::optional<std::string> value;
    };
    // Each row names a key and the value it must have after the update; std::nullopt means the
    // update must not have written the key at all.
    const Key keys[] = {
        {"FormSample.Caption", "Sample"},
        {"FormSample.Label1.Caption", "Hall\xC3\xA1"},  // never overwritten
        {"FormSample.Label2.Caption", std::nullopt},      // equal to its name
        {"FormSample.Label3.Caption", std::nullopt},      // empty
        {"FormSample.Button1.Caption", std::nullopt},     // "-"
        {"FormSample.Button1.Hint", "Press it"},
        {"FormSample.outStatus.Caption", std::nullopt},   // "out" components are not offered
        {"FormSample.Memo1.Lines[0]", "first"},
        {"FormSample.Memo1.Lines[1]", "second"},          // was empty: filled
        {"FormSample.Memo1.Lines[2]", std::nullopt},      // stops at the line equal to the name
        {"FormSample.Combo1.Items[1]", "two"},
        {"FormSample.RadioGroup1.Items[0]", "left"},
        {"FormSample.RadioGroup1.Caption", "Choice"},
    };
    // Find gives an empty optional for an absent key, so the nullopt rows pass only when the key
    // is missing; the key is added to any failure message.
    for (const Key& k : keys) EXPECT_EQ(ini.Find("FormSample", k.key), k.value) << k.key;

    // Translated: empty captions are ignored, an empty memo line clears it, "out" names are
    // translated when the file has them.
    ini.Write("FormSample", "FormSample.Caption", "Prov");
    // Markup in a caption checks that translated label text is shown literally: the label is
    // switched to plain text instead of rendering the tags.
    ini.Write("FormSample", "FormSample.Label1.Caption", "<b>Hall\xC3\xA1</b>");
    ini.Write("FormSample", "FormSample.Button1.Caption", "");
    ini.Write("FormSample", "FormSample.Memo1.Lines[0]", "");
    ini.Write("FormSample", "FormSample.Memo1.Lines[1]", "andra");
    ini.Write("FormSample", "FormSample.outStatus.Caption", "L\xC3\xA4ge");
    ini.Write("FormSample", "FormSample.Combo1.Items[1]", "tv\xC3\xA5");
    ini.Write("FormSample", "FormSample.RadioGroup1.Items[1]", "h\xC3\xB6ger");
    ini.Write("FormSample", "FormSample.Button1.Hint", "Tryck");
    // Read first because TranslateForm adds its last argument to the current point size instead of
    // setting it: a 9-point label becomes 11 after this call and 13 after the second.
    const int size = s.label->font().pointSize();
    TranslateForm({&s.form}, ini, "DejaVu Sans", 2);
    EXPECT_EQ(s.form.windowTitle(), "Prov");
    EXPECT_EQ(s.label->text().toStdString(), "<b>Hall\xC3\xA1</b>");
    EXPECT_EQ(s.label->textFormat(), Qt::PlainText);
    EXPECT_EQ(s.button->text(), "-");
    EXPECT_EQ(s.button->toolTip(), "Tryck");
    EXPECT_EQ(s.memo->toPlainText().toStdString(), "\nandra\nMemo1\nafter");
    EXPECT_EQ(s.outLabel->text().toStdString(), "L\xC3\xA4ge");
    EXPECT_EQ(s.combo->itemText(1).toStdString(), "tv\xC3\xA5");
    EXPECT_EQ(s.radio->Items()[1].toStdString(), "h\xC3\xB6ger");
    EXPECT_EQ(s.label->font().family(), "DejaVu Sans");
    EXPECT_EQ(s.label->font().pointSize(), size + 2);
    TranslateForm({&s.form}, ini, "DejaVu Sans", 2);
    EXPECT_EQ(s.label->font().pointSize(), size + 4);   // added on each application
}

// Both serial ports are off and receiver type 4, the simulated receiver, is chosen; [Common] comes
// last so the extra keys start() appends, such as Language=0, fall into it.
constexpr const char* kQuiet = "[Com]\r\nComGPS=0\r\nComHalvoric=0\r\nExaSyst=4\r\n[Common]\r\nGpsType=4\r\n";  // [Common] last

class LanguageWindow : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        // The language state is global and outlives the main window, so it is emptied here and
        // again in TearDown; otherwise a language chosen in one test would be in force at the
        // start of the next.
        LanguageState() = TLanguageState{};
        // The settings dialog lists these languages by their English names in file order, so row 0
        // is German and row 1 Russian; the last fields, 1252 and 1251, match the code pages the
        // .lng files are written in.
        home.write("translations/ISO-639-2.dat", "ger|deu|de|German||1252\r\nrus||ru|Russian||1251\r\n");
        // The Russian file, converted to code page 1251, translates one menu caption of the main
        // window and one tab of the settings dialog.
        home.write("translations/rus.lng", inCodePage("[MainForm]\r\nMainForm.StartaInstall.Caption=\xD0\x9D\xD0\xB0\xD1\x81"
                                                      "\xD1\x82\xD1\x80\xD0\xBE\xD0\xB9\xD0\xBA\xD0\xB8\r\n"
                                                      "[Install]\r\nInstall.TabSheetPositioning.Caption=\xD0\x9F\xD0\xBE\xD0\xB7\r\n",
                                                      "CP1251"));
        home.write("translations/ger.lng", "[MainForm]\r\nMainForm.StartaInstall.Caption=Einstellungen\r\n");
    }
    void TearDown() override {
        LanguageState() = TLanguageState{};
        MainWindowTest::TearDown();
    }
    // Writes the settings with any extra [Common] keys, then creates and shows the main window and
    // waits until StartingUp reaches 0, when the delayed start has finished.
    std::unique_ptr<TMainForm> start(const std::string& extra = {}) {
        home.write("Trendal.ini", kQuiet + extra);
        auto form = std::make_unique<TMainForm>();
        form->show();
        // EXPECT rather than ASSERT, since gtest's ASSERT cannot be used in a function that
        // returns a value; on a timeout the form is still returned and later checks fail.
        EXPECT_TRUE(QTest::qWaitFor([] { return MainState().StartingUp == 0; }, testwait::scaledMs(10000)));
        return form;
    }
    static std::string caption(TMainForm& f) { return f.findChild<QAction*>("StartaInstall")->text().toStdString(); }
};

TEST_F(LanguageWindow, ALanguageChosenInTheSettingsDialogTranslatesAtOnceAndIsStored) {
    auto f = start("Language=0\r\n");
    EXPECT_EQ(caption(*f), "Installation settings");
    std::vector<std::string> listed;
    answerModal<TInstall>([&](TInstall& d) {
        for (int i = 0; i < d.LangBox->count(); ++i) listed.push_back(d.LangBox->item(i)->text().toStdString());
        d.PageControl1->setCurrentIndex(TInstall::Language);
        // The Russian row is clicked at the centre of its on-screen rectangle, as the operator
        // would, rather than selected through the list's API.
        const QRect r = d.LangBox->visualItemRect(d.LangBox->item(1));
        QTest::mouseClick(d.LangBox->viewport(), Qt::LeftButton, {}, r.center());
        EXPECT_EQ(d.PageControl1->tabText(TInstall::Positioning).toStdString(), "\xD0\x9F\xD0\xBE\xD0\xB7");
        d.PageControl1->setCurrentIndex(TInstall::Close);
    });
    // The answer was set up before this trigger because the modal dialog opens inside the trigger
    // call.
    f->findChild<QAction*>("StartaInstall")->trigger();
    EXPECT_EQ(listed, (std::vector<std::string>{"German", "Russian"}));
    EXPECT_EQ(caption(*f), "\xD0\x9D\xD0\xB0\xD1\x81\xD1\x82\xD1\x80\xD0\xBE\xD0\xB9\xD0\xBA\xD0\xB8");
    // The choice is stored as the three-letter code from the ISO list, not as the row number the
    // file held before.
    EXPECT_EQ(IniReadRaw("Common", "Language", home.file("Trendal.ini")), "rus");
    // Opened again: the language in use is the selected entry.
    answerModal<TInstall>([&](TInstall& d) {
        EXPECT_EQ(d.LangBox->currentRow(), 1);
        d.PageControl1->setCurrentIndex(TInstall::Close);
    });
    f->findChild<QAction*>("StartaInstall")->trigger();
}

// The window of the main window named `name`, and its component `component` (the window itself
// when empty).
QObject* component(TMainForm& f, const char* name, const char* component = "") {
    // Walks every child with that object name and keeps the last one that is a top-level window,
    // so a same-named widget inside another window is skipped.
    QWidget* window = nullptr;
    for (QWidget* w : f.findChildren<QWidget*>(name))
        if (w->isWindow()) window = w;
    // No such window gives null, which the callers check or pass on to textOf.
    if (!window || !*component) return window;
    return window->findChild<QObject*>(component);
}

// Reads the text the operator sees: a button's text, a group box's title, otherwise a widget's
// window title; null or a non-widget gives "(none)", since qobject_cast of null is null.
QString textOf(QObject* o) {
    if (auto* b = qobject_cast<QAbstractButton*>(o)) return b->text();
    if (auto* g = qobject_cast<QGroupBox*>(o)) return g->title();
    if (auto* w = qobject_cast<QWidget*>(o)) return w->windowTitle();
    return "(none)";
}

// Chooses the language of row `row` in the settings dialog and closes it.
void chooseLanguage(TMainForm& f, int row) {
    answerModal<TInstall>([row](TInstall& d) {
        d.PageControl1->setCurrentIndex(TInstall::Language);
        const QRect r = d.LangBox->visualItemRect(d.LangBox->item(row));
        QTest::mouseClick(d.LangBox->viewport(), Qt::LeftButton, {}, r.center());
        d.PageControl1->setCurrentIndex(TInstall::Close);
    });
    f.findChild<QAction*>("StartaInstall")->trigger();
}

TEST_F(LanguageWindow, AChosenLanguageReachesEveryWindowAndTheKeypadOpenedLater) {
    struct Text {
        const char* form;
        const char* component;
        const char* english;
        const char* german;
    };
    // Each row names a window, a component (empty for the window itself), its English text and its
    // German text; a null English text skips only the first check.
    const Text texts[] = {
        {"CirkelForm", "", "GPS antenna", "GPS-Antenne"},
        {"CirkelForm", "ButtonHideCirkelForm", "Close antenna screen", "Antennenbild schlie\xC3\x9F" "en"},
        {"FormNtrip", "ButtonNtripInitialize", "Connect", "Verbinden"},
        {"KartaForm", "", "Status", "Zustand"},
        {"KartaForm", "GroupBoxGPS", nullptr, "Empf\xC3\xA4nger"},
        {"FormEditXYZ", "", "Insert XYZ coordinates", "XYZ-Koordinaten eingeben"},
        {"AboutBox", "OKButton", "Close", "Schlie\xC3\x9F" "en"},
    };
    // One section per form; the keypad and the field-tools window start with their own captions,
    // and each row then adds its German caption to its form's section.
    std::map<std::string, std::string> sections{{"FrmInmat", "FrmInmat.Caption=Zahlen\r\n"},
                                                {"OperationsForm", "OperationsForm.Caption=Arbeiten\r\n"}};
    for (const Text& t : texts) {
        // For example {CirkelForm, ""} gives the key CirkelForm, written as
        // CirkelForm.Caption=..., while {FormNtrip, ButtonNtripInitialize} gives
        // FormNtrip.ButtonNtripInitialize.Caption=....
        const std::string key = *t.component ? std::string(t.form) + "." + t.component : std::string(t.form);
        // The German text is converted to code page 1252, the code page the ISO list gives German.
        sections[t.form] += key + ".Caption=" + inCodePage(t.german, "CP1252") + "\r\n";
    }
    std::string lng;
    for (const auto& [form, keys] : sections) lng += "[" + form + "]\r\n" + keys;
    home.write("translations/ger.lng", lng);
    auto f = start("Language=0\r\n");
    for (const Text& t : texts) {
        SCOPED_TRACE(std::string(t.form) + "." + t.component);
        QObject* o = component(*f, t.form, t.component);
        ASSERT_TRUE(o) << "the window or its component is missing";
        if (t.english) {
            EXPECT_EQ(textOf(o).toStdString(), t.english);
        }
    }
    chooseLanguage(*f, 0);
    ASSERT_EQ(IniReadRaw("Common", "Language", home.file("Trendal.ini")), "ger");
    for (const Text& t : texts) {
        SCOPED_TRACE(std::string(t.form) + "." + t.component);
        EXPECT_EQ(textOf(component(*f, t.form, t.component)).toStdString(), t.german);
    }
    // The field-tools menu is made when first opened, and the keypad for each entry: they speak
    // the language too.
    f->findChild<QAction*>("Operation1")->trigger();
    EXPECT_EQ(textOf(component(*f, "OperationsForm")).toStdString(), "Arbeiten");
    std::string keypadTitle;
    answerModal<TFrmInmat>([&](TFrmInmat& pad) {
        keypadTitle = pad.windowTitle().toStdString();
        pad.reject();
    });
    f->AskNumber("Value", 1);
    EXPECT_EQ(keypadTitle, "Zahlen");
}

TEST_F(LanguageWindow, TheStoredLanguageAppliesAtStartAndAnUpdateFillsTheFileFirst) {
    // Language=6 loads the German file, which SetUp wrote with one caption only; LanguageUpdate=1
    // asks for the file to be completed before it is applied.
    auto f = start("Language=6\r\nLanguageUpdate=1\r\n");
    EXPECT_EQ(caption(*f), "Einstellungen");
    const std::string file = TempFolder::read(home.file("translations/ger.lng"));
    // The existing translation is kept, and the sections and keys of other forms are added with
    // the program's English texts as their values.
    EXPECT_NE(file.find("MainForm.StartaInstall.Caption=Einstellungen"), std::string::npos);
    EXPECT_NE(file.find("[Install]"), std::string::npos);
    EXPECT_NE(file.find("Install.CheckBoxDualGPS.Caption=Enable second XYZ receiver (Dual GPS)"), std::string::npos);
    EXPECT_NE(file.find("AboutBox.OKButton.Caption=Close"), std::string::npos);
    // The update flag is cleared in the settings so the next start does not update the file again.
    EXPECT_EQ(IniReadRaw("Common", "LanguageUpdate", home.file("Trendal.ini")), "0");
}

// The tabs take their texts from the message texts, which follow the language: the selected-line
// tab (3) is "DTM+Line", the receiver's (4) "GPS". The font size modifier enlarges the forms at the
// first language applied, and never again in the run.
TEST_F(LanguageWindow, TheTabsFollowTheLanguageAndTheFontsGrowOnlyOnce) {
    const char* const german[] = {"Gel\xC3\xA4nde", "Punkt", "Linie", "DGM+Linie", "GNSS", "Protokoll"};
    const char* const labels[] = {"LabelTabTerrain", "LabelTabPoint", "LabelTabLine",
                                  "LabelTabDtmLine", "LabelTabGPS",   "LabelTabLog"};
    std::string lng = "[FormLanguagetemp]\r\n";
    for (size_t i = 0; i < std::size(labels); ++i)
        lng += std::string("FormLanguagetemp.") + labels[i] + ".Caption=" + inCodePage(german[i], "CP1252") + "\r\n";
    lng += "FormLanguagetemp.LabelBucketQuestion.Caption=Messpunkt wechseln ?\r\n";
    home.write("translations/ger.lng", lng);
    auto f = start("Language=0\r\nFontSizeModifier=3\r\nAllowBucketQuestion=1\r\n");
    const auto tabs = [&f] {
        QStringList t;
        for (int i = 0; i < f->TabBar->count(); ++i) t << f->TabBar->tabText(i);
        return t.join('|').toStdString();
    };
    EXPECT_EQ(tabs(), "Terrain|Point|Line|DTM+Line|GPS|Log");
    const int size = f->AboutBox->OKButton->font().pointSize();
    ASSERT_GT(size, 0);
    const auto chooseGerman = [&] { chooseLanguage(*f, 0); };
    chooseGerman();
    ASSERT_EQ(IniReadRaw("Common", "Language", home.file("Trendal.ini")), "ger");
    EXPECT_EQ(tabs(), "Gel\xC3\xA4nde|Punkt|Linie|DGM+Linie|GNSS|Protokoll");
    // FontSizeModifier=3 adds 3 points at the first language applied: an OK button of 9 points
    // becomes 12.
    EXPECT_EQ(f->AboutBox->OKButton->font().pointSize(), size + 3);
    chooseGerman();
    EXPECT_EQ(f->AboutBox->OKButton->font().pointSize(), size + 3) << "enlarged a second time";
    // The bucket-edge question speaks the language as well.
    std::string question;
    // Only a box with exactly Yes and No buttons is answered, so other boxes of the start-up are
    // left alone.
    answerModalWhere<QMessageBox>(
        [](QMessageBox& box) { return box.standardButtons() == (QMessageBox::Yes | QMessageBox::No); },
        [&](QMessageBox& box) {
            question = box.text().toStdString();
            box.done(QMessageBox::No);
        },
        30000);
    // The Right key on the main window is expected to bring up the question; answering No leaves
    // the state as it was.
    QTest::keyClick(f.get(), Qt::Key_Right);
    EXPECT_EQ(question, "Messpunkt wechseln ?");
}

// The English file shipped with the program, which the demo loads at start: every menu entry it
// names keeps the program's own caption, in the menu where the operator finds it.
TEST_F(LanguageWindow, TheShippedEnglishKeepsTheMenuCaptions) {
    for (const char* file : {"eng.lng", "ISO-639-2.dat"})
        std::filesystem::copy_file(std::string(TERVIO_SOURCE_DIR "/demo/translations/") + file,
                                   home.file(std::string("translations/") + file),
                                   std::filesystem::copy_options::overwrite_existing);
    // Language=5 is expected to select eng.lng from the shipped ISO list, as the next two lines
    // assert.
    auto f = start("Language=5\r\n");
    ASSERT_TRUE(LanguageState().LanguageIni) << "the English file was not loaded";
    ASSERT_EQ(LanguageState().LanguageFile, home.file("translations/eng.lng"));
    struct Entry {
        const char* name;
        const char* menu;
        const char* caption;
    };
    // Each row is an action's object name, the menu path to it from the menu bar, and the caption
    // it must show after the English file is applied.
    const Entry entries[] = {
        {"FileExit", "File", "&Exit"},
        {"MnuRead", "Project", "Read File"},
        {"MenuLevel", "Project", "Select Line"},
        {"SelectCutLevel1", "Project", "Select Cut Level"},
        {"Om1", "Project", "About"},
        {"TerrainSolid", "Options > Terrain Type", "Solid"},
        {"TerrainPoints", "Options > Terrain Type", "Points"},
        {"TerrainWireframe", "Options > Terrain Type", "Wireframe"},
        {"ViewBacksides", "Options > Terrain Type", "View Backside"},
        {"AutoSnapLines", "Options > Terrain Type", "Auto snap lines"},
        {"PointSmall", "Options > Point Size", "Small"},
        {"PointNormal", "Options > Point Size", "Normal"},
        {"PointHuge", "Options > Point Size", "Huge"},
        {"ShowBucket", "Options > Show / Hide", "Bucket"},
        {"ShowBoom", "Options > Show / Hide", "Boom"},
        {"ShowChassis", "Options > Show / Hide", "Chassis"},
        {"ShowBucketAxes", "Options > Show / Hide", "Bucket Axes"},
        {"ShowBreaklines", "Options > Show / Hide", "Profile Breaklines"},
        {"DualView", "Options > Show / Hide", "Profile Viewer"},
        {"Modeloffset1", "Options > Show / Hide", "Model offset"},
        {"Bucketangles1", "Options > Show / Hide", "Bucket angles"},
        {"ShowAllPoints", "Options > Show / Hide", "All logged points"},
        {"Lock3Dcamera", "Options > Show / Hide", "Lock 3D Camera"},
        {"Sparafnsterplacering1", "Options > Window Settings", "Save window layout"},
        {"Lsinfnsterplacering1", "Options > Window Settings", "Load window layout"},
        {"ColorSelections1", "Options", "Color settings"},
        {"VGNSSCfg1", "Settings > GPS Control > Halvoric GNSS", "GNSS1"},
        {"VGNSSCfg2", "Settings > GPS Control > Halvoric GNSS", "GNSS2"},
        {"NtripClient1", "Settings > GPS Control", "NTRIP client"},
        {"StartaInstall", "Settings", "Installation settings"},
        {"ShowStatus", "Settings", "Show Status"},
        {"CalibrateBargeComp", "Settings", "Kalibroi lautan kompassi"},
        {"Calibrateflatbucket1", "Settings", "Calibrate bucket bottom angle"},
    };
    QMenuBar* bar = f->menuBar();
    for (const Entry& e : entries) {
        SCOPED_TRACE(e.name);
        auto* a = f->findChild<QAction*>(e.name);
        ASSERT_TRUE(a) << "no such entry";
        EXPECT_EQ(a->text().toStdString(), e.caption);
        QStringList menus;
        // menuChain gives the menus from the bar down to the action; the & markers are removed
        // from the titles, so "&Project" compares as "Project", while the action's own text keeps
        // its &, as in "&Exit".
        for (const QMenu* m : menuChain(bar, a)) menus << QString(m->title()).remove('&');
        EXPECT_EQ(menus.join(" > ").toStdString(), e.menu);
    }
}

// The save button's caption at start is the translated label with the number of the last logged
// point, whatever caption (and count) the translation file gives the button itself.
TEST_F(LanguageWindow, TheSaveButtonStartsWithTheTranslatedLabelAndTheLoggedCount) {
    std::filesystem::copy(std::string(TERVIO_SOURCE_DIR) + "/demo/Road", home.path() / "Road",
                          std::filesystem::copy_options::recursive);
    // Two logged points, numbered 41 and 42; the start-up is expected to take the last one, 42, as
    // the current point number.
    home.write("Road/Demo/PointsLog.csv", "exports,pointnr,code,x,y,z,pdop,system_accuracy,,Date-Time\r\n"
                                          ",41,77,6580110.000,674210.000,25.000,1.0, ,EXC,2026-12-13 09:00:00\r\n"
                                          ",42,77,6580111.000,674211.000,25.000,1.0, ,EXC,2026-12-13 09:00:01\r\n");
    // The label ends with a colon and the button's own translation ends with 0; the button is
    // expected to show the label followed by the count, the label's text plus "42", ignoring its
    // own translated caption.
    home.write("translations/ger.lng", "[FormLanguagetemp]\r\nFormLanguagetemp.LabelSavePosition.Caption=" +
                                           inCodePage("Punkt gesichert \xC3\xBC", "CP1252") +
                                           ":\r\n[MainForm]\r\nMainForm.ButtonSavePosition.Caption=Position sichern 0\r\n");
    auto f = start("Language=6\r\n[Files]\r\nLastFilePath=Road/Demo/\r\nStartFilePath=Road/\r\nLastFileName=Demo.LIN\r\n");
    ASSERT_EQ(MainState().PointNo, 42);
    // The operator opens the Log tab, where the button is.
    QTest::mouseClick(f->TabBar, Qt::LeftButton, {}, f->TabBar->tabRect(5).center());
    // TabWidgets maps object names to the tab panels' widgets; qobject_cast gives null if the
    // widget is not a push button, which the ASSERT catches.
    auto* save = qobject_cast<QPushButton*>(f->TabWidgets["ButtonSavePosition"]);
    ASSERT_TRUE(save);
    EXPECT_TRUE(QTest::qWaitFor([save] { return save->isVisible(); }, testwait::scaledMs(3000)));
    EXPECT_EQ(save->text().toStdString(), "Punkt gesichert \xC3\xBC:42");
}

// The language file is named under the program's folder, whatever the machine's path to it, and
// its label is seen whole in the box.
TEST_F(LanguageWindow, AboutBoxShowsVersionSceneCountsAndLanguageFile) {
    for (const std::string& language : {std::string("0"), std::string("6")}) {
        SCOPED_TRACE(language);
        auto f = start("Language=" + language + "\r\n");
        std::vector<std::string> texts;
        answerModal<TAboutBox>([&](TAboutBox& box) {
            for (QLabel* l : {box.LabelFileVersion, box.LabelTriangles, box.LabelLines, box.LabelPoints,
                              box.LabelTerrainColouring, box.LabelLanguageFile})
                texts.push_back(l->text().toStdString());
            // unreachable gives an empty string when no part of the label lies outside what the
            // box shows.
            EXPECT_EQ(unreachable(box.LabelLanguageFile, &box), "") << "the language file's label is not seen whole";
            // The memory label is read only after this button, which fills it.
            box.BtnFastMM->click();
            texts.push_back(box.LabelMemory->text().toStdString());
            box.OKButton->click();
        });
        f->findChild<QAction*>("Om1")->trigger();
        ASSERT_EQ(texts.size(), 7u);
        EXPECT_EQ(texts[0].rfind("Tervio version ", 0), 0u);
        EXPECT_TRUE(QRegularExpression("^\\d+ triangles on \\d+ mesh objects$").match(QString::fromStdString(texts[1])).hasMatch()) << texts[1];
        EXPECT_TRUE(QRegularExpression("^\\d+ line segments on \\d+ line objects$").match(QString::fromStdString(texts[2])).hasMatch());
        EXPECT_TRUE(QRegularExpression("^\\d+ point objects$").match(QString::fromStdString(texts[3])).hasMatch());
        EXPECT_TRUE(QRegularExpression("^\\d+\\+\\d+ terrain painter tiles$").match(QString::fromStdString(texts[4])).hasMatch());
        EXPECT_EQ(texts[5], language == "0" ? "Language file: <none>" : "Language file: translations/ger.lng");
        // [1-9]\d* rejects zero and leading zeros, so both memory figures must have been read.
        EXPECT_TRUE(QRegularExpression("^Resident memory [1-9]\\d* kB, peak [1-9]\\d* kB$").match(QString::fromStdString(texts[6])).hasMatch()) << texts[6];
        // Cleared inside the loop because the second run starts a new window in the same test, and
        // TearDown resets only at the end.
        LanguageState() = TLanguageState{};
    }
}

TEST(MemoryUse, ReadsResidentAndPeak) {
    // Text laid out like a Linux /proc status file; VmHWM comes before VmRSS, so each field is
    // found by its name, not its place.
    const TMemoryUse m = ParseMemoryUse("Name:\ttervio\nVmHWM:\t  20480 kB\nVmRSS:\t   10240 kB\n");
    EXPECT_EQ(m.VmRSSkB, 10240);
    EXPECT_EQ(m.VmHWMkB, 20480);
    // A text without the fields gives 0 rather than failing.
    EXPECT_EQ(ParseMemoryUse("Name:\tx\n").VmRSSkB, 0);
}

}  // namespace
