/*
 * Builds the export dialog and the two free helpers that propose the export file name and pick the
 * format that a typed name asks for. The export type fixes the proposed name and the target
 * location, and Format follows both the settings and the extension typed into the name field.
 * ButtonExportClick writes the log through ExportLoggedPoints, and ButtonUploadFTPClick sends the
 * project folder to the FTP server through the TestLogin and StartUpload callbacks. The main
 * window's timer is stopped while the form is open and is started again on Close or reject.
 * SetPicture keeps an Ok, Failed or Neutral state for each action button as an icon.
 */
#include "ExportLogPoints.h"

#include "Banner.h"

#include "IniUtils.h"
#include "Log.h"
#include "SettingsRecord.h"

#include <QButtonGroup>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Indexed by TExportType, which is also the id of each radio button in the group.
const char* const kTypeCaptions[3] = {"Only new log points", "All log points", "All log points + automaticly logged points"};

std::string upper(std::string s) {
    // The cast to unsigned char keeps std::toupper defined for bytes above 127.
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string withoutFinalSeparator(std::string folder) {
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

bool sameFolder(const std::string& a, const std::string& b) {
    std::error_code ec;
    // When equivalent fails, for example because a folder does not exist, plain string equality
    // decides, but two empty paths never count as the same.
    if (fs::equivalent(a, b, ec)) return true;
    return !a.empty() && a == b;
}

}  // namespace

std::string ExportFormFileName(int32_t type, const std::string& machineId, int32_t lastExported, int32_t pointNo,
                               const TLocalDate& today, int32_t format) {
    // The format is clamped to 0..4 and passed 1-based, so a format of 2 asks ExportExtension for
    // 3.
    const std::string ext = ExportExtension(std::clamp(format, 0, 4) + 1);
    if (type == ExportAllAndAutomatic)
        return std::to_string(today.Year) + "." + std::to_string(today.Month) + "." + std::to_string(today.Day) + "_" +
               machineId + ext;
    // For the other two types the points-file name from AutoExportNames is used, and its start
    // number depends on whether the type is ExportAll.
    return AutoExportNames(machineId, lastExported, pointNo, type == ExportAll, today, ext).Points;
}

std::optional<int32_t> ExportFormatOfName(const std::string& name) {
    const std::string u = upper(name);
    std::optional<int32_t> format;
    const char* const checks[5] = {".DXF", ".KOF", ".CSV", ".XML", ".GT"};
    for (int32_t i = 0; i < 5; ++i)
        if (u.find(checks[i]) != std::string::npos) format = i;
    return format;
}

TExportLogPoints::TExportLogPoints(QWidget* parent) : QDialog(parent) {
    setObjectName("ExportLogPoints");
    setWindowTitle("Export Log Point");
    // These are defaults that the owner may replace before the form is shown.
    TestLogin = [](const TFtpParams& p) { return TestFtpLogin(p); };
    Now = [] { return IniState().Now(); };
    PickFolder = [this](const std::string& start) -> std::optional<std::string> {
        const QString chosen = QFileDialog::getExistingDirectory(this, "Export location", QString::fromStdString(start));
        if (chosen.isEmpty()) return std::nullopt;
        return chosen.toStdString();
    };

    auto* layout = new QVBoxLayout(this);
    Image1 = new QLabel(this);
    Image1->setObjectName("Image1");
    Image1->setPixmap(MainBannerPicture());
    Image1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(Image1);
    auto* typeBox = new QGroupBox("Export type", this);
    typeBox->setObjectName("RadioGroupExportType");
    auto* typeLayout = new QVBoxLayout(typeBox);
    RadioGroupExportType = new QButtonGroup(this);
    for (int i = 0; i < 3; ++i) {
        RadioTypes[i] = new QRadioButton(kTypeCaptions[i], typeBox);
        RadioTypes[i]->setObjectName(QString("RadioExportType%1").arg(i));
        RadioGroupExportType->addButton(RadioTypes[i], i);
        typeLayout->addWidget(RadioTypes[i]);
    }
    // idToggled fires both for the button that is unchecked and for the one that is checked; only
    // the checked one is acted on.
    connect(RadioGroupExportType, &QButtonGroup::idToggled, this, [this](int id, bool on) {
        if (on) RadioGroupExportTypeClick(id);
    });
    // The type box and the rest share the height in the ratio 1 to 3.
    layout->addWidget(typeBox, 1);

    auto* rest = new QWidget(this);
    auto* restLayout = new QVBoxLayout(rest);
    restLayout->setContentsMargins(0, 0, 0, 0);
    auto* locationBox = new QGroupBox("Export location", rest);
    auto* locationLayout = new QHBoxLayout(locationBox);
    LabelLocation = new QLabel(locationBox);
    LabelLocation->setObjectName("LabelLocation");
    ButtonAdvancedLocation = new QPushButton("Advanced", locationBox);
    ButtonAdvancedLocation->setObjectName("ButtonAdvancedLocation");
    locationLayout->addWidget(LabelLocation, 1);
    locationLayout->addWidget(ButtonAdvancedLocation);
    restLayout->addWidget(locationBox);

    auto* nameBox = new QGroupBox("File name", rest);
    auto* nameLayout = new QVBoxLayout(nameBox);
    EditFilename = new QLineEdit(nameBox);
    EditFilename->setObjectName("EditFilename");
    nameLayout->addWidget(EditFilename);
    restLayout->addWidget(nameBox);

    const auto label = [rest, restLayout](const char* name, const char* text) {
        auto* l = new QLabel(text, rest);
        l->setObjectName(name);
        l->hide();
        restLayout->addWidget(l);
        return l;
    };
    LabelSending = label("LabelSending", "Sending Files");
    LabelNoInternet = label("LabelNoInternet", "No internet connection available");
    LabelCheckFtp = label("LabelCheckFtp", "Check your FTP settings");
    LabelTryLater = label("LabelTryLater", "Automatic FTP shall be tried later");
    LabelExportResult = label("LabelExportResult", "");
    // Plain text, so an error message from the export is never read as markup.
    LabelExportResult->setTextFormat(Qt::PlainText);

    auto* buttons = new QHBoxLayout;
    const auto button = [this, buttons](const char* name, const char* caption) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(name);
        b->setIconSize(QSize(32, 32));
        buttons->addWidget(b);
        return b;
    };
    BitBtnExport = button("BitBtnExport", "Export");
    BitBtnExportFTP = button("BitBtnExportFTP", "Upload FTP");
    BitBtnClose = button("BitBtnClose", "Close");
    restLayout->addLayout(buttons);
    restLayout->addStretch(1);
    layout->addWidget(rest, 3);

    connect(ButtonAdvancedLocation, &QPushButton::clicked, this, [this] { ButtonAdvancedLocationClick(); });
    connect(EditFilename, &QLineEdit::textChanged, this, [this](const QString& t) { EditFilenameChange(t); });
    connect(BitBtnExport, &QPushButton::clicked, this, [this] { ButtonExportClick(); });
    connect(BitBtnExportFTP, &QPushButton::clicked, this, [this] { ButtonUploadFTPClick(); });
    connect(BitBtnClose, &QPushButton::clicked, this, [this] { ButtonCloseClick(); });
}

void TExportLogPoints::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    FormShow();
}

void TExportLogPoints::HideStatusLabels() {
    for (QLabel* l : {LabelSending, LabelNoInternet, LabelCheckFtp, LabelTryLater}) l->hide();
}

void TExportLogPoints::SetPicture(QPushButton* button, TPicture& slot, TPicture picture) {
    slot = picture;
    const bool upload = button == BitBtnExportFTP;
    // Ok and Failed look the same on both buttons; only the neutral icon differs between export
    // and upload.
    const QStyle::StandardPixmap icon = picture == Ok       ? QStyle::SP_DialogApplyButton
                                        : picture == Failed ? QStyle::SP_MessageBoxCritical
                                        : upload            ? QStyle::SP_ArrowUp
                                                            : QStyle::SP_DialogSaveButton;
    button->setIcon(style()->standardIcon(icon));
    // The state is also stored as the dynamic property "picture", with the values "ok", "failed"
    // or "neutral".
    button->setProperty("picture", picture == Ok ? "ok" : picture == Failed ? "failed" : "neutral");
}

void TExportLogPoints::FormShow() {
    // Stopped on every show; only Close or reject starts it again.
    if (MainTimer) MainTimer->stop();
    HideStatusLabels();
    LabelExportResult->hide();
    SetPicture(BitBtnExport, ExportPicture, Neutral);
    SetPicture(BitBtnExportFTP, UploadPicture, Neutral);
    // The painter-export setting takes precedence over the cumulative setting; with neither, only
    // new points are exported.
    const int32_t type = Setting.EnableTerrainPainterExport == 1 ? ExportAllAndAutomatic
                         : Setting.CumulativeExport == 1         ? ExportAll
                                                                 : ExportOnlyNew;
    Format = std::clamp(Setting.ExportFileType, 0, 4);
    // This also regenerates the file name and resets the location to the Logs folder, so a folder
    // chosen under Advanced does not survive a new show.
    RadioGroupExportTypeClick(type);
    // Over the whole main window.
    if (QWidget* main = parentWidget() ? parentWidget()->window() : nullptr) setGeometry(main->geometry());
    // The type selection starts at "All log points" whatever the settings chose.
    RadioGroupExportTypeClick(ExportAll);
}

std::string TExportLogPoints::LogsFolder() const {
    const std::string project = ProjectFolder ? ProjectFolder() : std::string();
    // The Logs folder is looked up through FindFileNoCase inside the project folder, which ends
    // with a separator, and the result is trimmed so that it can be compared with Location.
    return withoutFinalSeparator(FindFileNoCase(project, "Logs"));
}

void TExportLogPoints::SetLocation(const std::string& folder) {
    Location = withoutFinalSeparator(folder);
    LabelLocation->setText(QString::fromStdString(Location));
    // The upload takes the project's Logs folder; an export elsewhere would not go with it.
    BitBtnExportFTP->setEnabled(sameFolder(Location, LogsFolder()));
}

void TExportLogPoints::GenerateFilename() {
    const TLocalDate today = LocalDateOf(Now());
    const int32_t pointNo = PointNo ? PointNo() : 0;
    // The last exported count comes from Setting.AutoExportPointCount, which ButtonExportClick
    // updates.
    const std::string name =
        ExportFormFileName(ExportType, MainSettings().MachineID, Setting.AutoExportPointCount, pointNo, today, Format);
    // setText emits textChanged, so EditFilenameChange also reads the format back from the
    // proposed name.
    EditFilename->setText(QString::fromStdString(name));
    SetLocation(LogsFolder());
}

void TExportLogPoints::RadioGroupExportTypeClick(int index) {
    // An id outside 0..2 is clamped, so RadioTypes is never indexed out of range.
    ExportType = std::clamp(index, 0, 2);
    {
        // Without the blocker, setChecked would fire idToggled and call this method again,
        // generating the name a second time.
        const QSignalBlocker quiet(RadioGroupExportType);
        RadioTypes[ExportType]->setChecked(true);
    }
    GenerateFilename();
}

void TExportLogPoints::EditFilenameChange(const QString& text) {
    // A name with no known extension keeps the previous format.
    if (const auto f = ExportFormatOfName(text.toStdString())) Format = *f;
}

void TExportLogPoints::ButtonExportClick() {
    try {
        KeyClick();
        std::error_code ec;
        // Failures to create the folder are kept in ec and not reported here; the export below
        // still runs.
        fs::create_directories(Location, ec);
        const std::string name = EditFilename->text().toStdString();
        const TExportContext ctx = ExportContext ? ExportContext() : TExportContext{};
        TExportReport report;
        // Format is passed 1-based, as in ExportFormFileName; the main report decides the button
        // state and the message.
        const bool ok = ExportLoggedPoints(Format + 1, Location + "/" + name, ExportType, FilterPoints, ctx, &report);
        int32_t skipped = report.Skipped;
        if (ExportType == ExportAllAndAutomatic) {
            // With the automatic type, two further files of the same name, prefixed "Terrain_" and
            // "Time_", are written as type 1 with their own filters; a failure there is only
            // logged.
            for (const auto& [prefix, filter] : {std::pair{"Terrain_", FilterPainter}, std::pair{"Time_", FilterTimed}}) {
                TExportReport more;
                if (!ExportLoggedPoints(Format + 1, Location + "/" + prefix + name, 1, filter, ctx, &more))
                    platform::warnLog("export", more.Error);
                // Skipped points are summed over all files: 2 from the main file and 1 from the
                // terrain file give "3 points could not be read".
                skipped += more.Skipped;
            }
        }
        SetPicture(BitBtnExport, ExportPicture, ok ? Ok : Failed);
        QString result;
        if (!ok) result = QString::fromStdString(report.Error);
        else if (skipped > 0) result = QString("%1 points could not be read and were left out").arg(skipped);
        LabelExportResult->setText(result);
        LabelExportResult->setVisible(!result.isEmpty());
        // These are written after every attempt, whether it succeeded or not, so the next "Only
        // new" name starts after the current point number.
        Setting.AutoExportPointCount = PointNo ? PointNo() : 0;
        Setting.LastAutoExportTime = LocalDateOf(Now()).DayCount;
    } catch (const std::exception& e) {
        platform::warnLog("export", std::string("export: ") + e.what());
    }
}

void TExportLogPoints::ButtonUploadFTPClick() {
    try {
        KeyClick();
        HideStatusLabels();
        TFtpParams params;
        params.Folder = ProjectFolder ? ProjectFolder() : std::string();
        params.File = EditFilename->text().toStdString();
        params.Host = Setting.FtpAddress;
        params.User = Setting.FtpUser;
        params.Password = Setting.FtpPassword;
        // Without a TestLogin callback the result is 0 and the FTP-settings message is shown.
        const int login = TestLogin ? TestLogin(params) : 0;
        // Only a result of 1 with a StartUpload callback starts sending; a 1 without StartUpload
        // falls through to the FTP-settings branch.
        if (login == 1 && StartUpload) {
            LabelSending->show();
            SetPicture(BitBtnExportFTP, UploadPicture, Neutral);
            // The upload ends later, so the callback checks through QPointer that the form still
            // exists before it touches the button.
            QPointer<TExportLogPoints> self(this);
            StartUpload(params, [self](const TFtpUploadResult& r) {
                if (self) self->SetPicture(self->BitBtnExportFTP, self->UploadPicture, r.Failed ? Failed : Ok);
            });
        } else if (login == -1) {
            SetPicture(BitBtnExportFTP, UploadPicture, Failed);
            LabelNoInternet->show();
        } else {
            SetPicture(BitBtnExportFTP, UploadPicture, Failed);
            LabelCheckFtp->show();
        }
    } catch (const std::exception& e) {
        platform::warnLog("ftp", std::string("upload: ") + e.what());
    }
}

void TExportLogPoints::ButtonAdvancedLocationClick() {
    KeyClick();
    // The timer is stopped again, since the folder dialog can keep the form open a while longer.
    if (MainTimer) MainTimer->stop();
    if (!PickFolder) return;
    const std::optional<std::string> chosen = PickFolder(Location);
    // A cancel or an empty choice keeps the current location.
    if (!chosen || chosen->empty()) return;
    SetLocation(*chosen);
}

void TExportLogPoints::ButtonCloseClick() {
    if (MainTimer) MainTimer->start();
    KeyClick();
    close();
}

void TExportLogPoints::reject() {
    if (MainTimer) MainTimer->start();
    QDialog::reject();
}
