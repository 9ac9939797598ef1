// PXY, KOF and GT/XYZ point files: the same bytes through each reader into one scene.
#include "PointFiles.h"
#include "TerrainForm.h"

#include <cstdint>
#include <cstdio>

namespace {

// A single scene is created once with FormCreate and reused for every input. It is never deleted,
// so the end of each run clears it instead.
TTerrain& sharedScene() {
    static TTerrain* terrain = [] {
        auto* t = new TTerrain();
        t->FormCreate();
        return t;
    }();
    return *terrain;
}

template <class Reader>
void run(const uint8_t* data, size_t size, Reader reader) {
    // Empty input is skipped before a stream is opened. The reader gets a read-only stream over
    // the bytes, which is closed after it returns.
    if (size == 0) return;
    std::FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (!file) return;
    reader(file);
    std::fclose(file);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TTerrain& terrain = sharedScene();
    int32_t lastNumber = 0;
    TPointFileContext ctx;
    ctx.Terrain = &terrain;
    ctx.MapDist = 1000;
    ctx.ShowTexts = true;
    ctx.LastPointNumber = &lastNumber;
    // An origin read from a file is stored at project-file priority.
    ctx.SetOriginFromFile = [&](const std::string& f, double x, double y, double z) {
        terrain.Origin.SetOrigin(kOriginPriorityProjectFile, f, x, y, z);
    };
    // Each reader gets its own fresh stream over the same bytes.
    run(data, size, [&](std::FILE* f) { ReadPxyStream(f, 1, ctx); });
    run(data, size, [&](std::FILE* f) { ReadKofStream(f, 2, ctx); });
    run(data, size, [&](std::FILE* f) { ReadGTStream(f, "F.GT", 3, ctx); });
    run(data, size, [&](std::FILE* f) { ReadGTStaticStream(f, "F.GT", 4, ctx); });
    // Removing the points, texts and static points and resetting the origin leaves the shared
    // scene empty, so one input does not build on the one before.
    for (scene::Node* n : {terrain.ContainerPoint, terrain.ContainerText, terrain.DummyStaticPts}) n->deleteChildren();
    terrain.Origin.Reset();
    return 0;
}
