/*
 * Builds the terrain view's scene tree and looks after what is drawn in it: numbered slots of
 * lines and surfaces, point and break markers, texts, highlights from the proximity alarm, and the
 * height query that also starts a profile cut. FormCreate must run before any other member,
 * because every container and slot array is filled there. FormDestroy stops the profile engine and
 * proximity alarm, whose work points into the tree, so they go before the tree, in both
 * re-creation and destruction. Slot setters check their index through CheckSlot and report a
 * refusal instead of storing anything.
 */
#include "TerrainForm.h"

#include "GLDXFVectorFile.h"

#include "Log.h"

#include <cmath>

namespace {

using scene::Color;

constexpr Color kRed{1, 0, 0, 1};
constexpr Color kGreen{0, 1, 0, 1};
constexpr Color kBlue{0, 0, 1, 1};
constexpr Color kYellow{1, 1, 0, 1};
constexpr Color kOrange{1, 0.5f, 0, 1};
constexpr Color kWhite{1, 1, 1, 1};
constexpr Color kPink{1, 0.11f, 0.68f, 1};
constexpr Color kGrey{0.5f, 0.5f, 0.5f, 1};
constexpr Color kBreakMarker{1, 0.25f, 0, 1};
// Both painter point clouds carry this tag.
constexpr int kPainterTag = 9999;
// Vertical rays start this far above the query point, so a surface up to 100 m above it is still
// met on the way down.
constexpr float kRayStartAboveM = 100;

scene::Vec3 vec(const TAffineVector& a) { return {a.x, a.y, a.z}; }

template <class T>
T* addNamed(scene::Node* parent, const char* name) {
    return parent->addNew<T>(name);
}

// With nodesVisible false the node markers are hidden; otherwise the lines node keeps its own
// default aspect.
scene::LinesNode* addLines(scene::Node* parent, const char* name, float width, bool nodesVisible) {
    auto* l = addNamed<scene::LinesNode>(parent, name);
    l->lineWidth = width;
    if (!nodesVisible) l->nodesAspect = scene::NodesAspect::Invisible;
    return l;
}

scene::CameraNode* addCamera(scene::Node* parent, const char* name, scene::CameraStyle style, float focal) {
    auto* c = addNamed<scene::CameraNode>(parent, name);
    c->style = style;
    c->depthOfView = 1000;
    c->focalLength = focal;
    return c;
}

scene::HudTextNode* addHudText(scene::Node* parent, const char* name, const char* text, int pixelSize) {
    auto* t = addNamed<scene::HudTextNode>(parent, name);
    t->text = text;
    t->pixelSize = pixelSize;
    return t;
}

void setLinesColor(scene::LinesNode& l, Color c, bool visible) {
    l.lineColor = c;
    l.visible = visible;
    l.structureChanged();
}

}  // namespace

// Only keeps the host hooks; no scene exists until FormCreate runs.
TTerrain::TTerrain(TTerrainHost host) : Host(std::move(host)) {}

// The engine's workers hold pointers to profile lines in the tree, so FormDestroy stops them
// first.
TTerrain::~TTerrain() {
    FormDestroy();
    // The drawings take their renderers out of the scene before it goes.
    DXFFiles.clear();
    // Cameras hold plain pointers to their targets; the tree goes as a whole.
    GLScene1.reset();
}

void TTerrain::FormDestroy() {
    // The engine's destructor stops and joins its worker, so no cut is writing to the profile
    // lines afterwards.
    ProfileEngine.reset();
    ProximityAlarm.reset();
}

// Three cases. An entering object gets a highlight tagged with it and shows the sign: a white, 40
// wide copy of a line, or a red six-slice disk of radius 1 for anything else. A leaving object
// loses its highlight. A null object, even with Entered set, hides the sign and removes every
// highlight.
void TTerrain::ProximityAlarmCallback(bool Entered, scene::Node* Obj) {
    if (!AlertObjects || !AlertSign) return;
    if (Entered && Obj) {
        if (auto* line = dynamic_cast<scene::LinesNode*>(Obj)) {
            auto* copy = AlertObjects->addNew<FTGLLines>();
            copy->directDraw = true;
            copy->tagObject = Obj;
            copy->nodesAspect = scene::NodesAspect::Invisible;
            copy->splineMode = line->splineMode;
            copy->lineColor = kWhite;
            copy->lineWidth = 40;
            copy->setPosition(line->position());
            // The copy takes the line's node list and position as they are now; later edits to the
            // original do not reach it.
            copy->nodes = line->nodes;
        } else {
            auto* disk = AlertObjects->addNew<FTGLDisk>();
            disk->tagObject = Obj;
            disk->slices = 6;
            disk->material.setDiffuse(kRed);
            disk->material.setEmission(kRed);
            disk->outerRadius = 1;
            disk->innerRadius = 0;
            disk->setPosition(Obj->position());
        }
        AlertSign->visible = true;
    } else if (Obj) {
        // Only the first copy tagged with the object is removed. If the object entered twice, the
        // second copy stays until a null-object call clears them all.
        for (int i = 0; i < AlertObjects->childCount(); ++i) {
            if (AlertObjects->child(i)->tagObject != Obj) continue;
            AlertObjects->freeChild(AlertObjects->child(i));
            break;
        }
    } else {
        AlertSign->visible = false;
        AlertObjects->deleteChildren();
    }
}

void TTerrain::Refuse(const std::string& text) {
    // Without an OnRefused hook the text goes to the warning log under "TTerrain".
    if (Host.OnRefused) Host.OnRefused(text);
    else platform::warnLog("TTerrain", text);
}

// For Index 100 with Size 100, it refuses with "Line object slot 100 is outside 0..99; nothing
// stored" and returns false.
bool TTerrain::CheckSlot(int Index, int Size, const char* What) {
    if (Index >= 0 && Index < Size) return true;
    Refuse(std::string(What) + " slot " + std::to_string(Index) + " is outside 0.." + std::to_string(Size - 1) +
           "; nothing stored");
    return false;
}

bool TTerrain::InMapRange(const TWorldXYZ& P) const {
    // Without a CenterPos hook the window is centred on the origin. Without a MapDist hook its
    // half-width is kDefaultMapDistM.
    const TWorldXYZ c = Host.CenterPos ? Host.CenterPos() : TWorldXYZ{};
    const double d = Host.MapDist ? Host.MapDist() : kDefaultMapDistM;
    // The test is strict, so a point exactly d away along x or y is outside.
    return std::abs(c.X - P.X) < d && std::abs(c.Y - P.Y) < d;
}

void TTerrain::FormCreate() {
    using scene::CameraStyle;
    // The engine and alarm hold pointers into the tree being replaced, so they are stopped before
    // GLScene1 is reset.
    FormDestroy();   // a second creation replaces the threads along with the tree
    DXFFiles.clear();
    GLScene1 = std::make_unique<scene::Node>("GLScene1");
    scene::Node* root = GLScene1.get();

    DummyTptr = addNamed<scene::Node>(root, "DummyTptr");
    DummyStaticPts = addNamed<scene::Node>(root, "DummyStaticPts");
    LineNodeTorus = addNamed<scene::TorusNode>(root, "LineNodeTorus");
    LineNodeTorus->majorRadius = 0.4f, LineNodeTorus->minorRadius = 0.1f;
    LineNodeTorus->rings = 9, LineNodeTorus->sides = 9;
    LineNodeTorus->visible = false;
    XYZGrid1 = addNamed<scene::GridNode>(root, "XYZGrid1");
    // A hidden grid from -100 to 100 in x and y with 1-unit steps, and from -1 to 1 in z with 0.1
    // steps.
    XYZGrid1->xMin = XYZGrid1->yMin = -100, XYZGrid1->xMax = XYZGrid1->yMax = 100;
    XYZGrid1->xStep = XYZGrid1->yStep = 1;
    XYZGrid1->zMin = -1, XYZGrid1->zMax = 1, XYZGrid1->zStep = 0.1f;
    XYZGrid1->visible = false;
    ContainerPoint = addNamed<scene::Node>(root, "ContainerPoint");
    ContainerPointSymbol = addNamed<scene::Node>(root, "ContainerPointSymbol");
    ContainerLine = addNamed<scene::Node>(root, "ContainerLine");
    ContainerTerrPainter = addNamed<scene::Node>(root, "ContainerTerrPainter");
    CylinderGPSAntenn = addNamed<scene::CylinderNode>(root, "CylinderGPSAntenn");
    CylinderGPSAntenn->topRadius = CylinderGPSAntenn->bottomRadius = 0.2f, CylinderGPSAntenn->height = 0.1f;
    CylinderGPSAntenn2 = addNamed<scene::CylinderNode>(root, "CylinderGPSAntenn2");
    CylinderGPSAntenn2->topRadius = CylinderGPSAntenn2->bottomRadius = 0.5f, CylinderGPSAntenn2->height = 0.1f;
    LinesProfilRak = addLines(root, "LinesProfilRak", 5, false);
    CylinderSkopPunkt = addNamed<scene::CylinderNode>(root, "CylinderSkopPunkt");
    CylinderSkopPunkt->topRadius = CylinderSkopPunkt->bottomRadius = 0.5f, CylinderSkopPunkt->height = 1;
    BucketAxe1 = addLines(CylinderSkopPunkt, "BucketAxe1", 1, false);
    BucketAxe1->addNode({-20, 0, 0}), BucketAxe1->addNode({20, 0, 0});
    BucketAxe1->visible = false;
    BucketAxe2 = addLines(CylinderSkopPunkt, "BucketAxe2", 1, false);
    BucketAxe2->addNode({0, -20, 0}), BucketAxe2->addNode({0, 20, 0});
    BucketAxe2->visible = false;
    // The three rings hang under CylinderSkopPunkt and move with it. Radii 20, 15 and 10 go to the
    // outer, centre and inner ring in that order.
    const std::pair<const char*, float> rings[] = {
        {"GLTorusOuterCircle2m", 20}, {"GLTorusCenterCircle", 15}, {"GLTorusInnerCircle1m", 10}};
    scene::TorusNode* ringNodes[3];
    for (int i = 0; i < 3; ++i) {
        ringNodes[i] = addNamed<scene::TorusNode>(CylinderSkopPunkt, rings[i].first);
        ringNodes[i]->majorRadius = rings[i].second;
    }
    GLTorusOuterCircle2m = ringNodes[0], GLTorusCenterCircle = ringNodes[1], GLTorusInnerCircle1m = ringNodes[2];
    BucketAxe3 = addLines(CylinderSkopPunkt, "BucketAxe3", 1, false);
    BucketAxe3->addNode({0, 0, 0}), BucketAxe3->addNode({0, 0, -50});
    CylinderSkopCentrumPunkt = addNamed<scene::CylinderNode>(root, "CylinderSkopCentrumPunkt");
    CylinderSkopCentrumPunkt->visible = false;
    DummyOVB = addNamed<scene::Node>(root, "DummyOVB");
    // LinesOVB[0..5] are named LinesOVB1..LinesOVB6.
    for (int i = 0; i < 6; ++i)
        LinesOVB[static_cast<size_t>(i)] = addLines(DummyOVB, ("LinesOVB" + std::to_string(i + 1)).c_str(), 2, false);
    CubeTarget = addNamed<scene::CubeNode>(root, "CubeTarget");
    LinesTestTerPVectors = addLines(root, "LinesTestTerPVectors", 1, false);
    LinesTestTerPVectors->visible = false;
    PointMeasurementTarget = addNamed<scene::Node>(root, "PointMeasurementTarget");
    ContainerText = addNamed<scene::Node>(root, "ContainerText");
    LinesKofRefLine = addLines(root, "LinesKofRefLine", 2, false);
    // The reference line starts with two nodes at the origin and is hidden further down.
    LinesKofRefLine->addNode({}), LinesKofRefLine->addNode({});
    DummyCubeNotLock3DCamera = addNamed<scene::Node>(root, "DummyCubeNotLock3DCamera");
    DummyCubeNotLock3DCameraL = addNamed<scene::Node>(root, "DummyCubeNotLock3DCameraL");
    DummyCubeNotLock3DCameraR = addNamed<scene::Node>(root, "DummyCubeNotLock3DCameraR");
    DummyCubeNotLock3DCameraC = addNamed<scene::Node>(root, "DummyCubeNotLock3DCameraC");
    ContainerBGDXF = addNamed<scene::Node>(root, "ContainerBGDXF");
    DXFTest = addNamed<scene::Node>(root, "DXFTest");
    ContainerTerrain = addNamed<scene::Node>(root, "ContainerTerrain");
    Alert = addNamed<scene::Node>(root, "Alert");
    AlertSign = addNamed<scene::HudSpriteNode>(Alert, "AlertSign");
    AlertSign->width = AlertSign->height = 90;
    AlertSign->material.blending = scene::Blending::Transparent;
    AlertSign->visible = false;
    AlertObjects = addNamed<scene::Node>(Alert, "AlertObjects");
    HUDTextZoomMinus = addHudText(root, "HUDTextZoomMinus", "", 50);
    HUDTextZoomPlus = addHudText(root, "HUDTextZoomPlus", "", 50);
    HUDTextViewSelect = addHudText(root, "HUDTextViewSelect", "", 50);
    GLHUDTextOffset = addHudText(root, "GLHUDTextOffset", "", 21);
    GLHUDTextStation = addHudText(root, "GLHUDTextStation", "Station:0000.00m", 21);
    GLHUDBucketTilt = addHudText(root, "GLHUDBucketTilt", "Tilt :123.00", 21);
    GLHUDBucketPitch = addHudText(root, "GLHUDBucketPitch", "Pitch: 123.00", 21);
    GLHUDBucketTilt->visible = GLHUDBucketPitch->visible = false;
    DummyGravare = addNamed<scene::Node>(root, "DummyGravare");
    Gravare = addNamed<scene::MeshNode>(DummyGravare, "Gravare");
    ExcavatorModel = addNamed<scene::Node>(DummyGravare, "ExcavatorModel");
    CreateMachineParts();
    DummyCubeLock3DCamera = addNamed<scene::Node>(DummyGravare, "DummyCubeLock3DCamera");
    GLCameraFlyg = addCamera(DummyCubeLock3DCamera, "GLCameraFlyg", CameraStyle::Perspective, 100);
    GLLightSourceSkySpot = addNamed<scene::LightNode>(GLCameraFlyg, "GLLightSourceSkySpot");
    GLLightSourceSkySpot->style = scene::LightStyle::Omni;
    GLLightSourceSkySpot->spotCutOff = 45;
    DummyCubeCameraTarget = addNamed<scene::Node>(DummyGravare, "DummyCubeCameraTarget");
    GLCameraRak = addCamera(DummyCubeCameraTarget, "GLCameraRak", CameraStyle::Orthogonal, 10);
    GLCameraSida = addCamera(DummyCubeCameraTarget, "GLCameraSida", CameraStyle::Orthogonal, 10);
    wdbg = addLines(root, "wdbg", 1, false);
    wdbg->visible = false;
    HUDFPS = addHudText(root, "HUDFPS", "FPS", 21);
    HUDFPS->visible = false;
    DummyTerrProf = addNamed<scene::Node>(root, "DummyTerrProf");
    // The map camera looks straight down with scene y as its up direction.
    GLCameraKarta = addCamera(root, "GLCameraKarta", CameraStyle::Orthogonal, 6);
    GLCameraKarta->setDirection({0, 0, -1});
    GLCameraKarta->setUp({0, 1, 0});

    // The creation steps proper.
    PainterPoints = addNamed<TGLPPoints>(DummyTptr, "PainterPoints");
    PainterPoints->tag = kPainterTag;
    LoggedPainterPoints = addNamed<TGLPPoints>(DummyTptr, "LoggedPainterPoints");
    LoggedPainterPoints->tag = kPainterTag;
    LoggedPainterPoints->directDraw = false;
    // The loop further down fills LayerLines[1..12]; entries 14 and 15 are set null here.
    LayerLines[14] = LayerLines[15] = nullptr;
    DxfTextCount = 0;
    // The extent starts inverted, min above and max below any real coordinate, so the first point
    // compared replaces both.
    ExtentMin = {9999999999.0, 9999999999.0, 9999999999.0};
    ExtentMax = {-9999999999.0, -9999999999.0, -9999999999.0};
    // The callback runs ProximityAlarmCallback on this terrain. FormDestroy resets the alarm
    // before the tree, so it never reaches a freed container.
    ProximityAlarm = std::make_unique<TObjectProximityAlarm>(
        [this](bool entered, scene::Node* obj) { ProximityAlarmCallback(entered, obj); },
        TObjectProximityAlarm::kDefaultPeriodMs, Host.PostToGui);
    Gravare->material.setDiffuse({1, 0.3f, 0, 1});
    LoadMachineModel();
    // Keeps the model's height and moves it to x = 0, y = 0 inside DummyGravare.
    ExcavatorModel->setPosition({0, 0, ExcavatorModel->position().z});
    GLCameraKarta->setPosition(DummyGravare->position());
    GLCameraFlyg->targetObject = DummyCubeCameraTarget;
    GLCameraRak->targetObject = DummyCubeCameraTarget;
    // Cleared because any pointer left from an earlier creation refers to the tree replaced above.
    LineObjects.fill(nullptr);
    SurfaceObjects.fill(nullptr);
    SpareLines.fill(nullptr);
    for (int i = 0; i < kProfileLineCount; ++i) {
        auto* p = addNamed<FTGLLines2>(DummyTerrProf, ("ProfileLine" + std::to_string(i)).c_str());
        p->directDraw = true;
        p->setPosition({0, 0, 0.03f});
        p->Color = (i == 1 || i == 3) ? kRed : kGreen;
        p->LineWidth = 3;
        ProfileLines[static_cast<size_t>(i)] = p;
    }
    for (int i : {4, 5}) {
        ProfileLines[static_cast<size_t>(i)]->Color = kPink;
        ProfileLines[static_cast<size_t>(i)]->LineWidth = 2;
        ProfileLines[static_cast<size_t>(i)]->visible = false;
    }
    ProfileEngine = std::make_unique<TProfileEngine>(
        static_cast<uint32_t>(std::max(0, Host.ProfileMaxNodes ? Host.ProfileMaxNodes() : 0)),
        Host.ProfileEngineRadiusM ? Host.ProfileEngineRadiusM() : kDefaultProfileRadiusM, ProfileLines[0],
        ProfileLines[1], ProfileLines[4], Host.PostToGui);
    CullingSurfaceIndex = 0;
    const int maxNodes = Host.ProfileMaxNodes ? Host.ProfileMaxNodes() : 0;
    for (int i = 0; i < maxNodes; ++i) LinesTestTerPVectors->addNode({static_cast<float>(i), 0, 0});
    for (int i = 1; i <= 4; ++i) wdbg->addNode({0, static_cast<float>(i), 0});
    // 101 nodes at x = 0..100.
    for (int k = 0; k <= 100; ++k) LinesProfilRak->addNode({static_cast<float>(k), 0, 0});
    for (int j = 0; j < 6; ++j)
        for (int k = 1; k <= 2; ++k) {
            auto* l = addNamed<FTGLLines>(DummyOVB, ("LayerLine" + std::to_string(j * 2 + k)).c_str());
            l->lineColor = kGrey;
            l->nodesAspect = scene::NodesAspect::Invisible;
            LayerLines[static_cast<size_t>(j * 2 + k)] = l;
        }
    // Fog is ticked only for the ini value 1; a missing key reads as 0.
    const int enableFog = Host.IniReadInt ? Host.IniReadInt("Common", "EnableFog", 0) : 0;
    if (Host.SetFogChecked) Host.SetFogChecked(enableFog == 1);
    for (int i = 0; i <= 3; ++i) ProfileLines[static_cast<size_t>(i)]->visible = false;
    LinesKofRefLine->visible = false;
}

// ---- Line objects ----

bool TTerrain::AddLinePoint(int Index, const TWorldXYZ& P, int FileNo, double StartStation) {
    if (!CheckSlot(Index, kLineSlots, "Line object")) return false;
    FTGLLines*& line = LineObjects[static_cast<size_t>(Index)];
    // The slot's line is created by its first point. FileNo and StartStation are only read then;
    // later points ignore them.
    if (!line) {
        line = ContainerLine->addNew<FTGLLines>();
        line->tag = FileNo;
        line->StartStation = StartStation;
        line->nodesAspect = scene::NodesAspect::Invisible;
    }
    TWorldXYZ p = P;
    if (p.Z < 0) p.Z += 0.001;   // keeps lines just below zero clear of the zero plane
    line->addNode(vec(ToScene(p)));
    line->structureChanged();
    return true;
}

void TTerrain::RemoveLineObject(int Index) {
    if (!CheckSlot(Index, kLineSlots, "Line object")) return;
    FTGLLines*& line = LineObjects[static_cast<size_t>(Index)];
    if (!line) return;
    // Frees the line from its parent, if it has one, and empties the slot. An empty slot is left
    // as it is.
    if (line->parent()) line->parent()->freeChild(line);
    line = nullptr;
}

void TTerrain::ShowLineObject(int Index, bool Visible) {
    if (!CheckSlot(Index, kLineSlots, "Line object")) return;
    if (FTGLLines* line = LineObjects[static_cast<size_t>(Index)]) line->visible = Visible;
}

void TTerrain::SetLineObjectColor(int Index, Color C) {
    if (!CheckSlot(Index, kLineSlots, "Line object")) return;
    SetLineColor(LineObjects[static_cast<size_t>(Index)], C);
}

void TTerrain::SetLineColor(scene::LinesNode* Line, Color C) {
    if (!Line) return;
    Line->lineColor = C;
    Line->structureChanged();
}

void TTerrain::SetLineNodeColor(FTGLLines* Line, Color C) {
    if (!Line) return;
    Line->nodeColor = C;
    Line->structureChanged();
}

// Show 1 gives cube nodes of size 1. Any other value hides the nodes and sets their size to 0.
// Every node's own colour is overwritten too.
void TTerrain::SetLineNodeStyle(scene::LinesNode* Line, Color C, int Show, float /*Size: always overridden*/) {
    if (!Line) return;
    Line->nodeColor = C;
    for (scene::LineNode& n : Line->nodes) n.color = C;
    if (Show == 1) {
        Line->nodesAspect = scene::NodesAspect::Cube;
        Line->nodeSize = 1;
    } else {
        Line->nodesAspect = scene::NodesAspect::Invisible;
        Line->nodeSize = 0;
    }
    Line->structureChanged();
}

void TTerrain::SetLineColorByTag(int FileNo, bool Visible, Color C) {
    // Slot lines are created under ContainerLine, so they are set again in the second loop with
    // the same values.
    for (FTGLLines* line : LineObjects)
        if (line && line->tag == FileNo) setLinesColor(*line, C, Visible);
    for (int i = 0; i < ContainerLine->childCount(); ++i) {
        auto* line = dynamic_cast<scene::LinesNode*>(ContainerLine->child(i));
        if (line && line->tag == FileNo) setLinesColor(*line, C, Visible);
    }
}

// Only lines under ContainerLine that carry FileNo are changed.
void TTerrain::SetLineWidth(int FileNo, double Width) {
    for (int i = 0; i < ContainerLine->childCount(); ++i) {
        auto* line = dynamic_cast<scene::LinesNode*>(ContainerLine->child(i));
        if (!line || line->tag != FileNo) continue;
        line->lineWidth = static_cast<float>(Width);
        line->structureChanged();
    }
}

void TTerrain::RemoveSpareLine(int Index) {
    if (!CheckSlot(Index, static_cast<int>(SpareLines.size()), "Spare line")) return;
    scene::Node*& line = SpareLines[static_cast<size_t>(Index)];
    if (!line) return;
    if (line->parent()) line->parent()->freeChild(line);
    line = nullptr;
}

// ---- Point markers ----

void TTerrain::AddPointMarker(int Kind, const TWorldXYZ& P, int FileNo, const std::string& Name,
                              double WarningDistance) {
    // Created only when kept: a marker outside the map range is never made.
    if (!InMapRange(P)) return;
    const scene::Vec3 at = vec(ToScene(P));
    auto disk = std::make_unique<FTGLDisk>();
    disk->material.setDiffuse(kRed);
    disk->material.setEmission(kRed);
    disk->setPosition(at);
    disk->tag = FileNo;
    disk->hint = Name;
    switch (Kind) {
    case -99: disk->outerRadius = 1.5f, disk->innerRadius = 0, disk->material.setEmission(kBlue); break;
    case -4: disk->outerRadius = 0.5f, disk->innerRadius = 0; break;
    case -3: disk->outerRadius = 0.1f, disk->innerRadius = 0; break;
    case -2:
    case -1: disk->outerRadius = 0.1f; break;
    case 1: disk->material.setEmission(kRed); break;
    case 2: disk->material.setEmission(kYellow); break;
    case 3: disk->material.setEmission(kOrange); break;
    case 4: disk->material.setEmission(kBlue); break;
    default: disk->outerRadius = 0.5f; break;
    }
    // SetPointSize later shrinks the marker by this value.
    disk->tagFloat = static_cast<float>(WarningDistance);
    ContainerPoint->addChild(std::move(disk));
    // The name "9999" also gets a red ring from 1.5 to 1.7 under ContainerPointSymbol, at the same
    // place.
    if (Name == "9999") {
        auto* ring = ContainerPointSymbol->addNew<FTGLDisk>();
        ring->material.setDiffuse(kRed);
        ring->setPosition(at);
        ring->tag = FileNo;
        ring->hint = Name;
        ring->outerRadius = 1.7f;
        ring->innerRadius = 1.5f;
    }
}

void TTerrain::AddBreakMarker(const TWorldXYZ& P, int Kind) {
    auto* disk = ContainerLine->addNew<FTGLDisk>();
    // Kind 2 gives a small ring from 0.015 to 0.05; any other kind a ring from 0.15 to 0.5.
    disk->innerRadius = Kind == 2 ? 0.015f : 0.15f;
    disk->outerRadius = Kind == 2 ? 0.05f : 0.5f;
    disk->material.setEmission(kBreakMarker);
    disk->setPosition(vec(ToScene(P)));
}

void TTerrain::SetDiskStyle(scene::DiskNode* Disk, double Radius, Color C) {
    if (!Disk) return;
    Disk->material.setDiffuse(C);
    Disk->material.setEmission(C);
    Disk->outerRadius = static_cast<float>(Radius);
    Disk->structureChanged();
}

void TTerrain::SetPointSize(float Size) {
    for (int i = 0; i < ContainerPoint->childCount(); ++i) {
        auto* disk = dynamic_cast<scene::DiskNode*>(ContainerPoint->child(i));
        if (!disk) continue;
        // Radius is Size × (1 - warning distance). With Size 2 and 0.25 it is 1.5; with no warning
        // distance it is Size.
        const float r = disk->tagFloat != 0 ? Size - Size * disk->tagFloat : Size;
        // A warning distance of a metre or more would give no disk at all.
        disk->outerRadius = std::max(r, kMinMarkerRadiusM);
        disk->structureChanged();
    }
}

void TTerrain::ShowPoints(bool Visible) {
    for (int i = 0; i < ContainerPoint->childCount(); ++i) ContainerPoint->child(i)->visible = Visible;
}

// Point clouds under DummyStaticPts with the tag get only their first colour replaced, then their
// visibility. Markers under ContainerPoint get line colour or disk emission and diffuse.
void TTerrain::SetPointColorByTag(int FileNo, bool Visible, Color C) {
    for (int i = 0; i < DummyStaticPts->childCount(); ++i) {
        auto* cloud = dynamic_cast<TGLPPoints*>(DummyStaticPts->child(i));
        if (!cloud || cloud->tag != FileNo) continue;
        if (!cloud->Colors.empty()) {
            cloud->Colors.front() = C;
            cloud->structureChanged();
        }
        cloud->visible = Visible;
    }
    for (int i = 0; i < ContainerPoint->childCount(); ++i) {
        scene::Node* n = ContainerPoint->child(i);
        if (n->tag != FileNo) continue;
        if (auto* line = dynamic_cast<scene::LinesNode*>(n)) {
            line->lineColor = C;
            line->structureChanged();
        } else if (auto* disk = dynamic_cast<scene::DiskNode*>(n)) {
            disk->material.setEmission(C);
            disk->material.setDiffuse(C);
            disk->structureChanged();
        }
        n->visible = Visible;
    }
}

// ---- Surfaces and texts ----

TQuadFreeform* TTerrain::SetSurfaceObject(int Index, std::unique_ptr<TQuadFreeform> Mesh) {
    // On a bad index the mesh passed in is destroyed with the parameter and null comes back.
    // Otherwise any surface already in the slot is freed first.
    if (!CheckSlot(Index, kSurfaceSlots, "Surface")) return nullptr;
    RemoveSurface(Index);
    auto* mesh = static_cast<TQuadFreeform*>(ContainerTerrain->addChild(std::move(Mesh)));
    SurfaceObjects[static_cast<size_t>(Index)] = mesh;
    return mesh;
}

void TTerrain::RemoveSurface(int Index) {
    if (!CheckSlot(Index, kSurfaceSlots, "Surface")) return;
    TQuadFreeform*& mesh = SurfaceObjects[static_cast<size_t>(Index)];
    if (!mesh) return;
    if (mesh->parent()) mesh->parent()->freeChild(mesh);
    mesh = nullptr;
}

void TTerrain::ShowSurface(int Index, bool Visible) {
    if (!CheckSlot(Index, kSurfaceSlots, "Surface")) return;
    if (TQuadFreeform* mesh = SurfaceObjects[static_cast<size_t>(Index)]) mesh->visible = Visible;
}

void TTerrain::SetSurfaceColor(int Index, Color C, bool Visible) {
    if (!CheckSlot(Index, kSurfaceSlots, "Surface")) return;
    TQuadFreeform* mesh = SurfaceObjects[static_cast<size_t>(Index)];
    if (!mesh) return;
    mesh->material.setDiffuse(C);
    // Any alpha other than exactly 1 switches the surface to transparent blending.
    mesh->material.blending = C.a != 1 ? scene::Blending::Transparent : scene::Blending::Opaque;
    mesh->visible = Visible;
    mesh->structureChanged();
    // The fog is re-read from the host each time a surface colour is set.
    ApplyFlyFog();
}

void TTerrain::ApplyFlyFog() {
    // Without a FogChecked hook the fog is off. When on, it runs from 20 to 300, measured from the
    // eye plane.
    FlyFog.enabled = Host.FogChecked && Host.FogChecked();
    FlyFog.start = 20;
    FlyFog.end = 300;
    FlyFog.eyePlaneDistance = true;
}

void TTerrain::CheckBoxBackFaceCullingClick() {
    // Only the surface at CullingSurfaceIndex is affected. When Backside is ticked, culling is off
    // and both faces are drawn.
    if (CullingSurfaceIndex < 0 || CullingSurfaceIndex >= kSurfaceSlots) return;
    TQuadFreeform* mesh = SurfaceObjects[static_cast<size_t>(CullingSurfaceIndex)];
    if (!mesh) return;
    const bool backside = Host.BacksideChecked && Host.BacksideChecked();
    mesh->material.culling = backside ? scene::FaceCulling::None : scene::FaceCulling::Cull;
    mesh->structureChanged();
}

void TTerrain::SetTextColor(Color C) {
    for (int i = 0; i < ContainerText->childCount(); ++i) {
        scene::Node* text = ContainerText->child(i);
        // Only the front emission changes here, unlike SetTextColorByTag, which sets emission and
        // diffuse on both.
        text->material.front.emission = C;
        text->structureChanged();
    }
}

void TTerrain::SetTextColorByTag(int FileNo, bool Visible, Color C) {
    for (int i = 0; i < ContainerText->childCount(); ++i) {
        scene::Node* text = ContainerText->child(i);
        if (text->tag != FileNo) continue;
        text->material.setEmission(C);
        text->material.setDiffuse(C);
        text->structureChanged();
        text->visible = Visible;
    }
}

void TTerrain::ShowBackgroundDXF(bool Visible) { ContainerBGDXF->visible = Visible; }

void TTerrain::ClearXMLData() {
    for (XMLdata& d : XMLFiles) d = XMLdata{};
}

// Casts a ray straight down onto surface Index. On a hit, Result.Z becomes the origin height plus
// the hit height, while Result.X and Result.Y are left as they were. Mode -1 stops after the
// height. Any other mode also sets Normal, with the unit normal's x and y swapped, and asks for a
// profile cut. The return value is whether the ray hit the surface.
bool TTerrain::QuerySurfaceHeight(int Index, const TWorldXYZ& P, double DirectionA, double DirectionB,
                                  TWorldXYZ& Result, TWorldXYZ& Normal, double /*Unused*/, int Mode) {
    TAffineVector s = ToScene(P);
    if (Index < 0 || Index >= kSurfaceSlots) return false;
    TQuadFreeform* mesh = SurfaceObjects[static_cast<size_t>(Index)];
    if (!mesh) return false;
    const TVector4f start{s.x, s.y, s.z + kRayStartAboveM, 1};
    const TVector4f down{0, 0, -1, 0};
    // Builds the tree on first use, and again after Quadtree has dropped one that no longer
    // matches the mesh.
    if (!mesh->Quadtree()) mesh->BuildQuadtree(TQuadtree::kSurfaceDepthLimit);
    if (!mesh->Quadtree()) return false;
    TVector4f hitPoint, n;
    const bool hit = mesh->RayCastIntersect(start, down, &n, &hitPoint);
    if (hit) Result.Z = Origin.GetZ() + hitPoint.z;
    if (Mode == -1) return hit;
    if (hit) {
        const scene::Vec3 u = scene::normalized({n.x, n.y, n.z});
        Normal = {u.y, u.x, u.z};
        // After a hit, the cut is centred on the hit point; after a miss, on the query point
        // itself.
        s = {hitPoint.x, hitPoint.y, hitPoint.z};
    }
    ProfileLines[0]->visible = true;
    // A host ProfileRequest hook replaces the engine. DirectionB + 100 becomes the third plane's
    // direction.
    if (Host.ProfileRequest) Host.ProfileRequest(s, DirectionA, DirectionB + 100);
    else if (ProfileEngine) ProfileEngine->Request(s, mesh, DirectionA, DirectionB + 100);
    ProfileLines[1]->visible = true;
    ProfileLines[4]->visible = Host.GuideLineActive && Host.GuideLineActive();
    return hit;
}

// ---- Statistics ----

int TTerrain::CountLineObjects(scene::Node& Root, int Start) {
    // Start is added to the count, so totals can be summed over several roots.
    return Start + scene::countNodes(Root, [](scene::Node& n) { return dynamic_cast<scene::LinesNode*>(&n) != nullptr; });
}

int TTerrain::CountFreeFormObjects(scene::Node& Root, int Start) {
    return Start + scene::countNodes(Root, [](scene::Node& n) { return dynamic_cast<scene::MeshNode*>(&n) != nullptr; });
}

int TTerrain::CountDiskObjects(scene::Node& Root, int Start) {
    return Start + scene::countNodes(Root, [](scene::Node& n) { return dynamic_cast<scene::DiskNode*>(&n) != nullptr; });
}

int TTerrain::CountLineNodes(scene::Node& Root, int Start) {
    int total = Start;
    Root.forEach([&](scene::Node& n) {
        if (auto* l = dynamic_cast<scene::LinesNode*>(&n)) total += static_cast<int>(l->nodes.size());
    });
    return total;
}

int TTerrain::CountTriangles(scene::Node& Root, int Start) {
    int total = Start;
    Root.forEach([&](scene::Node& n) {
        if (auto* m = dynamic_cast<scene::MeshNode*>(&n))
            for (const scene::MeshObject& mo : m->meshObjects) total += static_cast<int>(mo.vertices.size() / 3);
    });
    return total;
}

void TTerrain::AlTimerTimer() {
    // Each tick flips the highlights' visibility while any exist, which makes them blink. With
    // none, the last visibility stays.
    if (AlertObjects && AlertObjects->childCount() > 0) AlertObjects->visible = !AlertObjects->visible;
}
