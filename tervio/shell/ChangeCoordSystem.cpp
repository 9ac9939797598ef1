/*
 * A dialog that lists coordinate-system files (Mode 1) or geoid-model files (Mode 2), and lets the
 * user select one, import one from elsewhere or, in Mode 1, start a new local transformation
 * through the host. Every folder and every effect on the wider program comes from the
 * TChangeCoordSystemHost callbacks, and several of them are tested for being set before they are
 * called. showEvent reads Mode to set the titles and visibility and then fills the list, so Mode
 * has to be set before the dialog is shown. Selecting a coordinate system hands the file to the
 * host's loader. Selecting a geoid copies it into the road folder and deletes the other geoid
 * files there. CopyFileReplacing performs every copy and reports failure as text.
 */
#include "ChangeCoordSystem.h"
#include "FormWidgets.h"

#include "CoordCreator.h"
#include "IniUtils.h"
#include "KartF.h"
#include "Log.h"
#include "Paths.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace fs = std::filesystem;

namespace {
// A pseudo entry appended to the geoid list, compared case-insensitively. Choosing it copies
// nothing and removes every ".geoid" file from the road folder.
constexpr const char* kNoGeoid = "None.geoid";
}

// When `to` does not exist yet, fs::equivalent fails with `ec` set and returns false. A new target
// is therefore still copied; only two paths to one existing file are refused.
bool CopyFileReplacing(const std::string& from, const std::string& to, std::string& error) {
    std::error_code ec;
    if (fs::equivalent(from, to, ec)) {
        error = "File: " + to + " is the file itself; nothing was copied";
        return false;
    }
    std::ifstream in(from, std::ios::binary);
    if (!in) {
        error = "Cannot read " + from;
        return false;
    }
    // The whole source is read into memory before the target is touched, so a read failure leaves
    // the target as it was.
    std::ostringstream all;
    all << in.rdbuf();
    // Only a hard read error (badbit) stops the copy here.
    if (in.bad()) {
        error = "Cannot read " + from;
        return false;
    }
    const fs::path target(to);
    // The temporary file lives in the target's own folder under a hidden name. For "/road/a.geoid"
    // it is "/road/.a.geoid.copy".
    const fs::path temp = target.parent_path() / ("." + target.filename().string() + ".copy");
    std::string why;
    if (!platform::replaceFileContents(target, temp, all.str(), why)) {
        error = "Cannot copy " + from + " to " + to + ": " + why;
        return false;
    }
    return true;
}

TFormChangeCoordSystem::TFormChangeCoordSystem(TChangeCoordSystemHost host, QWidget* parent)
    : QDialog(parent), host_(std::move(host)) {
    setObjectName("FormChangeCoordSystem");
    auto* layout = new QVBoxLayout(this);
    LabelHeading = new QLabel(this);
    layout->addWidget(LabelHeading);
    auto* row = new QHBoxLayout;
    FileList = new QListWidget(this);
    FileList->setObjectName("FileList");
    row->addWidget(FileList, 1);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName("Memo1");
    Memo1->setReadOnly(true);
    row->addWidget(Memo1, 1);
    layout->addLayout(row);
    auto* buttons = new QHBoxLayout;
    // All four buttons go into one horizontal row below the list and the text box.
    const auto button = [&](const char* name, const char* caption) { return AddButton(buttons, this, name, caption); };
    ButtonSelect = button("ButtonSelect", "Select");
    ButtonCreate = button("ButtonCreate", "Create new local trasformation");
    ButtonImport = button("ButtonImport", "Import");
    ButtonCancel = button("ButtonCancel", "Cancel");
    layout->addLayout(buttons);
    connect(ButtonSelect, &QPushButton::clicked, this, [this] { ButtonSelectClick(); });
    connect(ButtonImport, &QPushButton::clicked, this, [this] { ButtonImportClick(); });
    connect(ButtonCancel, &QPushButton::clicked, this, [this] { ButtonCancelClick(); });
    // The list is refilled after the creator returns, so a file it wrote into the road folder can
    // be chosen at once.
    connect(ButtonCreate, &QPushButton::clicked, this, [this] {
        KeyClick();
        if (host_.CreateNew) host_.CreateNew();
        FillList();
    });
    // Every change of the current row reloads the text box; showSelectedFile ignores it outside
    // Mode 1.
    connect(FileList, &QListWidget::currentRowChanged, this, [this] { showSelectedFile(); });
}

void TFormChangeCoordSystem::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // Spontaneous show events come from the window system, for example when the window is
    // restored. Only a show requested by the program resets the texts and refills the list, so the
    // user's selection survives such events.
    if (e->spontaneous()) return;
    const bool systems = Mode == 1;
    setWindowTitle(systems ? "Coordinate system" : "Geoid model");
    LabelHeading->setText(systems ? "Coordinate system" : "Geoid model");
    Memo1->setVisible(systems);
    ButtonCreate->setVisible(systems);
    FillList();
}

void TFormChangeCoordSystem::FillList() {
    FileList->clear();
    Memo1->clear();
    if (Mode == 1) {
        for (const std::string& name : ListDesignFiles(host_.RoadFolder(), "*.prm"))
            FileList->addItem(QString::fromStdString(name));
    } else {
        for (const std::string& name : ListDesignFiles(host_.GeoidsFolder(), "*.geoid"))
            FileList->addItem(QString::fromStdString(name));
        // The "None" entry always comes last, after the real models.
        FileList->addItem(kNoGeoid);
    }
}

// In Mode 1 this shows the raw text of the chosen ".prm" file. The path is the road folder plus
// the listed name.
void TFormChangeCoordSystem::showSelectedFile() {
    if (Mode != 1 || !FileList->currentItem()) return;
    std::ifstream in(host_.RoadFolder() + FileList->currentItem()->text().toStdString(), std::ios::binary);
    if (!in) return;   // the box keeps what it showed
    std::ostringstream all;
    all << in.rdbuf();
    if (in.bad()) return;
    Memo1->setPlainText(QString::fromStdString(all.str()));
}

// Application-modal, so no other window of the program takes input until it is dismissed.
void TFormChangeCoordSystem::inform(const QString& title, const QString& text) {
    QMessageBox box(QMessageBox::Information, title, text, QMessageBox::Ok, this);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

void TFormChangeCoordSystem::ButtonSelectClick() {
    KeyClick();
    // With no current row the name is empty, and both select paths return before changing
    // anything.
    const std::string name = FileList->currentItem() ? FileList->currentItem()->text().toStdString() : std::string();
    if (Mode == 1) selectCoordinateSystem(name);
    else selectGeoid(name);
}

void TFormChangeCoordSystem::selectCoordinateSystem(const std::string& name) {
    // This note is shown before the empty-name check, so it appears even when nothing is selected.
    if (host_.ProjectCoordSystemFound && host_.ProjectCoordSystemFound())
        inform("Note", "Note! Global coordinate system setting is override by coordinate system in the project folder!");
    if (name.empty()) return;
    // The `true` asks the host's loader to copy as well; its file and copy problems come back
    // separately in the outcome.
    const TLoadOutcome outcome = host_.LoadTransformation(host_.RoadFolder() + name, true);
    if (host_.LabelTM) {
        // With GpsJavadStyle 2 the label names the receiver instead of the file. Otherwise it
        // shows only the file name of the system path, e.g. "…/road/utm.prm" gives "utm.prm".
        const bool receiver = host_.GpsJavadStyle && host_.GpsJavadStyle() == 2;
        const std::string system = host_.CoordSystemName ? host_.CoordSystemName() : std::string();
        host_.LabelTM(receiver ? "[COORDINATE SYSTEM IN GNSS RECEIVER]"
                               : "[GLOBAL COORDINATE SYSTEM] " + fs::path(system).filename().string());
    }
    // The file named as the list above names it (the load's Message, for the log, has its path);
    // a failed copy names both of its files by path.
    QStringList problems;
    if (!outcome.FileProblem.empty())
        problems << QString::fromStdString(CoordinateSystemFileMessage(name, outcome.FileProblem));
    if (!outcome.CopyProblem.empty()) problems << QString::fromStdString(outcome.CopyProblem);
    if (!problems.isEmpty()) inform("Coordinate system", problems.join("\n"));
    // The dialog is accepted even when problems were reported, because the load has already
    // happened.
    accept();
}

void TFormChangeCoordSystem::selectGeoid(const std::string& name) {
    if (name.empty()) return;
    const std::string road = host_.RoadFolder();
    if (host_.ProjectGeoidFound && host_.ProjectGeoidFound())
        inform("Note", "Note! Global geoid model setting is override by geoid model in the project folder!");
    // The new model is copied first: a failed copy leaves the model in force as it was.
    const bool none = platform::iequals(name, kNoGeoid);
    QStringList problems;
    // With "None" there is nothing to copy; only the deletion below runs.
    if (!none) {
        std::string error;
        if (!CopyFileReplacing(host_.GeoidsFolder() + name, road + name, error)) {
            platform::warnLog("geoid", "Geoid model not changed: " + error);
            inform("Geoid model", QString::fromStdString(error));
            return;
        }
    }
    // Example: with "a.geoid" and "b.geoid" in the road folder, choosing "b.geoid" removes only
    // "a.geoid". Choosing "None" removes both.
    for (const std::string& old : ListDesignFiles(road, "*.geoid")) {
        if (!none && old == name) continue;
        std::error_code ec;
        // fs::remove returns false for a file that has already gone, so that also counts as a
        // problem.
        if (!fs::remove(road + old, ec) || ec) problems << QString::fromStdString("Cannot delete " + road + old);
    }
    // The dialog is accepted before any problem box is shown, and the project is reloaded even
    // when a deletion failed.
    accept();
    if (!problems.isEmpty()) {
        platform::warnLog("geoid", problems.join("; ").toStdString());
        inform("Geoid model", problems.join("\n"));
    }
    if (host_.ReadFiles) host_.ReadFiles();
}

void TFormChangeCoordSystem::ButtonImportClick() {
    KeyClick();
    const bool systems = Mode == 1;
    const QString from =
        CoordFileDialog(this, false, "Import", QString::fromStdString(host_.ImportFolder ? host_.ImportFolder() : ""),
                        {systems ? "Tervio coordinate system files (*.prm)" : "Tervio geoid model files (*.geoid)"}, 0);
    if (from.isEmpty()) return;
    // Into the folder this chooser lists, so that the imported file can be chosen.
    const std::string folder = systems ? host_.RoadFolder() : host_.GeoidsFolder();
    std::error_code ec;
    // An error here is ignored; if the folder is still missing, the copy below fails and reports
    // it.
    fs::create_directories(folder, ec);
    const std::string target = folder + fs::path(from.toStdString()).filename().string();
    // The target is named after the source's file name, so an import can overwrite a listed file
    // only after the user answers Yes.
    if (fs::exists(target)) {
        QMessageBox box(QMessageBox::Question, "Import", QString::fromStdString("File:" + target + " exists ! Replace?"),
                        QMessageBox::Yes | QMessageBox::No, this);
        box.setWindowModality(Qt::ApplicationModal);
        if (box.exec() != QMessageBox::Yes) return;
    }
    std::string error;
    if (!CopyFileReplacing(from.toStdString(), target, error)) inform("Import", QString::fromStdString(error));
    // The list is refilled whether or not the copy succeeded.
    FillList();
}

void TFormChangeCoordSystem::ButtonCancelClick() {
    KeyClick();
    reject();
}
