/*
 * Exercises TTerrain through a Registry whose host callbacks read and record the Registry's own
 * fields. The constructor puts the world origin at (6500000, 150000, 10) and runs FormCreate;
 * tests then fill numbered slots with lines, point markers and surface meshes and check the scene
 * tree and the recorded calls. A world point's scene X comes from its second value less 150000,
 * its scene Y from its first less 6500000, and its height is lowered by 10. Each test makes its
 * own Registry, so nothing carries over between tests.
 */
#include "TerrainForm.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

using scene::Color;
using scene::Vec3;

namespace {

// Callbacks read fogChecked, backside, guide, centre, mapDist and enableFog on every call and
// write to refused, requests and fogMenu, so a test changes a field and sees the effect on the
// next call.
struct Registry {
    std::vector<std::string> refused;
    std::vector<std::array<double, 3>> requests;   // height, direction A, direction B
    bool fogChecked = false, fogMenu = false, backside = false, guide = false;
    int enableFog = 0;
    double mapDist = 1000;
    TWorldXYZ centre{6500000, 150000, 0};
    // terrain is declared last, so every field its callbacks reach through this is initialised
    // before host() runs.
    TTerrain terrain{host()};

    Registry() {
        terrain.Origin.OnDebug = [](const std::string&) {};
        // The origin's Z of 10 is why scene heights in these tests sit 10 below world ones.
        terrain.Origin.SetOrigin(kOriginPriorityProjectFile, "a.dxf", 6500000, 150000, 10);
        terrain.FormCreate();
    }
    TTerrainHost host() {
        TTerrainHost h;
        // Only the Common/EnableFog key answers with enableFog; any other key gets its default.
        h.IniReadInt = [this](const std::string& s, const std::string& k, int def) {
            return s == "Common" && k == "EnableFog" ? enableFog : def;
        };
        h.SetFogChecked = [this](bool on) { fogMenu = on; };
        h.FogChecked = [this] { return fogChecked; };
        h.BacksideChecked = [this] { return backside; };
        h.GuideLineActive = [this] { return guide; };
        h.CenterPos = [this] { return centre; };
        h.MapDist = [this] { return mapDist; };
        // Seven here is the node count LinesTestTerPVectors is checked for after creation.
        h.ProfileMaxNodes = [] { return 7; };
        h.ProfileRequest = [this](const TAffineVector& p, double a, double b) {
            requests.push_back({p.z, a, b});
        };
        h.OnRefused = [this](const std::string& text) { refused.push_back(text); };
        return h;
    }
    // A horizontal square of two triangles at scene height z.
    static std::unique_ptr<TQuadFreeform> flatMesh(float z, float half = 50) {
        auto m = std::make_unique<TQuadFreeform>("surface");
        // Six vertices without indices make two triangles covering plus and minus half in X and Y,
        // a 100 by 100 square by default.
        m->meshObjects.push_back({"tin",
                                  {{-half, -half, z}, {half, -half, z}, {half, half, z},
                                   {-half, -half, z}, {half, half, z}, {-half, half, z}},
                                  {}, {}, true});
        return m;
    }
};

}  // namespace

TEST(SceneRegistry, CreationBuildsTheNamedTreeAndProfileLines) {
    Registry r;
    TTerrain& t = r.terrain;
    const char* order[] = {"DummyTptr", "DummyStaticPts", "LineNodeTorus", "XYZGrid1", "ContainerPoint",
                           "ContainerPointSymbol", "ContainerLine", "ContainerTerrPainter"};
    // The first eight children of the scene root must come in exactly this order.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(t.Scene().child(i)->name, order[i]);
    EXPECT_EQ(t.Scene().findChild("GLCameraFlyg")->parent()->parent(), t.DummyGravare);
    EXPECT_EQ(t.GLCameraFlyg->targetObject, t.DummyCubeCameraTarget);
    EXPECT_EQ(t.GLCameraRak->targetObject, t.DummyCubeCameraTarget);
    EXPECT_EQ(t.GLLightSourceSkySpot->parent(), t.GLCameraFlyg);
    EXPECT_EQ(t.GLHUDTextStation->text, "Station:0000.00m");
    EXPECT_FALSE(t.XYZGrid1->visible);
    EXPECT_EQ(t.LinesProfilRak->nodes.size(), 101u);
    EXPECT_EQ(t.LinesProfilRak->nodes[100].position, (Vec3{100, 0, 0}));
    EXPECT_EQ(t.LinesTestTerPVectors->nodes.size(), 7u);
    EXPECT_EQ(t.wdbg->nodes.size(), 4u);
    EXPECT_EQ(t.LoggedPainterPoints->tag, 9999);
    EXPECT_FALSE(t.LoggedPainterPoints->directDraw);
    EXPECT_TRUE(t.PainterPoints->directDraw);

    // The six profile lines are two green and red pairs of width 3, then two pink of width 2; all
    // start hidden, 0.03 above DummyTerrProf.
    const Color red{1, 0, 0, 1}, green{0, 1, 0, 1}, pink{1, 0.11f, 0.68f, 1};
    struct Row {
        Color color;
        float width;
        bool visible;
    } rows[] = {{green, 3, false}, {red, 3, false}, {green, 3, false}, {red, 3, false}, {pink, 2, false}, {pink, 2, false}};
    for (size_t i = 0; i < 6; ++i) {
        const FTGLLines2* p = t.ProfileLines[i];
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->parent(), t.DummyTerrProf);
        EXPECT_TRUE(p->directDraw);
        EXPECT_FLOAT_EQ(p->position().z, 0.03f);
        EXPECT_EQ(p->Color, rows[i].color) << i;
        EXPECT_EQ(p->LineWidth, rows[i].width) << i;
        EXPECT_EQ(p->visible, rows[i].visible) << i;
    }
    // Only layer slots 1 to 12 get a line; slot 0 and 13 to 15 stay empty.
    for (size_t s = 0; s < 16; ++s) EXPECT_EQ(t.LayerLines[s] != nullptr, s >= 1 && s <= 12) << s;
    EXPECT_EQ(t.LayerLines[12]->lineColor, (Color{0.5f, 0.5f, 0.5f, 1}));
    EXPECT_FALSE(r.fogMenu);

    // enableFog is set after the constructor's own FormCreate, so FormCreate runs again to read
    // the new ini value and check the fog menu.
    Registry withFog;
    withFog.enableFog = 1;
    withFog.terrain.FormCreate();
    EXPECT_TRUE(withFog.fogMenu);
}

TEST(SceneRegistry, LinePointsGoThroughTheOriginAndSlotsAreChecked) {
    Registry r;
    TTerrain& t = r.terrain;
    // The first point to slot 105 makes the line, so its tag 5 and start station 120 are kept and
    // the second point's 999 is not.
    ASSERT_TRUE(t.AddLinePoint(105, {6500010, 150020, -0.5}, 5, 120.0));
    ASSERT_TRUE(t.AddLinePoint(105, {6500011, 150021, 0}, 5, 999.0));
    FTGLLines* line = t.LineObjects[105];
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->parent(), t.ContainerLine);
    EXPECT_EQ(line->tag, 5);
    EXPECT_EQ(line->StartStation, 120.0);   // taken when the line is made
    EXPECT_EQ(line->nodesAspect, scene::NodesAspect::Invisible);
    ASSERT_EQ(line->nodes.size(), 2u);
    EXPECT_NEAR(line->nodes[0].position.x, 20, 1e-4);   // east
    EXPECT_NEAR(line->nodes[0].position.y, 10, 1e-4);   // north
    // A non-zero height is raised 0.001 before the origin's 10 comes off: -0.5 gives -10.499.
    EXPECT_NEAR(line->nodes[0].position.z, -0.5 + 0.001 - 10, 1e-5);
    EXPECT_NEAR(line->nodes[1].position.z, -10, 1e-6);  // zero is not shifted

    // Slots -1, 301 and 400 are refused, each reported once through OnRefused.
    for (int bad : {-1, 301, 400}) {
        r.refused.clear();
        EXPECT_FALSE(t.AddLinePoint(bad, {6500000, 150000, 0}, bad - 100, 0));
        EXPECT_EQ(r.refused.size(), 1u) << bad;
    }
    // Slot 301 is refused for surfaces too and adds no child; that refusal and RemoveSpareLine(2)
    // join the one left from slot 400, making three.
    EXPECT_EQ(t.SetSurfaceObject(301, Registry::flatMesh(0)), nullptr);
    EXPECT_EQ(t.ContainerTerrain->childCount(), 0);
    t.RemoveSpareLine(2);
    EXPECT_EQ(r.refused.size(), 3u);

    t.RemoveLineObject(105);
    EXPECT_EQ(t.LineObjects[105], nullptr);
    EXPECT_EQ(t.ContainerLine->childCount(), 0);
    t.RemoveLineObject(105);   // empty slot: nothing
}

TEST(SceneRegistry, ColoursAndWidthsByTag) {
    Registry r;
    TTerrain& t = r.terrain;
    t.AddLinePoint(103, {6500000, 150000, 1}, 3, 0);
    t.AddLinePoint(104, {6500000, 150000, 1}, 4, 0);
    // A line put straight under ContainerLine with tag 3, outside the slot table.
    auto* pointFileLine = t.ContainerLine->addNew<FTGLLines>();
    pointFileLine->tag = 3;
    const Color blue{0, 0, 1, 1};
    const auto before = t.LineObjects[103]->revision();
    // Both tag-3 lines, slotted or not, take the colour and width and are hidden by false; the
    // tag-4 line keeps its own.
    t.SetLineColorByTag(3, false, blue);
    t.SetLineWidth(3, 4);
    EXPECT_EQ(t.LineObjects[103]->lineColor, blue);
    EXPECT_FALSE(t.LineObjects[103]->visible);
    EXPECT_GT(t.LineObjects[103]->revision(), before);   // cached drawing is rebuilt
    EXPECT_EQ(pointFileLine->lineColor, blue);
    EXPECT_EQ(pointFileLine->lineWidth, 4);
    EXPECT_NE(t.LineObjects[104]->lineColor, blue);
    EXPECT_TRUE(t.LineObjects[104]->visible);
    EXPECT_NE(t.LineObjects[104]->lineWidth, 4);

    // A node size of 1 shows cube nodes; size 0 hides them and stores 0.
    t.SetLineNodeStyle(pointFileLine, blue, 1, 7);
    EXPECT_EQ(pointFileLine->nodesAspect, scene::NodesAspect::Cube);
    EXPECT_EQ(pointFileLine->nodeSize, 1);
    t.SetLineNodeStyle(pointFileLine, blue, 0, 7);
    EXPECT_EQ(pointFileLine->nodesAspect, scene::NodesAspect::Invisible);
    EXPECT_EQ(pointFileLine->nodeSize, 0);
}

TEST(SceneRegistry, PointMarkersByKindAndRange) {
    const Color red{1, 0, 0, 1}, blue{0, 0, 1, 1}, yellow{1, 1, 0, 1}, orange{1, 0.5f, 0, 1};
    struct Row {
        int kind;
        float outer;
        Color emission;
    } rows[] = {{-99, 1.5f, blue}, {-4, 0.5f, red}, {-3, 0.1f, red}, {-2, 0.1f, red}, {-1, 0.1f, red},
                {-7, 0.5f, red},   {0, 0.5f, red},  {1, 0.5f, red},  {2, 0.5f, yellow}, {3, 0.5f, orange},
                {4, 0.5f, blue},   {9, 0.5f, red}};
    // Kinds -3 to -1 make a 0.1 disk and -99 a 1.5 blue one; of the rest only 2, 3 and 4 change
    // emission, to yellow, orange and blue, and any other kind, such as -7 or 9, gets red at 0.5.
    for (const Row& row : rows) {
        Registry r;
        // World (6500001, 150002) lands at scene (2, 1), near enough to the centre for a disk in
        // ContainerPoint.
        r.terrain.AddPointMarker(row.kind, {6500001, 150002, 10}, 7, "P1", 0.25);
        ASSERT_EQ(r.terrain.ContainerPoint->childCount(), 1) << row.kind;
        auto* d = dynamic_cast<FTGLDisk*>(r.terrain.ContainerPoint->child(0));
        ASSERT_NE(d, nullptr);
        EXPECT_FLOAT_EQ(d->outerRadius, row.outer) << row.kind;
        EXPECT_EQ(d->innerRadius, 0) << row.kind;
        EXPECT_EQ(d->material.front.emission, row.emission) << row.kind;
        EXPECT_EQ(d->material.front.diffuse, red);
        EXPECT_EQ(d->tag, 7);
        EXPECT_EQ(d->hint, "P1");
        EXPECT_FLOAT_EQ(d->tagFloat, 0.25f);
        EXPECT_NEAR(d->position().x, 2, 1e-4);
        EXPECT_NEAR(d->position().y, 1, 1e-4);
        EXPECT_EQ(r.terrain.ContainerPointSymbol->childCount(), 0);
    }

    Registry r;
    r.terrain.AddPointMarker(1, {6500000, 150000 + 1001, 0}, 7, "9999", 0);   // 1 m beyond MapDist in Y
    r.terrain.AddPointMarker(1, {6500000 - 1000, 150000, 0}, 7, "9999", 0);   // exactly MapDist: outside
    EXPECT_EQ(r.terrain.ContainerPoint->childCount(), 0);
    EXPECT_EQ(r.terrain.ContainerPointSymbol->childCount(), 0);
    // 999 from the centre is in range; these markers come as a ring from 1.5 to 1.7 in
    // ContainerPointSymbol, and none in ContainerPoint.
    r.terrain.AddPointMarker(1, {6500000 + 999, 150000, 0}, 7, "9999", 0);
    ASSERT_EQ(r.terrain.ContainerPointSymbol->childCount(), 1);
    auto* ring = static_cast<FTGLDisk*>(r.terrain.ContainerPointSymbol->child(0));
    EXPECT_FLOAT_EQ(ring->innerRadius, 1.5f);
    EXPECT_FLOAT_EQ(ring->outerRadius, 1.7f);
    EXPECT_EQ(ring->hint, "9999");
}

TEST(SceneRegistry, PointSizeFromWarningDistance) {
    Registry r;
    struct Row {
        double warning;
        float radius;
    } rows[] = {{0, 1}, {0.5, 0.5f}, {1.5, TTerrain::kMinMarkerRadiusM}};
    for (const Row& row : rows) r.terrain.AddPointMarker(0, {6500000, 150000, 0}, 1, "p", row.warning);
    // After SetPointSize(1), warning 0 gives radius 1, warning 0.5 gives 0.5, and warning 1.5 is
    // held at kMinMarkerRadiusM.
    r.terrain.SetPointSize(1);
    for (int i = 0; i < 3; ++i)
        EXPECT_FLOAT_EQ(static_cast<scene::DiskNode*>(r.terrain.ContainerPoint->child(i))->outerRadius, rows[i].radius)
            << rows[i].warning;
    r.terrain.ShowPoints(false);
    EXPECT_FALSE(r.terrain.ContainerPoint->child(2)->visible);
}

TEST(SceneRegistry, SurfaceColourBlendingFogAndCulling) {
    Registry r;
    TTerrain& t = r.terrain;
    TQuadFreeform* mesh = t.SetSurfaceObject(102, Registry::flatMesh(0));
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->parent(), t.ContainerTerrain);
    r.fogChecked = true;
    // Alpha 0.999, below 1, switches to transparent blending, and fogChecked turns FlyFog on from
    // 20 to 300.
    t.SetSurfaceColor(102, {0.2f, 0.3f, 0.4f, 0.999f}, true);
    EXPECT_EQ(mesh->material.blending, scene::Blending::Transparent);
    EXPECT_EQ(mesh->material.back.diffuse, (Color{0.2f, 0.3f, 0.4f, 0.999f}));
    EXPECT_TRUE(t.FlyFog.enabled);
    EXPECT_EQ(t.FlyFog.start, 20);
    EXPECT_EQ(t.FlyFog.end, 300);
    r.fogChecked = false;
    // Full alpha goes back to opaque, false hides the mesh, and with fogChecked now off FlyFog is
    // disabled.
    t.SetSurfaceColor(102, {0.2f, 0.3f, 0.4f, 1}, false);
    EXPECT_EQ(mesh->material.blending, scene::Blending::Opaque);
    EXPECT_FALSE(mesh->visible);
    EXPECT_FALSE(t.FlyFog.enabled);

    // CullingSurfaceIndex names the surface the check box handler changes; a checked backside box
    // turns culling off.
    t.CullingSurfaceIndex = 102;
    r.backside = true;
    t.CheckBoxBackFaceCullingClick();
    EXPECT_EQ(mesh->material.culling, scene::FaceCulling::None);
    r.backside = false;
    t.CheckBoxBackFaceCullingClick();
    EXPECT_EQ(mesh->material.culling, scene::FaceCulling::Cull);

    // Removing a surface frees its slot and takes the mesh out of ContainerTerrain.
    t.RemoveSurface(102);
    EXPECT_EQ(t.SurfaceObjects[102], nullptr);
    EXPECT_EQ(t.ContainerTerrain->childCount(), 0);
}

TEST(SceneRegistry, CountsIncludeTheRootAndNestedMeshes) {
    auto root = std::make_unique<TQuadFreeform>();
    root->meshObjects.push_back({"a", std::vector<Vec3>(9), {}, {}, true});
    root->meshObjects.push_back({"b", std::vector<Vec3>(4), {}, {}, true});
    auto* child = root->addNew<scene::MeshNode>();
    child->meshObjects.push_back({"c", std::vector<Vec3>(6), {}, {}, true});
    auto* lines = root->addNew<FTGLLines>();
    lines->addNode({}), lines->addNode({}), lines->addNode({});
    root->addNew<FTGLLines2>();   // not a scene line
    root->addNew<FTGLDisk>();
    // The second argument is a running total: 10 plus the root and the nested mesh makes 12.
    EXPECT_EQ(TTerrain::CountFreeFormObjects(*root, 10), 12);
    // Triangles are vertices over three, rounded down: 9 gives 3, 4 gives 1, 6 in the nested mesh
    // gives 2.
    EXPECT_EQ(TTerrain::CountTriangles(*root, 0), 3 + 1 + 2);
    // Only the FTGLLines counts as a line; its three nodes plus the starting 1 make 4.
    EXPECT_EQ(TTerrain::CountLineObjects(*root, 0), 1);
    EXPECT_EQ(TTerrain::CountLineNodes(*root, 1), 4);
    EXPECT_EQ(TTerrain::CountDiskObjects(*lines, 0), 0);
    EXPECT_EQ(TTerrain::CountDiskObjects(*root, 0), 1);
}

TEST(SceneRegistry, AlertObjectsBlinkOnlyWhenThere) {
    Registry r;
    TTerrain& t = r.terrain;
    // With no children the timer leaves AlertObjects visible; with one it toggles each tick.
    t.AlTimerTimer();
    EXPECT_TRUE(t.AlertObjects->visible);
    t.AlertObjects->addNew<FTGLDisk>();
    t.AlTimerTimer();
    EXPECT_FALSE(t.AlertObjects->visible);
    t.AlTimerTimer();
    EXPECT_TRUE(t.AlertObjects->visible);
}

TEST(SceneRegistry, SurfaceHeightQuery) {
    Registry r;
    TTerrain& t = r.terrain;
    TWorldXYZ result{0, 0, -1}, normal;
    // An empty slot and a negative slot both answer false without any profile request.
    EXPECT_FALSE(t.QuerySurfaceHeight(110, {6500000, 150000, 0}, 0, 0, result, normal, 0, 0));
    EXPECT_TRUE(r.requests.empty());
    EXPECT_FALSE(t.QuerySurfaceHeight(-5, {6500000, 150000, 0}, 0, 0, result, normal, 0, 0));

    // World height 123.456 with the origin at Z 10.
    t.SetSurfaceObject(110, Registry::flatMesh(static_cast<float>(123.456 - 10)));
    // World (6500003, 150004) is scene (4, 3), inside the square; the query starts at scene height
    // 110, 3.456 below the surface at 113.456.
    ASSERT_TRUE(t.QuerySurfaceHeight(110, {6500003, 150004, 120}, 0, 0, result, normal, 0, -1));
    EXPECT_NEAR(result.Z, 123.456, 1e-4);
    EXPECT_TRUE(r.requests.empty());   // mode -1 leaves the profile alone
    EXPECT_FALSE(t.ProfileLines[0]->visible);

    r.guide = true;
    ASSERT_TRUE(t.QuerySurfaceHeight(110, {6500003, 150004, 120}, 50, 30, result, normal, 0, 0));
    EXPECT_NEAR(std::abs(normal.Z), 1, 1e-6);
    EXPECT_NEAR(normal.X, 0, 1e-6);
    ASSERT_EQ(r.requests.size(), 1u);
    EXPECT_NEAR(r.requests[0][0], 123.456 - 10, 1e-4);   // at the hit, in scene coordinates
    EXPECT_EQ(r.requests[0][1], 50);
    EXPECT_EQ(r.requests[0][2], 130);
    EXPECT_TRUE(t.ProfileLines[0]->visible);
    EXPECT_TRUE(t.ProfileLines[1]->visible);
    EXPECT_TRUE(t.ProfileLines[4]->visible);
    r.guide = false;
    t.QuerySurfaceHeight(110, {6500003, 150004, 120}, 50, 30, result, normal, 0, 0);
    EXPECT_FALSE(t.ProfileLines[4]->visible);

    // More than 100 m below the surface: not found. Outside the mesh: not found.
    EXPECT_FALSE(t.QuerySurfaceHeight(110, {6500003, 150004, 20}, 0, 0, result, normal, 0, -1));
    // Scene Y 300 lies outside the square's plus and minus 50.
    EXPECT_FALSE(t.QuerySurfaceHeight(110, {6500300, 150004, 120}, 0, 0, result, normal, 0, -1));

    // A mesh refilled after its first query answers from its new triangles.
    TQuadFreeform* mesh = t.SurfaceObjects[110];
    mesh->meshObjects = Registry::flatMesh(5)->meshObjects;
    mesh->structureChanged();
    // The new surface sits at scene 5, world 15, and the start at world 20 is now close enough to
    // find it.
    ASSERT_TRUE(t.QuerySurfaceHeight(110, {6500003, 150004, 20}, 0, 0, result, normal, 0, -1));
    EXPECT_NEAR(result.Z, 15, 1e-4);

    // A mesh without triangles answers nothing.
    t.SetSurfaceObject(111, std::make_unique<TQuadFreeform>());
    EXPECT_FALSE(t.QuerySurfaceHeight(111, {6500003, 150004, 20}, 0, 0, result, normal, 0, -1));
}
