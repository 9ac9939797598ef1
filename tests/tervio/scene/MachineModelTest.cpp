/*
 * Tests of the excavator, dozer and loader model: table checks of the pure scaling, bucket and
 * heading functions; loading of 3DS meshes from the demo folder, from a generator run, from broken
 * files and from a hand-built file with a texture; and a TTerrain form over the demo folder, posed
 * through UpdateMachinePose, setOndrelParams and related calls. The scene tests change
 * MainSettings, Setting and MainState, which the MachineScene fixture copies first and restores
 * afterwards. Its host hands the terrain a program folder, a warning sink and the fixture's
 * TMachineData, which is read whenever the terrain asks, so a test sets the joint angles in record
 * before it poses.
 */
#include "MachineLink.h"
#include "MachineModel.h"
#include "MainState.h"
#include "SettingsRecord.h"
#include "TerrainForm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <optional>
#include <string>
#include <unistd.h>

namespace {

using scene::Vec3;
using P = TMachinePart;

const std::string kDemoFolder = std::string(TERVIO_SOURCE_DIR) + "/demo";

// The default tolerance fits scene coordinates; the scale tables pass 1e-9 because some expected
// scales are as small as 1e-7.
void ExpectVec(Vec3 got, Vec3 want, const std::string& what, float tol = 1e-5f) {
    EXPECT_NEAR(got.x, want.x, tol) << what;
    EXPECT_NEAR(got.y, want.y, tol) << what;
    EXPECT_NEAR(got.z, want.z, tol) << what;
}

// Fixed dimensions from which every expected scale in the tables is worked out, such as a type 0
// stick of {3.5 / 8, 3.5 / 6, 3.5} from DipperStick 3.5.
TMachineDimensions Dims() {
    TMachineDimensions d;
    d.MainBoom = 5, d.DipperStick = 3.5, d.BucketLength = 1.2, d.BucketWidthLeft = 0.5, d.BucketWidthRight = 1.0;
    d.ChassisL = 3.5, d.ChassisW = 4, d.ChassisH = 2, d.GroundToMainBoomPin = 1.5, d.GPSMastHight = 2;
    d.BucketHalfWidth = 0.8;
    return d;
}

TEST(MachineModelScale, TablePerTypeAndPart) {
    struct Row {
        int type;
        P part;
        std::optional<Vec3> want;
    };
    // 0.9 times the mast height of 2, in thousandths: 0.0018.
    const float mast = 0.9f * 2 / 1000;
    const Row rows[] = {
        {0, P::GlassParts, Vec3{4, 3.5f, 2}},
        {0, P::Chassis, Vec3{4, 3.5f, 2}},
        {0, P::Tracks, Vec3{1.3f, 1.3f, 0.7f}},
        {0, P::Stick, Vec3{3.5f / 8, 3.5f / 6, 3.5f}},
        {0, P::MainBoom, Vec3{5.0f / 8, 5.0f / 6, 5}},
        {0, P::AntennaMast, Vec3{0, 0, 0}},
        {0, P::Bucketti, std::nullopt},
        {2, P::GlassParts, Vec3{1e-7f, 1e-7f, 1e-7f}},
        {2, P::Chassis, Vec3{0, 0, 0}},
        {2, P::Tracks, Vec3{0, 0, 0}},
        {2, P::Stick, Vec3{0, 0, 0}},
        {2, P::MainBoom, Vec3{0, 0, 0}},
        {2, P::AntennaMast, Vec3{mast, mast, mast}},
        {2, P::Bucketti, std::nullopt},
        {3, P::Chassis, Vec3{0.4f, 0.35f, 0.2f}},
        {3, P::Tracks, Vec3{0.4f, 0.35f, 0.2f}},
        {3, P::Stick, Vec3{3.5e-4f, 3.5e-4f, 3.5e-4f}},
        {3, P::MainBoom, Vec3{5e-4f, 5e-4f, 5e-4f}},
        {3, P::AntennaMast, Vec3{mast, mast, mast}},
        {3, P::Bucketti, Vec3{0.8f / 10000, 1.2f / 100000, 1.2f / 10000}},
        {6, P::GlassParts, Vec3{4e-4f, 3.5e-4f, 2e-4f}},
        {6, P::Tracks, Vec3{4e-4f, 3.5e-4f, float(1.7 * 1.5 / 10000 + 0.275 * 2 / 10000)}},
        {6, P::Stick, Vec3{4e-4f, 3.5e-4f, 3.5e-4f}},
        {6, P::MainBoom, std::nullopt},
        {6, P::AntennaMast, Vec3{mast, mast, mast}},
        {6, P::Bucketti, std::nullopt},
        {5, P::Chassis, std::nullopt},
    };
    for (const Row& r : rows) {
        const std::string what = "type " + std::to_string(r.type) + " part " + std::to_string(int(r.part));
        const auto got = MachinePartScale(r.type, r.part, Dims());
        // A part that gets no scale (nullopt) must not get one, and a part that gets one must;
        // only then are the values compared.
        ASSERT_EQ(got.has_value(), r.want.has_value()) << what;
        if (got) ExpectVec(*got, *r.want, what, 1e-9f);
    }
}

TEST(MachineModelArithmetic, BucketShiftAndScale) {
    struct Row {
        int type;
        double wl, wr, shift;
    };
    const Row rows[] = {
        {0, 0.5, 0.5, 0}, {0, 0.5, 1.0, 1.0 / 6}, {0, 1.0, 0.5, -1.0 / 6}, {6, 0.5, 1.0, 5000.0 / 3}, {0, 0, 0, 0},
    };
    for (const Row& r : rows) EXPECT_NEAR(BucketMeshShiftX(r.type, r.wl, r.wr), r.shift, 1e-9) << r.type << " " << r.wl;
    // x is the two widths added (0.5 + 1.0 = 1.5), and y and z are the bucket length 1.2; type 6
    // is the same divided by 10000.
    ExpectVec(BucketMeshScale(0, Dims()), {1.5f, 1.2f, 1.2f}, "excavator bucket");
    ExpectVec(BucketMeshScale(6, Dims()), {1.5e-4f, 1.2e-4f, 1.2e-4f}, "loader bucket", 1e-9f);
}

TEST(MachineModelArithmetic, BucketAxleOffset) {
    // sin 60 degrees, the cosine of the 30 degrees by which 240 and 300 differ from 270.
    const float s60 = std::sqrt(3.0f) / 2;
    struct Row {
        double bucket, tilt;
        Vec3 want;
    };
    const Row rows[] = {
        {270, 270, {0, 0, 1}},                  // hanging straight down: the axle above the edge
        {240, 270, {0, -0.5f, s60}},
        {300, 270, {0, 0.5f, s60}},             // dy changes sign above 270
        {270, 240, {0.5f, 0, s60}},
        {270, 300, {-0.5f, 0, s60}},            // dx changes sign above 270
    };
    for (const Row& r : rows)
        ExpectVec(BucketAxleOffset(1.0, r.bucket, r.tilt), r.want,
                  "bucket " + std::to_string(r.bucket) + " tilt " + std::to_string(r.tilt));
    // The offset is linear in h: twice the length gives twice the offset.
    ExpectVec(BucketAxleOffset(2.0, 240, 270), {0, -1, 2 * s60}, "scales with h");
}

TEST(MachineModelArithmetic, RedrawFilterAndHeading) {
    // With setting 5 the threshold lies between 0.04 and 0.06; a setting of 0 filters nothing,
    // even 0.001.
    EXPECT_TRUE(WithinRedrawFilter(5, 0.04));
    EXPECT_FALSE(WithinRedrawFilter(5, 0.06));
    EXPECT_FALSE(WithinRedrawFilter(0, 0.001));
    // Gon to degrees (400 gon to a turn), wrapped into [0, 360): -100 gives 270 and 450 gives 45.
    const std::pair<double, double> headings[] = {{0, 0}, {100, 90}, {400, 0}, {-100, 270}, {450, 45}};
    for (auto [gon, deg] : headings) EXPECT_NEAR(HeadingDegrees(gon), deg, 1e-9) << gon;
}

struct TempDir {
    std::filesystem::path path;
    TempDir() {
        // One folder per process id, removed before use and again in the destructor, so a leftover
        // from an earlier run is not read.
        path = std::filesystem::temp_directory_path() / ("tervio-model-" + std::to_string(::getpid()));
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~TempDir() { std::filesystem::remove_all(path); }
};

TEST(MachineModelFiles, DemoModelsLoadWithTheirAuthoredExtent) {
    for (int type : {MachineType::Excavator, MachineType::Bulldozer, MachineType::WheelLoader}) {
        // Every part file listed for each machine type loads and has vertices.
        for (const TModelFile& f : MachineModelFiles(type)) {
            scene::MeshNode mesh;
            std::string error;
            EXPECT_TRUE(LoadMeshFile(mesh, kDemoFolder + "/" + f.Path, error)) << f.Path << ": " << error;
            EXPECT_GT(mesh.vertexCount(), 0) << f.Path;
        }
    }
    // The excavator chassis: origin at the boom foot, in chassis units.
    scene::MeshNode chassis;
    std::string error;
    ASSERT_TRUE(LoadMeshFile(chassis, kDemoFolder + "/Models/LinkExcavator/Chassis.3ds", error)) << error;
    Vec3 lo, hi;
    ASSERT_TRUE(chassis.extent(lo, hi));
    // Expected extent of the shipped excavator chassis, which puts the origin at the boom foot.
    ExpectVec(lo, {-0.5f, -0.6f, -0.5f}, "chassis min");
    ExpectVec(hi, {0.5f, 0.45f, 0.45f}, "chassis max");
}

// The shipped models are exactly what our generator writes.
TEST(MachineModelFiles, DemoModelsAreThoseOfOurGenerator) {
    TempDir dir;
    // Needs python3 on the path; the generator writes into the temporary folder, and its files are
    // compared byte for byte with the shipped ones.
    const std::string command = "python3 '" + std::string(TERVIO_SOURCE_DIR) + "/tools/modelgen/modelgen.py' '" +
                                dir.path.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const auto read = [](const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    int files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path / "Models")) {
        if (!entry.is_regular_file()) continue;
        const auto relative = std::filesystem::relative(entry.path(), dir.path);
        EXPECT_EQ(read(entry.path()), read(std::filesystem::path(kDemoFolder) / relative)) << relative;
        ++files;
    }
    // 17 generated files, so a file the generator stops writing also fails the test.
    EXPECT_EQ(files, 17);
}

TEST(MachineModelFiles, MissingOrBrokenFilesLeaveTheMeshAlone) {
    TempDir dir;
    const std::string garbage = (dir.path / "broken.3ds").string();
    // Short content that is no valid model, beside an empty file and a missing one.
    std::ofstream(garbage, std::ios::binary) << "MM\x06\0\0\0not a model";
    std::ofstream(dir.path / "empty.3ds", std::ios::binary);
    for (const std::string& path : {(dir.path / "missing.3ds").string(), garbage, (dir.path / "empty.3ds").string()}) {
        scene::MeshNode mesh;
        // A mesh object put there beforehand; after each failed load it must still be the only
        // object, with its name unchanged.
        mesh.meshObjects.push_back({"kept", {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}, {}, {}, true});
        std::string error;
        EXPECT_FALSE(LoadMeshFile(mesh, path, error)) << path;
        EXPECT_FALSE(error.empty()) << path;
        ASSERT_EQ(mesh.meshObjects.size(), 1u) << path;
        EXPECT_EQ(mesh.meshObjects[0].name, "kept") << path;
    }
}

// A 3DS chunk: id, length including the 6-byte header, payload.
std::string Chunk(uint16_t id, const std::string& payload) {
    std::string out(6, '\0');
    const uint32_t len = uint32_t(payload.size() + 6);
    std::memcpy(out.data(), &id, 2);
    std::memcpy(out.data() + 2, &len, 4);
    return out + payload;
}
template <class T>
std::string Bytes(T v) {
    return std::string(reinterpret_cast<const char*>(&v), sizeof v);
}
// Names in the file end with a NUL byte, which std::string keeps here.
std::string Cstr(const char* s) { return std::string(s) + '\0'; }

TEST(MachineModelFiles, TextureFoundWithoutRegardToCase) {
    TempDir dir;
    std::ofstream(dir.path / "wood.png", std::ios::binary) << "png";
    // Three vertices as a 16-bit count followed by nine floats: the origin, x = 1 and y = 1.
    std::string verts = Bytes<uint16_t>(3);
    for (float v : {0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 0.f}) verts += Bytes(v);
    // One face, corners 0, 1 and 2, then a 16-bit flag word of 0.
    std::string faces = Bytes<uint16_t>(1) + Bytes<uint16_t>(0) + Bytes<uint16_t>(1) + Bytes<uint16_t>(2) + Bytes<uint16_t>(0);
    // Gives face 0 to the material "mat", by name, count and face index.
    faces += Chunk(0x4130, Cstr("mat") + Bytes<uint16_t>(1) + Bytes<uint16_t>(0));
    // The material's name "mat" and, nested deeper, its image name in upper case, while the file
    // on disk is lower case.
    const std::string material = Chunk(0xAFFF, Chunk(0xA000, Cstr("mat")) + Chunk(0xA200, Chunk(0xA300, Cstr("WOOD.PNG"))));
    const std::string object = Chunk(0x4000, Cstr("tri") + Chunk(0x4100, Chunk(0x4110, verts) + Chunk(0x4120, faces)));
    const std::string file = Chunk(0x4D4D, Chunk(0x0002, Bytes<uint32_t>(3)) + Chunk(0x3D3D, material + object));
    const std::string path = (dir.path / "textured.3ds").string();
    std::ofstream(path, std::ios::binary) << file;

    scene::MeshNode mesh;
    std::string error;
    ASSERT_TRUE(LoadMeshFile(mesh, path, error)) << error;
    EXPECT_EQ(mesh.vertexCount(), 3);
    // The path found is the file's name as it is on disk, not as the model spells it.
    EXPECT_EQ(mesh.material.texturePath, (dir.path / "wood.png").string());

    std::filesystem::remove(dir.path / "wood.png");
    scene::MeshNode without;
    ASSERT_TRUE(LoadMeshFile(without, path, error)) << error;
    // The mesh still loads when its image is gone.
    EXPECT_TRUE(without.material.texturePath.empty()) << "a missing image is left out";
}

// The scene form with the machine model, over the process-wide settings, which are restored.
class MachineScene : public ::testing::Test {
protected:
    // The members copy the global settings before the constructor changes them. A redraw filter of
    // 0 redraws on every pose, and tilt and pitch-and-roll are off unless a test turns them on.
    MachineScene() : savedSettings(MainSettings()), savedSetting(Setting), savedState(MainState()) {
        TMainSettings& ms = MainSettings();
        ms.ModelType = MachineType::Excavator;
        ms.Machine.MainBoom = 5, ms.Machine.DipperStick = 3.5, ms.Machine.CurrentBucketLength = 1.2;
        ms.Machine.CurrentBucketWidthLeft = ms.Machine.CurrentBucketWidthRight = 0.75;
        ms.Machine.ChassisL = 3.5, ms.Machine.ChassisW = 4, ms.Machine.ChassisH = 2;
        ms.RedrawFilter = 0;
        ms.UseTiltBucket = false;
        ms.UsePitchAndRoll = false;
        ms.ExaSyst = 3;
        Setting.ShowBucket = 1;
        MainState().StartingUp = 0;
        MainState().Closing = 0;
        MainState().MotionCountdown = 0;
    }
    ~MachineScene() override {
        MainSettings() = savedSettings;
        Setting = savedSetting;
        MainState() = savedState;
    }
    TTerrainHost Host(const std::string& folder) {
        TTerrainHost h;
        h.ProgramFolder = [folder] { return folder; };
        // Each warning is stored as "title: text".
        h.ShowWarning = [this](const std::string& title, const std::string& text) { warnings.push_back(title + ": " + text); };
        // Returns record as it is at each call, so changes to record after the terrain is built
        // are seen at the next pose.
        h.MachineData = [this] { return record; };
        return h;
    }

    TMainSettings savedSettings;
    SettingRecord savedSetting;
    TMainState savedState;
    std::vector<std::string> warnings;
    TMachineData record = StartMachineData();
};

TEST_F(MachineScene, LoadsScalesAndPlacesTheDemoExcavator) {
    TTerrain terrain(Host(kDemoFolder));
    terrain.FormCreate();
    EXPECT_TRUE(warnings.empty());
    for (scene::MeshNode* part : {terrain.Chassis, terrain.Bucketti, terrain.MainBoom, terrain.Stick, terrain.GlassParts,
                                  terrain.Tracks, terrain.AntennaMast}) {
        EXPECT_GT(part->vertexCount(), 0) << part->name;
        EXPECT_EQ(part->material.culling, scene::FaceCulling::None) << part->name;
    }
    ExpectVec(terrain.Chassis->scale(), {4, 3.5f, 2}, "chassis");
    // Widths 0.75 + 0.75 = 1.5 and length 1.2 from the fixture's settings, the same rule
    // BucketMeshScale applies to Dims.
    ExpectVec(terrain.Bucketti->scale(), {1.5f, 1.2f, 1.2f}, "bucket by ShowBucketModel");
    ExpectVec(terrain.AntennaMast->scale(), {0, 0, 0}, "no mast on the excavator");
}

TEST_F(MachineScene, MissingFileStopsLoadingKeepsEarlierPartsAndStillScales) {
    TempDir dir;
    std::filesystem::create_directories(dir.path / "Models/LinkExcavator");
    std::filesystem::copy_file(kDemoFolder + "/Models/LinkExcavator/Chassis.3ds", dir.path / "Models/LinkExcavator/Chassis.3ds");
    std::filesystem::copy_file(kDemoFolder + "/Models/LinkExcavator/Boom.3ds", dir.path / "Models/LinkExcavator/Boom.3ds");
    TTerrain terrain(Host(dir.path.string()));
    terrain.FormCreate();
    // One warning, not one per missing file.
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "Warning: Model files missing");
    EXPECT_GT(terrain.Chassis->vertexCount(), 0);
    EXPECT_EQ(terrain.Bucketti->vertexCount(), 0);
    // The boom file is there, but loading stops at the bucket, the first missing file, so the boom
    // stays empty.
    EXPECT_EQ(terrain.MainBoom->vertexCount(), 0) << "loading stops at the first missing file";
    ExpectVec(terrain.Chassis->scale(), {4, 3.5f, 2}, "scaled all the same");
}

TEST_F(MachineScene, RedrawFilterSkipsSmallMovesAndCountsDown) {
    MainSettings().RedrawFilter = 5;
    TTerrain terrain(Host(kDemoFolder));
    terrain.FormCreate();
    const auto pose = [&](double x) {
        // The bucket tip is set first; the pose then places the bucket's centre point from it.
        terrain.SetBucketTip({x, 0, 0});
        terrain.UpdateMachinePose({x, 0, 0}, 0, 0);
        return terrain.CylinderSkopCentrumPunkt->position();
    };
    ExpectVec(pose(0), {0, 0, 0}, "first call poses");
    // A redraw sets the countdown to 50.
    EXPECT_EQ(MainState().MotionCountdown, 50);
    ExpectVec(pose(0.04), {0, 0, 0}, "4 cm stays");
    // A move inside the filter is not drawn and counts down by one.
    EXPECT_EQ(MainState().MotionCountdown, 49);
    ExpectVec(pose(0.06), {0, 0.06f, 0}, "6 cm moves (world X is scene y)");
    EXPECT_EQ(MainState().MotionCountdown, 50);
}

TEST_F(MachineScene, ModelFacesItsHeading) {
    TTerrain terrain(Host(kDemoFolder));
    terrain.FormCreate();
    // Headings in gon against the expected forward axis: 0 faces +y (north), 100 +x (east), 200
    // -y, and 50 the diagonal at 45 degrees.
    const std::pair<double, Vec3> rows[] = {{0, {0, 1, 0}}, {100, {1, 0, 0}}, {200, {0, -1, 0}}, {50, {0.70710678f, 0.70710678f, 0}}};
    double x = 0;
    for (const auto& [heading, forward] : rows) {
        x += 1;   // beyond the redraw filter each time
        terrain.UpdateMachinePose({x, 0, 0}, 0, heading);
        // The model's local forward axis (0, 1, 0), taken to world space.
        ExpectVec(terrain.DummyGravare->absoluteMatrix().transformVector({0, 1, 0}), forward,
                  "heading " + std::to_string(heading));
    }
}

// The whole arm follows the heading: posed at a tool point, the bucket sits there and the
// chassis lies behind it, against the direction the machine faces.
TEST_F(MachineScene, ArmAndChassisLieBehindTheToolAlongTheHeading) {
    TTerrain terrain(Host(kDemoFolder));
    terrain.FormCreate();
    // Set after the terrain is built; the host's callback reads these values at each pose.
    record.BoomAngle = 165, record.ArmAngle = 225, record.BucketAngle = 270;
    struct Row {
        double headingGon;
        Vec3 forward;
    };
    const Row rows[] = {{100, {1, 0, 0}}, {0, {0, 1, 0}}, {300, {-1, 0, 0}}};
    double north = 100;
    for (const Row& r : rows) {
        north += 1;   // a standing tool is not redrawn
        const TWorldPoint tool{north, 200, 5};
        const Vec3 s{200, float(north), 5};   // its scene position: x east, y north
        terrain.SetBucketTip(tool);
        terrain.UpdateMachinePose(tool, 0, r.headingGon);
        const std::string what = "heading " + std::to_string(r.headingGon);
        ExpectVec(terrain.Bucketti->absolutePosition(), s, what, 1e-3f);
        const Vec3 back = terrain.Chassis->absolutePosition() - s;
        const float along = scene::dot(back, r.forward);
        // The chassis lies 3 to 10 units back along the heading.
        EXPECT_LT(along, -3.0f) << what << ": the chassis lies behind the bucket";
        EXPECT_GT(along, -10.0f) << what;
        // What is left after taking out the part along the heading and the height is the sideways
        // offset, which must be zero.
        EXPECT_NEAR(scene::length(back - r.forward * along - Vec3{0, 0, back.z}), 0, 1e-3f) << what;
    }
}

// The front view's target turns across the line only while that view is maximised and a line is
// active; otherwise it stays with the machine. A test flag or the start-up leaves the pose alone.
TEST_F(MachineScene, FrontCameraTargetAndQuietStates) {
    // Read through the host lambdas by reference, so each row's flags apply to the next pose.
    bool frontMaximised = false, guideLine = false, testMode = false;
    TTerrainHost host = Host(kDemoFolder);
    host.FrontViewMaximised = [&] { return frontMaximised; };
    host.GuideLineActive = [&] { return guideLine; };
    host.TestMode = [&] { return testMode; };
    TTerrain terrain(host);
    terrain.FormCreate();
    struct Row {
        bool front, line;
        float wantTargetRoll;
    };
    // Heading 100 gon (90 degrees), line direction 150 gon (135 degrees).
    const Row rows[] = {{false, false, 0}, {true, false, 0}, {false, true, 0}, {true, true, 90 - 135}};
    double x = 0;
    for (const Row& r : rows) {
        frontMaximised = r.front, guideLine = r.line;
        terrain.UpdateMachinePose({x += 1, 0, 0}, 150, 100);
        EXPECT_FLOAT_EQ(terrain.DummyCubeCameraTarget->rollAngle(), r.wantTargetRoll) << r.front << r.line;
        // The machine's own roll is -90 (the heading of 90 degrees, negated) in every row.
        EXPECT_FLOAT_EQ(terrain.DummyGravare->rollAngle(), -90);
    }
    record.BoomAngle = 120;
    testMode = true;
    terrain.setOndrelParams(record);
    // The boom keeps the pitch of 90 it had before, because the test flag stops setOndrelParams.
    EXPECT_FLOAT_EQ(terrain.MainBoom->pitchAngle(), 90) << "test flag: left alone";
    testMode = false;
    // Closing stops both the joint update and the roll.
    MainState().Closing = -1;
    terrain.setOndrelParams(record);
    terrain.SetMachineRoll(0, 10, 0);
    EXPECT_FLOAT_EQ(terrain.MainBoom->pitchAngle(), 90) << "closing: left alone";
    EXPECT_FLOAT_EQ(terrain.DummyGravare->rollAngle(), -90) << "closing: not rolled";
}

TEST_F(MachineScene, JointAnglesPoseTheParts) {
    TTerrain terrain(Host(kDemoFolder));
    terrain.FormCreate();
    // Each joint pitch is its angle plus 90: boom 165 gives 255, stick 225 gives 315, and bucket
    // 240 gives 330.
    record.BoomAngle = 165, record.ArmAngle = 225, record.BucketAngle = 240, record.BucketTilt = 250;
    record.Pitch = 400;
    struct Row {
        const char* what;
        bool tilt, pitchAndRoll;
        float pitch;
        float wantTurn, wantChassisPitch;
    };
    const Row rows[] = {
        {"tilt off uses 270", false, false, 400, 0, 0},
        {"tilt on: turn 270 - t", true, false, 400, 20, 0},
        {"chassis pitch above 360 becomes 0", false, true, 400, 0, 0},
        {"chassis pitch taken", false, true, 5, 0, 5},
    };
    for (const Row& r : rows) {
        MainSettings().UseTiltBucket = r.tilt;
        MainSettings().UsePitchAndRoll = r.pitchAndRoll;
        record.Pitch = r.pitch;
        terrain.setOndrelParams(record);
        EXPECT_FLOAT_EQ(terrain.MainBoom->pitchAngle(), 255) << r.what;
        EXPECT_FLOAT_EQ(terrain.Stick->pitchAngle(), 315) << r.what;
        EXPECT_FLOAT_EQ(terrain.Bucketti->pitchAngle(), 330) << r.what;
        EXPECT_FLOAT_EQ(terrain.DummyCylinderSkopPosition->turnAngle(), r.wantTurn) << r.what;
        EXPECT_FLOAT_EQ(terrain.Chassis->pitchAngle(), r.wantChassisPitch) << r.what;
        const double tilt = r.tilt ? 250 : 270;
        // The axle sits BucketAxleOffset(bucket length 1.2, bucket 240, tilt) from the cylinder
        // point, with the tilt at 270 when it is off.
        ExpectVec(terrain.DummySkopaAxel->position() - terrain.DummyCylinderSkopPosition->position(),
                  BucketAxleOffset(1.2, 240, tilt), r.what);
    }
    // The arm chain: the stick's end lies a stick length from the axle, the boom foot a boom
    // length further, and a larger boom angle lifts the boom end above its foot.
    const Vec3 stickEnd = terrain.Stick->position(), boomFoot = terrain.MainBoom->position();
    EXPECT_NEAR(scene::length(stickEnd), 3.5f, 1e-4f);
    EXPECT_NEAR(scene::length(boomFoot - stickEnd), 5.0f, 1e-4f);
    EXPECT_GT(stickEnd.z, boomFoot.z);
    EXPECT_LT(boomFoot.y, stickEnd.y) << "the boom foot lies behind the stick end";

    MainState().StartingUp = -1;
    record.BoomAngle = 100;
    terrain.setOndrelParams(record);
    // Starting up blocks the update, so the boom keeps 255 from the last row, not 100 + 90.
    EXPECT_FLOAT_EQ(terrain.MainBoom->pitchAngle(), 255) << "nothing while starting up";
}

TEST_F(MachineScene, FlatBucketCalibrationFromTheHostTurnsTheBucket) {
    record.BoomAngle = 165, record.ArmAngle = 225, record.BucketAngle = 240;
    struct Row {
        const char* what;
        // With no calibration given, the host callback is left unset.
        std::optional<double> calDeg;   // none: the host does not say
        float wantBucketPitch;
    };
    const Row rows[] = {{"no calibration given", std::nullopt, 330}, {"zero", 0.0, 330}, {"12.5", 12.5, 342.5f},
                        {"negative", -30.0, 300}};
    for (const Row& r : rows) {
        TTerrainHost host = Host(kDemoFolder);
        // Each row builds its own terrain, so the calibration is read from the host of that row.
        if (r.calDeg) host.FlatBucketCalDeg = [cal = *r.calDeg] { return cal; };
        TTerrain terrain(host);
        terrain.FormCreate();
        terrain.setOndrelParams(record);
        EXPECT_FLOAT_EQ(terrain.Bucketti->pitchAngle(), r.wantBucketPitch) << r.what;
    }
}

TEST_F(MachineScene, TypeNoneHidesTheMachine) {
    MainSettings().ModelType = MachineType::NoMachine;
    TTerrain terrain(Host(kDemoFolder));
    terrain.FormCreate();
    terrain.CheckBoxUseEnhancedExcavatorClick(MachineType::NoMachine);
    // Every solid part is scaled to zero, and the glass to 1e-7, as for type 2 in the scale table.
    for (scene::MeshNode* part : {terrain.Chassis, terrain.Tracks, terrain.Stick, terrain.MainBoom})
        ExpectVec(part->scale(), {0, 0, 0}, part->name);
    ExpectVec(terrain.GlassParts->scale(), {1e-7f, 1e-7f, 1e-7f}, "glass", 1e-12f);
    // The GPS antenna cylinder stays shown with top radius 1, while the blade is hidden.
    EXPECT_EQ(terrain.CylinderGPSAntenn->topRadius, 1);
    EXPECT_TRUE(terrain.CylinderGPSAntenn->visible);
    EXPECT_FALSE(terrain.DozerBlade->visible);
    ExpectVec(terrain.Bucketti->scale(), {0, 0, 0}, "bucket model off");
}

}  // namespace
