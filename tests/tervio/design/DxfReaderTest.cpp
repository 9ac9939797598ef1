// The DXF reader on its own: what a sink is handed and when. The import tests (scene/DxfImportTest)
// cover what the scene makes of it; these rows pin the reader's side of the contract that the scene
// cannot show: the order of the calls, groups it leaves unread, and the face estimate.
#include "DxfReader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string G(int code, const std::string& value) {
    char c[16];
    std::snprintf(c, sizeof c, "%3d", code);
    return std::string(c) + "\n" + value + "\n";
}

std::string Entities(const std::string& entities) {
    return G(0, "SECTION") + G(2, "ENTITIES") + entities + G(0, "ENDSEC") + G(0, "EOF");
}

std::string Xyz(const TWorldXYZ& p) {
    char s[96];
    std::snprintf(s, sizeof s, "%g,%g,%g", p.X, p.Y, p.Z);
    return s;
}

// Every call as one short word, in order.
class Recorder final : public DxfSink {
public:
    explicit Recorder(bool texts) : texts_(texts) {}
    void FirstCoordinate(const TWorldXYZ& p) override { Log("first " + Xyz(p)); }
    void ExpectFaces(int64_t faces) override { Expected.push_back(faces); }
    void Face(const TWorldXYZ& a, const TWorldXYZ& b, const TWorldXYZ& c) override {
        Log("face " + Xyz(a) + " " + Xyz(b) + " " + Xyz(c));
    }
    void Point(const TWorldXYZ& p) override { Log("point " + Xyz(p)); }
    void Circle(const TWorldXYZ& c, double r) override { Log("circle " + Xyz(c) + " r" + std::to_string(int(r))); }
    void Line(const TWorldXYZ& a, const TWorldXYZ& b) override { Log("line " + Xyz(a) + " " + Xyz(b)); }
    void PolylineBegin() override { Log("begin"); }
    void Vertex(const TWorldXYZ& p, double bulge) override {
        Log("vertex " + Xyz(p) + (bulge != 0 ? " bulge" : ""));
    }
    void PolylineEnd() override { Log("end"); }
    bool WantsTexts() override { return texts_; }
    void Text(const DxfText& t) override { Log("text " + Xyz(t.Position) + " '" + std::string(t.Text) + "'"); }

    std::string Calls;
    std::vector<int64_t> Expected;

private:
    void Log(const std::string& s) { Calls += (Calls.empty() ? "" : " | ") + s; }
    bool texts_;
};

TEST(DxfReader, CallsInFileOrder) {
    const std::string point = G(0, "POINT") + G(10, "1") + G(20, "2") + G(30, "3");
    struct Row {
        const char* name;
        std::string entities;
        bool swapXY, texts;
        const char* calls;
        bool ok;
    };
    const Row rows[] = {
        {"the first coordinate comes once, before its entity", point + point, false, false,
         "first 1,2,3 | point 1,2,3 | point 1,2,3", true},
        {"the axis order exchanges x and y of every corner",
         G(0, "LINE") + G(10, "1") + G(20, "2") + G(30, "3") + G(11, "4") + G(21, "5") + G(31, "6"), true, false,
         "first 2,1,3 | line 2,1,3 5,4,6", true},
        // A vertex offers the first coordinate at its height, with the x and y read before it.
        {"a vertex's height offers what was read up to it",
         G(0, "POLYLINE") + G(66, "1") + G(0, "VERTEX") + G(30, "7") + G(10, "1") + G(20, "2") + G(0, "VERTEX") +
             G(10, "3") + G(20, "4") + G(0, "VERTEX") + G(10, "5") + G(20, "6") + G(30, "8") + G(42, "1") +
             G(0, "SEQEND"),
         false, false, "begin | first 0,0,7 | vertex 1,2,7 | vertex 5,6,8 bulge | end", true},
        {"a polyline ended by another entity hands that entity on",
         G(0, "POLYLINE") + G(0, "VERTEX") + G(10, "1") + G(20, "1") + G(30, "1") + point, false, false,
         "begin | first 1,1,1 | vertex 1,1,1 | end | point 1,2,3", true},
        {"a bad number ends the reading inside a polyline without its end",
         G(0, "POLYLINE") + G(0, "VERTEX") + G(10, "1") + G(20, "1") + G(30, "1") + G(0, "VERTEX") + G(10, "1,5") +
             point,
         false, false, "begin | first 1,1,1 | vertex 1,1,1", false},
        // Texts not wanted are not read at all, so a bad number in one is no error.
        {"texts not wanted leave their groups unread",
         G(0, "TEXT") + G(10, "x") + G(20, "2") + G(30, "3") + G(1, "T") + point, false, false,
         "first 1,2,3 | point 1,2,3", true},
        {"texts wanted are read", G(0, "ATTRIB") + G(10, "1") + G(20, "2") + G(30, "3") + G(1, "T") + point, false,
         true, "first 1,2,3 | text 1,2,3 'T' | point 1,2,3", true},
        {"a text wanted with a bad number ends the reading", G(0, "TEXT") + G(10, "x") + point, false, true, "",
         false},
        {"an entity without a plan coordinate is skipped, not offered",
         G(0, "POINT") + G(10, "9") + G(30, "9") + point, false, false, "first 1,2,3 | point 1,2,3", true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const std::string file = Entities(r.entities);
        DxfLines lines(file);
        Recorder sink(r.texts);
        DxfReadOptions options;
        options.SwapXY = r.swapXY;
        const DxfReadResult res = ReadDxfEntities(lines, options, sink);
        EXPECT_EQ(sink.Calls, r.calls);
        EXPECT_EQ(res.Ok, r.ok) << res.Error;
    }
}

// The scene reserves its mesh from the first face: the estimate must cover every face that follows
// (or the mesh grows step by step, copying its vertices); it is judged by the groups the reader
// reads of that face, so it lies above the true count, not far.
TEST(DxfReader, FaceEstimateCoversTheRestOfTheFile) {
    std::string faces;
    constexpr int kFaces = 5000;
    for (int i = 0; i < kFaces; ++i) {
        faces += G(0, "3DFACE") + G(8, "TIN");
        for (int code : {10, 20, 30, 11, 21, 31, 12, 22, 32, 13, 23, 33})
            faces += G(code, std::to_string(412000 + i) + "." + std::to_string(code % 7) + "25");
    }
    const std::string file = Entities(faces);
    for (const bool sizeKnown : {true, false}) {
        SCOPED_TRACE(sizeKnown ? "size known" : "size unknown");
        DxfLines lines(file);
        Recorder sink(false);
        DxfReadOptions options;
        options.Size = sizeKnown ? static_cast<int64_t>(file.size()) : 0;
        ASSERT_TRUE(ReadDxfEntities(lines, options, sink).Ok);
        if (!sizeKnown) {
            EXPECT_TRUE(sink.Expected.empty());
            continue;
        }
        ASSERT_EQ(sink.Expected.size(), 1u);
        EXPECT_GE(sink.Expected[0], kFaces - 1);
        EXPECT_LE(sink.Expected[0], 2 * kFaces);
    }
}

}  // namespace
