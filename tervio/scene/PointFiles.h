// Survey point files shown in the scene as reference data: PXY (named points, consecutive points
// of one line name form a polyline), KOF (fixed-column records with point records and line
// blocks), and GT/XYZ (fixed-column numbered point lists, as disks with labels or as one cloud).
//
// Every object created carries the file number in its tag. World points go through the scene
// origin. Points outside the loading window are not created at all.
//
// A point record whose coordinates are missing or not numbers is skipped and reported with its
// line, and so is a file that cannot be read or holds no point at all (TPointFileContext::Report).
#pragma once
#include "FastTGLDisk.h"
#include "FastTGLLines.h"
#include "terrainorigin.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

class TTerrain;

// Both line readers stop after this many data lines.
inline constexpr int kPointFileMaxLines = 100000;

inline constexpr scene::Color kColorTransparent{0, 0, 0, 0};
inline constexpr scene::Color kColorHunterGreen{0.184314f, 0.309804f, 0.184314f, 1};
inline constexpr scene::Color kColorPink{1, 0.11f, 0.68f, 1};
inline constexpr scene::Color kColorForestGreen{0.137255f, 0.556863f, 0.137255f, 1};
inline constexpr scene::Color kColorPointGreen{0, 0.5f, 0, 1};
inline constexpr scene::Color kColorLabelOrange{1, 0.5f, 0, 1};

// A text standing in the 3D scene (GT point labels, design-file texts): drawn at its position in
// its local x-y plane, facing up, in its emission colour (its diffuse colour when that is black).
class TGLSpaceText : public scene::TextNode {
public:
    explicit TGLSpaceText(std::string name = {}) : TextNode(std::move(name)) {}
    std::string Text;
    float TextHeight = 0.15f;   // m

    std::string drawnText() const override { return Text; }
    float drawnHeight() const override { return TextHeight; }
    scene::Color drawnColor() const override {
        const scene::Color e = material.front.emission;
        return e.r > 0 || e.g > 0 || e.b > 0 ? scene::Color{e.r, e.g, e.b, 1} : material.front.diffuse;
    }
};

// What a point reader needs of the program at load time.
struct TPointFileContext {
    TTerrain* Terrain = nullptr;
    TWorldXYZ Receiver;    // the position receiver's local position (PXY and GT windows)
    TWorldXYZ CenterPos;   // rotation centre (KOF and static windows)
    double MapDist = 0;    // m, half side of the loading window
    bool ShowTexts = false;
    // Offers a file's first point as scene origin (path, X, Y, Z).
    std::function<void(const std::string&, double, double, double)> SetOriginFromFile;
    // Number of the last GT/XYZ point read; 0 at the start of each file.
    int32_t* LastPointNumber = nullptr;
    // One text per skipped line ("NAME line N: ...") or file that yields nothing. Unset: none.
    std::function<void(const std::string&)> Report;
};

// Unreadable files are read as empty (and reported).
void LoadFileTypePxy(const std::string& Path, int FileNo, const TPointFileContext& ctx);
void LoadFileTypeKof(const std::string& Path, int FileNo, const TPointFileContext& ctx);
// A file that cannot be opened throws std::runtime_error; a read error inside the file ends it
// with what was read (and is reported).
void LoadFileTypeGT(const std::string& Path, int FileNo, const TPointFileContext& ctx);
void LoadFileTypeGTStatic(const std::string& Path, int FileNo, const TPointFileContext& ctx);

// The same readers over an open stream (`name` is the path used for the origin offer and, without
// its folder, in reports).
void ReadPxyStream(std::FILE* file, int FileNo, const TPointFileContext& ctx, const std::string& name = "PXY");
void ReadKofStream(std::FILE* file, int FileNo, const TPointFileContext& ctx, const std::string& name = "KOF");
void ReadGTStream(std::FILE* file, const std::string& name, int FileNo, const TPointFileContext& ctx);
void ReadGTStaticStream(std::FILE* file, const std::string& name, int FileNo, const TPointFileContext& ctx);

// GT/XYZ columns of one line (1-based): number 25-32, X 33-46, Y 48-61, Z 62-75.
struct TGTLine {
    int32_t Number = 0;
    std::string Label;   // the number as text, or the raw columns 25-32 when it is 0
    double X = 0, Y = 0, Z = 0;   // 0 where the column is not a number (an empty Z column is 0)
    std::string Fault;   // why the line is no point (X or Y missing or not a number); empty when it is
};
TGTLine ParseGTLine(std::string_view line);
