// Colour, transparency and visibility of each loaded design file, of the logged points and of
// the machine model, kept per project.
//
// The values of a design file and of "POINTSLOG.CSV" live in the project's SIDE.INI (section =
// the file name without folder: Color = red + 256 green + 65536 blue, Alpha = percent opacity,
// Visible = 1 or 0); the machine model's Color and Alpha live in the main settings file,
// section [HalvoricExcavator]. A missing value gives the default of the item's position and is
// written back; a malformed value gives the default too and never stops a load.
#pragma once
#include "scene/SceneMath.h"

#include <array>

#include <cstdint>
#include <string>
#include <vector>

inline constexpr int kPointsLogFileNo = -1;
inline constexpr int kMachineModelFileNo = -2;
inline constexpr const char* kPointsLogItem = "POINTSLOG.CSV";
inline constexpr const char* kMachineModelItem = "MACHINE MODEL";

// One entry of the colour list. Design files keep their own file number, so a gap in the file
// table never moves colours to other files; Position chooses the default colour (the file
// number for design files, the list place for the two others).
struct TColourItem {
    std::string Name;   // file name without folder, or one of the two fixed names
    int FileNo = 0;     // kPointsLogFileNo, kMachineModelFileNo or the design file's number
    int Position = 0;
};

struct TFileColour {
    int32_t Color = 0;   // r + 256 g + 65536 b
    int32_t Alpha = 100; // 0..100
    bool Visible = true;
    bool operator==(const TFileColour&) const = default;
};

// The sixteen colours of the defaults (r, g, b).
const std::array<std::array<int, 3>, 16>& DefaultColourTable();
int32_t ColourValue(int r, int g, int b);
// The default of a position: 8 -> entry 1, 14 -> 7, 15 -> 1; DXF and XML files take the second
// half of the table with alpha 90, others alpha 100.
TFileColour DefaultFileColour(int position, const std::string& name);
// The alpha scroll bar runs to 116; beyond 100 it is full opacity.
int32_t AlphaFromScrollBar(int position);
scene::Color SceneColour(const TFileColour& c);

// The list after a load: the named files (index = file number), then POINTSLOG.CSV and
// MACHINE MODEL.
std::vector<TColourItem> ColourItems(const std::vector<std::pair<int, std::string>>& files);

// What the colours act on: the scene's tag operations.
class IColourScene {
public:
    virtual ~IColourScene() = default;
    virtual void SetPointColorByTag(int FileNo, bool Visible, scene::Color C) = 0;
    virtual void SetLineColorByTag(int FileNo, bool Visible, scene::Color C) = 0;
    virtual void SetTextColorByTag(int FileNo, bool Visible, scene::Color C) = 0;
    // Every surface of the terrain container whose tag is FileNo.
    virtual void SetSurfaceColorByTag(int FileNo, scene::Color C, bool Visible) = 0;
    virtual void SetMachineColor(scene::Color C) = 0;
    // Texts back to the standard text colour.
    virtual void ResetTextColor() = 0;
};

void ApplyFileColour(IColourScene& scene, const TColourItem& item, const TFileColour& c);

// Reads an item's values (missing keys written back with their defaults).
TFileColour ReadFileColour(const TColourItem& item, const std::string& sideIni, const std::string& mainIni);
// Stores an item's values through the logged writes.
void SaveFileColour(const TColourItem& item, const TFileColour& c, const std::string& sideIni,
                    const std::string& mainIni, const std::string& journal);

// Every item read and applied.
void SetAllColors(IColourScene& scene, const std::vector<TColourItem>& items, const std::string& sideIni,
                  const std::string& mainIni);

class TTerrain;
// The scene form as an IColourScene.
class TTerrainColours final : public IColourScene {
public:
    explicit TTerrainColours(TTerrain& t) : t_(t) {}
    void SetPointColorByTag(int FileNo, bool Visible, scene::Color C) override;
    void SetLineColorByTag(int FileNo, bool Visible, scene::Color C) override;
    void SetTextColorByTag(int FileNo, bool Visible, scene::Color C) override;
    void SetSurfaceColorByTag(int FileNo, scene::Color C, bool Visible) override;
    void SetMachineColor(scene::Color C) override;
    void ResetTextColor() override;

private:
    TTerrain& t_;
};
