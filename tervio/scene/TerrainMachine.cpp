// The machine model of the scene form: loading, scaling, showing and posing the parts.
#include "TerrainForm.h"

#include "Log.h"
#include "MachineData.h"
#include "MachineKinds.h"
#include "MainState.h"
#include "Paths.h"
#include "SettingsRecord.h"

#include <cmath>

namespace {

using scene::Vec3;

// The fixed colour of the main boom when AllowBoomColor is on; SetMachineColor then overwrites its
// alpha with the machine colour's alpha.
constexpr scene::Color kBlue{0, 0, 1, 1};
// Redraw countdown after a pose (the main window's load balancer counts it down).
constexpr int32_t kRedrawCountdown = 50;

// Parts turned by joint angles pitch about -x (see MachineModel.h).
void PitchAboutMinusX(scene::Node& n) { n.setUp({0, -1, 0}); }

// Creates a plain named child under parent through the parent's addNew and returns it, so the
// caller can keep it as a field.
scene::Node* Group(scene::Node* parent, const char* name) { return parent->addNew<scene::Node>(name); }

scene::MeshNode* Mesh(scene::Node* parent, const char* name) { return parent->addNew<scene::MeshNode>(name); }

// Arrows start hidden; their heights are set later, and UpdateModelPartsPosition uses direction
// times height as an offset between parts.
scene::ArrowNode* Arrow(scene::Node* parent, const char* name) {
    auto* a = parent->addNew<scene::ArrowNode>(name);
    a->visible = false;
    return a;
}

// The line gets exactly the two nodes a and b, at indices 0 and 1; SetBucketEdgeWidth relies on
// that layout.
scene::LinesNode* Line(scene::Node* parent, const char* name, Vec3 a, Vec3 b) {
    auto* l = parent->addNew<scene::LinesNode>(name);
    l->addNode(a);
    l->addNode(b);
    return l;
}

// Changes only alpha and leaves the RGB of both faces as they are, so a part keeps its colour
// while taking the requested transparency.
void SetMaterialAlpha(scene::Material& m, float a) {
    m.front.diffuse.a = a;
    m.back.diffuse.a = a;
}

// SetMachineRoll and setOndrelParams return at once when this is true, so no posing happens while
// the main state reports start-up or closing.
bool StartingOrClosing() {
    const TMainState& st = MainState();
    return st.StartingUp != 0 || st.Closing != 0;
}

}  // namespace

// ---- Building and loading ----

void TTerrain::CreateMachineParts() {
    // CreateMachineParts needs ExcavatorModel and DummyGravare to exist already. The helper lines
    // and arrows hang from ExcavatorModel. Every other part hangs from DummyGravare, so moving or
    // turning that node carries the whole machine with it.
    ArrowLine1 = Line(ExcavatorModel, "ArrowLine1", {0, 0, 0}, {0, 1, 0});
    ArrowLine1->visible = false;
    ChassisVector = Line(ExcavatorModel, "ChassisVector", {0, 0, 0}, {0, 0, 0});
    ChassisVector->visible = false;
    TrackVector = Line(ExcavatorModel, "TrackVector", {0, 0, 0}, {0, 0, 0});
    TrackVector->visible = false;
    MainBoomVector = Arrow(ExcavatorModel, "MainBoomVector");
    TiltBucketFixVector = Arrow(ExcavatorModel, "TiltBucketFixVector");
    RotationAxel = Group(DummyGravare, "RotationAxel");
    RotationAxel->visible = false;

    // DummySkopa carries the bucket mesh Skopa, the bucket edge line and the guide line group, so
    // placing DummySkopa places all of them.
    DummySkopa = Group(DummyGravare, "DummySkopa");
    Skopa = Mesh(DummySkopa, "Skopa");
    // The edge starts 4 units wide, from x = -2 to 2; SetBucketEdgeWidth rewrites both ends, e.g.
    // width 1.5 gives -0.75 and 0.75.
    SkopSkaret = Line(DummySkopa, "SkopSkaret", {-2, 0, 0}, {2, 0, 0});
    SkopSkaret->nodesAspect = scene::NodesAspect::Invisible;
    VertAgg = Group(DummySkopa, "VertAgg");
    // The six guide line sets start empty with invisible node markers; the names and the array
    // keep the same order as the field assignments below.
    const char* guideNames[] = {"LinesHL", "LinesHT", "LinesVL", "LinesVT", "LinesMittL", "LinesMittT"};
    scene::LinesNode* guides[6];
    for (int i = 0; i < 6; ++i) {
        guides[i] = VertAgg->addNew<scene::LinesNode>(guideNames[i]);
        guides[i]->nodesAspect = scene::NodesAspect::Invisible;
    }
    LinesHL = guides[0], LinesHT = guides[1], LinesVL = guides[2], LinesVT = guides[3], LinesMittL = guides[4],
    LinesMittT = guides[5];

    // DummyCylinderSkopPosition carries the blade and the bucket mesh; setOndrelParams puts it at
    // the bucket centre marker and turns it by the bucket tilt.
    DummyCylinderSkopPosition = Group(DummyGravare, "DummyCylinderSkopPosition");
    DozerBlade = DummyCylinderSkopPosition->addNew<scene::CubeNode>("DozerBlade");
    // The blade stays hidden until the bulldozer type or dual GNSS display switches it.
    PitchAboutMinusX(*DozerBlade);
    DozerBlade->visible = false;
    Bucketti = Mesh(DummyCylinderSkopPosition, "Bucketti");
    PitchAboutMinusX(*Bucketti);

    // The boom, stick, chassis, glass and mast hang from DummySkopaAxel. Tracks hang from Chassis,
    // so they inherit the chassis pitch.
    DummySkopaAxel = Group(DummyGravare, "DummySkopaAxel");
    Direction = Arrow(DummySkopaAxel, "Direction");
    BucketVector = Arrow(DummySkopaAxel, "BucketVector");
    MainBoom = Mesh(DummySkopaAxel, "MainBoom");
    AntennaMast = Mesh(DummySkopaAxel, "AntennaMast");
    GlassParts = Mesh(DummySkopaAxel, "GlassParts");
    Chassis = Mesh(DummySkopaAxel, "Chassis");
    Tracks = Mesh(Chassis, "Tracks");
    Stick = Mesh(DummySkopaAxel, "Stick");
    StickVector = Arrow(DummySkopaAxel, "StickVector");
    // These arrows and meshes are the parts posed by pitch angles, so each gets the -y up vector.
    // Chassis, GlassParts, Tracks and AntennaMast keep their default up.
    for (scene::Node* n : std::initializer_list<scene::Node*>{MainBoomVector, TiltBucketFixVector, BucketVector,
                                                              StickVector, MainBoom, Stick})
        PitchAboutMinusX(*n);
}

// Maps a part kind to its mesh field. A value outside these seven cases gives nullptr, which
// LoadMachineModel treats as a failed part.
scene::MeshNode* TTerrain::PartNode(TMachinePart part) {
    switch (part) {
        case TMachinePart::GlassParts: return GlassParts;
        case TMachinePart::Chassis: return Chassis;
        case TMachinePart::Tracks: return Tracks;
        case TMachinePart::Stick: return Stick;
        case TMachinePart::MainBoom: return MainBoom;
        case TMachinePart::AntennaMast: return AntennaMast;
        case TMachinePart::Bucketti: return Bucketti;
    }
    return nullptr;
}

// Uses the host's ProgramFolder hook when one is set, else the platform's folder. The relative
// path is resolved case-insensitively so it still finds files whose case differs on disk. On
// failure the loader's error text is logged and false returned.
bool TTerrain::LoadPart(scene::MeshNode& mesh, const char* relativePath) {
    const std::string folder = Host.ProgramFolder ? Host.ProgramFolder() : platform::programFolder().string();
    const std::filesystem::path path = platform::resolveCaseInsensitive(std::filesystem::path(folder) / relativePath);
    std::string error;
    if (LoadMeshFile(mesh, path.string(), error)) return true;
    platform::warnLog("TTerrain", error);
    return false;
}

// Gathers sizes from two places: boom, stick, chassis and current bucket values from the machine
// record, and the half bucket width from ExcavatorSize (e.g. BucketWidth 1.2 gives 0.6).
TMachineDimensions TTerrain::Dimensions() const {
    const TMainSettings& ms = MainSettings();
    const THalvoricExcavator& m = ms.Machine;
    TMachineDimensions d;
    d.MainBoom = m.MainBoom;
    d.DipperStick = m.DipperStick;
    d.BucketLength = m.CurrentBucketLength;
    d.BucketWidthLeft = m.CurrentBucketWidthLeft;
    d.BucketWidthRight = m.CurrentBucketWidthRight;
    d.ChassisL = m.ChassisL, d.ChassisW = m.ChassisW, d.ChassisH = m.ChassisH;
    d.GroundToMainBoomPin = m.GroundToMainBoomPin;
    d.GPSMastHight = m.GPSMastHight;
    d.BucketHalfWidth = ms.ExcavatorSize.BucketWidth / 2;
    return d;
}

// Loads the files listed for the current model type in order. The first failure stops the loop, so
// later files stay unloaded; the warning is given once.
void TTerrain::LoadMachineModel() {
    const int type = MainSettings().ModelType;
    bool complete = true;
    for (const TModelFile& f : MachineModelFiles(type)) {
        scene::MeshNode* part = PartNode(f.Part);
        if (!part || !LoadPart(*part, f.Path)) {
            complete = false;
            break;
        }
        // The main window's bucket copy is loaded from the same file as the bucket mesh; its
        // result does not affect `complete`.
        if (f.Part == TMachinePart::Bucketti && Host.MainCopies && Host.MainCopies->GLBucket)
            LoadPart(*Host.MainCopies->GLBucket, f.Path);
        // Culling is turned off only for parts that loaded, so both faces of those meshes draw.
        part->material.culling = scene::FaceCulling::None;
    }
    // Fixed starting orientation for the excavator's tracks and chassis; UpdateModelPartsPosition
    // later overwrites the tracks' roll with the negated machine roll.
    if (type == MachineType::Excavator) {
        Tracks->setPitchAngle(0), Tracks->setRollAngle(40), Tracks->setTurnAngle(0);
        Chassis->setPitchAngle(0), Chassis->setRollAngle(0), Chassis->setTurnAngle(0);
    }
    // Shows a dialog through the host when it offers one, otherwise only logs.
    if (!complete) {
        if (Host.ShowWarning) Host.ShowWarning("Warning", "Model files missing");
        else platform::warnLog("TTerrain", "Model files missing");
    }
    // Scaling runs even after a failed load, so the parts that did load still get their sizes.
    ScaleMachineModel();
}

namespace {

// Moves every vertex of the mesh along x (the bucket's shift for unequal widths).
void ShiftMeshX(scene::MeshNode& mesh, double dx) {
    // A zero shift skips the rebuild. Otherwise every vertex moves and structureChanged makes the
    // scene rebuild the mesh. Both callers shift only after a successful LoadPart, so the shift
    // applies to vertices just read from file.
    if (dx == 0) return;
    for (scene::MeshObject& o : mesh.meshObjects)
        for (Vec3& v : o.vertices) v.x += float(dx);
    mesh.structureChanged();
}

}  // namespace

// A null Chassis means CreateMachineParts has not run, so nothing can be scaled. A part whose
// MachinePartScale has no value keeps its current scale.
void TTerrain::ScaleMachineModel() {
    if (!Chassis) return;
    const int type = MainSettings().ModelType;
    const TMachineDimensions d = Dimensions();
    for (TMachinePart part : {TMachinePart::GlassParts, TMachinePart::Chassis, TMachinePart::Tracks, TMachinePart::Stick,
                              TMachinePart::MainBoom, TMachinePart::AntennaMast, TMachinePart::Bucketti})
        if (const auto s = MachinePartScale(type, part, d)) PartNode(part)->setScale(*s);

    // Arrow heights per type: the bulldozer sets only the bucket arrow. UpdateModelPartsPosition
    // rewrites all three heights on every pose anyway.
    switch (type) {
        case MachineType::Excavator:
            BucketVector->height = float(d.BucketLength);
            StickVector->height = float(d.DipperStick);
            MainBoomVector->height = float(d.MainBoom);
            break;
        case MachineType::Bulldozer: BucketVector->height = float(d.BucketLength); break;
        case MachineType::WheelLoader:
            BucketVector->height = float(d.BucketLength);
            StickVector->height = float(d.DipperStick);
            break;
        default: break;
    }
    // The main window's bucket copy is reloaded, shifted for unequal left and right widths, and
    // rescaled. The scale is set even if the reload fails.
    if ((type == MachineType::Excavator || type == MachineType::WheelLoader) && Host.MainCopies && Host.MainCopies->GLBucket) {
        scene::MeshNode& b = *Host.MainCopies->GLBucket;
        if (LoadPart(b, BucketModelFile(type))) ShiftMeshX(b, BucketMeshShiftX(type, d.BucketWidthLeft, d.BucketWidthRight));
        b.setScale(BucketMeshScale(type, d));
    }
    // With no machine only the GPS antenna cylinder is drawn; its top radius is set to 1 here.
    if (type == MachineType::NoMachine) CylinderGPSAntenn->topRadius = 1;
    // The bulldozer blade gets fixed sizes. BladeHeight feeds the stick arrow in
    // UpdateModelPartsPosition, e.g. BladeHeight 1 and ChassisH 2 give 1 - 0.45 = 0.55.
    if (type == MachineType::Bulldozer) {
        BladeHeight = 1.0;
        BladeWidth = 3.0;
        DozerBlade->depth = 1.0f;
        DozerBlade->width = 3.0f;
        if (Host.MainCopies && Host.MainCopies->GLBlade) {
            Host.MainCopies->GLBlade->depth = 1.0f;
            Host.MainCopies->GLBlade->width = 3.0f;
        }
    }
    // A setting value of 1 reloads and shows the bucket mesh after scaling.
    if ((type == MachineType::Excavator || type == MachineType::WheelLoader) && Setting.ShowBucket == 1) ShowBucketModel(true);
}

// Hiding scales the bucket to zero rather than clearing visible, so the node stays posed and
// UpdateModelPartsPosition can still chain from its position. Showing reloads the file each time,
// shifts, rescales and moves x back to 0 while keeping y and z.
void TTerrain::ShowBucketModel(bool Show) {
    if (!Bucketti) return;
    if (!Show) {
        Bucketti->setScale({0, 0, 0});
        return;
    }
    const int type = MainSettings().ModelType;
    const TMachineDimensions d = Dimensions();
    if (LoadPart(*Bucketti, BucketModelFile(type)))
        ShiftMeshX(*Bucketti, BucketMeshShiftX(type, d.BucketWidthLeft, d.BucketWidthRight));
    Bucketti->setScale(BucketMeshScale(type, d));
    const Vec3 p = Bucketti->position();
    Bucketti->setPosition({0, p.y, p.z});
}

// Applies one model type's part visibility. A setting slot counts as on only when it equals 1; any
// other value is off.
void TTerrain::CheckBoxUseEnhancedExcavatorClick(int modelType) {
    const auto on = [](int32_t slot) { return slot == 1; };
    TMainModelCopies* main = Host.MainCopies;
    const auto blades = [&](bool dozer, bool gl) {
        DozerBlade->visible = dozer;
        if (main && main->GLBlade) main->GLBlade->visible = gl;
    };
    // One call sets chassis, tracks and glass together through the chained assignment.
    const auto chassisParts = [&](bool v) { Chassis->visible = Tracks->visible = GlassParts->visible = v; };
    switch (modelType) {
        // For the excavator, the bucket, boom and stick, and chassis follow their settings. The
        // antenna mast, second antenna, rotation axle, edge line and both blades are hidden, and
        // the tip marker is shown.
        case MachineType::Excavator:
            ShowBucketModel(on(Setting.ShowBucket));
            MainBoom->visible = Stick->visible = on(Setting.ShowBoom);
            chassisParts(on(Setting.ShowChassis));
            Skopa->visible = CylinderGPSAntenn2->visible = RotationAxel->visible = AntennaMast->visible = false;
            SkopSkaret->visible = false;
            CylinderGPSAntenn->visible = false;
            CylinderSkopPunkt->visible = true;
            blades(false, false);
            break;
        // With no machine every machine mesh is hidden and only the GPS antenna cylinder remains.
        case MachineType::NoMachine:
            ShowBucketModel(false);
            Skopa->visible = MainBoom->visible = Stick->visible = false;
            chassisParts(false);
            CylinderGPSAntenn->visible = true;
            blades(false, false);
            break;
        // For the bulldozer the settings only switch parts on, or the bucket off, when they equal
        // 1. With another value those parts keep the visibility they already had.
        case MachineType::Bulldozer:
            if (on(Setting.ShowBucket)) ShowBucketModel(false);
            DozerBlade->visible = true;
            Skopa->visible = false;
            if (on(Setting.ShowBoom)) MainBoom->visible = Stick->visible = true;
            if (on(Setting.ShowChassis)) chassisParts(true);
            CylinderGPSAntenn->visible = true;
            AntennaMast->visible = false;
            if (main && main->GLBucket) main->GLBucket->visible = false;
            if (main && main->GLBlade) main->GLBlade->visible = true;
            break;
        // For the wheel loader the bucket is shown only when its setting is 1; otherwise it keeps
        // its previous state. The main boom is always hidden.
        case MachineType::WheelLoader:
            if (on(Setting.ShowBucket)) ShowBucketModel(true);
            Stick->visible = on(Setting.ShowBoom);
            chassisParts(on(Setting.ShowChassis));
            MainBoom->visible = false;
            CylinderGPSAntenn->visible = AntennaMast->visible = true;
            blades(false, false);
            break;
        default: break;
    }
}

// DualGnss wins when both flags are true. When both are false nothing changes.
void TTerrain::SetMachineDisplayMode(bool DualGnss, bool SingleAntenna) {
    if (DualGnss) {
        Skopa->visible = false;
        VertAgg->visible = true;
        DozerBlade->visible = false;
        CylinderGPSAntenn->visible = CylinderGPSAntenn2->visible = true;
        LinesProfilRak->visible = false;
    } else if (SingleAntenna) {
        CylinderGPSAntenn->visible = true;
        // The single antenna is drawn as a thin cylinder of radius 0.1 at both ends.
        CylinderGPSAntenn->topRadius = CylinderGPSAntenn->bottomRadius = 0.1f;
        Skopa->visible = true;
        CylinderGPSAntenn2->visible = VertAgg->visible = false;
        for (scene::LinesNode* l : {LinesHL, LinesHT, LinesVL, LinesVT, LinesMittL, LinesMittT}) l->visible = false;
        LinesProfilRak->visible = false;
        // Showing the edge line's nodes as axes marks the bucket edge ends in single antenna mode.
        SkopSkaret->nodesAspect = scene::NodesAspect::Axes;
    }
}

// All six meshes switch to transparent blending so the alpha of C takes effect. Chassis and stick
// take C on the front face only; their back faces are left unchanged.
void TTerrain::SetMachineColor(scene::Color C) {
    for (scene::MeshNode* m : {Chassis, GlassParts, MainBoom, Stick, Bucketti, Tracks})
        m->material.blending = scene::Blending::Transparent;
    Chassis->material.front.emission = Chassis->material.front.diffuse = Chassis->material.front.specular = C;
    Chassis->material.front.shininess = 20;
    // Glass is always blue with a fixed specular tint and only follows C in alpha.
    GlassParts->material.front.diffuse = {0, 0, 1, C.a};
    GlassParts->material.front.specular = {0.749f, 0.847f, 0.847f, C.a};
    GlassParts->material.front.shininess = 120;
    // With boom colouring allowed, both boom faces get the fixed blue before the alpha of C is
    // applied to them.
    if (MainSettings().AllowBoomColor) {
        for (scene::MaterialFace* f : {&MainBoom->material.front, &MainBoom->material.back}) {
            f->emission = f->diffuse = f->specular = kBlue;
            f->shininess = 20;
        }
        SetMaterialAlpha(MainBoom->material, C.a);
    } else {
        MainBoom->material.front.emission = MainBoom->material.front.diffuse = MainBoom->material.front.specular = C;
        MainBoom->material.front.shininess = 20;
    }
    Stick->material.front.emission = Stick->material.front.diffuse = Stick->material.front.specular = C;
    Stick->material.front.shininess = 20;
    // The bucket gets a dark, translucent emission; its diffuse colour is untouched apart from
    // alpha.
    Bucketti->material.front.emission = {0, 0, 0, 0.3f};
    Bucketti->material.front.shininess = 40;
    SetMaterialAlpha(Bucketti->material, C.a);
    if (Host.MainCopies && Host.MainCopies->GLBucket) Host.MainCopies->GLBucket->material.front.emission = {0.5f, 0.5f, 0.5f, 1};
    SetMaterialAlpha(Tracks->material, C.a);
    // Each changed mesh is flagged so the new materials are applied when it is next drawn.
    for (scene::MeshNode* m : {Chassis, GlassParts, MainBoom, Stick, Bucketti, Tracks}) m->structureChanged();
}

// ---- Positions ----

void TTerrain::SetMachinePosition(const TWorldPoint& P) {
    // Converts the world point through Origin into scene coordinates and only stores it;
    // setOndrelParams moves DummyGravare there on the next pose. The auto reload hook runs only
    // when its setting is on and the host provides it.
    const TAffineVector s = Origin.WorldToLocal({P.X, P.Y, P.Z});
    MachineLocalPosition = {s.x, s.y, s.z};
    RefreshBucketTarget();
    if (MainSettings().UseAutoReload && Host.CheckAutoReload) Host.CheckAutoReload();
}

// The same direction goes to the main window's copy so both views show the machine facing the same
// way.
void TTerrain::SetMachineDirection(double vx, double vy, double vz) {
    const Vec3 d{float(vx), float(vy), float(vz)};
    DummyGravare->setDirection(d);
    if (Host.MainCopies && Host.MainCopies->GLDummyGravare) Host.MainCopies->GLDummyGravare->setDirection(d);
}

// Only stores the tip in scene coordinates; UpdateMachinePose places the tip marker there when the
// machine has moved far enough.
void TTerrain::SetBucketTip(const TWorldPoint& P) {
    const TAffineVector s = Origin.WorldToLocal({P.X, P.Y, P.Z});
    BucketTipLocal = {s.x, s.y, s.z};
}

void TTerrain::SetLoaderBucketPoint(const TWorldPoint& P) { SetBucketTip(P); }

// Modes 1 and 2 ask the host to centre the bucket; UpdateMachinePose passes 1 when bCenterBucket
// is set, else 0.
void TTerrain::SetBucketPosition(Vec3 S, int Mode) {
    DummySkopa->setAbsolutePosition(S);
    RefreshBucketTarget();
    if ((Mode == 1 || Mode == 2) && Host.CenterBucket) Host.CenterBucket();
}

// Needs the two nodes CreateMachineParts gave the line, else does nothing; width 2 sets the ends
// to -1 and 1.
void TTerrain::SetBucketEdgeWidth(double Width) {
    if (SkopSkaret->nodes.size() < 2) return;
    SkopSkaret->nodes[0].position.x = float(-Width / 2);
    SkopSkaret->nodes[1].position.x = float(Width / 2);
    SkopSkaret->structureChanged();
}

Vec3 TTerrain::GetBucketPosition() const { return DummySkopa->absolutePosition(); }

// The absolute matrices are computed on demand here; nothing is cached to refresh.
void TTerrain::RefreshBucketTarget() { (void)GetBucketPosition(); }

// Both outputs are absolute scene positions copied from the chassis and bucket meshes.
void TTerrain::GetModelPartPositions(TScenePoint& chassis, TScenePoint& bucket) {
    const Vec3 c = Chassis->absolutePosition(), b = Bucketti->absolutePosition();
    chassis = {c.x, c.y, c.z};
    bucket = {b.x, b.y, b.z};
}

// ---- Posing ----

void TTerrain::UpdateMachinePose(const TWorldPoint& P, double LineDirectionGon, double HeadingGon) {
    // Converts the world point into scene coordinates. The first call seeds the centre marker at S
    // and the remembered marker one unit off the tip marker on each axis.
    const TAffineVector sa = Origin.WorldToLocal({P.X, P.Y, P.Z});
    const Vec3 S{sa.x, sa.y, sa.z};
    TMainState& st = MainState();
    const TMainSettings& ms = MainSettings();
    if (FirstBucketMarker) {
        FirstBucketMarker = false;
        CylinderSkopCentrumPunkt->setPosition(S);
        LastBucketMarker = CylinderSkopPunkt->position() + Vec3{1, 1, 1};
    }
    // A move within the redraw filter skips all posing and only counts the redraw countdown down,
    // stopping at 0.
    if (WithinRedrawFilter(ms.RedrawFilter, scene::length(S - LastBucketMarker))) {
        if (st.MotionCountdown > 0) --st.MotionCountdown;
        return;
    }
    // A real move restarts the countdown at kRedrawCountdown.
    st.MotionCountdown = kRedrawCountdown;
    CylinderSkopPunkt->setPosition(BucketTipLocal);
    CylinderSkopCentrumPunkt->setPosition(S);
    if (TMainModelCopies* main = Host.MainCopies) {
        // The main window's measuring point and roll node follow the markers' absolute positions
        // so both views agree.
        if (main->MeasuringPoint) main->MeasuringPoint->setAbsolutePosition(CylinderSkopPunkt->absolutePosition());
        if (main->GLDC_roll) main->GLDC_roll->setAbsolutePosition(CylinderSkopCentrumPunkt->absolutePosition());
    }
    // The next call measures its distance from this stored tip marker position.
    LastBucketMarker = CylinderSkopPunkt->position();

    // The line direction is passed on only while a guide line or a road line is active; otherwise
    // 0 is used.
    const bool lineActive = (Host.GuideLineActive && Host.GuideLineActive()) || (Host.Vl1RoadActive && Host.Vl1RoadActive());
    // Gon to degrees uses 180/200, e.g. 100 gon gives 90 degrees.
    SetMachineRoll(ms.CameraRakAngle, HeadingGon * 180.0 / 200.0, lineActive ? LineDirectionGon : 0.0);
    SetBucketPosition(S, ms.bCenterBucket ? 1 : 0);
    // In joystick simulation the simulated data is copied first so the machine data read below is
    // current.
    if (ms.ExaSyst == MachineSystem::Joystick && Host.CopySimulatedMachineData) Host.CopySimulatedMachineData();
    setOndrelParams(Host.MachineData ? Host.MachineData() : StartMachineData());
}

// The roll is applied negated to the machine, the tip marker and the main window's roll node.
// Heading is converted by HeadingDegrees for the camera targets.
void TTerrain::SetMachineRoll(double /*CameraAngle: the front camera keeps its own*/, double Angle, double Heading) {
    if (StartingOrClosing()) return;
    const double H = HeadingDegrees(Heading);
    const bool lineActive = (Host.GuideLineActive && Host.GuideLineActive()) || (Host.Vl1RoadActive && Host.Vl1RoadActive());
    DummyGravare->setRollAngle(float(-Angle));
    CylinderSkopPunkt->setRollAngle(float(-Angle));
    TMainModelCopies* main = Host.MainCopies;
    if (main && main->GLDC_roll) main->GLDC_roll->setRollAngle(float(-Angle));
    // Dual view type 2 with an active line rolls the camera target by the negated heading instead
    // of the negated roll.
    if (main && main->CameraTarget)
        main->CameraTarget->setRollAngle(float(Setting.DualViewType == 2 && lineActive ? -H : -Angle));
    const bool frontMax = Host.FrontViewMaximised && Host.FrontViewMaximised();
    // Only a maximised front view with an active line rolls this cube, by Angle - H, e.g. 30 and
    // 10 give 20; otherwise it is reset to 0.
    DummyCubeCameraTarget->setRollAngle(float(frontMax && lineActive ? Angle - H : 0));
    // Camera up vectors are reset to +z on every call so the rolls above do not tilt the views.
    GLCameraRak->setUp({0, 0, 1});
    if (main)
        for (scene::CameraNode* c : main->ProfileCameras)
            if (c) c->setUp({0, 0, 1});
    RefreshBucketTarget();
}

// Skipped during start-up, closing and test mode. The steps run in order: positions, pitches,
// rolls, tilt, axle, chassis. UpdateModelPartsPosition comes last because it reads the angles and
// positions set here.
void TTerrain::setOndrelParams(const TMachineData& R) {
    if (StartingOrClosing() || (Host.TestMode && Host.TestMode())) return;
    const TMainSettings& ms = MainSettings();
    TMainModelCopies* main = Host.MainCopies;
    const double boom = R.BoomAngle, stick = R.ArmAngle, bucket = R.BucketAngle;
    const double cal = Host.FlatBucketCalDeg ? Host.FlatBucketCalDeg() : 0.0;

    // The machine and the camera target.
    DummyGravare->setPosition(MachineLocalPosition);
    if (main && main->GLDummyGravare) main->GLDummyGravare->setPosition(MachineLocalPosition);
    // The tool node takes the absolute position of the centre marker set in UpdateMachinePose.
    DummyCylinderSkopPosition->setAbsolutePosition(CylinderSkopCentrumPunkt->absolutePosition());
    const bool followMachine = Host.MaximisedViewFollowsMachine && Host.MaximisedViewFollowsMachine();
    // The camera target follows the machine when the host says the maximised view follows it,
    // otherwise the bucket centre.
    DummyCubeCameraTarget->setAbsolutePosition(followMachine ? DummyGravare->absolutePosition()
                                                              : CylinderSkopCentrumPunkt->absolutePosition());
    // Boom, stick and bucket pitch.
    MainBoom->setPitchAngle(float(boom + 90));
    Stick->setPitchAngle(float(stick + 90));
    const double skopaPitch = DummySkopa->pitchAngle();
    double bucketPitch;
    // In dozer mode under machine control, a wheel loader uses the DummySkopa pitch plus bucket
    // plus 90 and other types use the raw bucket angle. Otherwise the flat bucket calibration is
    // added, e.g. 0 + 20 + 90 + 2 = 112.
    if (ms.DozerMode != 0 && ms.ExaSyst == MachineSystem::MachineControl)
        bucketPitch = ms.ModelType == MachineType::WheelLoader ? skopaPitch + bucket + 90 : bucket;
    else
        bucketPitch = skopaPitch + bucket + 90 + cal;
    Bucketti->setPitchAngle(float(bucketPitch));
    const float skopaTurn = DummySkopa->turnAngle(), skopaRoll = DummySkopa->rollAngle();
    // The blade pitch never includes the calibration. The main window's bucket copy adds it in
    // every mode.
    const float bladePitch = float(skopaPitch + bucket + 90);
    Bucketti->setTurnAngle(skopaTurn);
    DozerBlade->setTurnAngle(skopaTurn);
    DozerBlade->setPitchAngle(bladePitch);
    if (main && main->GLBlade) main->GLBlade->setTurnAngle(skopaTurn), main->GLBlade->setPitchAngle(bladePitch);
    if (main && main->GLBucket)
        main->GLBucket->setTurnAngle(skopaTurn), main->GLBucket->setPitchAngle(float(bladePitch + cal));
    // Roll of the bucket and the blade.
    Bucketti->setRollAngle(skopaRoll);
    // Only dozer mode rolls the blade and raises the main window's blade by half its depth above
    // the tool node, e.g. depth 1 and z 2 give 2.5.
    if (ms.DozerMode != 0) {
        DozerBlade->setRollAngle(skopaRoll);
        if (main && main->GLBlade) {
            main->GLBlade->setRollAngle(skopaRoll);
            const Vec3 p = main->GLBlade->position();
            main->GLBlade->setPosition({p.x, p.y, DozerBlade->depth / 2 + DummyCylinderSkopPosition->position().z});
        }
    }
    if (main && main->GLBucket) main->GLBucket->setRollAngle(skopaRoll);
    // The boom and stick arrows, and the bucket tilt.
    MainBoomVector->setPitchAngle(float(boom + 90));
    StickVector->setPitchAngle(float(stick + 90));
    // Without a tilt bucket the tilt is 270, so the turn 270 - tilt is 0; a tilt of 250 turns 20.
    const double tilt = ms.UseTiltBucket ? double(R.BucketTilt) : 270.0;
    DummyCylinderSkopPosition->setTurnAngle(float(270 - tilt));
    if (main && main->GLDC_turn) main->GLDC_turn->setTurnAngle(float(270 - tilt));
    // The bucket axle.
    DummySkopaAxel->setPosition(DummyCylinderSkopPosition->position() + BucketAxleOffset(BucketVector->height, bucket, tilt));
    // Chassis pitch and roll.
    double pitch = 0, turn = 0;
    // Pitch and roll are used only when enabled. Values above 360 are treated as 0, and the roll
    // turns the axle node.
    if (ms.UsePitchAndRoll) {
        pitch = R.Pitch > 360 ? 0 : R.Pitch;
        turn = R.Roll > 360 ? 0 : R.Roll;
    }
    DummySkopaAxel->setTurnAngle(float(turn));
    Chassis->setPitchAngle(float(pitch));
    GlassParts->setPitchAngle(float(pitch));
    // The antenna mast takes the chassis pitch only outside dozer mode.
    if (ms.DozerMode == 0) AntennaMast->setPitchAngle(float(pitch));
    UpdateModelPartsPosition();
}

// Rebuilds the parts backwards from the bucket mesh: each part sits at the previous one plus its
// arrow's direction times height.
void TTerrain::UpdateModelPartsPosition() {
    const TMainSettings& ms = MainSettings();
    const TMachineDimensions d = Dimensions();
    const double L = d.ChassisL, W = d.ChassisW, H = d.ChassisH;
    BucketVector->height = float(d.BucketLength);
    StickVector->height = float(d.DipperStick);
    MainBoomVector->height = float(d.MainBoom);
    // With a zero height the chassis sits exactly at the boom's position; the direction term adds
    // nothing.
    const float chassisVectorHeight = 0;
    const auto along = [](const scene::ArrowNode& v) { return v.direction() * v.height; };
    switch (ms.ModelType) {
        case MachineType::Excavator: {
            Stick->setPosition(Bucketti->position() + along(*StickVector));
            MainBoom->setPosition(Stick->position() + along(*MainBoomVector));
            Chassis->setPosition(MainBoom->position() + Chassis->direction() * chassisVectorHeight);
            // The tracks take the negated machine roll, cancelling the roll given to DummyGravare
            // above them.
            Tracks->setRollAngle(-DummyGravare->rollAngle());
            GlassParts->setPosition(Chassis->position());
            const Vec3 c = Chassis->position();
            // The mast is offset from the chassis by fixed fractions of its size and the GPS and
            // frame offsets, e.g. L = 8 moves x by 1.7 before GPSOff.
            AntennaMast->setPosition({float(c.x - 0.2125 * L - ms.Machine.GPSOff),
                                      float(c.y - 0.3 * W - ms.Machine.Frame - ms.Machine.CentDistOffset),
                                      float(c.z - 0.275 * H)});
            // The excavator returns here and never re-anchors DummyGravare to the bucket.
            return;
        }
        // The bulldozer uses fixed arrow pitches and lengths, e.g. L = 5 gives a boom arrow of
        // 2.25. Boom and stick are hidden; the stick offset goes through the axle's absolute
        // matrix.
        case MachineType::Bulldozer: {
            MainBoomVector->setPitchAngle(270);
            StickVector->setPitchAngle(0);
            MainBoomVector->height = float(0.45 * L);
            StickVector->height = float(BladeHeight - 0.225 * H);
            MainBoom->visible = Stick->visible = false;
            Stick->setAbsolutePosition(DummyCylinderSkopPosition->absolutePosition() +
                                       DummySkopaAxel->absoluteMatrix().transformVector(along(*StickVector)));
            MainBoom->setPosition(Stick->position() + along(*MainBoomVector));
            Chassis->setPosition(MainBoom->position() + Chassis->direction() * chassisVectorHeight);
            GlassParts->setRollAngle(Chassis->rollAngle());
            GlassParts->setPosition(Chassis->position());
            // Outside dozer mode the mast sits on the GPS antenna cylinder, flipped by 180 degrees
            // of pitch.
            if (ms.DozerMode == 0) {
                AntennaMast->setAbsolutePosition(CylinderGPSAntenn->absolutePosition());
                AntennaMast->setPitchAngle(CylinderGPSAntenn->pitchAngle() + 180);
            }
            break;
        }
        // The wheel loader has no boom step: the chassis sits at the stick.
        case MachineType::WheelLoader: {
            Stick->setPosition(Bucketti->position() + along(*StickVector));
            Chassis->setPosition(Stick->position());
            GlassParts->setRollAngle(Chassis->rollAngle());
            GlassParts->setPosition(Chassis->position());
            const Vec3 c = Chassis->position();
            // Unlike the excavator, the wheel loader's mast offsets use the full chassis sizes.
            AntennaMast->setPosition({float(c.x - L - ms.Machine.GPSOff),
                                      float(c.y - W - ms.Machine.Frame - ms.Machine.CentDistOffset), float(c.z - H)});
            break;
        }
        default: return;
    }
    // Types 3 and 6: the machine (and its cameras) follows the bucket. The posed parts hang
    // below it in this tree, so they are put back where they were posed.
    const Vec3 skopa = DummySkopa->absolutePosition(), tool = DummyCylinderSkopPosition->absolutePosition(),
               axle = DummySkopaAxel->absolutePosition();
    // The three positions must be read before this move; restoring them afterwards cancels the
    // shift the move gives to the children.
    DummyGravare->setAbsolutePosition(Bucketti->absolutePosition());
    DummySkopa->setAbsolutePosition(skopa);
    DummyCylinderSkopPosition->setAbsolutePosition(tool);
    DummySkopaAxel->setAbsolutePosition(axle);
}

// ---- The rest of the guidance loop's calls ----

void TTerrain::SetLayerLine(int layer, int side, const std::vector<TProfileNode>& nodes, float width) {
    // Slots run from 1 to 12, e.g. layer 2, side 1 gives 6. The slot is used only after the range
    // checks and when a line exists there.
    const int slot = layer * 2 + side + 1;
    if (layer < 0 || layer > 5 || side < 0 || side > 1 || !LayerLines[size_t(slot)]) return;
    FTGLLines& l = *LayerLines[size_t(slot)];
    l.nodes.clear();
    // The old nodes are replaced: each offset goes to x and each height to z, with y at 0.
    for (const TProfileNode& n : nodes) l.addNode({float(n.Offset), 0, float(n.Height)});
    l.lineWidth = width;
    l.structureChanged();
}

void TTerrain::SetFrontProfile(const std::array<TProfileNode, kFrontProfileNodes>& nodes) {
    // The line always holds exactly kFrontProfileNodes nodes, whatever it held before.
    LinesProfilRak->nodes.resize(nodes.size());
    for (size_t i = 0; i < nodes.size(); ++i)
        LinesProfilRak->nodes[i].position = {float(nodes[i].Offset), 0, float(nodes[i].Height)};
    LinesProfilRak->structureChanged();
}

void TTerrain::ShowFrontProfile(bool visible) { LinesProfilRak->visible = visible; }

// The result starts as the input point. The hit is filled from result and normal whether or not a
// surface was found, so callers must check the return value.
bool TTerrain::QuerySurfaceHeight(int index, const TWorldPoint& point, int mode, TSurfaceHit& hit, double directionGon,
                                  double headingSlot) {
    TWorldXYZ result{point.X, point.Y, point.Z}, normal;
    // The heading first and the design line's direction second, as the height query takes them.
    const bool found = QuerySurfaceHeight(index, {point.X, point.Y, point.Z}, headingSlot, directionGon, result, normal, 0, mode);
    hit.Point = {result.X, result.Y, result.Z};
    hit.Normal = {normal.X, normal.Y, normal.Z};
    return found;
}

void TTerrain::AddPointMarker(int kind, const TWorldPoint& point, const std::string& name) {
    // Markers added through this overload always carry the -1 tag and 0 as the last argument.
    constexpr int kLoggedPointTag = -1;
    AddPointMarker(kind, {point.X, point.Y, point.Z}, kLoggedPointTag, name, 0);
}

// Each forwarding method does nothing when its view support hook is unset.
void TTerrain::TerrainInit() {
    if (ViewSupport.TerrainInit) ViewSupport.TerrainInit();
}
void TTerrain::FadeOutHud() {
    if (ViewSupport.FadeOutHud) ViewSupport.FadeOutHud();
}
void TTerrain::SetFog() {
    if (ViewSupport.SetFog) ViewSupport.SetFog();
}
// The world point is passed on unchanged as X, Y, Z, together with the direction in gon.
void TTerrain::PlaceFrontProfile(const TWorldPoint& point, double directionGon) {
    if (ViewSupport.PlaceFrontProfile) ViewSupport.PlaceFrontProfile({point.X, point.Y, point.Z}, directionGon);
}
void TTerrain::PlaceLayerLines(const TWorldPoint& point, double directionGon) {
    if (ViewSupport.PlaceLayerLines) ViewSupport.PlaceLayerLines({point.X, point.Y, point.Z}, directionGon);
}
void TTerrain::SetTargetCube(const TWorldPoint& point) {
    if (ViewSupport.SetTargetCube) ViewSupport.SetTargetCube({point.X, point.Y, point.Z});
}
