// The coordinate-system tools as the operator reaches them from Settings > Coordinate System: a
// coordinate system created from imported and typed point pairs, saved and chosen; a point
// measured with the receiver; the offsets typed and calibrated from a known point; geoid models
// chosen, imported and removed.
#include "ChangeCoordSystem.h"
#include "Clock.h"
#include "ChangeParam.h"
#include "CoordCreator.h"
#include "FilValForm.h"
#include "GPS.h"
#include "IniFile.h"
#include "KartF.h"
#include "Main.h"
#include "MainState.h"
#include "StatusWindowForm.h"
#include "Transformation.h"

#include "PlaneProject.h"
#include "../../support/Keypad.h"
#include "../../support/MainWindowTest.h"
#include "../../../libundula/GeoidFileWriter.h"
#include "../../support/ModalAnswer.h"
#include "WaitFor.h"

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Types each entry on the keypad as it comes up, in turn; the prompts are recorded.
void typeInTurn(std::vector<QString> entries, std::shared_ptr<std::vector<QString>> prompts) {
    if (entries.empty()) return;
    answerModal<TFrmInmat>([entries, prompts](TFrmInmat& pad) mutable {
        prompts->push_back(pad.Label1->text());
        const QString keys = entries.front();
        entries.erase(entries.begin());
        typeInTurn(entries, prompts);
        for (QChar k : keys)
            for (QPushButton* b : pad.Buttons)
                if (b->text() == QString(k)) b->click();
        pad.BitBtn1->click();
    });
}

// The next modal message box: its text is kept, then `button` answers it. Only the modal one:
// the main window may show other boxes of its own that wait for nobody.
void answerBox(std::shared_ptr<QString> text, QMessageBox::StandardButton button = QMessageBox::Ok) {
    answerModalWhere<QMessageBox>([](QMessageBox& box) { return &box == QApplication::activeModalWidget(); },
                                  [text, button](QMessageBox& box) {
                                      *text = box.text();
                                      if (QAbstractButton* b = box.button(button)) b->click();
                                      else box.accept();
                                  });
}

// The next file dialog: the path is typed into its name box and its Open or Save button clicked,
// so the dialog's own checks judge the choice. Not selectFile: it leaves the name box alone once
// the box has the focus (the window may be activated before or after this runs), and the dialog
// then answers with its folder and stays open. A dialog still open after the click is a failure
// and is closed, so the test goes on to report it.
void chooseFile(const std::string& path) {
    answerModal<QFileDialog>([path](QFileDialog& d) {
        auto* name = d.findChild<QLineEdit*>("fileNameEdit");
        auto* buttons = d.findChild<QDialogButtonBox*>("buttonBox");
        QAbstractButton* ok = nullptr;
        if (buttons)
            for (QAbstractButton* b : buttons->buttons())
                if (buttons->buttonRole(b) == QDialogButtonBox::AcceptRole) ok = b;
        if (!name || !ok) {
            ADD_FAILURE() << "the file dialog has no name box or no accept button";
            return d.reject();
        }
        name->setText(QString::fromStdString(path));
        EXPECT_TRUE(ok->isEnabled()) << path;
        QTest::mouseClick(ok, Qt::LeftButton, {}, ok->rect().center());
        if (d.isVisible()) {
            ADD_FAILURE() << "the file dialog did not take " << path;
            d.reject();
        }
    });
}

QString num(double v, int decimals) { return QString::number(v, 'f', decimals); }

// A point pair of the site: local coordinates from the project's transverse Mercator (PROJ).
struct Pair {
    std::string name;
    double lat, lon, h, x, y, z;
};
Pair sitePair(int k) {
    Pair p;
    p.name = "S" + std::to_string(k);
    p.lat = 59.5 + 0.004 * std::sin(1.7 * k + 0.3);
    p.lon = 15.2 + 0.008 * std::cos(2.3 * k);
    p.h = 40.0 + 3.0 * std::sin(0.9 * k);
    const planeproject::Local l = planeproject::localOf(p.lat, p.lon);
    p.x = l.X;
    p.y = l.Y;
    p.z = p.h - 20.0;
    return p;
}

std::string locFile(const std::vector<Pair>& pairs) {
    std::string s = "<?xml version=\"1.0\"?>\n<record id=\"Localization Points\">\n";
    for (const Pair& p : pairs) {
        s += "  <record name=\"" + p.name + "\">\n";
        const std::pair<const char*, double> values[] = {{"Lat", p.lat},     {"Lon", p.lon},     {"Ellipsoid_Elv", p.h},
                                                         {"Local_X", p.x},   {"Local_Y", p.y},   {"Local_Z", p.z}};
        for (const auto& [key, v] : values)
            s += std::string("    <value name=\"") + key + "\" value=\"" + num(v, 9).toStdString() + "\"/>\n";
        s += "  </record>\n";
    }
    return s + "</record>\n";
}

class CoordinateTools : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        fs::copy(std::string(TERVIO_SOURCE_DIR) + "/demo/Road", home.path() / "Road", fs::copy_options::recursive);
        home.write("Trendal.ini", "[Common]\r\nGpsType=4\r\nUserLevel=5\r\n[Com]\r\nExaSyst=4\r\nComGPS=0\r\n"
                                  "ComHalvoric=0\r\n[NTRIP]\r\nNtrip_enabled=0\r\n[Files]\r\nLastFilePath=" +
                                      home.file("Road/Demo") + "/\r\nStartFilePath=" + home.file("Road") +
                                      "/\r\nLastFileName=Demo.LIN\r\n");
    }
    void TearDown() override {
        ClearReceiverRecord(GpsData[0]);
        MainWindowTest::TearDown();
    }
    static void started() {
        ASSERT_TRUE(QTest::qWaitFor([] { return MainState().StartingUp == 0; }, testwait::scaledMs(15000)));
    }
    // The wizard's items chosen, then "Add new data"; `inWizard` runs inside the wizard's loop.
    static void addData(TFormCoordCreator& c, int xyzItem, int wgsItem, std::function<void(TFormCoordCreatorWizard&)> inWizard) {
        c.Wizard->XyzItems[static_cast<size_t>(xyzItem)]->setChecked(true);
        c.Wizard->WgsItems[static_cast<size_t>(wgsItem)]->setChecked(true);
        answerModal<TFormCoordCreatorWizard>(std::move(inWizard));
        c.ButtonAdd->click();
    }
    std::shared_ptr<std::vector<QString>> prompts = std::make_shared<std::vector<QString>>();
    std::shared_ptr<QString> box = std::make_shared<QString>();
};

TEST_F(CoordinateTools, ASystemCreatedFromImportedAndTypedPairsIsSavedAndChosen) {
    std::vector<Pair> pairs;
    for (int k = 0; k < 5; ++k) pairs.push_back(sitePair(k));
    const std::string loc = home.write("Import/site.loc", locFile({pairs[0], pairs[1], pairs[2], pairs[3]}));
    const std::string saved = home.file("Road/Site.prm");

    TMainForm form;
    form.show();
    started();
    ASSERT_TRUE(form.ppna1 && form.ppna1->isEnabled());
    bool chooserSeen = false, creatorSeen = false;
    QStringList listed;
    answerModal<TFormChangeCoordSystem>([&](TFormChangeCoordSystem& chooser) {
        chooserSeen = true;
        EXPECT_EQ(chooser.windowTitle(), "Coordinate system");
        EXPECT_TRUE(chooser.ButtonCreate->isVisible());
        answerModal<TFormCoordCreator>([&](TFormCoordCreator& c) {
            creatorSeen = true;
            EXPECT_EQ(c.windowTitle(), "Coordinate Creator");
            EXPECT_FALSE(c.ButtonSave->isEnabled());
            // Four pairs from a Carlson LOC file.
            addData(c, 4, 0, [&](TFormCoordCreatorWizard& w) {
                EXPECT_TRUE(w.GroupXYZ->isVisible());
                EXPECT_FALSE(w.GroupWGS84->isVisible());
                chooseFile(loc);
                answerBox(box);
                w.ButtonNext->click();
            });
            EXPECT_EQ(*box, "4 points loaded!");
            ASSERT_EQ(c.Localization.Points.size(), 4u);
            EXPECT_EQ(c.TreeView1->topLevelItem(0)->text(0), "S0");
            // Four used points are not enough.
            answerBox(box);
            c.ButtonCalculate->click();
            EXPECT_EQ(*box, "Five or more points needed");
            EXPECT_FALSE(c.ButtonSave->isEnabled());

            // The fifth typed on the keypad: its ID, northing, easting, height, then its WGS84 side.
            const Pair& p = pairs[4];
            addData(c, 0, 0, [&](TFormCoordCreatorWizard& w) {
                typeInTurn({"77", num(p.x, 4), num(p.y, 4), num(p.z, 4)}, prompts);
                w.ButtonNext->click();
                EXPECT_EQ(w.WizardStep, 1);
                EXPECT_TRUE(w.GroupWGS84->isVisible());
                typeInTurn({num(p.lat, 10), num(p.lon, 10), num(p.h, 4)}, prompts);
                w.ButtonNext->click();
            });
            EXPECT_EQ(*prompts, (std::vector<QString>{"Set Point ID", "Set Northing (x)", "Set Easting (y)",
                                                      "Set Height (z)", "Set Latitude", "Set Longitude", "Set Altitude"}));
            ASSERT_EQ(c.Localization.Points.size(), 5u);
            EXPECT_EQ(c.Localization.Points[4].Name, "77");
            EXPECT_NEAR(c.Localization.Points[4].Y, p.y, 1e-4);

            c.ButtonCalculate->click();
            EXPECT_LT(c.Localization.CRSResidual, 0.01);
            EXPECT_TRUE(c.ButtonSave->isEnabled());
            QTreeWidgetItem* last = c.TreeView1->topLevelItem(c.TreeView1->topLevelItemCount() - 1);
            EXPECT_EQ(last->text(0), "Transformation");
            EXPECT_EQ(last->child(1)->child(0)->text(0),
                      QString::asprintf("Residual error (m): %.4f", c.Localization.CRSResidual));
            EXPECT_EQ(c.TreeView1->topLevelItem(0)->data(0, TFormCoordCreator::kImageRole).toInt(), 1);

            // A point taken out of the calculation shows it.
            QTreeWidgetItem* use = c.TreeView1->topLevelItem(1)->child(3)->child(0);
            EXPECT_EQ(use->text(0), "Use point in calculation: Yes");
            c.TreeView1->setCurrentItem(use);
            c.ButtonModify->click();
            EXPECT_EQ(c.Localization.Points[1].UseHorizontal, 0);
            EXPECT_EQ(c.TreeView1->topLevelItem(1)->data(0, TFormCoordCreator::kImageRole).toInt(), 2);
            EXPECT_EQ(c.TreeView1->topLevelItem(1)->child(3)->child(0)->text(0), "Use point in calculation: No");
            c.TreeView1->setCurrentItem(c.TreeView1->topLevelItem(1)->child(3)->child(0));
            c.ButtonModify->click();
            c.ButtonCalculate->click();
            ASSERT_TRUE(c.ButtonSave->isEnabled());

            chooseFile(saved);
            c.ButtonSave->click();
            EXPECT_TRUE(fs::exists(saved));

            // A point typed half a metre off stands out after the calculation: its item and its
            // differences are marked to be looked at.
            const Pair off = sitePair(5);
            addData(c, 0, 0, [&](TFormCoordCreatorWizard& w) {
                typeInTurn({"88", num(off.x + 0.5, 4), num(off.y, 4), num(off.z, 4)}, prompts);
                w.ButtonNext->click();
                typeInTurn({num(off.lat, 10), num(off.lon, 10), num(off.h, 4)}, prompts);
                w.ButtonNext->click();
            });
            ASSERT_EQ(c.Localization.Points.size(), 6u);
            c.ButtonCalculate->click();
            QTreeWidgetItem* offItem = c.TreeView1->topLevelItem(5);
            EXPECT_EQ(offItem->text(0), "88");
            EXPECT_GT(std::fabs(c.Localization.Points[5].dX), 0.05);
            EXPECT_EQ(offItem->data(0, TFormCoordCreator::kImageRole).toInt(), 3);
            EXPECT_EQ(offItem->child(2)->text(0), "Diff");
            EXPECT_EQ(offItem->child(2)->data(0, TFormCoordCreator::kImageRole).toInt(), 3);
            EXPECT_FALSE(offItem->icon(0).isNull());
            c.ButtonClose->click();
        });
        chooser.ButtonCreate->click();
        for (int i = 0; i < chooser.FileList->count(); ++i) listed << chooser.FileList->item(i)->text();
        const auto found = chooser.FileList->findItems("Site.prm", Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1);
        chooser.FileList->setCurrentItem(found.front());
        EXPECT_TRUE(chooser.Memo1->toPlainText().contains("[OrvantaFit]")) << chooser.Memo1->toPlainText().toStdString();
        // The demo project has a coordinate system of its own: the operator is told.
        answerBox(box);
        chooser.ButtonSelect->click();
    });
    form.ppna1->trigger();
    EXPECT_TRUE(chooserSeen);
    EXPECT_TRUE(creatorSeen);
    EXPECT_TRUE(listed.contains("Site.prm")) << listed.join(",").toStdString();
    EXPECT_EQ(*box, "Note! Global coordinate system setting is override by coordinate system in the project folder!");
    // The chosen file became the default one and is in force.
    const std::string def = CoordinateSystemFilePath(home.file("Road/Z.PRM"));
    ASSERT_TRUE(fs::exists(def));
    EXPECT_EQ(platform::IniFile::readString(def, "TranslationMode", "tm", ""), "12");
    EXPECT_EQ(Transformation().TranslationParams.TranslationMode, 12);
    EXPECT_TRUE(Transformation().LoadProblem.empty()) << Transformation().LoadProblem;
    double x = 0, y = 0, z = 0;
    ASSERT_TRUE(WGS84ToLocal(x, y, z, pairs[2].lat, pairs[2].lon, pairs[2].h, 0));
    EXPECT_NEAR(x, pairs[2].x, 0.01);
    EXPECT_NEAR(y, pairs[2].y, 0.01);
    EXPECT_NEAR(z, pairs[2].z, 0.01);
    ASSERT_TRUE(form.StatusWindow);
    EXPECT_TRUE(form.StatusWindow->LabelTM->text().startsWith("[GLOBAL COORDINATE SYSTEM] "))
        << form.StatusWindow->LabelTM->text().toStdString();
}

// Points measured with the receiver on a clock of the test's: a sample each second of RTK-fixed
// positions that move, the average less the antenna height; each measurement starts empty, and
// after a thousand samples the list starts again after its first.
TEST_F(CoordinateTools, PointsMeasuredWithTheReceiverAreTheAverageLessTheAntennaHeight) {
    TMainForm form;
    form.show();
    started();
    form.TimerMain->stop();   // the receiver record is the test's from here
    platform::FakeClock clock;
    form.FormCoordCreator->SetClock(clock);
    aGPS& g = GpsData[0];
    const auto at = [&](int quality, double lat, double lon, double h) {
        g.Quality = quality;
        g.Latitude = lat;
        g.Longitude = lon;
        g.Height = h;
    };
    // One second of the clock: the wizard asks the receiver once more.
    const auto second = [&clock](TFormCoordCreatorWizard& w) {
        const int ticks = w.MeasureTicks();
        clock.advance(TFormCoordCreatorWizard::kMeasureIntervalMs);
        return QTest::qWaitFor([&] { return w.MeasureTicks() == ticks + 1; }, testwait::scaledMs(5000));
    };
    // A measurement of the point named `name` with antenna height `dH`; `measure` runs while it goes on.
    const auto measurement = [&](TFormCoordCreator& c, const QString& name, const QString& dH,
                                 std::function<void(TFormCoordCreatorWizard&)> measure) {
        addData(c, 0, 1, [&, name, dH, measure](TFormCoordCreatorWizard& w) {
            typeInTurn({name, "6580100", "674200", "25"}, prompts);
            w.ButtonNext->click();
            typeInTurn({dH}, prompts);
            w.ButtonNext->click();
            EXPECT_EQ(prompts->back(), "Set dH");
            EXPECT_EQ(w.WizardStep, 2);
            EXPECT_EQ(w.ButtonNext->text(), "Accept point");
            EXPECT_TRUE(w.GroupMeasure->isVisible());
            EXPECT_FALSE(w.GroupXYZ->isVisible());
            EXPECT_TRUE(w.TimerMeasure->isActive());
            EXPECT_EQ(w.LabelAltitude->text(), "0.0000");
            EXPECT_EQ(w.Measurement().Count(), 0) << "a measurement starts empty";
            w.TimerMeasure->setInterval(0);   // the clock, not the look at it, sets the pace
            measure(w);
            w.ButtonNext->click();
        });
    };
    std::vector<TPosition> measured;
    answerModal<TFormChangeCoordSystem>([&](TFormChangeCoordSystem& chooser) {
        answerModal<TFormCoordCreator>([&](TFormCoordCreator& c) {
            measurement(c, "5", "1.5", [&](TFormCoordCreatorWizard& w) {
                at(2, 59.3, 18.1, 30.0);
                ASSERT_TRUE(second(w));
                EXPECT_EQ(w.LabelPlane->text(), "No RTK Position!");
                EXPECT_EQ(w.Measurement().Count(), 0);
                // Nothing measured yet: the point is not accepted.
                answerBox(box);
                w.ButtonNext->click();
                EXPECT_EQ(*box, "No RTK Position!");
                EXPECT_EQ(w.WizardStep, 2);
                at(1, 59.3, 18.1, 30.0);
                ASSERT_TRUE(second(w));
                EXPECT_EQ(w.Measurement().Count(), 1);
                EXPECT_EQ(w.LabelLatitude->text(), "Latitude: 59.300000000") << "one sample averages to itself";
                ASSERT_TRUE(second(w));
                EXPECT_EQ(w.Measurement().Count(), 1) << "the same position again is not a new sample";
                at(1, 59.3002, 18.1004, 31.0);
                ASSERT_TRUE(second(w));
                EXPECT_EQ(w.Measurement().Count(), 2);
                EXPECT_EQ(w.LabelLatitude->text(), "Latitude: 59.300100000");
                EXPECT_EQ(w.LabelLongitude->text(), "Longitude: 18.100200000");
                EXPECT_EQ(w.LabelAltitude->text(), "Altitude: 30.5000");
            });
            // The next measurement starts empty: one sample is the point.
            measurement(c, "6", "2", [&](TFormCoordCreatorWizard& w) {
                at(1, 59.4, 18.2, 40.0);
                ASSERT_TRUE(second(w));
                EXPECT_EQ(w.Measurement().Count(), 1);
            });
            // A thousand samples fill the list; the next one takes the second place.
            measurement(c, "7", "0", [&](TFormCoordCreatorWizard& w) {
                for (int i = 0; i < TGpsMeasurement::kMaxSamples; ++i) {
                    at(1, 59.5 + i * 1e-7, 18.3 + i * 1e-7, 50.0 + i * 1e-3);
                    ASSERT_TRUE(second(w)) << "sample " << i;
                }
                EXPECT_EQ(w.Measurement().Count(), TGpsMeasurement::kMaxSamples);
                at(1, 59.6, 18.4, 60.0);
                ASSERT_TRUE(second(w));
                EXPECT_EQ(w.Measurement().Count(), 2);
                EXPECT_EQ(w.LabelAltitude->text(), "Altitude: 55.0000");
            });
            measured = c.Localization.Points;
            c.ButtonClose->click();
        });
        chooser.ButtonCreate->click();
        chooser.ButtonCancel->click();
    });
    form.ppna1->trigger();
    ASSERT_EQ(measured.size(), 3u);
    EXPECT_EQ(measured[0].Name, "5");
    EXPECT_DOUBLE_EQ(measured[0].X, 6580100);
    EXPECT_NEAR(measured[0].Latitude, 59.3001, 1e-12);
    EXPECT_NEAR(measured[0].Longitude, 18.1002, 1e-12);
    EXPECT_NEAR(measured[0].Height, 30.5 - 1.5, 1e-12);
    EXPECT_DOUBLE_EQ(measured[1].Latitude, 59.4);
    EXPECT_DOUBLE_EQ(measured[1].Longitude, 18.2);
    EXPECT_DOUBLE_EQ(measured[1].Height, 40.0 - 2.0);
    EXPECT_NEAR(measured[2].Latitude, (59.5 + 59.6) / 2, 1e-12);
    EXPECT_NEAR(measured[2].Longitude, (18.3 + 18.4) / 2, 1e-12);
    EXPECT_NEAR(measured[2].Height, (50.0 + 60.0) / 2, 1e-9);
}

// "Select XYZ from list": the local side of the pair is the chosen design point, its northing as
// X and its easting as Y, named after it.
TEST_F(CoordinateTools, APointPickedFromTheDesignPointsIsTheLocalSide) {
    TMainForm form;
    form.show();
    started();
    QStringList offered;
    std::vector<TPosition> points;
    answerModal<TFormChangeCoordSystem>([&](TFormChangeCoordSystem& chooser) {
        answerModal<TFormCoordCreator>([&](TFormCoordCreator& c) {
            addData(c, 1, 0, [&](TFormCoordCreatorWizard& w) {
                answerModal<TFormFilVal>([&](TFormFilVal& d) {
                    for (int i = 0; i < d.LBFiler->count(); ++i) {
                        offered << d.LBFiler->item(i)->text();
                        if (d.LBFiler->item(i)->text().contains("\"102\"")) d.LBFiler->setCurrentRow(i);
                    }
                    d.findChild<QPushButton*>("ButtonRead")->click();
                });
                w.ButtonNext->click();
                EXPECT_EQ(w.WizardStep, 1);
                if (w.WizardStep != 1) return w.reject();
                typeInTurn({"59.3", "18.1", "30"}, prompts);
                w.ButtonNext->click();
            });
            points = c.Localization.Points;
            c.ButtonClose->click();
        });
        chooser.ButtonCreate->click();
        chooser.ButtonCancel->click();
    });
    form.ppna1->trigger();
    EXPECT_GT(offered.size(), 1) << "the design points are offered";
    ASSERT_EQ(points.size(), 1u) << offered.join(" | ").toStdString();
    // Benchmark 102 of the demo project: 6580143.841 north, 674226.870 east, 26.000 high.
    EXPECT_EQ(points[0].Name, "102");
    EXPECT_NEAR(points[0].X, 6580143.841, 1e-3);
    EXPECT_NEAR(points[0].Y, 674226.870, 1e-3);
    EXPECT_NEAR(points[0].Z, 26.0, 1e-3);
    EXPECT_DOUBLE_EQ(points[0].Latitude, 59.3);
}

TEST_F(CoordinateTools, OffsetsAreTypedAndCalibratedFromAKnownPoint) {
    const std::string def = home.write("Road/Z.PRM", readAll(home.file("Road/Demo/Demo.prm")));
    TMainForm form;
    form.show();
    started();
    form.TimerMain->stop();   // the receiver record is the test's from here
    TTransformationState& t = Transformation();
    t.PlanX = 0.5;
    t.PlanY = -0.25;
    t.PlanZ = 0.0;
    // The position in force includes the offsets.
    GpsData[0].X = 6580100.5;
    GpsData[0].Y = 674199.75;
    GpsData[0].Z = 25.0;
    QString shownX;
    answerModal<TFormChangeParam>([&](TFormChangeParam& f) {
        EXPECT_EQ(f.windowTitle(), "Edit coordinate transformation");
        EXPECT_EQ(f.BBValPlanX->text(), "offset X north 0.500 m");
        typeInTurn({"0.4"}, prompts);
        f.BBValAltDiff->click();
        EXPECT_EQ(prompts->back(), "offset dZ 0.000 m");
        EXPECT_EQ(f.BBValAltDiff->text(), "offset dZ 0.400 m");
        EXPECT_DOUBLE_EQ(t.TranslationParams.AltDiff, 0.4);
        EXPECT_EQ(platform::IniFile::readString(def, "AltDiff", "AltDiff", ""), "0.4000");

        // Known point 6580102.0 / 674199.0 / 26.0: answered No, nothing changes.
        for (QMessageBox::StandardButton answer : {QMessageBox::No, QMessageBox::Yes}) {
            typeInTurn({"6580102", "674199", "26"}, prompts);
            answerBox(box, answer);
            f.ButtonCalibrate->click();
            EXPECT_EQ(*box, "Offsets: X:2.00 Y:-1.000 Z:1.000 Save?");
            if (answer == QMessageBox::No) {
                EXPECT_DOUBLE_EQ(t.PlanX, 0.5);
                EXPECT_DOUBLE_EQ(t.PlanY, -0.25);
                EXPECT_EQ(platform::IniFile::readString(def, "PlanXYZDiff", "PlanX", "none"), "none");
            }
        }
        shownX = f.BBValPlanX->text();
        f.ButtonClose->click();
    });
    form.ndrakoordinatomvandling1->trigger();
    EXPECT_EQ(shownX, "offset X north 2.000 m");
    EXPECT_DOUBLE_EQ(t.PlanX, 2.0);
    EXPECT_DOUBLE_EQ(t.PlanY, -1.0);
    EXPECT_DOUBLE_EQ(t.PlanZ, 1.0);
    EXPECT_EQ(platform::IniFile::readString(def, "PlanXYZDiff", "PlanX", ""), "2.0000");
    EXPECT_EQ(platform::IniFile::readString(def, "PlanXYZDiff", "PlanY", ""), "-1.0000");
    EXPECT_EQ(platform::IniFile::readString(def, "PlanXYZDiff", "PlanZ", ""), "1.0000");
    EXPECT_FALSE(form.FormChangeParam->isVisible());
}

TEST_F(CoordinateTools, GeoidModelsAreChosenImportedAndRemoved) {
    undula_test::GeoidFileSetup setup;
    setup.value = [](uint32_t, uint32_t) { return 30.0f; };
    const std::vector<unsigned char> model = undula_test::geoidFile(setup);
    fs::create_directories(home.path() / "Geoids");
    undula_test::writeFile(home.path() / "Geoids" / "Alpha.geoid", model);
    undula_test::writeFile(home.path() / "Geoids" / "Beta.geoid", model);
    undula_test::writeFile(home.path() / "Road" / "Old.geoid", model);
    const std::string imported = home.write("Media/Beta.geoid", "another Beta");

    TMainForm form;
    form.show();
    started();
    const auto roadGeoids = [&] {
        std::vector<std::string> names = ListDesignFiles(home.file("Road"), "*.geoid");
        return names;
    };
    const auto choose = [&](const QString& entry, std::function<void(TFormChangeCoordSystem&)> before = nullptr) {
        QStringList listed;
        answerModal<TFormChangeCoordSystem>([&, entry, before](TFormChangeCoordSystem& chooser) {
            EXPECT_EQ(chooser.windowTitle(), "Geoid model");
            EXPECT_FALSE(chooser.ButtonCreate->isVisible());
            if (before) before(chooser);
            for (int i = 0; i < chooser.FileList->count(); ++i) listed << chooser.FileList->item(i)->text();
            const auto found = chooser.FileList->findItems(entry, Qt::MatchExactly);
            if (found.size() != 1) return chooser.ButtonCancel->click();
            chooser.FileList->setCurrentItem(found.front());
            chooser.ButtonSelect->click();
        });
        form.LoadGlobalGeoidModel1->trigger();
        return listed;
    };
    EXPECT_EQ(choose("Alpha.geoid"), (QStringList{"Alpha.geoid", "Beta.geoid", "None.geoid"}));
    EXPECT_EQ(roadGeoids(), std::vector<std::string>{"Alpha.geoid"}) << "the old model goes once the new one is there";
    ASSERT_TRUE(form.KartaForm);
    EXPECT_TRUE(form.KartaForm->GeoidModelOpen) << "the project was read again with the chosen model";
    ASSERT_TRUE(form.StatusWindow);
    EXPECT_EQ(form.StatusWindow->LabelGeoidModel->text(), "[GLOBAL GEOID MODEL] Alpha.geoid");

    // Import of a model of a name that exists: No keeps the old file, Yes replaces it.
    for (QMessageBox::StandardButton answer : {QMessageBox::No, QMessageBox::Yes}) {
        choose("(none)", [&](TFormChangeCoordSystem& chooser) {
            chooseFile(imported);
            answerBox(box, answer);
            chooser.ButtonImport->click();
        });
        EXPECT_EQ(*box, QString::fromStdString("File:" + home.file("Geoids") + "/Beta.geoid exists ! Replace?"));
        const std::string now = readAll(home.file("Geoids/Beta.geoid"));
        if (answer == QMessageBox::No) EXPECT_EQ(now.size(), model.size());
        else EXPECT_EQ(now, "another Beta");
    }

    choose("None.geoid");
    EXPECT_TRUE(roadGeoids().empty());
    EXPECT_FALSE(form.KartaForm->GeoidModelOpen);
}

}  // namespace
