// Reading coordinate-system files: one table of file texts and the state they leave, then the
// rules that need more than one load (values kept between loads, the copy onto the default file).
#include "GPS.h"
#include "IniFile.h"
#include "IniUtils.h"
#include "TransformTestSupport.h"
#include "../support/TempFolder.h"

#include <gtest/gtest.h>
#include <korvo.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <random>
#include <string>

namespace {

using transform_test::TransformStateTest;

// Mode 2 and mode 3 store rotations as arc seconds times this factor; mode 1 keeps the arc seconds
// as read.
constexpr double kSec = 3.14159265358979323846 / 180.0 / 3600.0;  // one arc second in radians

// StartFilePath is this test's folder. When the path is empty, the default file Z.PRM is read from
// there.
class TransformSetup : public TransformStateTest {
protected:
    void SetUp() override {
        TransformStateTest::SetUp();
        MainSettings().StartFilePath = folder_.path().string() + "/";
    }
    TempFolder folder_;
};

// check receives the shared transformation state and the load's outcome after the row's text is
// loaded.
struct FileCase {
    const char* name;
    const char* text;  // nullptr: no file named, and no default file
    std::function<void(const TTransformationState&, const TLoadOutcome&)> check;
};

const FileCase kFileCases[] = {
    {"no coordinate-system file at all gives mode 2 with the built-in values, and says so", nullptr,
     [](const TTransformationState& t, const TLoadOutcome& o) {
         EXPECT_TRUE(o.Usable);
         EXPECT_TRUE(o.Message.empty()) << o.Message;
         EXPECT_NE(t.DefaultNotice.find("built-in default transformation (mode 2) in use"), std::string::npos)
             << t.DefaultNotice;
         EXPECT_EQ(t.CoordSystemName, "built-in default transformation (mode 2)");
         // Starts true so the call has to clear it: the built-in default is a notice, not a
         // refusal.
         bool refused = true;
         EXPECT_EQ(CoordinateSystemStatus(refused), t.DefaultNotice);
         EXPECT_FALSE(refused);
         EXPECT_EQ(t.TranslationParams.TranslationMode, 2);
         EXPECT_EQ(t.TranslationParams.Strip, 2);
         // The built-in datum is TransformModesTest's mode 2 PROJ pipeline with every sign
         // reversed. PROJ's +x=86.202 is dx -86.202 here, rx 4.021 becomes -4.021 arc seconds in
         // radians, and +s=0.804 (parts per million) becomes scale -0.000000804.
         const THelmert7Params& d = t.TranslationParams.DatumParams;
         EXPECT_DOUBLE_EQ(d.dx, -86.202);
         EXPECT_DOUBLE_EQ(d.dy, -113.394);
         EXPECT_DOUBLE_EQ(d.dz, -104.238);
         EXPECT_DOUBLE_EQ(d.rx, -4.021 * kSec);
         EXPECT_DOUBLE_EQ(d.ry, -0.410 * kSec);
         EXPECT_DOUBLE_EQ(d.rz, 0.409 * kSec);
         EXPECT_DOUBLE_EQ(d.scale, -0.000000804);
         // WGS84 in, and out the ellipsoid with a 6378388 and flattening 1/297, the one PROJ's
         // +ellps=intl names for mode 2.
         EXPECT_DOUBLE_EQ(t.InputEllipsoid.A, 6378137.0);
         EXPECT_DOUBLE_EQ(t.InputEllipsoid.F, 1.0 / 298.257222101);
         EXPECT_DOUBLE_EQ(t.OutputEllipsoid.A, 6378388.0);
         EXPECT_DOUBLE_EQ(t.OutputEllipsoid.F, 1.0 / 297.0);
         EXPECT_EQ(t.ProjectionConstants.SystemMode, 2);
         EXPECT_DOUBLE_EQ(t.ProjectionConstants.RectifyingRadius, 6367654.50006);
         EXPECT_EQ(t.PlanX, 0.0);
         EXPECT_EQ(t.TranslationParams.AltDiff, 0.0);
     }},
    {"common keys take a point or a comma; a bad number reads as 0",
     "[TranslationMode]\r\ntm=2\r\n[AltDiff]\r\nAltDiff=1,25\r\n[PlanXYZDiff]\r\nPlanX=100.5\r\nPlanY=-7,5\r\n"
     "PlanZ=abc\r\n[Name]\r\nName=Site north\r\n",
     [](const TTransformationState& t, const TLoadOutcome& o) {
         // Both decimal marks read: '1,25' is 1.25 and '-7,5' is -7.5. 'abc' gives 0 instead of
         // refusing the file.
         EXPECT_TRUE(o.Usable);
         EXPECT_DOUBLE_EQ(t.TranslationParams.AltDiff, 1.25);
         EXPECT_DOUBLE_EQ(t.PlanX, 100.5);
         EXPECT_DOUBLE_EQ(t.PlanY, -7.5);
         EXPECT_EQ(t.PlanZ, 0.0);
         EXPECT_EQ(t.CoordSystemName, "Site north");
     }},
    {"mode 1: comma keys take both marks, dx its leading number, rotations stay arc seconds",
     "[TranslationMode]\ntm=1\n[7Param]\ndx=12,5 m\ndy=1,5\ndz=1.5\nwx=0,25\nwy=-1.5\nwz=2\nds=0,0000012\n"
     "[Helmert]\nxt0=10,5\nyt0=20.25\na=1,0000001\nb=0.0002\nvx=1\nvy=2\n"
     "[Ellips]\nFlat=299,1528128\nradie=6377397,155\n[lltoxy]\nmedelmeridian=18\nymedelmeridian=150000,0\n",
     [](const TTransformationState& t, const TLoadOutcome& o) {
         // dx '12,5 m' keeps its leading number, 12.5. wx to wz stay in arc seconds for mode 1,
         // unlike mode 3.
         EXPECT_TRUE(o.Usable) << o.Message;
         const THelmert7Params& d = t.TranslationParams.DatumParams;
         EXPECT_DOUBLE_EQ(d.dx, 12.5);
         EXPECT_DOUBLE_EQ(d.dy, 1.5);
         EXPECT_DOUBLE_EQ(d.dz, 1.5);  // a decimal point no longer reads as 0
         EXPECT_DOUBLE_EQ(d.rx, 0.25);
         EXPECT_DOUBLE_EQ(d.ry, -1.5);
         EXPECT_DOUBLE_EQ(d.rz, 2.0);
         EXPECT_DOUBLE_EQ(d.scale, 0.0000012);
         EXPECT_DOUBLE_EQ(t.Helmert2DParams.xt0, 10.5);
         EXPECT_DOUBLE_EQ(t.Helmert2DParams.yt0, 20.25);
         EXPECT_DOUBLE_EQ(t.Helmert2DParams.a, 1.0000001);
         EXPECT_DOUBLE_EQ(t.Helmert2DParams.vy, 2.0);
         EXPECT_DOUBLE_EQ(t.InputEllipsoid.F, 1.0 / 299.1528128);
         EXPECT_DOUBLE_EQ(t.InputEllipsoid.A, 6377397.155);
         EXPECT_DOUBLE_EQ(t.medelmeridian, 18.0);
         EXPECT_DOUBLE_EQ(t.ymedelmeridian, 150000.0);
     }},
    {"mode 1: dx without a leading number reads as 0",
     "[TranslationMode]\ntm=1\n[7Param]\ndx=m 12\n[Ellips]\nFlat=297\nradie=6378388\n",
     [](const TTransformationState& t, const TLoadOutcome& o) {
         EXPECT_TRUE(o.Usable);
         EXPECT_EQ(t.TranslationParams.DatumParams.dx, 0.0);
     }},
    {"mode 1: Flat 0 gives 0.01 and a coordinate system that cannot be used",
     "[TranslationMode]\ntm=1\n[Ellips]\nFlat=0\nradie=6377397,155\n",
     [](const TTransformationState& t, const TLoadOutcome& o) {
         // A Flat of 0 is stored as F 0.01, and the load is refused with a message naming Flat.
         EXPECT_DOUBLE_EQ(t.InputEllipsoid.F, 0.01);
         EXPECT_FALSE(o.Usable);
         EXPECT_NE(o.Message.find("Flat"), std::string::npos);
     }},
    {"mode 1: Flat missing is refused the same way", "[TranslationMode]\ntm=1\n[Ellips]\nradie=6377397\n",
     [](const TTransformationState& t, const TLoadOutcome& o) {
         EXPECT_DOUBLE_EQ(t.InputEllipsoid.F, 0.01);
         EXPECT_FALSE(o.Usable);
     }},
    {"mode 1: radie missing is refused", "[TranslationMode]\ntm=1\n[Ellips]\nFlat=297\n",
     [](const TTransformationState&, const TLoadOutcome& o) { EXPECT_FALSE(o.Usable); }},
    {"mode 3 converts its rotations to radians",
     "[TranslationMode]\ntm=3\n[7Param3]\ndx=565,04 x\ndy=49.91\nwx=1,5\nwy=-2\nwz=0.5\nds=4,0772\n",
     [](const TTransformationState& t, const TLoadOutcome& o) {
         // dx '565,04 x' reads its leading number. ds 4.0772 is kept as written, not scaled.
         EXPECT_TRUE(o.Usable);
         const THelmert7Params& d = t.TranslationParams.DatumParams;
         EXPECT_DOUBLE_EQ(d.dx, 565.04);
         EXPECT_DOUBLE_EQ(d.dy, 49.91);
         EXPECT_DOUBLE_EQ(d.rx, 1.5 * kSec);
         EXPECT_DOUBLE_EQ(d.ry, -2.0 * kSec);
         EXPECT_DOUBLE_EQ(d.rz, 0.5 * kSec);
         EXPECT_DOUBLE_EQ(d.scale, 4.0772);
     }},
    {"mode 6 reads the zone keys and selects the GRS80 series",
     "[TranslationMode]\ntm=6\n[strip]\nstrip=27\n[7Param2]\ndx=0\n",
     [](const TTransformationState& t, const TLoadOutcome& o) {
         // dx comes from [7Param2] as 0, while dy, which is absent, keeps the built-in -113.394.
         EXPECT_TRUE(o.Usable);
         EXPECT_EQ(t.TranslationParams.Strip, 27);
         EXPECT_EQ(t.ProjectionConstants.SystemMode, 6);
         EXPECT_DOUBLE_EQ(t.ProjectionConstants.RectifyingRadius, 6367449.14577105);
         EXPECT_EQ(t.TranslationParams.DatumParams.dx, 0.0);
         EXPECT_DOUBLE_EQ(t.TranslationParams.DatumParams.dy, -113.394);
     }},
    {"zone mode with f = 0 is refused", "[TranslationMode]\ntm=2\n[output]\na=6378388\nf=0\n",
     [](const TTransformationState&, const TLoadOutcome& o) { EXPECT_FALSE(o.Usable); }},
    {"strip that is not a whole number is refused", "[TranslationMode]\ntm=2\n[strip]\nstrip=2.5\n",
     [](const TTransformationState&, const TLoadOutcome& o) {
         EXPECT_FALSE(o.Usable);
         EXPECT_NE(o.Message.find("strip"), std::string::npos);
     }},
    {"tm that is not a whole number: refused, nothing after it read",
     "[TranslationMode]\ntm=x\n[AltDiff]\nAltDiff=5\n",
     [](const TTransformationState& t, const TLoadOutcome& o) {
         // tm 'x' stops the reading. AltDiff=5 after it is never read, so AltDiff stays at the 0
         // left by the reset.
         EXPECT_FALSE(o.Usable);
         EXPECT_NE(o.Message.find("tm 'x'"), std::string::npos);
         EXPECT_EQ(t.TranslationParams.AltDiff, 0.0);
     }},
    {"unknown mode is refused", "[TranslationMode]\ntm=10\n",
     [](const TTransformationState& t, const TLoadOutcome& o) {
         EXPECT_FALSE(o.Usable);
         // The unknown mode number is still stored even though the file is refused.
         EXPECT_EQ(t.TranslationParams.TranslationMode, 10);
     }},
    {"mode 11 with the definition PROJ 9 rejects", "[TranslationMode]\ntm=11\n[Proj]\nParam=+proj=lcc +ellps=WGS84\n",
     [](const TTransformationState& t, const TLoadOutcome& o) {
         EXPECT_FALSE(o.Usable);
         EXPECT_NE(o.Message.find(kProjInitFailedText), std::string::npos);
         // The translator object exists after the refusal but holds no PROJ handle.
         ASSERT_TRUE(t.CoordinateTranslator);
         EXPECT_FALSE(t.CoordinateTranslator->HasHandle());
     }},
    {"mode 11 with an empty definition", "[TranslationMode]\ntm=11\n",
     [](const TTransformationState&, const TLoadOutcome& o) { EXPECT_FALSE(o.Usable); }},
    {"mode 11 with a projection", "[TranslationMode]\ntm=11\n[Proj]\nParam=+proj=utm +zone=32 +ellps=GRS80\n",
     [](const TTransformationState& t, const TLoadOutcome& o) {
         EXPECT_TRUE(o.Usable) << o.Message;
         EXPECT_EQ(t.CoordinateTranslator->ProjDefinition(), "+proj=utm +zone=32 +ellps=GRS80");
     }},
    {"tm=12 alone: offsets 0, refused as not written by this program", "[TranslationMode]\ntm=12\n",
     [](const TTransformationState& t, const TLoadOutcome& o) {
         // tm=12 with no parameters gives offsets of 0 and invalid OrvantaParams, and is refused
         // with a hint to re-create the system.
         EXPECT_FALSE(o.Usable);
         EXPECT_NE(o.Message.find("re-create the coordinate system"), std::string::npos);
         EXPECT_EQ(t.TranslationParams.AltDiff, 0.0);
         EXPECT_EQ(t.PlanX, 0.0);
         EXPECT_FALSE(t.OrvantaParams.Valid);
     }},
};

TEST_F(TransformSetup, FileTextsGiveTheirState) {
    for (const FileCase& c : kFileCases) {
        SCOPED_TRACE(c.name);
        // A null text gives an empty path. No Z.PRM exists in the fresh folder then, so the
        // built-in default is used.
        const std::string path = c.text ? folder_.write("case.prm", c.text) : std::string();
        // Only TranslationParams is reset. Other fields, such as Helmert2DParams, keep what
        // earlier rows left unless the new load sets them, so row order can matter.
        Transformation().TranslationParams = {};  // each row starts from nothing
        const TLoadOutcome outcome = LoadTransformation(path, false);
        c.check(Transformation(), outcome);
    }
}

// Files that hold no coordinate system: each is refused with a message naming it, written to the
// log, and no position comes out until a good file is loaded, even when one was loaded before.
TEST_F(TransformSetup, FilesWithoutACoordinateSystemAreRefused) {
    // A usable mode 11 file. Each row loads it first, so the refusal must override a usable state.
    const std::string good = "[Name]\r\nName=Demo SWEREF 99 TM\r\n[TranslationMode]\r\ntm=11\r\n[Proj]\r\nParam="
                             "+proj=tmerc +lat_0=0 +lon_0=15 +k=0.9996 +x_0=500000 +y_0=0 +ellps=GRS80 +units=m\r\n";
    // 4096 random bytes from a generator seeded with 17, the same bytes every run; & 0xFF keeps
    // one byte per draw.
    std::string noise(4096, '\0');
    std::mt19937 bytes(17);
    for (char& c : noise) c = static_cast<char>(bytes() & 0xFF);
    struct Row {
        const char* name;
        std::function<std::string(TempFolder&)> make;   // the path to load ("" = the default file)
        const char* why;
    };
    const Row rows[] = {
        {"empty", [](TempFolder& f) { return f.write("p/Empty.prm", ""); }, "names no transformation mode"},
        {"random bytes", [&](TempFolder& f) { return f.write("p/Noise.prm", noise); }, "names no transformation mode"},
        {"a folder",
         [](TempFolder& f) {
             // Writing a file below Folder.prm makes Folder.prm a directory, and the row returns
             // that directory's path.
             f.write("p/Folder.prm/x", "");
             return f.file("p/Folder.prm");
         },
         "it is a folder"},
        {"named but missing", [](TempFolder& f) { return f.file("p/Gone.prm"); }, "no such file"},
        {"truncated in the mode's section name",
         [](TempFolder& f) { return f.write("p/Cut1.prm", "[Name]\r\nName=Demo SWEREF 99 TM\r\n[Transla"); },
         "names no transformation mode"},
        {"truncated after the mode key",
         [](TempFolder& f) { return f.write("p/Cut2.prm", "[Name]\r\nName=Demo\r\n[TranslationMode]\r\ntm="); },
         "tm '' is not a whole number"},
        {"truncated before the definition",
         [](TempFolder& f) { return f.write("p/Cut3.prm", "[TranslationMode]\r\ntm=11\r\n[Pro"); },
         kProjInitFailedText},
        {"parameters but no mode",
         [](TempFolder& f) { return f.write("p/NoMode.prm", "[7Param2]\r\ndx=1\r\n[strip]\r\nstrip=2\r\n"); },
         "names no transformation mode"},
        {"mode key in another section", [](TempFolder& f) { return f.write("p/Other.prm", "[Name]\r\ntm=2\r\n"); },
         "names no transformation mode"},
        {"mode that is not a number",
         [](TempFolder& f) { return f.write("p/Word.prm", "[TranslationMode]\r\ntm=two\r\n"); }, "tm 'two'"},
        {"an empty default file",
         [](TempFolder& f) {
             // An empty path makes the loader read Z.PRM from StartFilePath, which here is an
             // empty file.
             f.write("Z.PRM", "");
             return std::string();
         },
         "names no transformation mode"},
        {"a default file that is a folder",
         [](TempFolder& f) {
             f.write("Z.PRM/x", "");
             return std::string();
         },
         "it is a folder"},
    };
    const std::string goodPath = folder_.write("p/Good.prm", good);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_TRUE(LoadTransformation(goodPath, false).Usable);
        const std::string path = r.make(folder_);
        // shown is the full path the message must start with; for the default file, that is Z.PRM
        // in the folder.
        const std::string shown = path.empty() ? folder_.file("Z.PRM") : path;

        // The refusal is also written to stderr. It is captured here to check that the log holds
        // the same message.
        testing::internal::CaptureStderr();
        const TLoadOutcome o = LoadTransformation(path, false);
        const std::string log = testing::internal::GetCapturedStderr();

        EXPECT_FALSE(o.Usable);
        EXPECT_EQ(o.Message.rfind("Coordinate system file " + shown + " ", 0), 0u) << o.Message;
        EXPECT_NE(o.Message.find(r.why), std::string::npos) << o.Message;
        EXPECT_NE(log.find(o.Message), std::string::npos) << log;
        // A refused file leaves no built-in default notice.
        EXPECT_TRUE(Transformation().DefaultNotice.empty());
        // The status line names a file by the name its folder lists it by; the default file,
        // which no project lists, by its path.
        const std::string named = path.empty() ? shown : std::filesystem::path(path).filename().string();
        // Starts false so the call must set it for a refused file.
        bool refused = false;
        EXPECT_EQ(CoordinateSystemStatus(refused), "Coordinate system file " + named + " " + o.FileProblem);
        // The message is the shown path plus FileProblem; the status line differs from it only in
        // how it names the file.
        EXPECT_EQ(o.Message, "Coordinate system file " + shown + " " + o.FileProblem);
        EXPECT_TRUE(refused);
        // The demo position: never a position, X/Y/Z left alone, the status says why.
        double x = 1.5, y = 2.5, z = 3.5;
        // The demo point must fail while the refusal stands, even though a usable file was loaded
        // just before.
        EXPECT_FALSE(WGS84ToLocal(x, y, z, 59.3333, 15.1667, 30.0, 0.0));
        EXPECT_EQ(x, 1.5);
        EXPECT_EQ(y, 2.5);
        EXPECT_EQ(z, 3.5);
        // TransformStatusText repeats the load message word for word.
        EXPECT_EQ(TransformStatusText(), o.Message);

        // Z.PRM may be a file or a folder after a row. remove_all with an error code clears either
        // and ignores a missing path, so the next row starts without a default file.
        std::error_code ec;
        std::filesystem::remove_all(folder_.file("Z.PRM"), ec);
    }
    // A good file afterwards gives positions again, and nothing for the status line.
    ASSERT_TRUE(LoadTransformation(goodPath, false).Usable);
    double x = 0, y = 0, z = 0;
    ASSERT_TRUE(WGS84ToLocal(x, y, z, 59.3333, 15.1667, 30.0, 0.0)) << TransformStatusText();
    // The easting comes from 0.1667 degrees east of the 15 E central meridian. At 59.33 N that is
    // about 56.8 km per degree, so about 9.45 km, times the scale 0.9996, plus the false easting
    // 500000. X is the northing.
    EXPECT_NEAR(y, 509450, 200) << "SWEREF 99 TM easting near 15.17 E";
    EXPECT_NEAR(x, 6579000, 2000);
    bool refused = true;
    EXPECT_TRUE(CoordinateSystemStatus(refused).empty());
    EXPECT_FALSE(refused);
}

// Loading a sparse file must not write default keys back into it; its bytes, CRLF included, stay
// as they were.
TEST_F(TransformSetup, ReadingWritesNothingIntoTheFile) {
    const std::string text = "[TranslationMode]\r\ntm=1\r\n";
    const std::string path = folder_.write("sparse.prm", text);
    (void)LoadTransformation(path, false);
    EXPECT_EQ(TempFolder::read(path), text);
}

// Without [Name], the name is the file's path. The default file is then written as lowercase
// z.prm, and an empty path still finds it, with its mode 3 and its name.
TEST_F(TransformSetup, NameMissingGivesThePathAndEmptyPathReadsTheDefaultInAnyCase) {
    const std::string path = folder_.write("Project.prm", "[TranslationMode]\ntm=2\n");
    (void)LoadTransformation(path, false);
    EXPECT_EQ(Transformation().CoordSystemName, path);

    folder_.write("z.prm", "[TranslationMode]\ntm=3\n[Name]\nName=default system\n");
    const TLoadOutcome o = LoadTransformation("", false);
    EXPECT_TRUE(o.Usable);
    EXPECT_EQ(Transformation().TranslationParams.TranslationMode, 3);
    EXPECT_EQ(Transformation().CoordSystemName, "default system");
}

// Mode 2 does not read [Helmert], so xt0 stays 11 and b stays 0.5 from the mode 1 file; the 99 in
// two.prm is never read.
TEST_F(TransformSetup, ValuesNotReadByTheNewModeStayFromThePreviousLoad) {
    const std::string mode1 = folder_.write(
        "one.prm", "[TranslationMode]\ntm=1\n[Helmert]\nxt0=11\na=1\nb=0,5\n[Ellips]\nFlat=297\nradie=6378388\n");
    const std::string mode2 = folder_.write("two.prm", "[TranslationMode]\ntm=2\n[Helmert]\nxt0=99\n");
    (void)LoadTransformation(mode1, false);
    (void)LoadTransformation(mode2, false);
    EXPECT_EQ(Transformation().TranslationParams.TranslationMode, 2);
    EXPECT_DOUBLE_EQ(Transformation().Helmert2DParams.xt0, 11.0);
    EXPECT_DOUBLE_EQ(Transformation().Helmert2DParams.b, 0.5);
}

// Both receiver records get text in all three buffers. Loading a file that does not exist must
// still empty them.
TEST_F(TransformSetup, LoadingClearsTheSentenceBuffersOfBothReceivers) {
    for (size_t i : {kPositionRecord, kDirectionRecord}) {
        GpsData[i].CurrentLine = "$GPGGA,1";
        GpsData[i].LastSentence = "last";
        GpsData[i].PrevSentence = "prev";
    }
    (void)LoadTransformation(folder_.file("none.prm"), false);
    for (size_t i : {kPositionRecord, kDirectionRecord}) {
        EXPECT_TRUE(GpsData[i].CurrentLine.empty());
        EXPECT_TRUE(GpsData[i].LastSentence.empty());
        EXPECT_TRUE(GpsData[i].PrevSentence.empty());
    }
}

// The journal file name is swapped in only around the load and restored right after. With copy
// set, Z.PRM gets the source's AltDiff text '2,5' unchanged and a [Name] Name set to the source
// path. The journal gets a ',Name,Name,' record with the source path.
TEST_F(TransformSetup, CopyMakesTheDefaultFileAndRecordsTheSource) {
    const std::string journal = folder_.write("Log.csv", "");
    const std::string savedJournal = IniState().JournalFileName;
    IniState().JournalFileName = journal;
    const std::string source = folder_.write("projects/Bridge.prm", "[TranslationMode]\ntm=3\n[AltDiff]\nAltDiff=2,5\n");

    const TLoadOutcome o = LoadTransformation(source, true);
    IniState().JournalFileName = savedJournal;

    EXPECT_TRUE(o.Copied);
    EXPECT_TRUE(o.Message.empty()) << o.Message;
    const std::string target = folder_.file("Z.PRM");
    EXPECT_EQ(platform::IniFile::find(target, "Name", "Name").value_or(""), source);
    EXPECT_EQ(platform::IniFile::find(target, "AltDiff", "AltDiff").value_or(""), "2,5");
    EXPECT_NE(TempFolder::read(journal).find(",Name,Name," + source), std::string::npos);

    (void)LoadTransformation("", false);
    // Reading the default file afterwards shows the copied mode 3 and the source path as the name.
    EXPECT_EQ(Transformation().CoordSystemName, source);
    EXPECT_EQ(Transformation().TranslationParams.TranslationMode, 3);
}

// Choosing Z.PRM itself copies nothing and leaves its bytes as they were.
TEST_F(TransformSetup, ChoosingTheDefaultFileItselfLeavesItWhole) {
    const std::string text = "[TranslationMode]\r\ntm=3\r\n[Name]\r\nName=kept\r\n";
    const std::string target = folder_.write("Z.PRM", text);
    const TLoadOutcome o = LoadTransformation(target, true);
    EXPECT_FALSE(o.Copied);
    EXPECT_TRUE(o.Usable);
    EXPECT_EQ(TempFolder::read(target), text);
}

// A missing source is reported with 'Cannot copy', and Z.PRM keeps its old text.
TEST_F(TransformSetup, CopyOfAMissingSourceIsReportedAndKeepsTheDefault) {
    const std::string text = "[TranslationMode]\r\ntm=3\r\n";
    const std::string target = folder_.write("Z.PRM", text);
    const TLoadOutcome o = LoadTransformation(folder_.file("gone.prm"), true);
    EXPECT_FALSE(o.Copied);
    EXPECT_NE(o.Message.find("Cannot copy"), std::string::npos);
    EXPECT_EQ(TempFolder::read(target), text);
}

TEST_F(TransformSetup, Mode13InitialisationFailureShowsTheMessageBox) {
    std::string title, text;
    // Replaces the message hook with one that records its title and text, so the test can check
    // the box's contents.
    Transformation().ShowMessage = [&](const std::string& t, const std::string& m) {
        title = t;
        text = m;
    };
    const std::string path = folder_.write("rd.prm", "[TranslationMode]\ntm=13\n[Proj]\nParam=+korvo=nothing\n");
    const TLoadOutcome o = LoadTransformation(path, false);
    EXPECT_FALSE(o.Usable);
    EXPECT_EQ(title, "error");
    EXPECT_EQ(text, "Libkorvo initialization failed!");
    // The failed initialisation leaves KorvoHandle at 0.
    EXPECT_EQ(Transformation().KorvoHandle, 0);
}

// After FreeTransformation, libkorvo refuses the old handle number with KORVO_BAD_ARGUMENT; the
// coordinates passed only fill the call.
TEST_F(TransformSetup, Mode13HandleLivesUntilFreed) {
    const std::string path = folder_.write("rd.prm", "[TranslationMode]\ntm=13\n[Proj]\nParam=+korvo=rdnap2008\n");
    (void)LoadTransformation(path, false);
    const int handle = Transformation().KorvoHandle;
    if (handle == 0) GTEST_SKIP() << "libkorvo built without the RDNAPTRANS 2008 grids";
    FreeTransformation();
    EXPECT_EQ(Transformation().KorvoHandle, 0);
    double a = 0.09, b = 0.91, c = 0;
    EXPECT_EQ(korvo_from_wgs84(handle, &a, &b, &c), KORVO_BAD_ARGUMENT);
}

}  // namespace
