// DXF design import over arbitrary bytes. The first byte picks the reader's situation (axis order,
// texts, a simulated machine without position, a geoid model, a narrow window); the rest is the
// file. Every triangle stored must carry a normal per vertex that faces up or sideways.
#include "TerrainFormDXF.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t flags = data[0];
    const std::string_view content(reinterpret_cast<const char*>(data + 1), size - 1);

    TTerrain terrain;
    terrain.FormCreate();
    TWorldXYZ centre = (flags & 0x08) ? TWorldXYZ{} : TWorldXYZ{10, 10, 0};
    TDxfImportHost host;
    host.CenterPos = [&] { return centre; };
    host.MapDist = [&] { return (flags & 0x20) ? 50.0 : 1e9; };
    host.GpsType = [&] { return (flags & 0x04) ? 4 : 0; };
    host.ShowTexts = [&] { return (flags & 0x02) ? 1 : 0; };
    host.SetSimulatedPosition = [&](const TWorldXYZ& p) { centre = p; };
    if (flags & 0x40) host.AskYesNo = [&](const std::string&, const std::string&) { return std::optional<bool>(flags & 0x80); };

    const std::string name = (flags & 0x10) ? "C:\\P\\MODEL!W=120.GEOID" : "C:\\P\\A.DXF";
    const TDxfImportResult r = ImportDXFBuffer(terrain, 103, name, content, flags & 0x01, 3, host);
    if (!r.Ok && r.Error.empty()) std::abort();
    const TQuadFreeform* surface = terrain.SurfaceObjects[103];
    if (!surface) std::abort();
    for (const scene::MeshObject& m : surface->meshObjects) {
        if (m.vertices.size() != m.normals.size() || m.vertices.size() % 3 != 0) std::abort();
        if (static_cast<int64_t>(m.vertices.size() / 3) != r.Triangles) std::abort();
        for (const scene::Vec3& n : m.normals)
            if (n.z < 0) std::abort();
    }
    return 0;
}
