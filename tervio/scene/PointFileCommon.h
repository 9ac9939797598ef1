// Helpers shared by the point-file readers.
#pragma once
#include "PointFiles.h"
#include "TerrainForm.h"

#include <cstdio>
#include <memory>
#include <string>

namespace pointfiles {

inline scene::Vec3 toScene(const TTerrain& terrain, double x, double y, double z) {
    const TAffineVector a = terrain.Origin.WorldXYZToLocal(x, y, z);
    return {a.x, a.y, a.z};
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// Opens a design file in any letter case; null when it cannot be opened.
FilePtr openDesignFile(const std::string& path);

}  // namespace pointfiles
