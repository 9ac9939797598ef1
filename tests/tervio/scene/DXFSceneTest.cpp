// DXF drawings in the scene, from entities made here: the scene objects a scene drawing builds in
// its keeping box (per entity kind, per layer), the texts, and the primitives the background
// renderer draws.
#include "GLDXFRenderer.h"
#include "FileDXF.h"
#include "GLDXFVectorFile.h"
#include "TerrainForm.h"

#include "../support/DxfText.h"
#include "../support/TempFolder.h"
#include "FastFileStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace {

using scene::Vec3;

// Compares component by component with one tolerance for all three axes, so a miss reports the
// axis that is off; the default 1e-3 suits positions in metres that pass through float.
void ExpectNear(Vec3 a, Vec3 b, float eps = 1e-3f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

// Owns the layer, block and entity lists that the tests fill by hand; the entities hold pointers
// into Layers, so a Drawing must outlive every scene or primitive list built from it.
struct Drawing {
    TDXFLayersList Layers;
    TDXFBlocksList Blocks;
    TDXFEntitiesList Entities;

    // Adds a layer to Layers and returns the list's pointer to it, which entities then point at
    // and which later comes back as a layer node's tag.
    TDXFLayer* Layer(const std::string& name, int color) {
        auto l = std::make_unique<TDXFLayer>();
        l->Name = name;
        l->Color = color;
        return Layers.Add(std::move(l));
    }
    // An entity on `layer` (none: no layer) with the layer's colour, or its own when given.
    template <class T>
    T& Add(TDXFLayer* layer = nullptr, int color = -1000, TDXFEntitiesList* into = nullptr) {
        // Each entity is constructed with the layer list it belongs to.
        auto e = std::make_unique<T>(&Layers);
        e->Layer = layer;
        // -1000 means no colour was given; with no colour and no layer, SetColor is not called at
        // all.
        if (color != -1000) e->SetColor(color);
        else if (layer) e->SetColor(layer->Color);
        // The reference is taken before the move, since `e` is empty once it has gone into the
        // list.
        T& ref = *e;
        (into ? into : &Entities)->Add(std::move(e));
        return ref;
    }
    // Builds the vertex list of a polyline from (point, bulge) pairs in the given order.
    static void Vertices(std::vector<std::unique_ptr<TDXFVertex>>& out, std::initializer_list<std::pair<Vec3, double>> v) {
        for (const auto& [p, bulge] : v) {
            auto vertex = std::make_unique<TDXFVertex>();
            vertex->Point = {p.x, p.y, p.z};
            vertex->Bulge = bulge;
            out.push_back(std::move(vertex));
        }
    }
};

// Builds entity points in the file's own vector type.
TAffineVector A(float x, float y, float z) { return {x, y, z}; }

// Every line object under the layer objects of `container`, in order.
std::vector<FTGLLines*> Lines(scene::Node& container) {
    // Looks only two levels down (layer nodes, then their children), so texts and meshes are
    // skipped and the order is layer order, then entity order.
    std::vector<FTGLLines*> out;
    for (int i = 0; i < container.childCount(); ++i)
        for (int k = 0; k < container.child(i)->childCount(); ++k)
            if (auto* l = dynamic_cast<FTGLLines*>(container.child(i)->child(k))) out.push_back(l);
    return out;
}

// A box 20 m wide in x and y around the origin, but 420 m tall, so in these tests only x and y
// decide what is inside.
const TKeepBox kBox{{-10, -10, -210}, {10, 10, 210}};

TEST(DXFScene, LinesArcsAndCirclesAreKeptByTheirPointsInTheBox) {
    Drawing d;
    TDXFLayer* kerb = d.Layer("KERB", 1);
    // Layer KERB has colour 1, so entities without their own colour are expected in red.
    auto& endInside = d.Add<TDXFLine>(kerb);
    endInside.Point = A(-50, 0, 0), endInside.EndPoint = A(5, 5, 1);
    auto& outside = d.Add<TDXFLine>(kerb);
    outside.Point = A(-50, 0, 0), outside.EndPoint = A(50, 0, 0);   // crosses the box, no end inside
    auto& crossingCircle = d.Add<TDXFCircle>(kerb);
    // Centre outside the box and reaching inside it: the test expects nothing built for it.
    crossingCircle.Point = A(12, 0, 0), crossingCircle.Radius = 5;
    auto& circle = d.Add<TDXFCircle>(kerb);
    circle.Point = A(1, 2, 3), circle.Radius = 2;
    auto& arc = d.Add<TDXFArc>(kerb);
    // From 350 to 10 degrees the arc wraps through zero and is expected to run on to 370 rather
    // than back the long way.
    arc.Point = A(0, 0, 0), arc.Radius = 4, arc.StartAngle = 350, arc.EndAngle = 10;
    auto& zero = d.Add<TDXFCircle>(kerb);
    // A circle of zero radius is expected to build nothing.
    zero.Point = A(0, 0, 0), zero.Radius = 0;
    scene::Node container;
    BuildDXFScene(d.Entities, container, kBox);

    const std::vector<FTGLLines*> lines = Lines(container);
    // Only the line with an end inside, the circle at (1, 2, 3) and the arc are built, in the
    // order they were added.
    ASSERT_EQ(lines.size(), 3u);
    ASSERT_EQ(lines[0]->nodes.size(), 2u);
    ExpectNear(lines[0]->nodes[1].position, {5, 5, 1});
    EXPECT_EQ(lines[0]->lineColor, (scene::Color{1, 0, 0, 1}));
    // 2π / 0.15 ≈ 41.9, so 42 steps from angle 0 to 6.15 give 42 nodes, and the closing node back
    // at angle 0 makes 43.
    ASSERT_EQ(lines[1]->nodes.size(), 43u);   // a full circle in 0.15 rad steps
    // Angle 0 on a radius 2 circle round (1, 2, 3) is (3, 2, 3), which is also where it closes.
    ExpectNear(lines[1]->nodes.front().position, {3, 2, 3});
    ExpectNear(lines[1]->nodes.back().position, {3, 2, 3});
    const auto& arcNodes = lines[2]->nodes;
    const auto at = [](double deg) {
        return Vec3{static_cast<float>(4 * std::cos(deg * std::numbers::pi / 180)),
                    static_cast<float>(4 * std::sin(deg * std::numbers::pi / 180)), 0};
    };
    ExpectNear(arcNodes.front().position, at(350));
    ExpectNear(arcNodes.back().position, at(370));
    // 20 degrees is 0.349 rad: nodes at 0, 0.15 and 0.30, then the end at 0.349.
    EXPECT_EQ(arcNodes.size(), 4u);   // 20 degrees: 0.15 rad twice, then the end
}

TEST(DXFScene, PolylinesFollowTheirVerticesBulgesAndClosing) {
    Drawing d;
    TDXFLayer* layer = d.Layer("EDGE", 3);
    auto& closed = d.Add<TDXFLwPolyline>(layer);
    // Flag 1 closes the polyline, so the first vertex is repeated at the end: three vertices give
    // four nodes.
    closed.Flags = 1;
    Drawing::Vertices(closed.Vertices, {{{0, 0, 0}, 0}, {{4, 0, 0}, 0}, {{0, 3, 0}, 0}});
    auto& bulged = d.Add<TDXFPolyline>(layer);
    // A bulge of 1 on the first vertex bends the segment to (2, 0, 1) into a half circle.
    Drawing::Vertices(bulged.Vertices, {{{0, 0, 1}, 1}, {{2, 0, 1}, 0}});
    auto& farAway = d.Add<TDXFLwPolyline>(layer);
    Drawing::Vertices(farAway.Vertices, {{{-50, 0, 0}, 0}, {{50, 0, 0}, 0}});
    // Flags 16 and 64 mark DXF polygon and polyface meshes; neither is expected to build a line
    // object.
    for (int flags : {16, 64}) {
        auto& mesh = d.Add<TDXFPolyline>(layer);
        mesh.Flags = flags;
        Drawing::Vertices(mesh.Vertices, {{{0, 0, 0}, 0}, {{1, 1, 0}, 0}});
    }
    scene::Node container;
    BuildDXFScene(d.Entities, container, kBox);
    const std::vector<FTGLLines*> lines = Lines(container);
    // Only the closed triangle and the bulged polyline remain: the far polyline has no vertex in
    // the box and both meshes are dropped.
    ASSERT_EQ(lines.size(), 2u);
    ASSERT_EQ(lines[0]->nodes.size(), 4u);
    ExpectNear(lines[0]->nodes.back().position, {0, 0, 0});
    const auto& arc = lines[1]->nodes;
    ASSERT_GT(arc.size(), 10u);
    ExpectNear(arc.front().position, {0, 0, 1});
    ExpectNear(arc.back().position, {2, 0, 1});
    // Bulge 1: the lower half circle round (1, 0).
    float lowest = 0;
    for (const auto& n : arc) {
        // Each node must lie on the unit circle round (1, 0, 1), so the bulge is drawn as a true
        // arc.
        EXPECT_NEAR(length(n.position - Vec3{1, 0, 1}), 1, 1e-4);
        lowest = std::min(lowest, n.position.y);
    }
    EXPECT_NEAR(lowest, -1, 0.01);
}

TEST(DXFScene, FacesCrossingTheBoxGoIntoTheLayerMesh) {
    Drawing d;
    TDXFLayer* ground = d.Layer("GROUND", 5);
    // Corner4 equals Corner3, so the face is a triangle, and it is expected to be built although
    // no corner is inside the box.
    auto& around = d.Add<TDXF3DFace>(ground);   // every corner outside, the triangle across the box
    around.Point = A(-100, -100, 0), around.Corner2 = A(100, -100, 0), around.Corner3 = A(0, 100, 0);
    around.Corner4 = A(0, 100, 0);
    auto& beside = d.Add<TDXF3DFace>(ground);
    beside.Point = A(20, 20, 0), beside.Corner2 = A(30, 20, 0), beside.Corner3 = A(30, 30, 0);
    scene::Node container;
    BuildDXFScene(d.Entities, container, kBox);
    // Both faces are on GROUND, but only the crossing one is built, so there is one layer node
    // holding one mesh.
    ASSERT_EQ(container.childCount(), 1);
    auto* layer = dynamic_cast<scene::MeshNode*>(container.child(0));
    ASSERT_TRUE(layer);
    ASSERT_EQ(layer->meshObjects.size(), 1u);
    const scene::MeshObject& mesh = layer->meshObjects[0];
    ASSERT_EQ(mesh.vertices.size(), 3u);
    ExpectNear(mesh.vertices[2], {0, 100, 0});
    ASSERT_EQ(mesh.normals.size(), 3u);
    // The triangle lies flat in z = 0 and winds counter-clockwise seen from above, so every vertex
    // normal points up.
    for (const Vec3& n : mesh.normals) ExpectNear(n, {0, 0, 1});
}

// Layer objects are expected in the order their layers first appear, with entities without a layer
// grouped under a null tag.
TEST(DXFScene, EachLayerGetsOneObjectInItsFirstEntitysColour) {
    Drawing d;
    TDXFLayer* red = d.Layer("RED", 1);
    TDXFLayer* blue = d.Layer("BLUE", 5);
    const auto line = [&](TDXFLayer* layer, int color) {
        auto& l = d.Add<TDXFLine>(layer, color);
        l.Point = A(0, 0, 0), l.EndPoint = A(1, 1, 0);
    };
    // -1000 takes the layer colour, so this first red line is red and the RED layer's material is
    // red.
    line(red, -1000);
    // The first BLUE entity is green, so the BLUE layer's material is expected green, not blue.
    line(blue, 3);      // its own colour: green
    line(red, 5);
    // Colour 0 with no layer is expected to give a white material for the layer-less group.
    line(nullptr, 0);   // no layer
    line(nullptr, 2);
    line(blue, -1000);
    scene::Node container;
    BuildDXFScene(d.Entities, container, kBox);
    ASSERT_EQ(container.childCount(), 3);
    struct Row {
        void* tag;
        scene::Color diffuse;
        int lines;
    } rows[] = {{red, {1, 0, 0, 0.8f}, 2}, {blue, {0, 1, 0, 0.8f}, 2}, {nullptr, {1, 1, 1, 0.8f}, 2}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        auto* layer = dynamic_cast<scene::MeshNode*>(container.child(i));
        ASSERT_TRUE(layer);
        EXPECT_EQ(layer->tagObject, rows[i].tag);
        EXPECT_EQ(layer->material.front.diffuse, rows[i].diffuse);
        EXPECT_EQ(layer->material.blending, scene::Blending::Transparent);
        EXPECT_EQ(layer->material.culling, scene::FaceCulling::Cull);
        // Each group holds two of the six lines.
        EXPECT_EQ(layer->childCount(), rows[i].lines);
    }
    // A line keeps its own colour under its layer.
    EXPECT_EQ(static_cast<FTGLLines*>(container.child(0)->child(1))->lineColor, (scene::Color{0, 0, 1, 1}));
}

TEST(DXFScene, TextsAreLaidOutFromTheirAlignmentAndHeight) {
    Drawing d;
    TDXFLayer* names = d.Layer("NAMES", 2);
    // Each text sits at (x, 1, 2), with its vertical alignment written into its string so the
    // layout can be checked against it.
    const auto text = [&](int valign, float height, float x) -> TDXFText& {
        auto& t = d.Add<TDXFText>(names);
        t.Point = A(x, 1, 2), t.Text = "KERB " + std::to_string(valign), t.Height = height, t.VAlign = valign;
        return t;
    };
    // Only this text has height 5 and a rotation, so the scale and turning checks below read it.
    text(3, 5, 0).Rotation = 90;
    text(2, 1, 1);
    text(0, 1, 2);
    text(1, 1, 3);
    text(7, 1, 4);
    // At x = 40 it is outside the box, so five texts are built, not six.
    text(3, 1, 40);   // outside the box
    scene::Node container;
    BuildDXFScene(d.Entities, container, kBox);
    ASSERT_EQ(container.childCount(), 1);
    scene::Node& layer = *container.child(0);
    ASSERT_EQ(layer.childCount(), 5);
    // Alignment 3 is expected as top, 2 as centre, and 0, 1 and the out-of-range 7 all as bottom.
    const scene::TextLayout layouts[] = {scene::TextLayout::Top, scene::TextLayout::Center, scene::TextLayout::Bottom,
                                         scene::TextLayout::Bottom, scene::TextLayout::Bottom};
    for (int i = 0; i < 5; ++i) {
        auto* t = dynamic_cast<TGLFlatText*>(layer.child(i));
        ASSERT_TRUE(t);
        EXPECT_EQ(t->layout, layouts[i]);
        EXPECT_EQ(t->alignment, scene::HudAlignment::Left);
        // Colour 2 of the NAMES layer gives yellow text.
        EXPECT_EQ(t->color, (scene::Color{1, 1, 0, 1}));
    }
    auto* top = static_cast<TGLFlatText*>(layer.child(0));
    EXPECT_EQ(top->text, "KERB 3");
    // Height 5 is expected as a scale of 0.2 on every axis.
    ExpectNear(top->scale(), {0.2f, 0.2f, 0.2f});
    ExpectNear(top->position(), {0, 1, 2});
    EXPECT_FLOAT_EQ(top->rollAngle(), 90);
    ExpectNear(top->localMatrix().transformVector({1, 0, 0}), {0, 0.2f, 0});   // reads northwards
}

// None of these three kinds gives a scene object, and the insert has no block to place.
TEST(DXFScene, PointsInsertsAndLooseVerticesBuildNothing) {
    Drawing d;
    d.Add<TDXFPoint>().Point = A(1, 1, 0);
    d.Add<TDXFVertex>().Point = A(1, 1, 0);
    auto& insert = d.Add<TDXFInsert>();
    insert.Point = A(1, 1, 0);
    scene::Node container;
    BuildDXFScene(d.Entities, container, kBox);
    EXPECT_EQ(container.childCount(), 0);
}

// --- The background renderer's primitives ---

struct DebugTexts {
    // Every message sent to DXFDebugHook while this object lives, in order.
    std::vector<std::string> texts;
    DebugTexts() {
        // The hook captures this object, so it must be set back when the object goes.
        DXFDebugHook = [this](const std::string& t) { texts.push_back(t); };
    }
    // Clears the hook so later code does not write into a destroyed object.
    ~DebugTexts() { DXFDebugHook = nullptr; }
};

TEST(DXFRenderer, DrawsEachKindAsItsPrimitive) {
    Drawing d;
    TDXFLayer* layer = d.Layer("ALL", 4);
    auto& lw = d.Add<TDXFLwPolyline>(layer);
    lw.Flags = 1;
    Drawing::Vertices(lw.Vertices, {{{0, 0, 0}, 0}, {{4, 0, 0}, 0}, {{0, 3, 0}, 0}});
    auto& open = d.Add<TDXFLwPolyline>(layer);
    Drawing::Vertices(open.Vertices, {{{0, 0, 0}, 0}, {{4, 0, 0}, 0}, {{0, 3, 0}, 0}});
    auto& mesh = d.Add<TDXFPolyline>(layer);
    mesh.Flags = 64;
    Drawing::Vertices(mesh.Vertices, {{{0, 0, 0}, 0}, {{1, 0, 0}, 0}});
    auto& line = d.Add<TDXFLine>(layer, 1);
    line.Point = A(1, 2, 3), line.EndPoint = A(4, 5, 6);
    auto& circle = d.Add<TDXFCircle>(layer);
    circle.Radius = 10;
    auto& arc = d.Add<TDXFArc>(layer);
    arc.Radius = 1, arc.StartAngle = 350, arc.EndAngle = 10;
    // A text is expected to give no primitive in this list.
    d.Add<TDXFText>(layer).Text = "not here";
    auto& face = d.Add<TDXF3DFace>(layer);
    // Point is left at its default, so the face is a unit square from the origin.
    face.Corner2 = A(1, 0, 0), face.Corner3 = A(1, 1, 0), face.Corner4 = A(0, 1, 0);
    d.Add<TDXFPoint>(layer).Point = A(7, 8, 9);
    // A block name with no block in Blocks is expected to give only a debug message.
    auto& missing = d.Add<TDXFInsert>(layer);
    missing.BlockName = "NOWHERE";
    // Made before DXFPrimitives runs so it records that call's messages.
    DebugTexts debug;
    const std::vector<TDXFPrimitive> p = DXFPrimitives(d.Entities);
    using K = TDXFPrimitive::TKind;
    // Of ten entities, the mesh polyline, the text and the missing insert give nothing, leaving
    // seven primitives in entity order.
    ASSERT_EQ(p.size(), 7u);
    EXPECT_EQ(p[0].Vertices.size(), 4u);   // closed: three segments
    EXPECT_EQ(p[1].Vertices.size(), 3u);   // open: two
    EXPECT_EQ(p[2].Vertices.size(), 2u);
    EXPECT_EQ(p[2].Color, (scene::Color{1, 0, 0, 1}));
    // 2π / 0.0393 ≈ 160 steps, plus the closing vertex, gives 161; the step is finer than the 0.15
    // rad used in the scene.
    EXPECT_EQ(p[3].Vertices.size(), 161u);   // radius 10: a vertex every 0.0393 rad
    // The arc's last vertex is its end angle, 10 degrees on the unit circle.
    ExpectNear(p[4].Vertices.back(), {static_cast<float>(std::cos(10 * std::numbers::pi / 180)),
                                      static_cast<float>(std::sin(10 * std::numbers::pi / 180)), 0});
    EXPECT_EQ(p[5].Kind, K::Quad);
    EXPECT_EQ(p[5].Vertices.size(), 4u);
    EXPECT_EQ(p[6].Kind, K::Point);
    // Layer colour 4 gives cyan to entities without their own colour.
    EXPECT_EQ(p[0].Color, (scene::Color{0, 1, 1, 1}));
    // The French message is the mesh polyline being ignored.
    EXPECT_EQ(debug.texts, (std::vector<std::string>{"Polyligne non standard ignorée.", "Block not found : NOWHERE"}));
}

TEST(DXFRenderer, InsertsPlaceTheirBlockAndAnInsertOfItselfIsDrawnOnce) {
    Drawing d;
    // The block gets the drawing's layer and block lists, as inserts need Blocks to find it.
    auto block = std::make_unique<TDXFBlock>(&d.Layers, &d.Blocks);
    block->Name = "MARK";
    block->BasePoint = A(1, 0, 0);
    auto& inBlock = d.Add<TDXFLine>(nullptr, 2, &block->Entities);
    inBlock.Point = A(1, 0, 0), inBlock.EndPoint = A(2, 0, 0);
    // An insert of MARK inside MARK itself; the result below must still be a single line, so a
    // block is not expanded again within itself.
    auto self = std::make_unique<TDXFInsert>(&d.Layers, &d.Blocks);
    self->BlockName = "MARK";
    block->Entities.Add(std::move(self));
    d.Blocks.Add(std::move(block));

    auto insert = std::make_unique<TDXFInsert>(&d.Layers, &d.Blocks);
    insert->BlockName = "MARK";
    insert->Point = A(10, 20, 5);
    insert->Rotation = 90;
    // With rotation 90, only the x scale acts on this x-only line; y and z scales have nothing to
    // stretch.
    insert->XScale = 1, insert->YScale = 2, insert->ZScale = 3;
    d.Entities.Add(std::move(insert));
    const std::vector<TDXFPrimitive> p = DXFPrimitives(d.Entities);
    ASSERT_EQ(p.size(), 1u);
    ASSERT_EQ(p[0].Vertices.size(), 2u);
    // Block (1, 0) is its base point: the insertion point; (2, 0) one unit along x, turned north.
    ExpectNear(p[0].Vertices[0], {10, 20, 5});
    // (2, 0) minus base point (1, 0) is (1, 0), times x scale 1, turned 90 degrees to (0, 1), plus
    // (10, 20, 5) gives (10, 21, 5).
    ExpectNear(p[0].Vertices[1], {10, 21, 5});
    // The block line's own colour 2 is kept through the insert.
    EXPECT_EQ(p[0].Color, (scene::Color{1, 1, 0, 1}));

    // The scale on y: a block line along y, inserted unrotated.
    Drawing e;
    auto tall = std::make_unique<TDXFBlock>(&e.Layers, &e.Blocks);
    tall->Name = "TALL";
    auto& up = e.Add<TDXFLine>(nullptr, 1, &tall->Entities);
    // Point is left at the origin, so only the end tests the scale.
    up.EndPoint = A(0, 1, 1);
    e.Blocks.Add(std::move(tall));
    auto scaled = std::make_unique<TDXFInsert>(&e.Layers, &e.Blocks);
    scaled->BlockName = "TALL";
    scaled->YScale = 2, scaled->ZScale = 3;
    e.Entities.Add(std::move(scaled));
    const std::vector<TDXFPrimitive> q = DXFPrimitives(e.Entities);
    ASSERT_EQ(q.size(), 1u);
    // (0, 1, 1) scaled by y 2 and z 3 is (0, 2, 3).
    ExpectNear(q[0].Vertices[1], {0, 2, 3});
}

// A block is turned the way the file means also when the drawing is read with x and y exchanged
// (x the northing, as this project's drawings are): a 10 m arrow along the file's x, inserted at
// 30 degrees with x scale 2, points N30E 20 m long. Read as it stands, the same file turns it
// counter-clockwise from the easting.
TEST(DXFRenderer, InsertsTurnAsTheFileMeansWhicheverAxisOrderItIsReadIn) {
    using dxftext::Group;
    // A block ARROW with a 10 m line along x from its origin, and one insert of it at (100, 200,
    // 0) with x scale 2 and rotation 30.
    const std::string text = Group(0, "SECTION") + Group(2, "BLOCKS") + Group(0, "BLOCK") + Group(2, "ARROW") +
                             Group(10, 0.0) + Group(20, 0.0) + Group(30, 0.0) + Group(0, "LINE") + Group(10, 0.0) +
                             Group(20, 0.0) + Group(30, 0.0) + Group(11, 10.0) + Group(21, 0.0) + Group(31, 0.0) +
                             Group(0, "ENDBLK") + Group(0, "ENDSEC") + Group(0, "SECTION") + Group(2, "ENTITIES") +
                             Group(0, "INSERT") + Group(2, "ARROW") + Group(10, 100.0) + Group(20, 200.0) +
                             Group(30, 0.0) + Group(41, 2.0) + Group(50, 30.0) + Group(0, "ENDSEC") + Group(0, "EOF");
    // The scaled arrow is 20 m long: turned 30 degrees it spans 20 cos 30 ≈ 17.32 along one axis
    // and 20 sin 30 = 10 along the other.
    const float c = 20 * std::cos(30 * std::numbers::pi_v<float> / 180), s = 10;
    struct Case {
        bool xIsEasting;
        Vec3 start, end;   // model x east, y north
    };
    // Read with x as northing, the insert sits at east 200, north 100 and its end moves 10 east
    // and 17.32 north; read with x as easting it moves 17.32 east and 10 north.
    for (const Case& k : {Case{false, {200, 100, 0}, {200 + s, 100 + c, 0}}, Case{true, {100, 200, 0}, {100 + c, 200 + s, 0}}}) {
        SCOPED_TRACE(k.xIsEasting);
        TFileDXF file;
        // Zero so the load does not pause after it finishes.
        file.DonePauseMs = 0;
        TTerrainOrigin origin;
        // Discards the origin's debug output during the read.
        origin.OnDebug = [](const std::string&) {};
        platform::TMemoryStream in(text);
        // The last argument chooses whether the file's x is read as easting.
        file.LoadFromStream(in, origin, false, k.xIsEasting);
        const std::vector<TDXFPrimitive> p = DXFPrimitives(*file.Entities);
        ASSERT_EQ(p.size(), 1u);
        ASSERT_EQ(p[0].Vertices.size(), 2u);
        ExpectNear(p[0].Vertices[0], k.start);
        ExpectNear(p[0].Vertices[1], k.end);
    }
}

// --- Drawings read from files into the scene ---

constexpr double kN = 6500000, kE = 150000;

// A drawing in grid coordinates (x easting, y northing): the layers KERB (red) and GROUND (blue),
// a KERB line near the origin, a GROUND face there, a KERB line 500 m east and a text.
std::string DrawingText(bool complete = true) {
    using dxftext::Group;
    // The layer table gives KERB colour 1 and GROUND colour 5 through group 62.
    std::string t = Group(0, "SECTION") + Group(2, "TABLES") + Group(0, "TABLE") + Group(2, "LAYER");
    for (const auto& [name, color] : {std::pair{"KERB", 1}, std::pair{"GROUND", 5}})
        t += Group(0, "LAYER") + Group(2, name) + Group(62, std::to_string(color));
    t += Group(0, "ENDTAB") + Group(0, "ENDSEC") + Group(0, "SECTION") + Group(2, "ENTITIES");
    const auto line = [&](double e0, double n0, double e1, double n1) {
        t += Group(0, "LINE") + Group(8, "KERB") + Group(10, kE + e0) + Group(20, kN + n0) + Group(30, 1.0) +
             Group(11, kE + e1) + Group(21, kN + n1) + Group(31, 1.0);
    };
    // The near KERB line runs from (1, 1) to (2, 2) at height 1, relative to the origin.
    line(1, 1, 2, 2);
    t += Group(0, "3DFACE") + Group(8, "GROUND") + Group(10, kE) + Group(20, kN) + Group(30, 0.0) + Group(11, kE + 4) +
         Group(21, kN) + Group(31, 0.0) + Group(12, kE + 4) + Group(22, kN + 4) + Group(32, 0.0) + Group(13, kE) +
         Group(23, kN + 4) + Group(33, 0.0);
    // This KERB line is 500 m east, beyond what is built around the origin.
    line(500, 0, 501, 0);
    t += Group(0, "TEXT") + Group(8, "KERB") + Group(10, kE + 3) + Group(20, kN + 3) + Group(30, 0.0) +
         Group(40, 5.0) + Group(1, "KERB A");
    // When not complete, the file ends in a LINE whose x value "1.5x" is not a number, with no
    // ENDSEC or EOF, so reading it is expected to throw EConvertError.
    if (!complete) return t + Group(0, "LINE") + Group(8, "KERB") + Group(10, "1.5x");
    return t + Group(0, "ENDSEC") + Group(0, "EOF");
}

struct DXFDrawings : ::testing::Test {
    TempFolder dir;
    // X is the northing and Y the easting here; moving Y moves the machine east.
    TWorldXYZ centre{kN, kE, 0};
    std::vector<std::string> shown;        // "+NAME" shown, "-" hidden
    std::vector<std::string> messages;
    // Run from each progress message, so a test can act in the middle of a read.
    std::function<void()> duringRead;
    std::unique_ptr<TTerrain> terrain;

    void SetUp() override {
        TTerrainHost host;
        // The callbacks read the fixture's fields each time, so a test changes what the terrain
        // sees by changing centre.
        host.CenterPos = [this] { return centre; };
        host.MapDist = [] { return 50.0; };
        host.ShowDxfProgress = [this](const std::string& name, bool on) { shown.push_back(on ? "+" + name : "-"); };
        host.DxfProgress = [this](const std::string& msg, int, int) {
            messages.push_back(msg);
            if (duringRead) duringRead();
        };
        terrain = std::make_unique<TTerrain>(std::move(host));
        terrain->FormCreate();
        terrain->Origin.OnDebug = [](const std::string&) {};
        // Puts the origin at the drawings' kN, kE, so drawing offsets become scene positions.
        terrain->Origin.SetOrigin(kOriginPriorityProjectFile, "test", kN, kE, 0);
    }
    void TearDown() override { terrain->FormDestroy(); }
    scene::Node& Drawings() { return *terrain->DXFTest; }
};

TEST_F(DXFDrawings, ASceneDrawingIsReadOnceAndBuiltAgainAroundTheMachine) {
    const std::string path = dir.write("PLAN!E.DXF", DrawingText());
    terrain->LoadDXFScene(path, true);
    // The progress is shown under the file's name and then hidden once.
    EXPECT_EQ(shown, (std::vector<std::string>{"+PLAN!E.DXF", "-"}));
    EXPECT_NE(std::find(messages.begin(), messages.end(), "Reading entities..."), messages.end());
    EXPECT_EQ(messages.back(), "Done");
    TGLDXFFile* drawing = terrain->FindDXFFile(path);
    ASSERT_TRUE(drawing);
    ASSERT_EQ(Drawings().childCount(), 1);
    scene::Node& container = *Drawings().child(0);
    EXPECT_EQ(container.tagObject, drawing);
    // KERB (its near line and text) and GROUND (the face's first triangle); the far line is not built.
    ASSERT_EQ(container.childCount(), 2);
    auto* kerb = static_cast<const TDXFLayer*>(container.child(0)->tagObject);
    ASSERT_TRUE(kerb);
    EXPECT_EQ(kerb->Name, "KERB");
    EXPECT_EQ(kerb, drawing->DXF->Layers->FindLayer("KERB"));
    ASSERT_EQ(Lines(container).size(), 1u);
    // Grid (kE + 1, kN + 1, 1) becomes (1, 1, 1) once the origin is taken off.
    ExpectNear(Lines(container)[0]->nodes[0].position, {1, 1, 1});
    EXPECT_EQ(static_cast<scene::MeshNode*>(container.child(1))->meshObjects[0].vertices.size(), 3u);
    EXPECT_TRUE(dynamic_cast<TGLFlatText*>(container.child(0)->child(1)));

    // The machine moved east; the file changed meanwhile but is not read again.
    dir.write("PLAN!E.DXF", "garbage");
    shown.clear();
    centre.Y = kE + 480;
    std::string lower = path;
    // Swaps the last 10 characters, the file name, for its lower-case form; the drawing is
    // expected to be found under it all the same.
    lower.replace(lower.size() - 10, 10, "plan!e.dxf");
    terrain->LoadDXFScene(lower, true);
    EXPECT_TRUE(shown.empty());
    ASSERT_EQ(Drawings().childCount(), 1);
    ASSERT_EQ(Lines(*Drawings().child(0)).size(), 1u);
    ExpectNear(Lines(*Drawings().child(0))[0]->nodes[0].position, {500, 0, 1});

    // A container that went is built anew.
    Drawings().deleteChildren();
    terrain->LoadDXFScene(path, true);
    ASSERT_EQ(Drawings().childCount(), 1);
    EXPECT_EQ(Drawings().child(0)->tagObject, drawing);
}

TEST_F(DXFDrawings, ABackgroundDrawingIsShownWholeOnceWithItsTexts) {
    const std::string path = dir.write("MAP!BG.DXF", DrawingText());
    terrain->LoadBackgroundDXF(path, true);
    // The second load of the same path is expected to show no progress and add no second renderer.
    terrain->LoadBackgroundDXF(path, true);
    EXPECT_EQ(shown, (std::vector<std::string>{"+MAP!BG.DXF", "-"}));
    ASSERT_EQ(terrain->ContainerBGDXF->childCount(), 1);
    auto* renderer = dynamic_cast<TGLDXFRenderer*>(terrain->ContainerBGDXF->child(0));
    ASSERT_TRUE(renderer);
    // The background takes every primitive with no box, so the far line counts too; the text is
    // not a primitive.
    EXPECT_EQ(renderer->Primitives().size(), 3u);   // both lines and the face: no box
    ASSERT_EQ(renderer->childCount(), 1);
    auto* text = dynamic_cast<TGLFlatText*>(renderer->child(0));
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text, "KERB A");
    // Background texts get the same 0.2 scale as scene texts of height 5.
    ExpectNear(text->scale(), {0.2f, 0.2f, 0.2f});
    EXPECT_EQ(Drawings().childCount(), 0);

    // Clearing empties the background container and forgets the file, so the next load reads it
    // afresh.
    terrain->ClearDXFDrawings();
    EXPECT_EQ(terrain->ContainerBGDXF->childCount(), 0);
    EXPECT_FALSE(terrain->FindDXFFile(path));
    terrain->LoadBackgroundDXF(path, true);   // read again after clearing
    EXPECT_EQ(terrain->ContainerBGDXF->childCount(), 1);
}

TEST_F(DXFDrawings, FailedReadsLeaveNothingAndAreTriedAgain) {
    // A missing file throws before any progress is shown and registers nothing.
    EXPECT_THROW(terrain->LoadDXFScene(dir.file("NONE!E.DXF"), true), platform::EFOpenError);
    EXPECT_TRUE(shown.empty());
    EXPECT_TRUE(terrain->DXFFiles.empty());

    const std::string path = dir.write("CUT!E.DXF", DrawingText(false));
    // The truncated file is shown while read, then the error leaves no drawing and no scene
    // object.
    EXPECT_THROW(terrain->LoadDXFScene(path, true), EConvertError);
    EXPECT_EQ(shown, (std::vector<std::string>{"+CUT!E.DXF", "-"}));
    EXPECT_FALSE(terrain->FindDXFFile(path));
    EXPECT_EQ(Drawings().childCount(), 0);
    // The failed scene load did not cache the file, so the background load reads it again and
    // fails the same way.
    EXPECT_THROW(terrain->LoadBackgroundDXF(path, true), EConvertError);
    EXPECT_EQ(terrain->ContainerBGDXF->childCount(), 0);

    // Once the file is whole, the same path loads, so failures are not kept.
    dir.write("CUT!E.DXF", DrawingText());
    terrain->LoadDXFScene(path, true);
    EXPECT_TRUE(terrain->FindDXFFile(path));
    EXPECT_EQ(Drawings().childCount(), 1);
}

// Clearing the drawings while one is read (a timer of the main window) waits for the read.
TEST_F(DXFDrawings, ClearingDuringAReadWaitsForIt) {
    const std::string bg = dir.write("MAP!BG.DXF", DrawingText());
    terrain->LoadBackgroundDXF(bg, true);
    int clears = 0;
    // The first progress message asks to clear; this and every later message still see both
    // drawings, the background and the one being read.
    duringRead = [&] {
        if (clears++ == 0) terrain->ClearDXFDrawings();
        EXPECT_EQ(terrain->DXFFiles.size(), 2u);
    };
    terrain->LoadDXFScene(dir.write("PLAN!E.DXF", DrawingText()), true);
    // More than one call shows the read went on after the clear was asked for.
    EXPECT_GT(clears, 1);
    // Once the read is over, the clear has taken effect: no files, no scene containers and no
    // background objects.
    EXPECT_TRUE(terrain->DXFFiles.empty());
    EXPECT_EQ(Drawings().childCount(), 0);
    EXPECT_EQ(terrain->ContainerBGDXF->childCount(), 0);
}

}  // namespace
