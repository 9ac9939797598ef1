// DXF drawings against ezdxf, an independent DXF library (Debian's python3-ezdxf under
// /usr/bin/python3): drawings ezdxf writes read to the entities, coordinates and colours ezdxf reads
// back from them; every real drawing of Debian's librecad-data reads without error to ezdxf's count
// of each supported kind (recorded in data/librecad-data-counts.txt; ezdxf counts any drawing the
// record does not know); and the colour table is ezdxf's default palette.
//
// The drawings are read the way the program reads them: through the windowed file stream, made
// local to the origin their first point sets.
#include "FastFileStream.h"
#include "FileDXF.h"

#include "RunProgram.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>


namespace {

namespace fs = std::filesystem;
constexpr const char* kPython = "/usr/bin/python3";
const std::string kScript = std::string(TERVIO_SOURCE_DIR) + "/tests/tervio/design/data/dxf_drawings_ezdxf.py";
constexpr const char* kLibrecadFolder = "/usr/share/librecad";
// ezdxf's counts for the drawings of librecad-data, recorded (ezdxf takes a minute on all of them);
// a drawing the record does not know at its size is counted by ezdxf when the test runs.
const std::string kLibrecadCounts = std::string(TERVIO_SOURCE_DIR) + "/tests/tervio/design/data/librecad-data-counts.txt";

using testsupport::RunProgram;
using platform::TMemoryStream;

bool HaveEzdxf() { return access(kPython, X_OK) == 0 && RunProgram({kPython, "-c", "import ezdxf"}) == 0; }

class DxfDrawingEzdxf : public ::testing::Test {
protected:
    void SetUp() override {
        if (!HaveEzdxf()) GTEST_SKIP() << "python3-ezdxf is not installed for " << kPython;
        dir_ = fs::temp_directory_path() / ("tervio-dxfdrawing-" + std::to_string(getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override {
        std::error_code ec;
        if (!dir_.empty()) fs::remove_all(dir_, ec);
    }
    fs::path dir_;
};

struct Read {
    TFileDXF file;
    TTerrainOrigin origin;
    std::string error;
};

void ReadDrawing(Read& r, const std::string& path) {
    r.file.DonePauseMs = 0;
    try {
        platform::TFastFileStream s(path, platform::TFastFileStream::fmOpenRead);
        r.file.LoadFromStream(s, r.origin, true, true);
    } catch (const std::exception& e) {
        r.error = e.what();
    }
}

std::string KindOf(const TDXFEntity& e) {
    const auto* face = dynamic_cast<const TDXF3DFace*>(&e);
    return face && face->IsSolid ? "SOLID" : e.GetEntityName();
}

// World x (easting), y (northing), z of a local point.
std::array<double, 3> World(const TTerrainOrigin& o, const TAffineVector& v) {
    return {v.x + o.GetY(), v.y + o.GetX(), v.z + o.GetZ()};
}

void ExpectAt(const TTerrainOrigin& o, const TAffineVector& v, std::istream& in) {
    double x, y, z;
    in >> x >> y >> z;
    const auto w = World(o, v);
    EXPECT_NEAR(w[0], x, 1e-3);
    EXPECT_NEAR(w[1], y, 1e-3);
    EXPECT_NEAR(w[2], z, 1e-3);
}

// The documented orientation rule applied to ezdxf's corners: a solid's 3 and 4 exchanged, then
// the order reversed (1<->2, 3<->4) when corners 1, 2, 3 face down.
std::array<std::array<double, 3>, 4> FacingUp(std::array<std::array<double, 3>, 4> c, bool solid) {
    if (solid) std::swap(c[2], c[3]);
    const double ux = c[1][0] - c[0][0], uy = c[1][1] - c[0][1], vx = c[2][0] - c[0][0], vy = c[2][1] - c[0][1];
    if (ux * vy - uy * vx < 0) std::swap(c[0], c[1]), std::swap(c[2], c[3]);
    return c;
}

TEST_F(DxfDrawingEzdxf, DrawingsWrittenByEzdxfReadAsEzdxfReadsThem) {
    ASSERT_EQ(RunProgram({kPython, kScript, "write", dir_.string()}), 0);
    for (const char* name : {"drawing_r12", "drawing_r2000"}) {
        SCOPED_TRACE(name);
        Read r;
        ReadDrawing(r, (dir_ / (std::string(name) + ".dxf")).string());
        ASSERT_EQ(r.error, "");
        // The first point of a kind the probe takes (faces and solids are passed over): the LINE.
        EXPECT_EQ(r.origin.GetSource(), "DXF-BGMAP");
        EXPECT_NEAR(r.origin.GetX(), 6712345.75 + 10, 1e-9);
        EXPECT_NEAR(r.origin.GetY(), 412345.25, 1e-9);

        std::ifstream expected(dir_ / (std::string(name) + ".expected"));
        std::string line;
        int layers = 0, entity = 0;
        while (std::getline(expected, line)) {
            SCOPED_TRACE(line);
            std::istringstream in(line);
            std::string kind, layerName;
            in >> kind >> layerName;
            if (kind == "LAYER") {
                int color;
                in >> color;
                ASSERT_LT(layers, r.file.Layers->Count());
                EXPECT_EQ(r.file.Layers->Items(layers)->Name, layerName);
                EXPECT_EQ(r.file.Layers->Items(layers)->Color, color);
                ++layers;
                continue;
            }
            if (kind == "BLOCK") {
                const TDXFBlock* b = r.file.Blocks->FindBlock(layerName);
                ASSERT_NE(b, nullptr);
                double x, y, z;
                size_t count;
                in >> x >> y >> z >> count;
                EXPECT_FLOAT_EQ(b->BasePoint.x, static_cast<float>(x));   // block coordinates stay as they are
                EXPECT_FLOAT_EQ(b->BasePoint.y, static_cast<float>(y));
                EXPECT_EQ(static_cast<size_t>(b->Entities.Count()), count);
                continue;
            }
            ASSERT_LT(entity, r.file.Entities->Count());
            const TDXFEntity& e = *r.file.Entities->Items(entity++);
            EXPECT_EQ(KindOf(e), kind);
            ASSERT_NE(e.Layer, nullptr);
            EXPECT_EQ(e.Layer->Name, layerName);
            int aci;
            in >> aci;
            const TAciColor c = EntityRGB(e);
            EXPECT_EQ(c.r, AciColors[static_cast<size_t>(aci)].r);
            EXPECT_EQ(c.g, AciColors[static_cast<size_t>(aci)].g);
            EXPECT_EQ(c.b, AciColors[static_cast<size_t>(aci)].b);
            if (kind == "LINE") {
                const auto& l = dynamic_cast<const TDXFLine&>(e);
                ExpectAt(r.origin, l.Point, in);
                ExpectAt(r.origin, l.EndPoint, in);
            } else if (kind == "CIRCLE" || kind == "ARC") {
                const auto& a = dynamic_cast<const TDXFCircle&>(e);
                ExpectAt(r.origin, a.Point, in);
                double radius;
                in >> radius;
                EXPECT_FLOAT_EQ(a.Radius, static_cast<float>(radius));
                if (kind == "ARC") {
                    double a1, a2;
                    in >> a1 >> a2;
                    EXPECT_FLOAT_EQ(dynamic_cast<const TDXFArc&>(e).StartAngle, static_cast<float>(a1));
                    EXPECT_FLOAT_EQ(dynamic_cast<const TDXFArc&>(e).EndAngle, static_cast<float>(a2));
                }
            } else if (kind == "POINT") {
                ExpectAt(r.origin, dynamic_cast<const TDXFPoint&>(e).Point, in);
            } else if (kind == "TEXT") {
                const auto& t = dynamic_cast<const TDXFText&>(e);
                ExpectAt(r.origin, t.Point, in);
                double height, rotation;
                in >> height >> rotation;
                in.get();
                std::string text;
                std::getline(in, text);
                EXPECT_FLOAT_EQ(t.Height, static_cast<float>(height));
                EXPECT_FLOAT_EQ(t.Rotation, static_cast<float>(rotation));
                EXPECT_EQ(t.Text, text);
            } else if (kind == "3DFACE" || kind == "SOLID") {
                const auto& f = dynamic_cast<const TDXF3DFace&>(e);
                std::array<std::array<double, 3>, 4> corners;
                for (auto& k : corners) in >> k[0] >> k[1] >> k[2];
                corners = FacingUp(corners, kind == "SOLID");
                const TAffineVector* got[] = {&f.Point, &f.Corner2, &f.Corner3, &f.Corner4};
                for (size_t k = 0; k < 4; ++k) {
                    const auto w = World(r.origin, *got[k]);
                    for (size_t d = 0; d < 3; ++d) EXPECT_NEAR(w[d], corners[k][d], 1e-3) << k;
                }
            } else if (kind == "POLYLINE" || kind == "LWPOLYLINE") {
                int flags;
                size_t n;
                in >> flags >> n;
                const auto& vertices = kind == "POLYLINE" ? dynamic_cast<const TDXFPolyline&>(e).Vertices
                                                          : dynamic_cast<const TDXFLwPolyline&>(e).Vertices;
                EXPECT_EQ(kind == "POLYLINE" ? dynamic_cast<const TDXFPolyline&>(e).Flags
                                             : dynamic_cast<const TDXFLwPolyline&>(e).Flags,
                          flags);
                ASSERT_EQ(vertices.size(), n);
                for (const auto& v : vertices) {
                    const auto w = World(r.origin, v->Point);
                    double x, y, z = 0, bulge;
                    in >> x >> y;
                    if (kind == "POLYLINE") in >> z;
                    in >> bulge;
                    EXPECT_NEAR(w[0], x, 1e-3);
                    EXPECT_NEAR(w[1], y, 1e-3);
                    EXPECT_NEAR(w[2], z, 1e-3);
                    EXPECT_DOUBLE_EQ(v->Bulge, bulge);
                }
            } else if (kind == "INSERT") {
                const auto& i = dynamic_cast<const TDXFInsert&>(e);
                std::string block;
                in >> block;
                EXPECT_EQ(i.BlockName, block);
                ExpectAt(r.origin, i.Point, in);
                double xs, ys, zs, rot;
                in >> xs >> ys >> zs >> rot;
                EXPECT_FLOAT_EQ(i.XScale, static_cast<float>(xs));
                EXPECT_FLOAT_EQ(i.YScale, static_cast<float>(ys));
                EXPECT_FLOAT_EQ(i.ZScale, static_cast<float>(zs));
                EXPECT_FLOAT_EQ(i.Rotation, static_cast<float>(rot));
                EXPECT_NE(r.file.Blocks->FindBlock(i.BlockName), nullptr);
            } else {
                ADD_FAILURE() << "unexpected kind " << kind;
            }
        }
        EXPECT_EQ(layers, r.file.Layers->Count());
        EXPECT_EQ(entity, r.file.Entities->Count());
    }
}

// kind=count items ("-" for none, "refused" when ezdxf cannot read the drawing).
std::map<std::string, int> ParseCounts(const std::string& items) {
    std::map<std::string, int> counts;
    std::istringstream in(items);
    std::string item;
    while (in >> item) {
        const size_t eq = item.find('=');
        const int n = eq == std::string::npos ? 0 : std::stoi(item.substr(eq + 1));
        if (n != 0) counts[item.substr(0, eq)] = n;   // ezdxf names the kinds it found none of, too
    }
    return counts;
}

TEST_F(DxfDrawingEzdxf, LibrecadDrawingsReadToEzdxfsCountsOfEachKind) {
    std::vector<std::string> files;
    if (fs::is_directory(kLibrecadFolder))
        for (const auto& f : fs::recursive_directory_iterator(kLibrecadFolder)) {
            std::string ext = f.path().extension().string();
            std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
            if (f.is_regular_file() && ext == ".dxf") files.push_back(f.path().string());
        }
    if (files.empty()) GTEST_SKIP() << "librecad-data is not installed (no DXF files under " << kLibrecadFolder << ")";
    std::sort(files.begin(), files.end());

    // path -> ezdxf's counts: from the record when it knows the drawing at its size, else from ezdxf.
    std::map<std::string, std::string> expected;
    {
        std::ifstream record(kLibrecadCounts);
        std::string line;
        while (std::getline(record, line)) {
            if (line.empty() || line[0] == '#') continue;
            std::istringstream in(line);
            std::string rel, size, counts;
            std::getline(in, rel, '\t');
            std::getline(in, size, '\t');
            std::getline(in, counts);
            const std::string path = std::string(kLibrecadFolder) + "/" + rel;
            std::error_code ec;
            if (fs::file_size(path, ec) == std::stoull(size) && !ec) expected[path] = counts;
        }
    }
    std::vector<std::string> unknown;
    for (const std::string& f : files)
        if (!expected.count(f)) unknown.push_back(f);
    if (!unknown.empty()) {
        const fs::path listing = dir_ / "files.txt", counts = dir_ / "counts.txt";
        {
            std::ofstream out(listing);
            for (const std::string& f : unknown) out << f << "\n";
        }
        ASSERT_EQ(RunProgram({kPython, kScript, "count", listing.string(), counts.string()}), 0);
        std::ifstream in(counts);
        std::string line;
        while (std::getline(in, line)) {
            const size_t tab = line.find('\t');
            ASSERT_NE(tab, std::string::npos);
            expected[line.substr(0, tab)] = line.substr(tab + 1);
        }
    }

    size_t compared = 0, refused = 0;
    std::map<std::string, int64_t> totals;
    DXFDebugHook = [](const std::string&) {};   // unsupported kinds are many and expected
    for (const std::string& path : files) {
        SCOPED_TRACE(path);
        ASSERT_TRUE(expected.count(path));
        if (expected[path] == "refused") {
            ++refused;   // ezdxf cannot read it: the reader may refuse it too
            continue;
        }
        Read r;
        ReadDrawing(r, path);
        EXPECT_EQ(r.error, "");
        std::map<std::string, int> ours;
        for (const auto& e : *r.file.Entities)
            if (KindOf(*e) != "VERTEX") ++ours[KindOf(*e)];
        const std::map<std::string, int> theirs = ParseCounts(expected[path]);
        EXPECT_EQ(ours, theirs);
        for (const auto& [kind, n] : theirs) totals[kind] += n;
        ++compared;
    }
    DXFDebugHook = nullptr;
    EXPECT_GT(compared, files.size() * 9 / 10);
    EXPECT_LT(refused, 10u);
    // The drawings must exercise the common kinds, or they prove little (they hold no POLYLINE;
    // the drawings written by ezdxf do).
    for (const char* kind : {"LINE", "ARC", "CIRCLE", "INSERT", "TEXT", "LWPOLYLINE", "POINT"})
        EXPECT_GT(totals[kind], 0) << kind;
}

TEST_F(DxfDrawingEzdxf, ColourTableIsTheDefaultPalette) {
    const fs::path out = dir_ / "colours.txt";
    ASSERT_EQ(RunProgram({kPython, kScript, "colours", out.string()}), 0);
    std::ifstream in(out);
    for (size_t i = 1; i <= 255; ++i) {
        int r, g, b;
        ASSERT_TRUE(in >> r >> g >> b) << i;
        EXPECT_EQ(AciColors[i].r, static_cast<float>(r) / 255.0f) << i;
        EXPECT_EQ(AciColors[i].g, static_cast<float>(g) / 255.0f) << i;
        EXPECT_EQ(AciColors[i].b, static_cast<float>(b) / 255.0f) << i;
    }
}

// Numbers compared to 1e-4, words as they stand.
void ExpectSameDescription(const std::string& expected, const std::string& got) {
    std::istringstream e(expected), g(got);
    std::string el, gl;
    while (std::getline(e, el)) {
        SCOPED_TRACE(el);
        ASSERT_TRUE(std::getline(g, gl)) << "missing in the written drawing";
        std::istringstream ew(el), gw(gl);
        std::string a, b;
        while (ew >> a) {
            ASSERT_TRUE(gw >> b) << gl;
            char* endA = nullptr;
            char* endB = nullptr;
            const double x = std::strtod(a.c_str(), &endA), y = std::strtod(b.c_str(), &endB);
            if (*endA == '\0' && *endB == '\0' && endA != a.c_str()) EXPECT_NEAR(x, y, 1e-4) << gl;
            else EXPECT_EQ(a, b) << gl;
        }
        EXPECT_FALSE(gw >> b) << gl;
    }
    EXPECT_FALSE(std::getline(g, gl)) << "more in the written drawing: " << gl;
}

// A drawing read and written again reads in ezdxf to the same layers, blocks, entities and
// coordinates as the drawing ezdxf wrote; zero coordinates, light polylines with their bulges
// and the layer table among them. Read without conversion, so that the model holds the file's
// own numbers.
TEST_F(DxfDrawingEzdxf, WrittenDrawingReadsInEzdxfAsTheDrawingItWasReadFrom) {
    ASSERT_EQ(RunProgram({kPython, kScript, "local", dir_.string()}), 0);
    TFileDXF file;
    file.DonePauseMs = 0;
    TTerrainOrigin origin;
    {
        platform::TFastFileStream in((dir_ / "local.dxf").string(), platform::TFastFileStream::fmOpenRead);
        file.LoadFromStream(in, origin, false, true);
    }
    TMemoryStream out;
    file.SaveToStream(out);
    const fs::path written = dir_ / "written.dxf";
    std::ofstream(written, std::ios::binary) << out.Bytes();
    ASSERT_EQ(RunProgram({kPython, kScript, "describe", written.string(), (dir_ / "written.expected").string()}), 0)
        << "ezdxf refuses the written drawing";
    const auto text = [](const fs::path& p) {
        std::ifstream in(p);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    };
    ExpectSameDescription(text(dir_ / "local.expected"), text(dir_ / "written.expected"));

    // And it reads back here to the same model.
    TFileDXF again;
    again.DonePauseMs = 0;
    TTerrainOrigin origin2;
    TMemoryStream in(out.Bytes());
    again.LoadFromStream(in, origin2, false, true);
    ASSERT_EQ(again.Entities->Count(), file.Entities->Count());
    const auto* lw = dynamic_cast<const TDXFLwPolyline*>(again.Entities->Items(7));
    ASSERT_NE(lw, nullptr);
    ASSERT_EQ(lw->Vertices.size(), 4u);
    EXPECT_EQ(lw->Flags, 1);
    EXPECT_DOUBLE_EQ(lw->Vertices[1]->Bulge, -1);
    EXPECT_FLOAT_EQ(lw->Vertices[2]->Point.y, 10);
}

}  // namespace
