/*
 * Supplies the machine model's per-type tables and arithmetic, and loads model files into scene
 * meshes. The type switches give, for each machine type, the part scales derived from
 * TMachineDimensions, the bucket scale and sideways shift, and the mesh files each part is filled
 * from. LoadMeshFile imports a file with assimp. CollectMeshes then walks the node tree, turning
 * every mesh into a flat triangle list in file coordinates. The remaining helpers convert angles
 * and distances for posing and redraw decisions.
 */
#include "MachineModel.h"

#include "Paths.h"

#include <assimp/Importer.hpp>
#include <assimp/material.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <cmath>
#include <filesystem>
#include <numbers>

namespace {

constexpr double kDegToRad = std::numbers::pi / 180.0;

scene::Vec3 V(double x, double y, double z) { return {float(x), float(y), float(z)}; }
scene::Vec3 Same(double s) { return V(s, s, s); }

// Recursive walk that carries the product of all transformations from the root, starting with the
// matrix the caller passes in, so each vertex is placed in the root's frame. Each file mesh
// becomes one MeshObject holding three vertices per triangle, with no index list.
void CollectMeshes(const aiScene& sc, const aiNode& node, const aiMatrix4x4& parent,
                   std::vector<scene::MeshObject>& out) {
    const aiMatrix4x4 m = parent * node.mTransformation;
    for (unsigned i = 0; i < node.mNumMeshes; ++i) {
        const aiMesh& mesh = *sc.mMeshes[node.mMeshes[i]];
        scene::MeshObject obj;
        obj.name = mesh.mName.C_Str();
        for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
            const aiFace& face = mesh.mFaces[f];
            if (face.mNumIndices != 3) continue;   // points and lines left by the importer
            for (unsigned k = 0; k < 3; ++k) {
                const unsigned idx = face.mIndices[k];
                if (idx >= mesh.mNumVertices) continue;
                const aiVector3D p = m * mesh.mVertices[idx];
                obj.vertices.push_back({p.x, p.y, p.z});
            }
        }
        // Drops a trailing partial triangle left when an out-of-range index was skipped, so the
        // vertex count stays a multiple of three.
        obj.vertices.resize(obj.vertices.size() / 3 * 3);
        // A mesh with no triangles adds no object.
        if (!obj.vertices.empty()) out.push_back(std::move(obj));
    }
    for (unsigned c = 0; c < node.mNumChildren; ++c) CollectMeshes(sc, *node.mChildren[c], m, out);
}

}  // namespace

std::optional<scene::Vec3> MachinePartScale(int type, TMachinePart part, const TMachineDimensions& d) {
    // The one-letter names follow the letters in the header's field comments.
    const double W = d.ChassisW, L = d.ChassisL, H = d.ChassisH, B = d.DipperStick, M = d.MainBoom,
                 K = d.BucketLength;
    // The mast height is scaled by 0.9 and divided by 1000 before use as a uniform scale.
    const double mast = 0.9 * d.GPSMastHight / 1000.0;
    using P = TMachinePart;
    // Each case returns from its inner switch. The inner breaks are reached only for a part value
    // outside the enumerators, which falls through to nothing, as any unlisted type does. Example:
    // an excavator with DipperStick 3 gives the Stick (0.375, 0.5, 3).
    switch (type) {
        case MachineType::Excavator:
            switch (part) {
                case P::GlassParts:
                case P::Chassis: return V(W, L, H);
                case P::Tracks: return V(1.3, 1.3, 0.7);
                case P::Stick: return V(B / 8, B / 6, B);
                case P::MainBoom: return V(M / 8, M / 6, M);
                case P::AntennaMast: return Same(0);
                case P::Bucketti: return std::nullopt;
            }
            break;
        case MachineType::NoMachine:
            switch (part) {
                case P::GlassParts: return Same(1e-7);
                case P::Chassis:
                case P::Tracks:
                case P::Stick:
                case P::MainBoom: return Same(0);
                case P::AntennaMast: return Same(mast);
                case P::Bucketti: return std::nullopt;
            }
            break;
        case MachineType::Bulldozer:
            switch (part) {
                case P::GlassParts:
                case P::Chassis:
                case P::Tracks: return V(W / 10, L / 10, H / 10);
                case P::Stick: return Same(B / 10000);
                case P::MainBoom: return Same(M / 10000);
                case P::AntennaMast: return Same(mast);
                // The blade's depth runs in 1/100000 (not 1/10000) of its length.
                case P::Bucketti: return V(d.BucketHalfWidth / 10000, K / 100000, K / 10000);
            }
            break;
        case MachineType::WheelLoader:
            switch (part) {
                case P::GlassParts:
                case P::Chassis: return V(W / 10000, L / 10000, H / 10000);
                case P::Tracks: return V(W / 10000, L / 10000, 1.7 * d.GroundToMainBoomPin / 10000 + 0.275 * H / 10000);
                case P::Stick: return V(W / 10000, B / 10000, B / 10000);
                case P::MainBoom: return std::nullopt;
                case P::AntennaMast: return Same(mast);
                case P::Bucketti: return std::nullopt;
            }
            break;
        default: break;
    }
    return std::nullopt;
}

double BucketMeshShiftX(int type, double wl, double wr) {
    // The zero-total test keeps the division below from dividing by zero. Example: WL 0.4, WR 0.6
    // gives ratio 0.2, a shift of 0.1, or 1000 for the wheel loader.
    if (wl == wr || wl + wr == 0) return 0;
    const double ratio = (wr - wl) / (wr + wl);
    return type == MachineType::WheelLoader ? ratio * 5000 : ratio / 2;
}

scene::Vec3 BucketMeshScale(int type, const TMachineDimensions& d) {
    const double w = d.BucketWidthLeft + d.BucketWidthRight, k = d.BucketLength;
    // Only the wheel loader's bucket is divided by 10000; the other types use the widths and
    // length as they are.
    if (type == MachineType::WheelLoader) return V(w / 10000, k / 10000, k / 10000);
    return V(w, k, k);
}

std::vector<TModelFile> MachineModelFiles(int type) {
    using P = TMachinePart;
    switch (type) {
        case MachineType::Excavator:
            return {{"Models/LinkExcavator/Chassis.3ds", P::Chassis},  {"Models/LinkExcavator/Bucket.3ds", P::Bucketti},
                    {"Models/LinkExcavator/Boom.3ds", P::MainBoom},    {"Models/LinkExcavator/Stick.3ds", P::Stick},
                    {"Models/LinkExcavator/Glass.3ds", P::GlassParts}, {"Models/LinkExcavator/Tracks.3ds", P::Tracks},
                    {"Models/LinkExcavator/Antenna.3ds", P::AntennaMast}};
        case MachineType::Bulldozer:
            return {{"Models/Bulldozer/chassis.3ds", P::Chassis},
                    {"Models/Bulldozer/blade.3ds", P::Bucketti},
                    {"Models/Bulldozer/glassparts.3ds", P::GlassParts},
                    {"Models/Bulldozer/tracks.3ds", P::Tracks}};
        case MachineType::WheelLoader:
            return {{"Models/WheelLoader/Chassis.3ds", P::Chassis}, {"Models/WheelLoader/Boom.3ds", P::Stick},
                    {"Models/WheelLoader/Bucket.3ds", P::Bucketti}, {"Models/WheelLoader/Glass.3ds", P::GlassParts},
                    {"Models/WheelLoader/Tracks.3ds", P::Tracks},   {"Models/WheelLoader/Antenna.3ds", P::AntennaMast}};
        // An unknown type gets no files, so nothing is loaded for it.
        default: return {};
    }
}

const char* BucketModelFile(int type) {
    // Every type other than the wheel loader uses the excavator's bucket file.
    return type == MachineType::WheelLoader ? "Models/WheelLoader/Bucket.3ds" : "Models/LinkExcavator/Bucket.3ds";
}

scene::Vec3 BucketAxleOffset(double h, double bucketDeg, double tiltDeg) {
    // Folds each angle around 270: at 270 the angle is 90 degrees, at 240 or 300 it is 60.
    // Example: h 1, bucket 300, tilt 270 gives aq 60 and at 90, so dz = 0.866, dy = +0.5 (reversed
    // above 270) and dx = 0.
    const double aq = (90 - std::abs(270 - bucketDeg)) * kDegToRad;
    const double at = (90 - std::abs(270 - tiltDeg)) * kDegToRad;
    const double dz = h * std::sin(aq) + (h * std::sin(at) - h);
    double dy = -h * std::cos(aq);
    if (bucketDeg > 270) dy = -dy;
    double dx = h * std::cos(at);
    if (tiltDeg > 270) dx = -dx;
    return V(dx, dy, dz);
}

// The distance is converted to centimetres and compared inclusively. Example: filter 5 and 0.04 m
// gives 4 cm, which is within the filter.
bool WithinRedrawFilter(int redrawFilterCm, double distanceM) { return redrawFilterCm >= distanceM * 100; }

double HeadingDegrees(double headingGon) {
    // 400 gon is a full turn. fmod keeps the sign of its input, so negatives are wrapped up: -100
    // gon gives -90, which becomes 270.
    double h = std::fmod(headingGon * 180.0 / 200.0, 360.0);
    if (h < 0) h += 360.0;
    return h;
}

bool LoadMeshFile(scene::MeshNode& mesh, const std::string& path, std::string& error) {
    std::error_code ec;
    // Uses the error_code overload so that a file-system failure returns false instead of
    // throwing.
    if (!std::filesystem::is_regular_file(path, ec)) {
        error = "no such file: " + path;
        return false;
    }
    Assimp::Importer importer;
    // Triangulate splits polygons into triangles, and SortByPType keeps points and lines in meshes
    // of their own, which CollectMeshes then skips face by face.
    const aiScene* sc = importer.ReadFile(path, aiProcess_Triangulate | aiProcess_SortByPType);
    if (!sc || !sc->mRootNode || (sc->mFlags & AI_SCENE_FLAGS_INCOMPLETE)) {
        error = path + ": " + importer.GetErrorString();
        return false;
    }
    // The 3DS reader turns the file's z-up axes to y-up at the root; our scene is z-up like
    // the file, so that turn is undone.
    aiMatrix4x4 toFile;
    // For other formats toFile stays at its default identity. The 3DS matrix maps (x, y, z) to (x,
    // -z, y).
    if (platform::iequals(std::filesystem::path(path).extension().string(), ".3ds"))
        toFile = aiMatrix4x4(1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1);
    std::vector<scene::MeshObject> objects;
    CollectMeshes(*sc, *sc->mRootNode, toFile, objects);
    if (objects.empty()) {
        error = path + ": no triangles";
        return false;
    }
    // The mesh is replaced only after the objects are known to be non-empty, so every failing path
    // leaves it unchanged.
    mesh.meshObjects = std::move(objects);
    // Texture names in model files were written on a file system that ignores letter case.
    aiString texture;
    // Only the first material that names a diffuse texture is considered. If its image is not
    // found, the loop still stops and texturePath keeps its earlier value.
    for (unsigned i = 0; i < sc->mNumMaterials; ++i) {
        if (sc->mMaterials[i]->GetTexture(aiTextureType_DIFFUSE, 0, &texture) != AI_SUCCESS) continue;
        const std::filesystem::path image = platform::resolveCaseInsensitive(
            std::filesystem::path(path).parent_path() / platform::toNativePath(texture.C_Str()));
        if (std::filesystem::is_regular_file(image, ec)) mesh.material.texturePath = image.string();
        break;
    }
    // Reached only on success, after both the objects and the texture path are set.
    mesh.structureChanged();
    return true;
}
