/*
 * Turns the stored colour settings of each file into scene colours and back. ColourItems builds
 * the list after a load. ReadFileColour gets each item's values from the side or main INI file,
 * falling back to the position default from DefaultFileColour. ApplyFileColour pushes those values
 * to an IColourScene, and SaveFileColour writes them back with logged writes; SetAllColors reads
 * and then applies each item in list order. TTerrainColours is the IColourScene that forwards to a
 * TTerrain and skips any container it does not have.
 */
#include "FileColours.h"

#include "IniUtils.h"
#include "TerrainForm.h"

#include "Log.h"
#include "Paths.h"

#include <algorithm>

namespace {

// Sixteen r, g, b triples. DefaultFileColour takes entries 0 to 7 for ordinary files and 8 to 15
// for surface files.
constexpr std::array<std::array<int, 3>, 16> kTable{{
    {255, 0, 0}, {0, 128, 0}, {0, 255, 0}, {0, 255, 255}, {128, 0, 128}, {0, 128, 128}, {128, 128, 128}, {255, 0, 255},
    {255, 54, 0}, {255, 240, 0}, {60, 189, 219}, {255, 149, 0}, {240, 0, 0}, {221, 19, 240}, {90, 207, 0}, {7, 16, 240},
}};

// The suffix test is case-sensitive; DefaultFileColour upper-cases the name before calling it.
bool endsWith(const std::string& s, const char* tail) {
    const std::string t(tail);
    return s.size() >= t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0;
}

// A stored value, or the default when it is missing (then written back) or not a number.
int32_t readValue(const std::string& section, const char* key, int32_t def, const std::string& file) {
    // Only a conversion error is caught here. The default is returned and a warning is logged, so
    // one bad value never stops the reading of the others.
    try {
        return IniReadInt(section, key, def, file);
    } catch (const EIniConvertError& e) {
        platform::warnLog("colours", e.what());
        return def;
    }
}

}  // namespace

const std::array<std::array<int, 3>, 16>& DefaultColourTable() { return kTable; }

// Red goes in the low byte, green in the next and blue in the third: (1, 2, 3) gives 1 + 512 +
// 196608 = 197121. SceneColour unpacks the same layout.
int32_t ColourValue(int r, int g, int b) { return r + 256 * g + 65536 * b; }

TFileColour DefaultFileColour(int position, const std::string& name) {
    // Negative positions count as 0. Positions above 7 are brought into 1..7 by steps of 7, so
    // entry 0 only comes from position 0 or below: 8 gives 1, 14 gives 7, and 15 gives 8 and then
    // 1.
    int entry = std::max(position, 0);
    while (entry > 7) entry -= 7;
    const std::string upper = platform::toUpperAscii(name);
    // Because the name is upper-cased first, ".dxf" and ".Xml" also count as surface files.
    const bool surfaceFile = endsWith(upper, ".DXF") || endsWith(upper, ".XML");
    if (surfaceFile) entry += 8;
    const auto& rgb = kTable[static_cast<size_t>(entry)];
    return {ColourValue(rgb[0], rgb[1], rgb[2]), surfaceFile ? 90 : 100, true};
}

// 116 gives 100, and negative positions give 0.
int32_t AlphaFromScrollBar(int position) { return std::clamp(position, 0, 100); }

scene::Color SceneColour(const TFileColour& c) {
    // Each channel is one byte of Color divided by 255. Alpha is the clamped percent over 100, so
    // 197121 with alpha 50 gives (1/255, 2/255, 3/255, 0.5).
    const int32_t v = c.Color;
    return {static_cast<float>(v & 0xFF) / 255.0f, static_cast<float>((v >> 8) & 0xFF) / 255.0f,
            static_cast<float>((v >> 16) & 0xFF) / 255.0f, static_cast<float>(std::clamp(c.Alpha, 0, 100)) / 100.0f};
}

std::vector<TColourItem> ColourItems(const std::vector<std::pair<int, std::string>>& files) {
    std::vector<TColourItem> items;
    // Each design file keeps its file number both as FileNo and as Position.
    for (const auto& [no, name] : files) items.push_back({name, no, no});
    // With three design files, POINTSLOG.CSV takes position 3 and MACHINE MODEL takes position 4;
    // DefaultFileColour maps these to entries 3 and 4.
    const int n = static_cast<int>(items.size());
    items.push_back({kPointsLogItem, kPointsLogFileNo, n});
    items.push_back({kMachineModelItem, kMachineModelFileNo, n + 1});
    return items;
}

void ApplyFileColour(IColourScene& scene, const TColourItem& item, const TFileColour& c) {
    const scene::Color colour = SceneColour(c);
    // The machine model takes only the colour; its Visible flag is not applied.
    if (item.FileNo == kMachineModelFileNo) {
        scene.SetMachineColor(colour);
    } else {
        scene.SetPointColorByTag(item.FileNo, c.Visible, colour);
        scene.SetLineColorByTag(item.FileNo, c.Visible, colour);
        scene.SetTextColorByTag(item.FileNo, c.Visible, colour);
        // The surface setter takes the colour before the visibility flag, unlike the three setters
        // above.
        scene.SetSurfaceColorByTag(item.FileNo, colour, c.Visible);
    }
    // This runs after every item, the machine model included.
    scene.ResetTextColor();
}

TFileColour ReadFileColour(const TColourItem& item, const std::string& sideIni, const std::string& mainIni) {
    const TFileColour def = DefaultFileColour(item.Position, item.Name);
    TFileColour c;
    // The machine model keeps Visible at the struct default of true, since no Visible key is read
    // for it.
    if (item.FileNo == kMachineModelFileNo) {
        c.Color = readValue("HalvoricExcavator", "Color", def.Color, mainIni);
        c.Alpha = std::clamp(readValue("HalvoricExcavator", "Alpha", def.Alpha, mainIni), 0, 100);
        return c;
    }
    c.Color = readValue(item.Name, "Color", def.Color, sideIni);
    c.Alpha = std::clamp(readValue(item.Name, "Alpha", def.Alpha, sideIni), 0, 100);
    // Any non-zero stored value counts as visible, and a missing key defaults to 1.
    c.Visible = readValue(item.Name, "Visible", 1, sideIni) != 0;
    return c;
}

void SaveFileColour(const TColourItem& item, const TFileColour& c, const std::string& sideIni,
                    const std::string& mainIni, const std::string& journal) {
    if (item.FileNo == kMachineModelFileNo) {
        // Only Color and Alpha are saved for the machine model, which matches what ReadFileColour
        // reads back.
        IniWriteLogged("HalvoricExcavator", "Color", std::to_string(c.Color), journal, mainIni);
        IniWriteLogged("HalvoricExcavator", "Alpha", std::to_string(c.Alpha), journal, mainIni);
        return;
    }
    IniWriteLogged(item.Name, "Color", std::to_string(c.Color), journal, sideIni);
    IniWriteLogged(item.Name, "Alpha", std::to_string(c.Alpha), journal, sideIni);
    IniWriteLogged(item.Name, "Visible", c.Visible ? "1" : "0", journal, sideIni);
}

void SetAllColors(IColourScene& scene, const std::vector<TColourItem>& items, const std::string& sideIni,
                  const std::string& mainIni) {
    for (const TColourItem& item : items) ApplyFileColour(scene, item, ReadFileColour(item, sideIni, mainIni));
}

void TTerrainColours::SetPointColorByTag(int FileNo, bool Visible, scene::Color C) {
    // Each forwarding call is skipped while the matching terrain container is null.
    if (t_.ContainerPoint) t_.SetPointColorByTag(FileNo, Visible, C);
}
void TTerrainColours::SetLineColorByTag(int FileNo, bool Visible, scene::Color C) {
    if (t_.ContainerLine) t_.SetLineColorByTag(FileNo, Visible, C);
}
void TTerrainColours::SetTextColorByTag(int FileNo, bool Visible, scene::Color C) {
    if (t_.ContainerText) t_.SetTextColorByTag(FileNo, Visible, C);
}
void TTerrainColours::SetSurfaceColorByTag(int FileNo, scene::Color C, bool Visible) {
    // Slots may be null. Every non-null slot whose mesh tag equals FileNo is recoloured, so all
    // surfaces of one file change together.
    for (int i = 0; i < TTerrain::kSurfaceSlots; ++i) {
        const TQuadFreeform* mesh = t_.SurfaceObjects[static_cast<size_t>(i)];
        if (mesh && mesh->tag == FileNo) t_.SetSurfaceColor(i, C, Visible);
    }
}
void TTerrainColours::SetMachineColor(scene::Color C) {
    if (t_.Chassis) t_.SetMachineColor(C);
}
void TTerrainColours::ResetTextColor() {
    // Sets the text colour to opaque black.
    if (t_.ContainerText) t_.SetTextColor({0, 0, 0, 1});
}
