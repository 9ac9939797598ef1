// The DXF drawing model and its file reader on hand-written groups: line ends and group rules, the
// exchange of x and y and the conversion to scene-local coordinates, layer colours, face
// orientation, polylines, the writer, the section search, progress and the origin probe.
#include "FastFileStream.h"
#include "FileDXF.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <string>
#include <vector>

using platform::TMemoryStream;

namespace {

// Builds one group as the reader expects it: the code right-aligned in three columns by %3d, then
// the value, each on its own LF-ended line. For example, G(8, "A") gives "  8\nA\n".
std::string G(int code, const std::string& value) {
    char c[16];
    std::snprintf(c, sizeof c, "%3d", code);
    return std::string(c) + "\n" + value + "\n";
}
// Wraps a body between the 0 SECTION / 2 name pair and 0 ENDSEC, with no check on what the body
// holds.
std::string Section(const std::string& name, const std::string& body) {
    return G(0, "SECTION") + G(2, name) + body + G(0, "ENDSEC");
}
// Lays out TABLES, BLOCKS and ENTITIES in that order and ends with 0 EOF. No HEADER is made, so a
// test that needs extents puts one in front itself.
std::string Drawing(const std::string& entities, const std::string& tables = "", const std::string& blocks = "") {
    return Section("TABLES", tables) + Section("BLOCKS", blocks) + Section("ENTITIES", entities) + G(0, "EOF");
}
// A LAYER table entry with flags 70 set to 0 and its colour in 62.
std::string Layer(const std::string& name, int color) { return G(0, "LAYER") + G(2, name) + G(70, "0") + G(62, std::to_string(color)); }
// Extra groups go between the entity name and the coordinates, so a layer or colour is read before
// the points. Both z values are written as 0. std::to_string writes six decimals, as in
// "1.000000".
std::string Line(double x1, double y1, double x2, double y2, const std::string& extra = "") {
    return G(0, "LINE") + extra + G(10, std::to_string(x1)) + G(20, std::to_string(y1)) + G(30, "0") +
           G(11, std::to_string(x2)) + G(21, std::to_string(y2)) + G(31, "0");
}

// Reads one object's groups from text (the object's own "0 NAME" already taken).
template <class T>
void LoadObject(T& object, const std::string& groups, bool xIsEasting = true, TTerrainOrigin* origin = nullptr,
                bool toLocal = false) {
    // Used when no origin is passed, so each such load starts from a default origin that the test
    // never sees.
    TTerrainOrigin none;
    // The trailing 0 NEXT group gives the object a group that ends it. Without it the object would
    // run off the end of the stream.
    TMemoryStream s(groups + G(0, "NEXT"));
    // The argument order is stream, origin, toLocal, xIsEasting; the whole-file loads below use
    // the same order.
    object.LoadFromStream(s, origin ? *origin : none, toLocal, xIsEasting);
    int code = -1;
    std::string value;
    object.ReadGroup(code, value);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(value, "NEXT");   // the ending group is left for whoever reads on
}

// Holds one load's file together with the origin it fills, every progress report as a (message,
// position) pair, each debug-hook line and the text of a caught EConvertError.
struct Loaded {
    TFileDXF file;
    TTerrainOrigin origin;
    std::vector<std::pair<std::string, int>> progress;
    std::vector<std::string> debug;
    std::string error;
};

// Loads a whole drawing with conversion to scene-local coordinates. It collects the reports into l
// and turns a conversion error into l.error, so a test checks the error text instead of catching.
void Load(Loaded& l, const std::string& text, bool xIsEasting = true) {
    l.file.DonePauseMs = 0;
    // Every report is expected to use a maximum of 100, so the positions recorded are percentages.
    l.file.OnProgress = [&l](const std::string& msg, int pos, int max) {
        EXPECT_EQ(max, 100);
        l.progress.emplace_back(msg, pos);
    };
    // DXFDebugHook is global and its lambda holds l by reference. It is cleared after the load so
    // that later loads do not write into a Loaded that no longer exists.
    DXFDebugHook = [&l](const std::string& t) { l.debug.push_back(t); };
    TMemoryStream s(text);
    try {
        l.file.LoadFromStream(s, l.origin, true, xIsEasting);
    } catch (const EConvertError& e) {
        l.error = e.what();
    }
    DXFDebugHook = nullptr;
}

void ExpectVec(const TAffineVector& v, float x, float y, float z) {
    EXPECT_FLOAT_EQ(v.x, x);
    EXPECT_FLOAT_EQ(v.y, y);
    EXPECT_FLOAT_EQ(v.z, z);
}

// Each row lists the groups that must read cleanly, then one more ReadGroup must throw.
// Well-formed rows throw too, because their text simply ends without an EOF group. In "but not
// after EOF", the blank line after EOF is taken as a code and rejected.
TEST(DxfDrawingGroups, LinesAndGroupCodes) {
    struct Row {
        const char* legend;
        std::string text;
        std::vector<std::pair<int, std::string>> groups;   // read before the error (if any)
        bool error;
    };
    // One byte over kDXFMaxLineBytes; the row with exactly the limit must still be read whole.
    const std::string big(kDXFMaxLineBytes + 1, 'x');
    const Row rows[] = {
        {"LF", "  0\nLINE\n  8\nA\n", {{0, "LINE"}, {8, "A"}}, true},
        {"CR", "0\rLINE\r8\rA\r", {{0, "LINE"}, {8, "A"}}, true},
        {"CRLF", "0\r\nLINE\r\n8\r\nA", {{0, "LINE"}, {8, "A"}}, true},
        {"byte 26 ends a line", std::string("0\x1ALINE\n"), {{0, "LINE"}}, true},
        {"blank lines before a code are skipped", "0\nA\n\n   \n\t\n8\nB\n", {{0, "A"}, {8, "B"}}, true},
        {"but not after EOF", "0\nEOF\n\n8\nB\n", {{0, "EOF"}}, true},
        {"the value is not trimmed", "1\n  padded text  \n", {{1, "  padded text  "}}, true},
        {"an empty value line is a value", "1\n\n2\nX\n", {{1, ""}, {2, "X"}}, true},
        {"a code with a letter", "8x\nA\n", {}, true},
        {"a code with trailing text", "8 8\nA\n", {}, true},
        {"a line beyond the limit", "1\n" + big + "\n", {}, true},
        {"a line at the limit", "1\n" + std::string(kDXFMaxLineBytes, 'y') + "\n", {{1, std::string(kDXFMaxLineBytes, 'y')}}, true},
    };
    // Each row gets a fresh stream and a bare TDXFIOObject whose Stream is set by hand, so only
    // the group reader is tested.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.legend);
        TMemoryStream s(r.text);
        TDXFIOObject o;
        o.Stream = &s;
        int code = 0;
        std::string value;
        for (const auto& [c, v] : r.groups) {
            ASSERT_NO_THROW(o.ReadGroup(code, value));
            EXPECT_EQ(code, c);
            EXPECT_EQ(value, v);
        }
        // For the LF row, for instance: after 0 LINE and 8 A the stream is empty, so the third
        // read throws.
        EXPECT_THROW(o.ReadGroup(code, value), EConvertError);
    }
}

// Numeric values may carry spaces around them. A decimal comma, letters, an empty value, a
// fractional colour index and a value beyond float range are all rejected.
TEST(DxfDrawingGroups, NumbersMayBePaddedButNothingElse) {
    TDXFCircle c;
    LoadObject(c, G(40, "  2.5  ") + G(62, " 3 "));
    EXPECT_FLOAT_EQ(c.Radius, 2.5f);
    EXPECT_EQ(c.ColorIndex, 3);
    // 1e300 does not fit the float Radius; it must raise an error rather than be stored as
    // infinity.
    for (const std::string& bad : {G(40, "2,5"), G(40, "abc"), G(40, ""), G(62, "3.5"), G(40, "1e300")}) {
        TDXFCircle d;
        TTerrainOrigin o;
        TMemoryStream s(bad + G(0, "X"));
        // Loaded directly rather than through LoadObject, because the throw leaves no ending group
        // to check.
        EXPECT_THROW(d.LoadFromStream(s, o, false, true), EConvertError) << bad;
    }
}

TEST(DxfDrawingModel, AxisExchangeAndLocalConversion) {
    TTerrainOrigin origin;
    // The world origin is X = 6000000 north, Y = 400000 east, Z = 100.
    origin.SetOrigin(kOriginPriorityGnss, "test", 6000000, 400000, 100);   // X north, Y east

    TDXFLine swapped;
    // With xIsEasting false, code 10 lands in y and 20 in x, so (1, 2, 3) becomes (2, 1, 3); z
    // never moves.
    LoadObject(swapped, G(10, "1") + G(20, "2") + G(30, "3") + G(11, "3") + G(21, "4") + G(31, "5"), false);
    ExpectVec(swapped.Point, 2, 1, 3);
    ExpectVec(swapped.EndPoint, 4, 3, 5);

    TDXFLine local;
    // Local conversion subtracts the origin with x as the easting. 400010 - 400000 = 10 and
    // 6000020 - 6000000 = 20 give x and y. For z, 103 - 100 = 3 and 0 - 100 = -100.
    LoadObject(local, G(10, "400010") + G(20, "6000020") + G(30, "103") + G(11, "400011") + G(21, "6000021") + G(31, "0"), true, &origin, true);
    ExpectVec(local.Point, 10, 20, 3);
    ExpectVec(local.EndPoint, 11, 21, -100);

    // Angles, radii and scales are never exchanged.
    TDXFArc arc;
    // No 30 group is given, so the centre's z stays 0 after the exchange.
    LoadObject(arc, G(10, "1") + G(20, "2") + G(40, "5") + G(50, "10") + G(51, "80"), false);
    ExpectVec(arc.Point, 2, 1, 0);
    EXPECT_FLOAT_EQ(arc.Radius, 5);
    EXPECT_FLOAT_EQ(arc.StartAngle, 10);
    EXPECT_FLOAT_EQ(arc.EndAngle, 80);

    // The probe point is world X (north), Y (east): exchanged when x is the easting.
    TDXFOrigoPoint probe;
    // The probe keeps world doubles without subtracting the origin even though toLocal is true.
    // The easting from 10 goes to Y and the northing from 20 goes to X.
    LoadObject(probe, G(10, "400010.5") + G(20, "6000020.25") + G(30, "7"), true, &origin, true);
    EXPECT_DOUBLE_EQ(probe.X, 6000020.25);
    EXPECT_DOUBLE_EQ(probe.Y, 400010.5);
    EXPECT_DOUBLE_EQ(probe.Z, 7);

    // A block's base point is exchanged but never made local.
    TDXFBlock block;
    // Loaded with toLocal true and xIsEasting false, so only the exchange applies to the base
    // point.
    TMemoryStream s(G(2, "B") + G(10, "1") + G(20, "2") + G(30, "3") + G(0, "ENDBLK"));
    block.LoadFromStream(s, origin, true, false);
    ExpectVec(block.BasePoint, 2, 1, 3);
}

TEST(DxfDrawingModel, LayerColoursAndNames) {
    TDXFLayersList layers;
    // Two layers share the name L3, with colours 3 and then 7. "Off" has a negative colour.
    for (auto [name, color] : {std::pair{"L3", 3}, std::pair{"Off", -5}, std::pair{"L3", 7}}) {
        auto l = std::make_unique<TDXFLayer>();
        l->Name = name, l->Color = color;
        layers.Add(std::move(l));
    }
    struct Row {
        const char* legend;
        std::string groups;
        int32_t colorIndex;
        bool layerFound;
        TAciColor rgb;
    };
    const TAciColor white{1, 1, 1};
    // colorIndex is the entity's own 62 when present, otherwise the layer's colour. 256 stays as
    // the index while its RGB comes from the layer. The layer Off's -5 gives the RGB of index 5.
    // An index beyond the table, or no colour at all, gives white.
    const Row rows[] = {
        {"the layer gives its colour", G(8, "L3"), 3, true, AciColors[3]},
        {"a later 62 overrides it", G(8, "L3") + G(62, "5"), 5, true, AciColors[5]},
        {"an earlier 62 wins", G(62, "5") + G(8, "L3"), 5, true, AciColors[5]},
        {"layer names match exactly", G(8, "l3"), 0, false, white},
        {"no layer, no colour: white", "", 0, false, white},
        {"by layer takes the layer's colour", G(62, "256") + G(8, "L3"), 256, true, AciColors[3]},
        {"by layer without a layer is white", G(62, "256"), 256, false, white},
        {"a switched-off layer's colour", G(8, "Off"), -5, true, AciColors[5]},
        {"beyond the table is white", G(62, "300"), 300, false, white},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.legend);
        // The entity gets the layer list so that group 8 can resolve to a layer pointer.
        TDXFLine e(&layers);
        LoadObject(e, r.groups);
        EXPECT_EQ(e.ColorIndex, r.colorIndex);
        EXPECT_EQ(e.Layer != nullptr, r.layerFound);
        // The L3 match must be the colour-3 layer added first, never the later colour-7 one.
        if (e.Layer && e.Layer->Name == "L3") {
            EXPECT_EQ(e.Layer, layers.Items(0));   // the first layer of a name wins
        }
        // Compared component by component rather than as whole TAciColor values.
        const TAciColor c = EntityRGB(e);
        EXPECT_EQ(c.r, r.rgb.r);
        EXPECT_EQ(c.g, r.rgb.g);
        EXPECT_EQ(c.b, r.rgb.b);
    }
}

// Both registries look names up without regard to case. SOLID is read by the 3DFACE class. The
// probe registry builds an origin probe for every point-bearing kind listed and holds no face or
// polyline kinds, which is why the origin test passes over a 3DFACE.
TEST(DxfDrawingModel, RegistriesIgnoreCase) {
    EXPECT_NE(dynamic_cast<TDXFLine*>(DXFEntityClasses().Create("line", nullptr, nullptr).get()), nullptr);
    EXPECT_NE(dynamic_cast<TDXF3DFace*>(DXFEntityClasses().Create("Solid", nullptr, nullptr).get()), nullptr);
    EXPECT_EQ(DXFEntityClasses().Create("ELLIPSE", nullptr, nullptr), nullptr);
    for (const char* name : {"ARC", "CIRCLE", "INSERT", "LINE", "POINT", "TEXT", "vertex"})
        EXPECT_NE(dynamic_cast<TDXFOrigoPoint*>(DXFProbeClasses().Create(name, nullptr, nullptr).get()), nullptr) << name;
    for (const char* name : {"3DFACE", "POLYLINE", "LWPOLYLINE", "SOLID"}) EXPECT_FALSE(DXFProbeClasses().Contains(name)) << name;
}

TEST(DxfDrawingModel, FacesFaceUp) {
    // Corner i uses codes 10+i, 20+i and 30+i. For example, the third corner (i = 2) is written as
    // 12, 22 and 32.
    auto corners = [](std::vector<std::array<float, 3>> c) {
        std::string s;
        for (size_t i = 0; i < c.size(); ++i)
            for (int k = 0; k < 3; ++k) s += G(10 + static_cast<int>(i) + 10 * k, std::to_string(c[i][static_cast<size_t>(k)]));
        return s;
    };
    struct Row {
        const char* legend;
        const char* kind;
        std::vector<std::array<float, 3>> file;
        std::vector<std::array<float, 3>> kept;
    };
    // Seen from +z, a clockwise face has corners 1-2 and 3-4 exchanged, which keeps a quad's
    // outline and turns it anticlockwise. A vertical face has no up side and is left alone. A
    // SOLID's corners 3 and 4 are exchanged so that its zig-zag order becomes an outline.
    const Row rows[] = {
        {"anticlockwise stays", "3DFACE", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 1, 0}}, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 1, 0}}},
        {"clockwise: 1 and 2 exchanged", "3DFACE", {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 0, 0}}, {{0, 1, 0}, {0, 0, 0}, {1, 0, 0}, {1, 0, 0}}},
        {"vertical stays", "3DFACE", {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {1, 0, 1}}, {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {1, 0, 1}}},
        {"clockwise quad keeps its outline", "3DFACE", {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}, {{0, 1, 0}, {0, 0, 0}, {1, 0, 0}, {1, 1, 0}}},
        {"a solid's zig-zag becomes an outline", "SOLID", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.legend);
        auto e = DXFEntityClasses().Create(r.kind, nullptr, nullptr);
        auto* f = dynamic_cast<TDXF3DFace*>(e.get());
        ASSERT_NE(f, nullptr);
        LoadObject(*f, corners(r.file));
        // Point holds the first corner, and Corner2 to Corner4 the rest.
        const TAffineVector* got[] = {&f->Point, &f->Corner2, &f->Corner3, &f->Corner4};
        for (size_t i = 0; i < 4; ++i) ExpectVec(*got[i], r.kept[i][0], r.kept[i][1], r.kept[i][2]);
    }
}

// The vertices read up to an upper-case SEQEND. The 8 after SEQEND is taken with it, since
// LoadObject still finds 0 NEXT as the next group.
TEST(DxfDrawingModel, PolylinesOwnTheirVertices) {
    TDXFPolyline p;
    LoadObject(p, G(66, "1") + G(70, "1") + G(0, "VERTEX") + G(10, "1") + G(20, "2") + G(42, "0.5") + G(0, "VERTEX") +
                      G(10, "3") + G(20, "4") + G(0, "seqend") + G(0, "VERTEX") + G(10, "5") + G(20, "6") + G(0, "SEQEND") +
                      G(8, "0"));
    EXPECT_TRUE(p.SeqEndSeen);
    EXPECT_EQ(p.Flags, 1);
    ASSERT_EQ(p.Vertices.size(), 3u);   // "seqend" in lower case ends nothing
    ExpectVec(p.Vertices[0]->Point, 1, 2, 0);
    EXPECT_DOUBLE_EQ(p.Vertices[0]->Bulge, 0.5);
    ExpectVec(p.Vertices[2]->Point, 5, 6, 0);

    // Group 90 gives the count and 70 the flags. Each 10 starts a vertex, and a 20 or 42 applies
    // to the vertex just started. The 20 99 and 42 9 that come before any 10 therefore have no
    // vertex and are lost.
    const std::string lw = G(90, "3") + G(70, "1") + G(20, "99") + G(42, "9") + G(10, "1") + G(20, "2") + G(42, "-1") +
                           G(10, "3") + G(20, "4") + G(10, "5") + G(20, "6");
    for (bool xIsEasting : {true, false}) {
        SCOPED_TRACE(xIsEasting);
        TDXFLwPolyline l;
        LoadObject(l, lw, xIsEasting);
        EXPECT_EQ(l.VertexCount, 3);
        EXPECT_EQ(l.Flags, 1);
        ASSERT_EQ(l.Vertices.size(), 3u);   // the 20 and 42 before the first 10 are dropped
        const float pts[3][2] = {{1, 2}, {3, 4}, {5, 6}};
        for (size_t i = 0; i < 3; ++i) {
            // With xIsEasting false the file's x and y are exchanged, as for any other point.
            const float x = pts[i][xIsEasting ? 0 : 1], y = pts[i][xIsEasting ? 1 : 0];
            ExpectVec(l.Vertices[i]->Point, x, y, 0);
        }
        EXPECT_DOUBLE_EQ(l.Vertices[0]->Bulge, -1);
        EXPECT_DOUBLE_EQ(l.Vertices[1]->Bulge, 0);
    }
}

TEST(DxfDrawingWriter, GroupListsPerKind) {
    // Returns just the bytes that one entity writes.
    auto written = [](TDXFEntity& e) {
        TMemoryStream s;
        e.SaveToStream(s);
        return s.Bytes();
    };
    // The writer ends every line with CRLF and writes codes unpadded, unlike G.
    auto crlf = [](std::vector<std::string> lines) {
        std::string s;
        for (const std::string& l : lines) s += l + "\r\n";
        return s;
    };
    TDXFLayersList layers;
    auto layer = std::make_unique<TDXFLayer>();
    layer->Name = "Road";
    layer->Color = 4;
    layers.Add(std::move(layer));

    // This point is given the layer list but no layer name, so neither 8 nor 62 appears; the 60
    // group is written even so.
    TDXFPoint p(&layers);
    // Every coordinate is written, zeros too; an extrusion only when the drawing had one.
    p.Point = {0, 5, 0};
    EXPECT_EQ(written(p), crlf({"0", "POINT", "60", "0", "10", "0", "20", "5", "30", "0"}));
    // A negative zero is written as "-0". Setting the extrusion adds 210, 220 and 230 after the
    // point.
    p.Point = {-0.0f, 5, 0};
    p.Extrusion = {0, 0, -1};
    EXPECT_EQ(written(p), crlf({"0", "POINT", "60", "0", "10", "-0", "20", "5", "30", "0", "210", "0", "220", "0", "230", "-1"}));

    TDXFLine l(&layers);
    // No 20 or 30 was read, so both are written as 0. The file had no 62, yet 62 4 is written: the
    // layer's colour is put out, ahead of the 8 group.
    LoadObject(l, G(8, "Road") + G(6, "DASHED") + G(10, "1.5") + G(11, "2") + G(21, "-3") + G(60, "1"));
    EXPECT_EQ(written(l), crlf({"0", "LINE", "62", "4", "8", "Road", "60", "1", "6", "DASHED", "10", "1.5", "20", "0", "30", "0", "11", "2",
                                 "21", "-3", "31", "0"}));

    TDXFText t;
    t.Text = "Km 1", t.Height = 2, t.VAlign = 2;
    // Besides the point and 60, only the text, 40 and 73 appear for this text.
    EXPECT_EQ(written(t), crlf({"0", "TEXT", "60", "0", "10", "0", "20", "0", "30", "0", "1", "Km 1", "40", "2", "73", "2"}));

    TDXFInsert i;
    i.BlockName = "B", i.XScale = 2, i.Rotation = 90;
    EXPECT_EQ(written(i), crlf({"0", "INSERT", "60", "0", "10", "0", "20", "0", "30", "0", "2", "B", "41", "2", "50", "90"}));

    TDXFPolyline pl;
    pl.Flags = 1;
    pl.Vertices.push_back(std::make_unique<TDXFVertex>());
    pl.Vertices.back()->Bulge = 0.25;
    // The header point and 70 come first. Each vertex is written as its own VERTEX entity with its
    // 42 bulge, and a SEQEND closes the list.
    EXPECT_EQ(written(pl), crlf({"0", "POLYLINE", "60", "0", "10", "0", "20", "0", "30", "0", "70", "1", "0", "VERTEX", "60",
                                 "0", "10", "0", "20", "0", "30", "0", "42", "0.25", "0", "SEQEND"}));

    // A light polyline carries its vertices, behind the subclass markers other programs need.
    TDXFLwPolyline lw(&layers);
    LoadObject(lw, G(8, "Road") + G(90, "2") + G(70, "1") + G(10, "1") + G(20, "2") + G(42, "-0.5") + G(10, "0") + G(20, "4"));
    // Group 90 is written as the vertex count, 2. The second vertex had no 42 read, and none is
    // written for it.
    EXPECT_EQ(written(lw), crlf({"0", "LWPOLYLINE", "100", "AcDbEntity", "62", "4", "8", "Road", "60", "0", "100", "AcDbPolyline",
                                 "90", "2", "70", "1", "10", "1", "20", "2", "42", "-0.5", "10", "0", "20", "4"}));
}

TEST(DxfDrawingFile, WrittenDrawingReadsBack) {
    Loaded a;
    const std::string text =
        Drawing(Line(1, 2, 3, 4, G(8, "Road")) + G(0, "CIRCLE") + G(8, "Kerb") + G(10, "5") + G(20, "6") + G(40, "2") +
                    G(0, "INSERT") + G(2, "Tree") + G(10, "7") + G(20, "8"),
                Layer("Road", 1) + Layer("Kerb", 2), G(0, "BLOCK") + G(2, "Tree") + G(10, "0") + Line(0, 0, 1, 1) + G(0, "ENDBLK"));
    // The header extents are read as (1, 2) to (7, 8). With toLocal true, the entities become
    // local to the origin that the first line sets.
    Load(a, Section("HEADER", G(9, "$EXTMIN") + G(10, "1") + G(20, "2") + G(9, "$EXTMAX") + G(10, "7") + G(20, "8")) + text);
    ASSERT_EQ(a.error, "");
    std::vector<std::string> progress;
    TMemoryStream out;
    // Replaces the load's callback so that only the save's messages are gathered.
    a.file.OnProgress = [&](const std::string& m, int, int) { progress.push_back(m); };
    a.file.SaveToStream(out);
    EXPECT_EQ(progress, (std::vector<std::string>{"Ecriture de l'entête...", "Ecriture des tables...", "Ecriture des blocs...",
                                                  "Ecriture des entitées...", "Terminé"}));
    const std::string& w = out.Bytes();
    EXPECT_LT(w.find("HEADER"), w.find("TABLES"));
    EXPECT_LT(w.find("TABLES"), w.find("BLOCKS"));
    EXPECT_LT(w.find("BLOCKS"), w.find("ENTITIES"));
    // The last 19 bytes are 0, ENDSEC, 0 and EOF, each ended by CRLF: 3 + 8 + 3 + 5 bytes.
    EXPECT_EQ(w.substr(w.size() - 19), "0\r\nENDSEC\r\n0\r\nEOF\r\n");

    // Read back without conversion: the same model. The origin is set, so the reader keeps its
    // axis order and places the drawing where it was written.
    Loaded b;
    b.origin = a.origin;
    b.file.DonePauseMs = 0;
    TMemoryStream in(w);
    // toLocal is false: the points already local in a's model come back unchanged.
    b.file.LoadFromStream(in, b.origin, false, true);
    // The extents come back as read, with no shift to local coordinates.
    ExpectVec(b.file.Header->ExtMin, 1, 2, 0);
    ExpectVec(b.file.Header->ExtMax, 7, 8, 0);
    ASSERT_EQ(b.file.Layers->Count(), 2);
    // Layers keep file order, so Kerb, the second layer, keeps its colour 2.
    EXPECT_EQ(b.file.Layers->Items(1)->Color, 2);
    ASSERT_EQ(b.file.Blocks->Count(), 1);
    EXPECT_EQ(b.file.Blocks->FindBlock("Tree")->Entities.Count(), 1);
    ASSERT_EQ(b.file.Entities->Count(), 3);
    const auto* l = dynamic_cast<TDXFLine*>(b.file.Entities->Items(0));
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->Layer->Name, "Road");
    // The layer's colour, saved as 62 1, is read back as the line's own index.
    EXPECT_EQ(l->ColorIndex, 1);
    const auto* la = dynamic_cast<TDXFLine*>(a.file.Entities->Items(0));
    ExpectVec(l->Point, la->Point.x, la->Point.y, la->Point.z);
    EXPECT_EQ(dynamic_cast<TDXFInsert*>(b.file.Entities->Items(2))->BlockName, "Tree");
}

// The stream holds a HEADER whose body has 2 ENTITIES and a SECTION named with code 3 before the
// real section. Only a 0 SECTION followed by 2 and the exact name counts, so both decoys are
// passed over.
TEST(DxfDrawingFile, FindSectionSearchesFromTheStart) {
    TMemoryStream s(Section("HEADER", G(2, "ENTITIES")) + G(0, "SECTION") + G(3, "ENTITIES") + Section("ENTITIES", "") + G(0, "EOF"));
    TFileDXF f;
    f.Stream = &s;
    EXPECT_TRUE(f.FindSection("ENTITIES"));
    int code = 0;
    std::string value;
    // The search leaves the stream just after the name, so the empty section's ENDSEC is read
    // next.
    f.ReadGroup(code, value);
    EXPECT_EQ(value, "ENDSEC");
    EXPECT_TRUE(f.FindSection("HEADER"));   // again from byte 0
    EXPECT_FALSE(f.FindSection("entities"));
    EXPECT_FALSE(f.FindSection("BLOCKS"));
}

TEST(DxfDrawingFile, ProgressTextsAndPositions) {
    // The expected values rise by 5 for each doubling of the count: 1024 gives 78, 2048 gives 83
    // and 8192 gives 93.
    EXPECT_EQ(TFileDXF::EntityProgress(1024), 78);
    EXPECT_EQ(TFileDXF::EntityProgress(8192), 93);
    std::string entities;
    // Each point lies at x = i, y = 1. With 2048 points, only the reports at 1024 and 2048 are
    // expected.
    for (int i = 0; i < 2048; ++i) entities += G(0, "POINT") + G(10, std::to_string(i)) + G(20, "1");
    Loaded l;
    Load(l, Drawing(entities));
    ASSERT_EQ(l.error, "");
    // The header report comes at 1 even though this drawing has no HEADER section. Both the
    // extents step and the start of the entities report 30.
    const std::vector<std::pair<std::string, int>> expected = {
        {"Reading dxf-header...", 1}, {"Reading tables...", 10},        {"Reading blocks...", 20},
        {"Calculating file extents ...", 30}, {"Reading entities...", 30}, {"Reading entities 1024...", 78},
        {"Reading entities 2048...", 83}, {"Done", 100}};
    EXPECT_EQ(l.progress, expected);
    EXPECT_EQ(l.file.Entities->Count(), 2048);

    // From 25600 entities on the logarithm passes 100: reported as 100.
    TFileDXF f;
    int last = 0;
    f.OnProgress = [&](const std::string&, int pos, int) { last = pos; };
    // Together these calls report 100, not the count's larger logarithmic value.
    f.DoProgress("Reading entities 30720...", TFileDXF::EntityProgress(30720), 100);
    EXPECT_EQ(last, 100);
}

TEST(DxfDrawingFile, OriginProbe) {
    const double N = 6712000, E = 412000;
    // Writes a point as 10 = a, 20 = b and z = 5.
    auto at = [](double a, double b) { return G(10, std::to_string(a)) + G(20, std::to_string(b)) + G(30, "5"); };
    // A 3DFACE is not a probe kind, so its first corner must never set the origin.
    const std::string face = G(0, "3DFACE") + at(1, 1) + G(11, "2") + G(21, "1") + G(12, "2") + G(22, "2");
    struct Row {
        const char* legend;
        bool originSet;
        std::string entities;
        bool xIsEasting;
        TWorldXYZ origin;       // after the load
        TAffineVector local;    // the last entity's point: x east, y north of the origin
    };
    // Without a prior origin, the first probe-able point becomes the origin, as northing then
    // easting with its z, and is then local (0, 0, 0) itself. With an origin set, the point ends
    // up 20 east and 10 north whichever way its columns were written or read.
    const Row rows[] = {
        {"a face is passed over, the line's start is offered", false, face + G(0, "LINE") + at(E + 5000, N + 5000) + G(11, "0"),
         true, {N + 5000, E + 5000, 5}, {0, 0, 0}},
        {"a text first gives its insertion point", false, G(0, "TEXT") + at(E + 3000, N + 3000) + G(1, "x"), true,
         {N + 3000, E + 3000, 5}, {0, 0, 0}},
        {"a set origin and swapped columns invert the axis order", true, G(0, "POINT") + at(N + 10, E + 20), true, {N, E, 0},
         {20, 10, 5}},
        {"a set origin and columns in order keep it", true, G(0, "POINT") + at(E + 20, N + 10), true, {N, E, 0}, {20, 10, 5}},
        {"columns in order read as exchanged are inverted back", true, G(0, "POINT") + at(E + 20, N + 10), false, {N, E, 0},
         {20, 10, 5}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.legend);
        Loaded l;
        // Z is 0 here, so the local z of 5 is the file's own value.
        if (r.originSet) l.origin.SetOrigin(kOriginPriorityGnss, "GNSS", N, E, 0);
        Load(l, Drawing(r.entities), r.xIsEasting);
        ASSERT_EQ(l.error, "");
        EXPECT_DOUBLE_EQ(l.origin.GetX(), r.origin.X);
        EXPECT_DOUBLE_EQ(l.origin.GetY(), r.origin.Y);
        EXPECT_DOUBLE_EQ(l.origin.GetZ(), r.origin.Z);
        // The probe gives the source "DXF-BGMAP"; an origin already set keeps "GNSS".
        EXPECT_EQ(l.origin.GetSource(), r.originSet ? "GNSS" : "DXF-BGMAP");
        const auto* p = dynamic_cast<TDXFPoint*>(l.file.Entities->Items(l.file.Entities->Count() - 1));
        ASSERT_NE(p, nullptr);
        ExpectVec(p->Point, r.local.x, r.local.y, r.local.z);
    }
}

TEST(DxfDrawingFile, FailuresAndOddities) {
    {
        SCOPED_TRACE("no ENTITIES: empty, no origin");
        Loaded l;
        // With no ENTITIES section the load still succeeds: the tables are read and the origin
        // stays unset.
        Load(l, Section("TABLES", Layer("A", 1)) + G(0, "EOF"));
        EXPECT_EQ(l.error, "");
        EXPECT_EQ(l.file.Entities->Count(), 0);
        EXPECT_EQ(l.file.Layers->Count(), 1);
        EXPECT_FALSE(l.origin.IsSet());
    }
    {
        SCOPED_TRACE("loading again appends; unsupported kinds are named");
        Loaded l;
        // An ELLIPSE is named through the debug hook and skipped with its groups. A second load
        // onto the same file adds its entities to the first load's rather than replacing them,
        // giving 2 + 2.
        const std::string text = Drawing(Line(1, 1, 2, 2) + G(0, "ELLIPSE") + G(10, "1") + G(0, "BLOCK") + G(2, "X") + Line(3, 3, 4, 4));
        Load(l, text);
        Load(l, text);
        EXPECT_EQ(l.error, "");
        EXPECT_EQ(l.file.Entities->Count(), 4);
        EXPECT_EQ(l.debug, (std::vector<std::string>{"Unsupported entity type ELLIPSE", "Unsupported entity type ELLIPSE"}));
    }
    {
        SCOPED_TRACE("the end of the file before ENDSEC: an error, what was read before the entity it cut stays");
        Loaded l;
        // The second line is complete in the text, but it ends only at a following 0 group. The
        // file ends first, so that line is lost.
        Load(l, Section("TABLES", "") + G(0, "SECTION") + G(2, "ENTITIES") + Line(1, 1, 2, 2) + Line(3, 3, 4, 4));
        EXPECT_NE(l.error, "");
        EXPECT_EQ(l.file.Entities->Count(), 1);
    }
    {
        SCOPED_TRACE("an unsupported entity inside a block gives the block none of its groups");
        Loaded l;
        // ATTDEF's 2 TAG and 10 9 must not become the block's name or base point. The base x stays
        // 0, and the line after it still joins the block.
        Load(l, Drawing("", "", G(0, "BLOCK") + G(2, "Real") + G(0, "ATTDEF") + G(2, "TAG") + G(10, "9") + Line(0, 0, 1, 1) +
                                    G(0, "ENDBLK")));
        EXPECT_EQ(l.error, "");
        ASSERT_EQ(l.file.Blocks->Count(), 1);
        EXPECT_EQ(l.file.Blocks->Items(0)->Name, "Real");
        EXPECT_EQ(l.file.Blocks->Items(0)->BasePoint.x, 0);
        EXPECT_EQ(l.file.Blocks->Items(0)->Entities.Count(), 1);
        EXPECT_EQ(l.debug, std::vector<std::string>{"Unsupported entity type ATTDEF"});
    }
}

TEST(DxfDrawingFile, FileCutShortWhileReadEndsWithAnError) {
    // Blank lines up to the second window: the reader skips them, and must stop where the bytes
    // stop rather than where the size taken at opening says.
    const std::string path = (std::filesystem::temp_directory_path() / ("tervio-cut-" + std::to_string(getpid()) + ".dxf")).string();
    {
        std::ofstream out(path, std::ios::binary);
        // 3 << 20 newlines, 3 MiB, put the second line far beyond the first MiB.
        out << G(0, "SECTION") << G(2, "ENTITIES") << Line(1, 1, 2, 2) << std::string(3 << 20, '\n') << Line(3, 3, 4, 4)
            << G(0, "ENDSEC") << G(0, "EOF");
    }
    Loaded l;
    {
        platform::TFastFileStream s(path, platform::TFastFileStream::fmOpenRead);
        // The file is shortened after the stream is open, so the size known at opening is out of
        // date for the read.
        std::filesystem::resize_file(path, 1 << 20);
        l.file.DonePauseMs = 0;
        try {
            l.file.LoadFromStream(s, l.origin, false, true);
        } catch (const EConvertError& e) {
            l.error = e.what();
        }
    }
    // Removed before the checks; these are EXPECT checks, so nothing stops the test before this
    // line.
    std::filesystem::remove(path);
    EXPECT_NE(l.error, "");
    EXPECT_EQ(l.file.Entities->Count(), 0);   // the line before the cut ends only at the cut
}

TEST(DxfDrawingColours, TableEnds) {
    // Index 0 sums to 3, white. Index 1 has full red and no green, and index 5 full blue.
    EXPECT_EQ(AciColors[0].r + AciColors[0].g + AciColors[0].b, 3.0f);   // white
    EXPECT_EQ(AciColors[1].r, 1.0f);
    EXPECT_EQ(AciColors[1].g, 0.0f);
    EXPECT_EQ(AciColors[5].b, 1.0f);
}

}  // namespace
