// The machine model's arithmetic and its mesh files: which 3DS file goes into which part for each
// machine type, how the parts are scaled from the machine dimensions, the bucket's sideways shift
// for unequal widths, the bucket-axle offset and the redraw filter. The scene form applies them
// (TerrainMachine.cpp); everything here is plain and testable without a display.
//
// Machine types (`ModelType`): 0 excavator, 2 none, 3 bulldozer, 6 wheel loader; any other
// number leaves the model as it is.
//
// Model frame: the meshes face north (+y) with x to the right and z up. The scene tree of the
// model (ours to choose; the posing only fixes which part follows which):
//   DummyGravare                    the machine: position, and roll -heading about the vertical
//     ExcavatorModel                arrow lines ArrowLine1, ChassisVector, TrackVector,
//                                   MainBoomVector, TiltBucketFixVector
//     RotationAxel
//     DummySkopa                    the bucket position: Skopa (marker), SkopSkaret (edge line),
//                                   VertAgg (the six guide lines)
//     DummyCylinderSkopPosition     the tool point, turned by the tilt: DozerBlade, Bucketti
//     DummySkopaAxel                the bucket axle: Direction, BucketVector, MainBoom,
//                                   AntennaMast, GlassParts, Chassis (Tracks), Stick, StickVector
// Parts pitched by joint angles (the arrows, MainBoom, Stick, Bucketti, DozerBlade) pitch about
// -x, so that a larger boom angle raises the boom; their mesh origins are: Bucketti at the
// cutting edge's centre (the bucket reaching up to the axle along +z), Stick at the boom end and
// MainBoom at the boom foot (both reaching back along -z), Chassis at the boom foot.
#pragma once
#include "MachineKinds.h"
#include "scene/Objects.h"

#include <optional>
#include <string>
#include <vector>

// The dimensions the scaling reads, metres.
struct TMachineDimensions {
    double MainBoom = 0;              // M
    double DipperStick = 0;           // B
    double BucketLength = 0;          // K, CurrentBucketLength
    double BucketWidthLeft = 0;       // WL
    double BucketWidthRight = 0;      // WR
    double ChassisL = 0, ChassisW = 0, ChassisH = 0;
    double GroundToMainBoomPin = 0;
    double GPSMastHight = 0;
    double BucketHalfWidth = 0;       // half the [ExcavatorSize] Buckmm width
};

enum class TMachinePart { GlassParts, Chassis, Tracks, Stick, MainBoom, AntennaMast, Bucketti };

// The scale ScaleMachineModel gives a part, or nothing when the type leaves it unchanged (the
// bucket of types 0 and 6 is scaled by ShowBucketModel instead).
std::optional<scene::Vec3> MachinePartScale(int type, TMachinePart part, const TMachineDimensions& d);

// Sideways shift (x, mesh units) of the bucket mesh for unequal widths: (WR - WL) / (WR + WL) / 2,
// for the wheel loader x 5000 instead of / 2; 0 for equal widths or a zero total.
double BucketMeshShiftX(int type, double widthLeft, double widthRight);
// Scale of the bucket mesh (the scene's and the main window's copy): (WL + WR, K, K); for the
// wheel loader, whose mesh is in tenths of millimetres, each / 10000.
scene::Vec3 BucketMeshScale(int type, const TMachineDimensions& d);

// The mesh files of a type, relative to the program folder, with the part each one fills.
// "GLBucket" names the main window's bucket copy, loaded from the bucket file as well.
struct TModelFile {
    const char* Path;
    TMachinePart Part;
};
std::vector<TModelFile> MachineModelFiles(int type);
// The bucket file ShowBucketModel loads.
const char* BucketModelFile(int type);

// Bucket axle relative to the tool point, from the bucket vector's height h and the bucket and
// tilt angles (degrees): aq = 90 - |270 - bucket|, at = 90 - |270 - tilt|;
// dz = h sin aq + (h sin at - h), dy = -h cos aq (sign reversed above 270),
// dx = h cos at (sign reversed above 270).
scene::Vec3 BucketAxleOffset(double h, double bucketDeg, double tiltDeg);

// True when a tool movement of distanceM stays within the redraw filter (centimetres), so the
// model is left as it is.
bool WithinRedrawFilter(int redrawFilterCm, double distanceM);

// Heading gon -> degrees in [0, 360).
double HeadingDegrees(double headingGon);

// Reads a 3DS (or any format assimp knows) file into the mesh: one mesh object per file mesh,
// vertices in the file's coordinates with the node transformations applied. False, with the
// reason in `error` and the mesh unchanged, when the file is missing or unreadable or holds no
// triangles. A diffuse texture named in the file is looked up beside it without regard to letter
// case and goes to the mesh's material when found.
bool LoadMeshFile(scene::MeshNode& mesh, const std::string& path, std::string& error);
