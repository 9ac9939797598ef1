/*
 * Connects the main window to the guidance, housekeeping, receiver, scene, head-up, view and
 * design-loading code. Two hook objects, one for guidance and one for housekeeping, are owned by
 * TWiring and made in its constructor; they answer those steps' questions by reading and calling
 * the form. The other hosts are structs of callbacks that capture the form by reference, so they
 * must not be called once the form is gone. InstallReceiverHooks fills the global receiver hooks
 * and builds the serial and GNSS inputs, and ReleaseReceivers takes them down again. WatchPorts
 * must run before HousekeepingContext for the watchdog to get ports rather than nulls.
 */
#include "Wiring.h"
#include "ProfileEngine2.h"
#include "FilValForm.h"
#include <QListWidget>
#include "CirkelForm.h"
#include "PLFEdit.h"
#include "StatusInfoForm.h"
#include "MachineKinds.h"

#include "GPS.h"
#include "GnssHandOver.h"
#include "KartF.h"
#include "Main.h"
#include "MainState.h"
#include "ProfileSetup.h"
#include "Log.h"
#include "Ntrip_test.h"
#include "Paths.h"
#include "ReceiverInput.h"
#include "Satio.h"
#include "SerialReceiverPort.h"
#include "StatusGuidance.h"
#include "StatusWindowForm.h"
#include "TerrainForm.h"
#include "TerrainHud.h"
#include "Transformation.h"
#include "VyFlygForm.h"
#include "VyKartaForm.h"
#include "VyRakForm.h"
#include "VySidaForm.h"
#include "ViewCameras.h"
#include "IniUtils.h"
#include "SettingsRecord.h"

#include <QAction>
#include <QGuiApplication>
#include <QLabel>
#include <QMdiArea>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QSerialPort>
#include <QStatusBar>
#include <QTabBar>

// What the guidance step asks of the windows around it. The status and calibration windows do
// not exist yet: until they do, a position is taken over as the antenna position as it is.
class TMainGuidanceHooks final : public TGuidanceHooks {
public:
    // Holds references only. The hooks live inside the TWiring that owns them, and the TWiring is
    // kept so that status steps take their input from StatusInputNow.
    TMainGuidanceHooks(TMainForm& form, TWiring& wiring) : form_(form), wiring_(wiring) {}
    // StatusNewXYZPos and StatusNewHalvoricData dereference Status without a check, so they may be
    // called only where this answers true.
    bool HasStatusWindow() override { return form_.Status != nullptr; }
    void StatusNewXYZPos(bool fromCentre, double x, double y, double z) override {
        // Each call builds a fresh input from the settings, the state and the newest GPS records,
        // so the status step never works on a stale copy.
        form_.Status->NewXYZPos(wiring_.StatusInputNow(), fromCentre, x, y, z);
    }
    void StatusNewHalvoricData() override {
        form_.Status->NewHalvoricData(wiring_.StatusInputNow());
        // The status window is optional: its texts are refreshed only when it exists, while the
        // guidance result is updated either way.
        if (form_.StatusWindow) form_.StatusWindow->ShowTexts();
    }
    TBreakPoint NextBreakPoint(int layer, double startOffset) override {
        // With no status guidance there is no design to follow, and an empty break point is
        // returned.
        return form_.Status ? form_.Status->NextBreakPoint(layer, startOffset) : TBreakPoint{};
    }
    double LayerDepthAtCentre(int layer) override {
        return form_.Status ? form_.Status->LayerDepthAtCentre(layer) : 0;
    }
    double LevelAtOffset(int layer, double offset) override {
        // kNoLevel, not 0, tells the caller that there is no level where there is no status.
        return form_.Status ? form_.Status->LevelAtOffset(layer, offset) : kNoLevel;
    }
    void CheckAutoReload() override {
        if (form_.KartaForm) form_.KartaForm->CheckAutoReload();
    }
    // The calibration calls below dereference CirkelForm unchecked, except CalculateDirection.
    // Callers must ask this first.
    bool HasCalibrationWindow() override { return form_.CirkelForm != nullptr; }
    void CalibrationNewXYZPos(double x, double y, double z) override { form_.CirkelForm->NewXYZPos(x, y, z); }
    // The half-circle mode is read from the checked state of the SBCirkel button.
    bool HalfCircleButtonDown() override { return form_.CirkelForm->SBCirkel->isChecked(); }
    void ClearDirectionPoints() override { form_.CirkelForm->nollariktpunkter(); }
    void ClearLatestPoints() override { form_.CirkelForm->nollasenastepunkter(); }
    void EraseLatestPoints() override { form_.CirkelForm->EraseSenastePunkter(); }
    // Without a calibration window the direction is 0.
    double CalculateDirection() override { return form_.CirkelForm ? form_.CirkelForm->CalculateRiktning() : 0; }
    void CalcCompassCenter() override { form_.calckompasscenter(true); }
    // Needs both a port object and an open port: a port that exists but is closed counts as not
    // open.
    bool MachinePortOpen() override { return form_.ApdComPortHalvoric && form_.ApdComPortHalvoric->isOpen(); }
    // Returns false and leaves `m` untouched when the link has nothing new. Otherwise it converts
    // the data into the guidance view, keyed by the bucket's name, and stamps the link session it
    // came from.
    bool TakeNewMachineData(TGuidanceMachineData& m) override {
        TMachineData md{};
        std::uint64_t session = 0;
        if (!MachineLink().TakeNewMachineData(md, &session)) return false;
        m = GuidanceMachineView(md, BucketNameKey(md));
        m.LinkSession = session;
        return true;
    }
    bool TakeLinkGeometryChanged() override { return MachineLink().TakeGeometryChanged(); }
    bool WritePipeOpen() override { return MachineLink().WritePipeOpen(); }
    // The joystick step sends record 101 from the same values as the status step and the timer.
    void SendMachineRecord101() override { wiring_.SendMachineRecord101(); }
    void CheckNewSec() override { form_.CheckNewSec(); }
    void AutoZoomProgress() override { form_.AutoZoomProgress(); }
    void CheckTerrainColoring() override { form_.CheckTerrainColoring(); }

private:
    TMainForm& form_;
    TWiring& wiring_;
};

// A serial port as the once-a-second watchdog sees it.
class TQtWatchedPort final : public IWatchedSerialPort {
public:
    // The number is a function so that it is read at each call. A port number changed in the
    // settings shows at the next watchdog pass without building a new object.
    TQtWatchedPort(QSerialPort* port, std::function<int()> number) : port_(port), number_(std::move(number)) {}
    int PortNumber() const override { return number_(); }
    bool IsOpen() const override { return port_->isOpen(); }
    void Close() override { port_->close(); }
    OpenResult Open() override {
        // After a successful open, bytes already waiting in the input buffer are discarded, so the
        // reader starts on fresh data.
        if (port_->open(QIODevice::ReadWrite)) {
            port_->clear(QSerialPort::Input);
            return OpenResult::Opened;
        }
        // Permission and resource errors are reported as InUse and every other error as Failed, so
        // the watchdog can tell the two apart.
        const auto e = port_->error();
        return e == QSerialPort::PermissionError || e == QSerialPort::ResourceError ? OpenResult::InUse
                                                                                    : OpenResult::Failed;
    }

private:
    QSerialPort* port_;
    std::function<int()> number_;
};

// What the once-a-second step asks of the main window.
class TMainHousekeepingHooks final : public THousekeepingHooks {
public:
    explicit TMainHousekeepingHooks(TMainForm& form) : form_(form) {}
    // Copies the main window's state into a value the once-a-second step can read without reaching
    // into the form.
    TMainWindowView View() override {
        TMainWindowView v;
        v.TabIndex = form_.TabBar->currentIndex();
        v.ShowBucketZ = form_.ShowBucketZ;
        // The head-up texts are placed in the views, which fill the frame.
        v.ClientWidth = form_.MdiArea->width();
        v.ClientHeight = form_.MdiArea->height();
        // Side shift and design file name are filled only with a map form; without one they keep
        // their defaults.
        if (const TKartaForm* k = form_.KartaForm.get()) {
            v.SideShiftMm = k->SideShift;
            v.CurrentDesignFile = k->ActiveFileName;
        }
        v.Texts.FileNameCaption = "File: ";
        v.GpsPanelAlt = form_.GpsPanelAlt;
        v.SLinePanelAlt = form_.SLinePanelAlt;
        v.PLinePanelAlt = form_.PLinePanelAlt;
        v.HeadingPanelAlt = form_.HeadingPanelAlt;
        v.ZLinePanelAlt = form_.ZLinePanelAlt;
        v.ProfileViewerVisible = form_.GLSceneViewerProfile && form_.GLSceneViewerProfile->isVisible();
        // The height is 0 when the profile viewer is hidden or missing, so the layout reserves no
        // room for it.
        v.ProfileViewerHeight = v.ProfileViewerVisible ? form_.GLSceneViewerProfile->height() : 0;
        return v;
    }
    // The status result fields come from status guidance when it exists. The selected-line fields
    // are copied either way, with HasSelectedLine telling whether they mean anything.
    TStatusGuidanceValues GuidanceValues() override {
        TStatusGuidanceValues v;
        if (const TStatusGuidance* g = form_.Status.get()) {
            const TGuidanceResult& r = g->Result;
            v.CurrentDZ = r.CurrentDZ;
            v.SideDistance = r.SideDistance;
            v.StationM = r.Station;
            v.DirectionGon = r.DirectionGon;
            v.SectionPointIndex = r.SectionPointIndex;
        }
        v.HasSelectedLine = form_.SelectedLine != nullptr;
        v.SelectedLineStation = form_.SelectedLineStation;
        v.SelectedLineDZ = form_.SelectedLineDZ;
        v.SelectedLineDistance = form_.SelectedLineDistance;
        v.SelectedLineChainage = form_.SelectedLineChainage;
        return v;
    }
    // The link's timing values and a copy of its machine data, taken in one call, so the bucket
    // fields agree with each other.
    TMachineLinkView MachineLinkView() override {
        TMachineLinkView v;
        TMachineLink& link = MachineLink();
        v.SimulationMode = link.SimulationMode();
        v.LastSimTick = link.LastSimTick();
        v.LastMachineDataTick = link.LastMachineDataTick();
        const TMachineData md = link.MachineData();
        v.Bno = md.Bno;
        v.BucketTilt = md.BucketTilt;
        v.BucketAngle = md.BucketAngle;
        return v;
    }
    int RefLinePickState() override { return form_.ProfilePickState; }
    // Gives nullopt when the surface selection window is absent. With no current item the entry
    // stays empty, and the layer name is looked up from the section point index of a fresh
    // GuidanceValues snapshot.
    std::optional<TSurfaceSelection> SurfaceSelection() override {
        if (!form_.FormSurfaceSelection) return std::nullopt;
        TSurfaceSelection s;
        if (const QListWidgetItem* item = form_.FormSurfaceSelection->LBFiler->currentItem())
            s.SelectedEntry = item->text().toStdString();
        s.LayerName = form_.LayerNameAt(GuidanceValues().SectionPointIndex);
        return s;
    }
    std::optional<TPickedDeltas> PickedPointDeltas(double headingRad) override {
        // Needs the picked point, the terrain and the bucket's cylinder; without any one of them
        // there is nothing to measure against.
        if (!form_.PickedPointLocal || !form_.Terrain || !form_.Terrain->CylinderSkopPunkt) return std::nullopt;
        const auto& r = *form_.PickedPointLocal;
        const scene::Vec3 m = form_.Terrain->CylinderSkopPunkt->absolutePosition();
        float along = 0, side = 0, dz = 0;
        // Splits the offset from the bucket point to the picked point into along, side and height
        // parts relative to the given heading.
        PointRelativeToHeading({r[0], r[1], r[2]}, {m.x, m.y, m.z}, headingRad, along, side, dz);
        return TPickedDeltas{along, side, dz};
    }
    // Asks Qt for the global mouse state, not for the state of any one view.
    bool LeftButtonDown() override { return (QGuiApplication::mouseButtons() & Qt::LeftButton) != 0; }
    platform::Millis LastViewMouseDownTick() override { return ViewClickState().ViewMouseDownTick; }
    // A long press in a view asks which design file guides, as Project > Read File does. The
    // choice is a modal dialog: it opens after this step, not inside the main timer's tick.
    void OpenReadFile() override {
        // The lambda captures the form by reference and checks MnuRead when it runs, not when it
        // is queued, so a menu disabled in the meantime opens no dialog.
        QMetaObject::invokeMethod(&form_, [&f = form_] {
            if (f.MnuRead->isEnabled()) f.MnuReadClick();
        }, Qt::QueuedConnection);
    }
    bool HasStatusWindow() override { return form_.StatusWindow != nullptr; }
    // Fading is asked for only when view support exists and its head-up display is shown.
    bool HudFadeRequested() override { return form_.ViewSupport && form_.ViewSupport->HudShown; }
    // Dereferences Terrain unchecked: it is called only where the terrain exists.
    void FadeOutHud() override { form_.Terrain->FadeOutHud(); }
    void OpenPipes(int exaSyst) override { MachineLink().OpenPipes(exaSyst); }
    void ClearSimulationMode() override { MachineLink().ClearSimulationMode(); }
    bool ReceiverSetupActive() override { return MainState().ReceiverSetupActive; }
    void MakeSomeNoice(int kind) override { form_.MakeSomeNoice(kind); }
    // A timed point: the Save button's hint marks it automatic; the main window is the sender.
    void SavePositionTimed() override {
        form_.TabWidgets["ButtonSavePosition"]->setToolTip("1");
        form_.ButtonSavePositionClick(&form_);
        // The tick is stamped after the save, so the next timed point is measured from when this
        // one was taken.
        MainState().LastLogTick = platform::steadyClock().nowMs();
    }

private:
    TMainForm& form_;
};

// The guidance hooks get *this while the object is still being built. They only store the
// reference and use it later.
TWiring::TWiring(TMainForm& form)
    : form_(form),
      guidanceHooks_(std::make_unique<TMainGuidanceHooks>(form, *this)),
      housekeepingHooks_(std::make_unique<TMainHousekeepingHooks>(form)) {}

// Defined here, where the hook classes are complete, so the unique_ptr members can delete them.
TWiring::~TWiring() = default;

// ---- Receivers ----------------------------------------------------------------------------------

void TWiring::InstallReceiverHooks() {
    // The hooks are global: every receiver input reads them, so they must be set before any port
    // delivers data.
    TReceiverHooks& hooks = ReceiverHooks();
    hooks.WGS84ToLocal = [](double lat, double lon, double h, double geoidSep, TLocalXYZ& out) {
        // A false result from the transformation becomes Invalid. The coordinates are written
        // straight into `out`.
        return WGS84ToLocal(out.X, out.Y, out.Z, lat, lon, h, geoidSep) ? TransformResult::Done : TransformResult::Invalid;
    };
    hooks.LocalGridOffsets = [] {
        const TTransformationState& t = Transformation();
        // Read at each call, so a transformation loaded later is picked up without installing the
        // hooks again.
        return TLocalGridOffsets{t.PlanX, t.PlanY, t.PlanZ, t.TranslationParams.AltDiff};
    };
    hooks.SetNtripGGA = [](std::string_view sentence) { NtripThreadSlot().SetNtripGGA(sentence); };
    // Captures this. ReleaseReceivers clears it before the TWiring goes away.
    hooks.EnsureCorrectionPortOpen = [this] { form_.EnsureCorrectionPortOpen(); };
    // Each position builds a new guidance context, so NewXYZPos sees the terrain and state as they
    // are at that moment.
    hooks.NewPosition = [this](const TLocalPosition& position) {
        TGuidanceContext ctx = GuidanceContext();
        NewXYZPos(ctx, position);
    };
    gnssReceiver_ = std::make_unique<TGnssMessageReceiver>();
    QTimer* timer = form_.TimerMain;
    // The gate samples simulation mode, closing, starting up and whether the main timer runs each
    // time it is asked. The timer pointer is captured by value, not the form.
    serialInput_ = std::make_unique<TSerialReceiverInput>([timer] {
        const TMainState& st = MainState();
        return TTriggerGate{MachineLink().SimulationMode(), st.Closing != 0, st.StartingUp != 0, timer->isActive()};
    });
    // The GPS port fills the position record, and the machine ports, the second one optional, fill
    // the direction record.
    serialInput_->AttachGpsPort(*form_.ApdComPortGPS, GpsData[kPositionRecord]);
    serialInput_->AttachMachinePorts(*form_.ApdComPortHalvoric, form_.ApdComPortHalvoric2, GpsData[kDirectionRecord]);
    // Simulated positions from the machine-control program arrive on the link's reader thread.
    MachineLink().SetSimulatedPositionHandler([this](const TSimulatedPosition& p) {
        // `p` is captured by value, so the position outlives the reader thread's call. The update
        // runs on the form's thread, where GpsData is otherwise written.
        QMetaObject::invokeMethod(&form_, [p] {
            TReceiverContext ctx = MainReceiverContext();
            ApplySimulatedPosition(ctx, p.Quality, p.X, p.Y, p.Z, p.Heading, GpsData[kPositionRecord]);
        }, Qt::QueuedConnection);
    });
}

// The hook that captures this is cleared first, then the inputs that could still call hooks are
// destroyed.
void TWiring::ReleaseReceivers() {
    ReceiverHooks().EnsureCorrectionPortOpen = nullptr;
    serialInput_.reset();
    gnssReceiver_.reset();
}

void TWiring::WatchPorts() {
    // The port number comes from the settings at each call, as TQtWatchedPort asks for it.
    gpsWatchPort_ = std::make_unique<TQtWatchedPort>(form_.ApdComPortGPS, [] { return MainSettings().ComGPS; });
    machineWatchPort_ =
        std::make_unique<TQtWatchedPort>(form_.ApdComPortHalvoric, [] { return MainSettings().ComHalvoric; });
}

// ---- Guidance -----------------------------------------------------------------------------------

TGuidanceContext TWiring::GuidanceContext() {
    // Built per call from references to the live state; it holds no copy that could go stale.
    return TGuidanceContext{GuidanceState(), form_.Terrain.get(), *guidanceHooks_, platform::steadyClock()};
}

// A snapshot of everything the status step reads, gathered in one place so that one step sees one
// consistent set of values.
TStatusStepInput TWiring::StatusInputNow() const {
    const TMainSettings& ms = MainSettings();
    const TMainState& st = MainState();
    const TGuidanceState& g = GuidanceState();
    TStatusStepInput in;
    in.ExaSyst = ms.ExaSyst;
    in.ModelType = ms.ModelType;
    in.DozerMode = ms.DozerMode;
    in.DualRTK = Setting.DualRTK;
    in.HeadingSource = st.HeadingSource;
    in.GpsJavadStyle = ms.GpsJavadStyle;
    in.TimerPeriodMs = ms.TimerPeriodMs;
    in.Closing = st.Closing != 0;
    in.StartingUp = st.StartingUp != 0;
    in.GuidancePaused = g.GuidancePaused;
    // Settings hold millimetres and the step works in metres: 25 mm becomes 0.025.
    in.JusteringM = ms.JusteringMm / 1000.0;
    in.OVBLevel = ms.OVBLevel;
    in.OVBLevelVariableM = ms.OVBLevelVariable;
    in.AnpakkeSlopeM = ms.AnpakkeSlope;
    in.SurfaceHeightMode = ms.SurfaceHeightMode;
    // Without a map form there is no side shift, and 0 is used.
    in.SideShiftMm = form_.KartaForm ? form_.KartaForm->SideShift : 0;
    in.LinSide = st.LinSide;
    in.SelectedLayer = form_.Selection().SelectedLayer;
    in.DirectionFromLine = g.DirectionFromLine;
    in.AltDiff = Transformation().TranslationParams.AltDiff;
    const aGPS& p = GpsData[kPositionRecord];
    const aGPS& d = GpsData[kDirectionRecord];
    in.Gps = {p.X, p.Y, p.Z, p.Latitude, p.Longitude, p.Quality, d.Heading, d.DualAntennaFix, d.X, d.Y, d.Z, d.Quality};
    // Static and thread_local, so the pointer in the input stays valid after return. The next call
    // on the same thread overwrites it, and an older input then sees the newer data.
    static thread_local TMachineData machine;
    machine = MachineLink().MachineData();
    in.Machine = &machine;
    in.WritePipeOpen = MachineLink().WritePipeOpen();
    // Receivers that give local coordinates need no coordinate system: only a position left
    // without a fix by a refused transformation counts.
    bool refused = false;
    (void)CoordinateSystemStatus(refused);
    // Example: a refused transformation with quality kQualityNoFix gives true; a refused one whose
    // receiver still reports a fix gives false.
    in.PositionRefused = refused && p.Quality == kQualityNoFix;
    return in;
}

THousekeepingContext TWiring::HousekeepingContext() {
    // The watch ports are null until WatchPorts has run.
    return THousekeepingContext{HousekeepingState(), MainState(), MainSettings(), Setting, GpsData, GnssBinding(),
                                ReceiverInputState(), GuidanceState(), Transformation().TranslationParams.AltDiff,
                                SatioDevices(), gpsWatchPort_.get(), machineWatchPort_.get(), *housekeepingHooks_,
                                platform::steadyClock(), IniState().IniFileName};
}

// ---- Machine records ----------------------------------------------------------------------------

TMachineSendValues TWiring::MachineRecord() const {
    // Gathers the values the machine record carries. MachineRecordValues then decides from the
    // status result and the trust flags what goes out.
    const TGuidanceState& g = GuidanceState();
    TMachineSendValues v;
    v.BucketZ = g.BucketPos.Z;
    v.AlignmentHeight = g.AlignmentSample.Height;
    const aGPS& p = GpsData[kPositionRecord];
    const aGPS& d = GpsData[kDirectionRecord];
    v.Gps1 = {p.X, p.Y, p.Z};
    v.Quality1 = p.Quality;
    v.CentreDirectionGon = g.CentreDirection;
    v.Gps2 = {d.X, d.Y, d.Z};
    v.Quality2 = d.Quality;
    v.Heading2Gon = d.Heading;
    // The rotation centre comes from the settings here; the status result may replace it, as the
    // comment below says.
    v.CenterX = MainSettings().CenterPos.x;
    v.CenterY = MainSettings().CenterPos.y;
    v.BucketEdge = form_.BucketEdge;
    v.HeadingSource = MainState().HeadingSource;
    v.GroundSpeed = g.GroundSpeed;
    // The status window's result holds the last dZ computed on the design: never a made-up one;
    // and the receiver values, ground speed and rotation centre that step computed from, which the record carries
    // instead of the newest ones. A step that computed no dZ of its own, a position the receiver
    // no longer vouches for, or machine data of an earlier connection of the machine program make
    // the record say there is no fix.
    TRecordTrust trust;
    trust.DisownedTake = g.DisownedTake;
    trust.DisownedQuality = g.DisownedQuality;
    // A link session is checked only with the machine-control system; otherwise the trust keeps
    // its default session.
    if (MainSettings().ExaSyst == MachineSystem::MachineControl) trust.LinkSession = MachineLink().ReaderSession();
    // Without status guidance a null result is passed, and no dZ from a step exists.
    return MachineRecordValues(v, form_.Status ? &form_.Status->Result : nullptr, trust);
}

// Builds the record fresh at each send, so every caller sends the same current values.
void TWiring::SendMachineRecord101() const { MachineLink().SendMachineRecord(101, MachineRecord()); }

void TWiring::ConnectStatusWindow(TStatusGuidance& status) {
    TTerrain& terrain = *form_.Terrain;
    // Captures the terrain by reference and checks for the proximity alarm at each call. The world
    // point is turned into local coordinates through the terrain's origin.
    status.Hooks.SetProximityPosition = [&terrain](const TWorldPoint& p) {
        if (terrain.ProximityAlarm) terrain.ProximityAlarm->SetPosition(terrain.Origin.WorldToLocal({p.X, p.Y, p.Z}));
    };
    // Captures this: the status window must not call it after the TWiring is gone.
    status.Hooks.SendMachineRecord101 = [this] { SendMachineRecord101(); };
}

// ---- What the scene, the views and the loader ask of the window ---------------------------------

TTerrainHost TWiring::SceneHost() {
    // Every callback captures the form by reference and looks things up at call time, so a window
    // created after the host was built is still found.
    TMainForm& f = form_;
    TTerrainHost host;
    host.IniReadInt = [](const std::string& section, const std::string& key, int def) {
        return IniReadIntDef(section, key, def, IniState().IniFileName);
    };
    host.FogChecked = [&f] { return f.ViewActions[static_cast<size_t>(TViewEntry::Fog)]->isChecked(); };
    host.SetFogChecked = [&f](bool on) { f.ViewActions[static_cast<size_t>(TViewEntry::Fog)]->setChecked(on); };
    host.BacksideChecked = [&f] { return f.ViewActions[static_cast<size_t>(TViewEntry::ViewBacksides)]->isChecked(); };
    host.GuideLineActive = [&f] { return f.KartaForm && f.KartaForm->LineGuidanceActive; };
    host.CenterPos = [] {
        const TSettingsXYZ& c = MainSettings().CenterPos;
        return TWorldXYZ{c.x, c.y, c.z};
    };
    host.MapDist = [] { return MainSettings().MapDist; };
    host.ShowDxfProgress = [&f](const std::string& fileName, bool shown) {
        // Without a progress window both the name and the showing are skipped.
        if (!f.Progress) return;
        f.Progress->LFilename->setText(QString::fromStdString(fileName));
        // The read keeps the GUI thread: the window draws itself at once and at the reports.
        if (shown) f.Progress->ShowNow();
        else f.Progress->hide();
    };
    host.DxfProgress = [&f](const std::string& msg, int position, int max) {
        if (f.Progress) f.Progress->ShowProgress(QString::fromStdString(msg), position, max);
    };
    host.ProfileMaxNodes = [] { return MainSettings().ProfileMaxNodes; };
    // The setting is divided by 100 to give metres: 250 becomes 2.5.
    host.ProfileEngineRadiusM = [] { return MainSettings().ProfileEngineRadius / 100.0; };
    // Worker threads hand their results over without waiting for the window.
    host.PostToGui = [&f](TGuiJob job) { QMetaObject::invokeMethod(&f, std::move(job), Qt::QueuedConnection); };
    host.ProgramFolder = [] { return platform::programFolder().string(); };
    host.ShowWarning = [&f](const std::string& title, const std::string& text) {
        f.ShowMessageOpen(QMessageBox::Warning, title, text);
    };
    host.MachineData = [] { return MachineLink().MachineData(); };
    host.FlatBucketCalDeg = [] { return GuidanceState().FlatBucketCal; };
    host.CheckAutoReload = [&f] {
        if (f.KartaForm) f.KartaForm->CheckAutoReload();
    };
    host.CopySimulatedMachineData = [] {
        // Copies the machine data into the receive buffer only with the joystick system; with any
        // other system it does nothing.
        if (MainSettings().ExaSyst == MachineSystem::Joystick) MachineLink().CopyToReceiveBuffer(MachineLink().MachineData());
    };
    host.Vl1RoadActive = [&f] { return f.KartaForm && f.KartaForm->ActiveFileKind == 8; };
    host.CenterBucket = [] {
        if (VyKarta) VyKarta->CenterBucket();
    };
    host.MaximisedViewFollowsMachine = [] {
        // The map, flight and side views are checked in that order, and the first maximised one
        // decides. With none maximised the answer is false.
        for (TVyBaseForm* v : std::initializer_list<TVyBaseForm*>{VyKarta, VyFlyg, VySida})
            if (v && v->parentWidget() && v->parentWidget()->isMaximized()) return v->FollowMachine;
        return false;
    };
    host.FrontViewMaximised = [] { return VyRak && VyRak->parentWidget() && VyRak->parentWidget()->isMaximized(); };
    return host;
}

THudHost TWiring::HudHost() {
    TMainForm& f = form_;
    THudHost hud;
    hud.MainWidth = [&f] { return f.MdiArea->width(); };
    hud.MainHeight = [&f] { return f.MdiArea->height(); };
    hud.GuideLineActive = [&f] { return f.KartaForm && f.KartaForm->LineGuidanceActive; };
    // Slot 0 is null, so only kinds 1 to 4 name a view: 3 gives VyFlyg, while 0 or 5 give false.
    hud.ViewMaximised = [](int kind) {
        TVyBaseForm* views[] = {nullptr, VySida, VyRak, VyFlyg, VyKarta};
        TVyBaseForm* v = kind >= 1 && kind <= 4 ? views[kind] : nullptr;
        return v && v->parentWidget() && v->parentWidget()->isMaximized();
    };
    hud.LoadSettingsToControls = [&f] { f.LoadSettingsToControls(); };
    hud.ApplyFileColours = [&f] { f.SetAllColors(); };
    hud.MainFrontProfileLine = [&f] { return f.ProfileLines[4]; };
    hud.MainFrontProfileLine2 = [&f] { return f.ProfileLines[5]; };
    hud.ShowMainControls = [&f](const THudMainControls& c) { f.ShowMainControls(c); };
    hud.HideMainControls = [&f] { f.HideMainControls(); };
    hud.ClickViewButton = [&f](int kind) {
        // Kinds outside 1 to 4 are ignored.
        if (kind >= 1 && kind <= 4) f.ViewSwitch(kind);
    };
    hud.ProfileViewerHeight = [&f] {
        return f.GLSceneViewerProfile && f.GLSceneViewerProfile->isVisible() ? f.GLSceneViewerProfile->height() : 0;
    };
    hud.UpdateLayout = [&f] {
        f.LayoutChanged = true;
        f.UpdateLayout();
    };
    hud.FullLayoutWithoutDualView = [&f] {
        // DualView is set to 0 only for the duration of the call, so UpdateLayout lays out a
        // single view; the saved value is then put back.
        const int32_t dualView = Setting.DualView;
        Setting.DualView = 0;
        f.LayoutChanged = true;
        f.UpdateLayout();
        Setting.DualView = dualView;
    };
    return hud;
}

TViewHost TWiring::ViewHost() {
    TMainForm& f = form_;
    TViewHost host;
    host.SetViewPickList = [&f](std::vector<scene::Node*> list) { f.ViewPickList = std::move(list); };
    host.FormKeyDown = [&f](int key, Qt::KeyboardModifiers shift) { f.FormKeyDown(key, shift); };
    host.FileExitItemClick = [&f] { f.FileExitItem->trigger(); };
    host.MusKlick = [&f](QWidget* sender, int x, int y) { f.MusKlick(sender, x, y); };
    host.GLDblClick = [&f](const std::vector<scene::Node*>& picks) { f.GLDblClick(picks); };
    host.Lock3DCamera1Click = [&f] { f.Lock3DCamera1Click(); };
    host.LockCProfileCamera1Click = [&f] { f.LockCProfileCamera1Click(); };
    host.ReadFileClick = [&f] { f.ButtonReadFile->click(); };
    host.SurfaceClick = [&f] { f.ButtonSurface->click(); };
    return host;
}

TDesignHost TWiring::DesignHost() {
    TMainForm& f = form_;
    TDesignHost host;
    // Shared by the mouse position label, which writes to the status line.
    const auto toStatus = [&f](const std::string& text) { f.StatusLine->setText(QString::fromStdString(text)); };
    host.LabelFilnamn = [&f](const std::string& text) {
        f.LabelFilnamn->setText(QString::fromStdString(text));
        // repaint draws the label at once instead of at the next pass of the event loop, which a
        // load running on the GUI thread would hold up.
        f.LabelFilnamn->repaint();
    };
    host.LabelMusPos = toStatus;
    // The second status bar panel.
    host.StatusBarPanel2 = [&f](const std::string& text) { f.StatusPanels[1]->setText(QString::fromStdString(text)); };
    host.ShowLoadReport = [&f](const std::vector<std::string>& lines) { f.ShowLoadReport(lines); };
    // The loader also runs inside the main timer's tick (the delayed start): a box that waited
    // there would hold the timer, and guidance and the machine link with it.
    host.Error = [&f](const std::string& caption, const std::string& text) {
        f.ShowMessageOpen(QMessageBox::Critical, caption, text);
    };
    // The loader makes a file active by itself too: the selection and the window follow it.
    host.ShowActiveFile = [&f](const std::string& name) {
        if (f.KartaForm) {
            // The guide file number and upper-cased path follow the map form's active file.
            f.selection_.GuideFileNo = f.KartaForm->ActiveFileNo;
            f.selection_.GuideFilePath = platform::toUpperAscii(f.KartaForm->ActiveFileName);
            // The widening editor follows the active road only: with another design active there
            // is no line-float file to edit.
            if (f.FormEditPLF && f.KartaForm->ActiveFileKind != kFileKindVl1) f.FormEditPLF->DesignFileName.clear();
        }
        f.ShowActiveFile(name);
    };
    host.EnableLevelMenus = [&f] { f.EnableLevelMenus(); };
    host.LoadLogButtonDescriptor = [&f](const std::string& path) { f.LoadLogButtonDescriptor(path); };
    host.SetLogButtonCount = [&f](int count) { f.SetLogButtonCount(count); };
    host.SetMessagesWatcherPath = [&f](const std::string& folder) {
        if (f.MessagesWatcher) f.MessagesWatcher->SetProjectPath(folder);
    };
    host.LabelGeoidModel = [&f](const std::string& text) {
        if (f.Status) f.Status->Texts.LabelGeoidModel = text;
        // The geoid model text goes into both the status texts and, if it is open, the status
        // window.
        if (f.StatusWindow) f.StatusWindow->LabelGeoidModel->setText(QString::fromStdString(text));
    };
    host.LabelTM = [&f](const std::string& text) {
        if (f.StatusWindow) f.StatusWindow->LabelTM->setText(QString::fromStdString(text));
    };
    // The loader's text stays for a while; then the once-a-second step names the guiding file.
    host.HoldFileLabel = [](int ms) { MainState().FileLabelResetTick = platform::steadyClock().nowMs() + ms; };
    host.PlaceMachineAndCentreFrontView = [&f] { f.PlaceMachineAndCentreFrontView(); };
    host.DxfImportWindows = [&f](TDxfImportHost& dxf) { f.ConnectDxfImportWindows(dxf); };
    host.LoadDXFScene = [&f](const std::string& path, bool swapXY) { f.Terrain->LoadDXFScene(path, swapXY); };
    host.LoadBackgroundDXF = [&f](const std::string& path, bool swapXY) { f.Terrain->LoadBackgroundDXF(path, swapXY); };
    // Reading a drawing takes a while: the pointer says so (a restore without a busy pointer
    // is ignored).
    host.BusyCursor = [](bool busy) {
        if (busy) QApplication::setOverrideCursor(Qt::WaitCursor);
        else if (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
    };
    // The colour list keeps each file's number (from the file table, not the names' places).
    host.SetColorList = [&f](const std::vector<std::string>&, const std::string& sideIni) {
        // The names are ignored; the colour list is rebuilt from the side INI alone, then applied
        // to every file.
        f.SetColorList(sideIni);
        f.SetAllColors();
    };
    host.SetAllColors = [&f] { f.SetAllColors(); };
    host.SaveFileReadSuccess = [](const std::string& path, int ok) {
        // A failed journal write is logged and does not abort the load.
        try {
            SaveFileReadSuccess(path, ok, IniState().JournalFileName);
        } catch (const std::exception& e) {
            platform::warnLog("design", e.what());
        }
    };
    host.LoadPointsLog = [&f](const std::string& folder) { f.LoadPointsLog(folder); };
    host.SelectedLevel = [&f] { return f.selection_.SelectedLayer; };
    // The road reader; an active road chooses its centre line and the automatic surface height.
    host.LoadFileTypeAnpakkeVL1 = [&f](TListPos& list, const std::string& path, int, int mode, TRoadDesign& road,
                                       const TLinSink& sink) {
        TRoadReaderOptions options;
        options.OVBLevelVariableM = MainSettings().OVBLevelVariable;
        // Only the variable OVB level is passed through the reader options.
        const bool ok = LoadFileTypeAnpakkeVL1(list, path, mode, road, options, sink);
        // Only a successful load in active-file mode moves the editor, the selected layer and the
        // surface height mode; other modes leave them alone.
        if (ok && mode == kLinModeActiveFile) {
            // The widening editor works on the active road's PLF file.
            if (f.FormEditPLF) f.FormEditPLF->DesignFileName = path;
            f.selection_.SelectedLayer = road.SelectedLevel;
            MainSettings().SurfaceHeightMode = road.SurfaceHeightMode;
        }
        return ok;
    };
    host.CentreIndex = [&f] { return f.LayerSection().CentreIndex; };
    // A new project: simulated positions of the old one no longer hold the receiver input.
    host.BeginLoad = [] { MachineLink().ClearSimulationMode(); };
    // The scene objects of the old project go: nothing may keep pointing at them.
    host.ClearProjectObjects = [&f] {
        f.ViewPickList.clear();
        f.ReleaseSelectedLine();
        f.PickedPointLocal.reset();
    };
    host.LoadSettingsToControlsAndLayout = [&f] {
        // The controls get the new settings first; the flag is set before UpdateLayout, which then
        // sees it set.
        f.LoadSettingsToControls();
        f.LayoutChanged = true;
        f.UpdateLayout();
    };
    return host;
}
