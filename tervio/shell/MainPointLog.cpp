// The main window's point logging: the Save button, the four log buttons of the project's
// descriptor, a press on the status panels, the code entry, the terrain colouring, and the
// housekeeping timer with the location file and the timed export.
#include "Main.h"

#include "Cal.h"
#include "FastTGLDisk.h"
#include "FileColours.h"
#include "GPS.h"
#include "Housekeeping.h"
#include "IniUtils.h"
#include "KartF.h"
#include "Log.h"
#include "MachineLink.h"
#include "MainState.h"
#include "PointExport.h"
#include "PointLogging.h"
#include "PointsLogFile.h"
#include "SettingsRecord.h"
#include "StatusGuidance.h"
#include "TerrainForm.h"
#include "Transformation.h"

#include <QEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include <cmath>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Period of the housekeeping timer, one minute: the location file is written and the timed export
// checked at this rate.
constexpr int kHousekeepingMs = 60000;
// Status panels whose press and release log a point; ButtonSavePositionClick counts these senders
// as controls, so they get the current code, a marker and the sound.
const char* const kPressPanels[] = {"PanelSatCount", "PanelGPSLine", "PanelS", "PanelP"};

// Mouse down and up on a status panel: the press time goes into the Save button's hint, then
// the release logs a point with the panel as sender; a click on "dZt" toggles the bucket height.
class TPanelPressFilter : public QObject {
public:
    // Parented to the form, so one filter instance serves every watched panel and is deleted with
    // the form.
    TPanelPressFilter(TMainForm& form, QWidget* save, QWidget* dZt) : QObject(&form), form_(form), save_(save), dZt_(dZt) {}
    // Always returns false, so each watched panel still gets its own mouse events. On the "dZt"
    // panel only the release counts: it flips ShowBucketZ and logs nothing. On the other panels
    // the press stores the steady clock in milliseconds as the Save button's hint text. The
    // release turns that into the time held and logs a point. Example: a press at 10000 and a
    // release at 10350 leave the hint "350".
    bool eventFilter(QObject* watched, QEvent* e) override {
        const bool press = e->type() == QEvent::MouseButtonPress, release = e->type() == QEvent::MouseButtonRelease;
        if (!press && !release) return false;
        if (watched == dZt_) {
            if (release) {
                KeyClick();
                form_.ShowBucketZ = !form_.ShowBucketZ;
            }
            return false;
        }
        if (press) {
            save_->setToolTip(QString::number(platform::steadyClock().nowMs()));
        } else {
            // The release reads back the press time from the hint; a hint that is not a number
            // reads as 0 here.
            const platform::Millis down = save_->toolTip().toLongLong();
            save_->setToolTip(QString::number(platform::steadyClock().nowMs() - down));
            form_.ButtonSavePositionClick(watched);
        }
        return false;
    }

private:
    // The form and both widgets are only referred to, not owned.
    TMainForm& form_;
    QWidget* save_;
    QWidget* dZt_;
};

// Location memory of the housekeeping timer.
TActivityInput gLastActivity;
// The last cell of the terrain colouring.
double gCellX = NAN, gCellY = NAN;

// The loaded project's folder (the settings may hold it relative to the program folder).
std::string ProjectFolder(const TMainForm& form) {
    // The map form's folder is preferred, then the saved last path; a missing slash is added so
    // names can be appended ("proj" becomes "proj/"), while an empty result stays empty and
    // callers treat it as no project.
    std::string f = form.KartaForm ? form.KartaForm->ProjectFolderPath() : std::string();
    if (f.empty()) f = MainSettings().LastFilePath;
    if (!f.empty() && f.back() != '/') f += '/';
    return f;
}

}  // namespace

// Wires the Save button, the four log buttons and the code button, puts one press filter on the
// four status panels and the terrain dZ panel, then starts the housekeeping timer; every named
// widget is dereferenced, so all must already be in TabWidgets.
void TMainForm::CreatePointLogging() {
    auto* save = static_cast<QPushButton*>(TabWidgets["ButtonSavePosition"]);
    connect(save, &QPushButton::clicked, this, [this, save] { ButtonSavePositionClick(save); });
    for (int i = 1; i <= 4; ++i) {
        auto* b = static_cast<QPushButton*>(TabWidgets["ButtonSavePos" + std::to_string(i)]);
        // Placeholder captions until LoadLogButtonDescriptor gives the project's names.
        b->setText(QString("SavePos%1").arg(i));
        connect(b, &QPushButton::clicked, this, [this, i] { ButtonSavePosClick(i); });
    }
    connect(static_cast<QPushButton*>(TabWidgets["BBValCode"]), &QPushButton::clicked, this, [this] { BBValCodeClick(); });
    auto* filter = new TPanelPressFilter(*this, save, TabWidgets["PaneldZTerrain"]);
    for (const char* name : kPressPanels) TabWidgets[name]->installEventFilter(filter);
    TabWidgets["PaneldZTerrain"]->installEventFilter(filter);
    TimerHousekeeping = new QTimer(this);
    TimerHousekeeping->setObjectName("TimerHousekeeping");
    TimerHousekeeping->setInterval(kHousekeepingMs);
    connect(TimerHousekeeping, &QTimer::timeout, this, [this] { TimerHousekeepingTimer(); });
    TimerHousekeeping->start();
}

// The keypad edits the value in place; a cancelled keypad gives nullopt.
std::optional<double> TMainForm::AskNumber(const QString& caption, double value) {
    if (!KeypadNumber(this, caption, value)) return std::nullopt;
    return value;
}

// The sender decides the kind of point: one of the four log buttons gives buttonNo 1 to 4, while a
// manual point, a log button, the Save button or a press panel counts as a control. Any other
// sender is logged with code "10000" and gets no marker or sound.
void TMainForm::ButtonSavePositionClick(QObject* sender, const std::optional<TWorldPoint>& manual) {
    KeyClick();
    int buttonNo = 0;
    for (int i = 1; i <= 4; ++i)
        if (sender == TabWidgets["ButtonSavePos" + std::to_string(i)]) buttonNo = i;
    bool fromControl = manual.has_value() || buttonNo > 0 || sender == TabWidgets["ButtonSavePosition"];
    for (const char* name : kPressPanels) fromControl = fromControl || sender == TabWidgets[name];

    // Red bucket coordinates: the once-a-second step found the accuracy too poor.
    const QString red = QString("#%1").arg(ColourRgb(TPanelColour::Red), 6, 16, QChar('0'));
    // The accuracy question is only asked for a measured point from a control, and any answer but
    // Yes stops before anything is written.
    if (fromControl && !manual && TabWidgets["LabelBucketX"]->styleSheet().contains(red)) {
        if (QMessageBox::information(this, windowTitle(), MessageText("LabelBadAccuracy") + "?",
                                     QMessageBox::Yes | QMessageBox::No) !=
            QMessageBox::Yes)
            return;
    }
    TMainSettings& ms = MainSettings();
    const std::string folder = ProjectFolder(*this);
    const std::string logPath = PointsLogPathIn(folder);
    std::error_code ec;
    // The log file must already exist in the project folder; it is not created here.
    if (folder.empty() || !fs::exists(logPath, ec)) {
        QMessageBox::critical(this, windowTitle(), "PointsLog.csv is not accessible!!!");
        return;
    }
    auto* codeButton = static_cast<QPushButton*>(TabWidgets["BBValCode"]);
    if (KartaForm) {
        // A code taken from the active file's name replaces the current code and is shown on the
        // code button.
        if (const auto code = FileCodeFromPath(KartaForm->ActiveFileName)) {
            ms.CurrentCode = *code;
            codeButton->setText(QString::fromStdString("File code: " + *code));
        }
    }
    TMainState& st = MainState();
    // The next number is only reserved here; it is kept only after the row is written.
    const int32_t pointNo = st.PointNo + 1;

    TWorldPoint p;
    std::optional<double> depth;
    if (manual) {
        p = *manual;
    } else {
        const TGuidanceState& g = GuidanceState();
        // A measured point is the bucket position with the height lowered by the translation's
        // altitude difference.
        p = {g.BucketPos.X, g.BucketPos.Y, g.BucketPos.Z - Transformation().TranslationParams.AltDiff};
        if (Setting.ManualDrillDepthInput == 1) {
            depth = AskNumber("Enter height value", 0);
            // A cancelled depth entry still logs, with depth 0.
            if (!depth) depth = 0;
        }
    }
    std::string code = "10000";
    if (fromControl) {
        code = ms.CurrentCode;
        // Example: current code "123" and depth 1.5 give the code "123[1.500]". Commas are turned
        // into dots so the decimal mark does not depend on the locale's printing.
        if (Setting.ManualDrillDepthInput == 1 && depth) {
            char text[64];
            std::snprintf(text, sizeof text, "[%.3f]", *depth);
            std::string d = text;
            for (char& c : d)
                if (c == ',') c = '.';
            code += d;
        }
    }
    const auto now = IniState().Now();
    const std::string row = FormatPointRow(pointNo, code, p.X, p.Y, p.Z, GpsData[0].Dop, ms.MachineID, LogDateTimeOf(now));
    if (!AppendLogRow(logPath, row)) {
        // Not written whole: nothing stays, the number is not used.
        QMessageBox::critical(this, windowTitle(), "PointsLog.csv is not accessible!!!");
        return;
    }
    // Only after a whole row is written are the point number, the map form's last number, the log
    // time and the Save caption advanced.
    st.PointNo = pointNo;
    if (KartaForm) KartaForm->LastPointNumber = pointNo;
    st.LastLogTick = platform::steadyClock().nowMs();
    static_cast<QPushButton*>(TabWidgets["ButtonSavePosition"])->setText(MessageText("LabelSavePosition") + QString::number(pointNo));
    if (fromControl && Terrain) {
        // The marker kind is the log button's number, or -1 for every other control.
        const int kind = buttonNo > 0 ? buttonNo : -1;
        Terrain->AddPointMarker(kind, {p.X, p.Y, p.Z}, kPointsLogFileNo, ms.CurrentCode, 0);
    }
    PointSizeClick(sender);   // the new marker takes the markers' size
    if (fromControl) MakeSomeNoice(0);

    // Timed by count: for example, with 100 points at the last export and a step of 50, the export
    // runs once point 150 is logged.
    if (Setting.AutomaticExportHD == 1 && pointNo >= Setting.AutoExportPointCount + AutoExportStep(Setting.AutomaticExportCount))
        RunAutomaticExport();
}

// The button's "LogCode" property becomes the current code and stays so for later Save presses; a
// button without the property gives "0". The Save button's hint is set to "1" before the log.
void TMainForm::ButtonSavePosClick(int index) {
    KeyClick();
    QWidget* b = TabWidgets["ButtonSavePos" + std::to_string(index)];
    MainSettings().CurrentCode = std::to_string(b->property("LogCode").toInt());
    TabWidgets["ButtonSavePosition"]->setToolTip("1");
    ButtonSavePositionClick(b);
}

// A cancelled keypad changes nothing. The entered number is turned into a code, shown on the
// button and written to the ini file through the journal.
void TMainForm::BBValCodeClick() {
    KeyClick();
    auto* button = static_cast<QPushButton*>(TabWidgets["BBValCode"]);
    const std::optional<double> entered = AskNumber(button->text(), BBValCodeValue.Value);
    if (!entered) return;
    const int32_t code = CodeEntryValue(*entered);
    MainSettings().CurrentCode = std::to_string(code);
    button->setText(QString::fromStdString(BBValCodeValue.SetNewValue(code, button->text().toStdString())));
    IniWriteLogged("Common", "CurrentCode", MainSettings().CurrentCode, IniState().JournalFileName, IniState().IniFileName);
}

// Each button's hint is set to "1" or "0" and marks it shown or hidden. LayoutChanged makes the
// next layout pass place the buttons.
void TMainForm::LoadLogButtonDescriptor(const std::string& path) {
    const TLogButtonDescriptor d = ReadLogButtonDescriptor(path);
    for (size_t i = 0; i < d.Buttons.size(); ++i) {
        auto* b = static_cast<QPushButton*>(TabWidgets["ButtonSavePos" + std::to_string(i + 1)]);
        b->setText(QString::fromStdString(d.Buttons[i].Name));
        b->setProperty("LogCode", d.Buttons[i].Code);
        b->setToolTip(d.Buttons[i].Visible ? "1" : "0");
    }
    LogButtonCount = d.Count;
    LayoutChanged = true;
}

// A negative count marks all four buttons hidden and is stored as 0.
void TMainForm::SetLogButtonCount(int count) {
    // A project without a descriptor shows no log buttons.
    if (count < 0)
        for (int i = 1; i <= 4; ++i) TabWidgets["ButtonSavePos" + std::to_string(i)]->setToolTip("0");
    LogButtonCount = std::max(0, count);
    LayoutChanged = true;
}

// The file type setting is clamped to 0..4 and mapped to formats 1..5. The point export follows
// the cumulative setting, while the terrain and time exports are always cumulative. FTP sends the
// time file when the painter export is on, otherwise the points file. Any exception is only
// logged.
void TMainForm::RunAutomaticExport() {
    try {
        TMainSettings& ms = MainSettings();
        const std::string folder = ProjectFolder(*this);
        if (folder.empty()) return;
        const int32_t format = std::clamp(Setting.ExportFileType, 0, 4) + 1;
        const std::string ext = ExportExtension(format);
        std::string logs = FindFileNoCase(folder, "Logs");
        std::error_code ec;
        // The Logs folder is found in any letter case and created if missing; a failure to create
        // it is ignored here.
        fs::create_directories(logs, ec);
        logs += '/';
        const auto now = IniState().Now();
        const TLocalDate today = LocalDateOf(now);
        const int32_t pointNo = MainState().PointNo;
        const TAutoExportNames names =
            AutoExportNames(ms.MachineID, Setting.AutoExportPointCount, pointNo, Setting.CumulativeExport == 1, today, ext);
        const TExportContext ctx = ExportContext();
        TExportReport report;
        if (!ExportLoggedPoints(format, logs + names.Points, Setting.CumulativeExport, FilterPoints, ctx, &report))
            platform::warnLog("export", "automatic export failed: " + report.Error);
        if (Setting.EnableTerrainPainterExport == 1) {
            ExportLoggedPoints(format, logs + names.Terrain, 1, FilterPainter, ctx);
            ExportLoggedPoints(format, logs + names.Time, 1, FilterTimed, ctx);
        }
        // The point count and day are stored as the new export mark, from which both the count and
        // the time checks measure.
        Setting.AutoExportPointCount = pointNo;
        Setting.LastAutoExportTime = today.DayCount;
        if (Setting.AutomaticExportFTP == 1) {
            TFtpParams params = AutomaticFtpParams();
            params.File = Setting.EnableTerrainPainterExport == 1 ? names.Time : names.Points;
            StartFtpUpload(params);
        }
    } catch (const std::exception& e) {
        platform::warnLog("export", std::string("automatic export: ") + e.what());
    }
}

std::string TMainForm::PointLogFolder() const { return ProjectFolder(*this); }

// Gathers everything the exporters need from the current project; the date is the local day count.
TExportContext TMainForm::ExportContext() const {
    const TMainSettings& ms = MainSettings();
    const std::string folder = ProjectFolder(*this);
    TExportContext ctx;
    ctx.PointsLogPath = PointsLogPathIn(folder);
    ctx.MachineID = ms.MachineID;
    ctx.VersionText = TERVIO_VERSION_TEXT;
    ctx.DxfTemplatePath = (platform::programFolder() / "Templates" / "DXF_start.txt").string();
    ctx.ProjectFolder = folder;
    ctx.SwapXYInDxf = ms.SwapXYInDxf;
    ctx.Now = LocalDateOf(IniState().Now()).DayCount;
    return ctx;
}

// If the location file exists, it gets the receiver position to five decimals with dot marks, the
// active folder and file, and three activity flags from comparing this tick with the last one. A
// configured file that is missing is only created empty, so writing starts on the next tick.
void TMainForm::TimerHousekeepingTimer() {
    TMainSettings& ms = MainSettings();
    const std::string& location = ms.LocationIniPath;
    std::error_code ec;
    if (!location.empty()) {
        if (fs::exists(location, ec)) {
            const aGPS& gps = GpsData[0];
            char text[64];
            const auto five = [&text](double v) {
                std::snprintf(text, sizeof text, "%.5f", v);
                std::string s = text;
                for (char& c : s)
                    if (c == ',') c = '.';
                return s;
            };
            IniWritePlain("Location", "lat", five(gps.Latitude), location);
            IniWritePlain("Location", "lon", five(gps.Longitude), location);
            IniWritePlain("Location", "alt", five(gps.Height), location);
            IniWritePlain("Activity", "active_folder", ms.LastFilePath, location);
            IniWritePlain("Activity", "active_file", KartaForm ? KartaForm->ActiveFileName : std::string(), location);
            const TActivityInput now{gps.Latitude, gps.Longitude, MachineLink().MachineData().BucketAngle, gps.Quality};
            const TActivity a = ComputeActivity(now, gLastActivity);
            IniWritePlain("Activity", "activity", a.Any ? "1" : "0", location);
            IniWritePlain("Activity", "gpsactivity", a.Gps ? "1" : "0", location);
            IniWritePlain("Activity", "bucketactivity", a.Bucket ? "1" : "0", location);
            // Kept only after the flags are written, so each tick compares with the previous one.
            gLastActivity = now;
        } else {
            std::ofstream create(location, std::ios::binary);
        }
    }
    if (Setting.AutomaticExportHD == 1) {
        const double days = LocalDateOf(IniState().Now()).DayCount - Setting.LastAutoExportTime;
        // A due timed export runs only if points were logged since the last export; otherwise a
        // failed upload is retried on its own.
        if (AutoExportTimeDue(days, Setting.AutomaticExportTime) && MainState().PointNo != Setting.AutoExportPointCount)
            RunAutomaticExport();
        else if (FtpUploadFailed && Setting.AutomaticExportFTP == 1)
            StartFtpUpload(AutomaticFtpParams());   // the files are there: only the upload again
    }
}

// Paints a terrain tile only with GPS quality 1. Unless the machine system is 4, machine data must
// be under 1000 ms old and the heading panel lime. A tile is added only on entering a new cell
// with a tile code. The cell is recorded even when no code comes out, so that cell gets no tile
// until the bucket leaves and comes back.
void TMainForm::CheckTerrainColoring() {
    if (!Terrain || !Terrain->PainterPoints) return;
    const TMainSettings& ms = MainSettings();
    if (GpsData[0].Quality != 1) return;
    const bool machineSystem4 = ms.ExaSyst == 4;
    const platform::Millis now = platform::steadyClock().nowMs();
    if (!machineSystem4 && now - MachineLink().LastMachineDataTick() > 1000) return;
    const QString lime = QString("#%1").arg(ColourRgb(TPanelColour::Lime), 6, 16, QChar('0'));
    if (!machineSystem4 && !TabWidgets["PanelHeading"]->styleSheet().contains(lime)) return;
    const double t = ms.dZToleranceM;
    const TGuidanceState& g = GuidanceState();
    const double cellX = TerrainCell(g.BucketPos.X), cellY = TerrainCell(g.BucketPos.Y);
    // The starting NaN cells never compare equal, so the first call always counts as a new cell.
    const bool newCell = cellX != gCellX || cellY != gCellY;
    gCellX = cellX;
    gCellY = cellY;
    const double dz = Status ? Status->Result.CurrentDZ : 0;
    const std::optional<std::string> code = TerrainTileCode(dz, t, ms.LogOnlyGreenPoints == 1);
    if (!code || !newCell) return;
    const TWorldXYZ p{cellX, cellY, g.BucketPos.Z - Transformation().TranslationParams.AltDiff};
    const TAffineVector at = Terrain->Origin.WorldToLocal(p);
    // A tile within 0.5 local units of an existing painter point is skipped.
    if (!Terrain->PainterPoints->IsApart({at.x, at.y, at.z}, 0.5f)) return;
    Terrain->TerrainPainterAddSymbol(p, *code, false);
    // The tile row carries the current point number without advancing it.
    const std::string row = FormatTileRow(MainState().PointNo, *code, p.X, p.Y, p.Z, GpsData[0].Dop, LogDateTimeOf(IniState().Now()));
    if (!AppendLogRow(PointsLogPathIn(ProjectFolder(*this)), row, kPointsLogHeaderCapitalised))
        platform::warnLog("pointslog", "a painter tile could not be logged");
    MainState().LastLogTick = now;
}

TFtpParams TMainForm::AutomaticFtpParams() const {
    TFtpParams p;
    p.Folder = ProjectFolder(*this);
    p.Host = Setting.FtpAddress;
    p.User = Setting.FtpUser;
    p.Password = Setting.FtpPassword;
    return p;
}

// The upload runs on a worker thread. Its results are posted back to the window's thread as queued
// calls, and none is posted once Stop is set.
void TMainForm::StartFtpUpload(const TFtpParams& params, std::function<void(const TFtpUploadResult&)> done) {
    FtpGlobalInit();
    // Cleared here rather than in the thread: until the thread ran, the housekeeping timer would
    // still see the last failure and could start a second upload of the same files.
    FtpUploadFailed = false;
    FtpUploads.Start([this, params, done = std::move(done)] {
        const TFtpUploadResult r = FtpUploadLogs(params, &FtpUploads.Stop);
        if (r.Failed) FtpUploadFailed = true;
        if (done && !FtpUploads.Stop) QMetaObject::invokeMethod(this, [done, r] { done(r); }, Qt::QueuedConnection);
        // The operator sees a failed upload where the program reports, not only in the log.
        if (r.Failed && !FtpUploads.Stop)
            QMetaObject::invokeMethod(
                this, [this, error = r.Error] { ShowStatusReport(QString::fromStdString("FTP upload failed: " + error)); },
                Qt::QueuedConnection);
        if (r.LoginFailed && !FtpUploads.Stop)
            QMetaObject::invokeMethod(
                this, [this] { QMessageBox::information(this, "Information", "FTP login failed"); }, Qt::QueuedConnection);
    });
}

// Finished runs are joined and dropped before a new thread starts, so only running uploads stay in
// the list; the shared flag is set by the thread after its work returns.
void TMainForm::TFtpUploads::Start(std::function<void()> work) {
    std::erase_if(Runs, [](TRun& run) {
        if (!run.Ended->load()) return false;
        run.Thread.join();
        return true;
    });
    auto ended = std::make_shared<std::atomic<bool>>(false);
    Runs.push_back({std::thread([work = std::move(work), ended] {
                        work();
                        ended->store(true);
                    }),
                    ended});
}

// Stop is raised first, so uploads given its address can end, then every thread is joined before
// the list goes away.
TMainForm::TFtpUploads::~TFtpUploads() {
    Stop = true;
    for (TRun& run : Runs)
        if (run.Thread.joinable()) run.Thread.join();
}
