/*
 * Reads GT point files, a fixed-column text format, into the scene. ParseGTLine cuts one line into
 * number, label and X, Y, Z. forEachGTPoint walks the lines through forEachLine, reports lines
 * that do not parse, keeps the last point number and offers the first point as origin before
 * anything is placed. ReadGTStream turns each point near the receiver into a green disk with an
 * optional label. ReadGTStaticStream instead gathers the points near the centre position into one
 * point cloud. The two Load functions open the path and throw when it cannot be opened.
 */
#include "DesignText.h"
#include "Numbers.h"
#include "PointFileCommon.h"

#include <cmath>
#include <stdexcept>

using namespace pointfiles;

namespace {

constexpr float kGTDiskRadiusM = 0.2f;
constexpr float kGTTextHeightM = 0.15f;
constexpr int32_t kStaticFarPointSize = 1;
constexpr int32_t kStaticNearPointSize = 10;
constexpr float kStaticZoomThreshold = 3.0f;

// Columns are 1-based and inclusive. A line shorter than first gives an empty view, and a line
// that ends inside the range gives what is there: columns 25 to 32 of a 28-character line yield
// characters 25 to 28.
std::string_view columns(std::string_view line, size_t first, size_t last) {
    if (line.size() < first) return {};
    return line.substr(first - 1, last - first + 1);
}

FilePtr openOrThrow(const std::string& path) {
    FilePtr file = openDesignFile(path);
    // An unopened GT file throws, whereas the KOF and PXY loaders report and return.
    if (!file) throw std::runtime_error("Cannot open " + DesignFileName(path));
    return file;
}

// Calls `each` for every non-empty line and its number until the end of the file or a read error.
template <class Each>
void forEachLine(std::FILE* file, const TPointFileContext& ctx, const std::string& shortName, Each each) {
    TPointFileLines lines(file, 0);
    std::string line;
    while (lines.Next(line)) {
        // This is checked after each successful read. A read error stops the walk with a report,
        // while every line before it has already been handed on.
        if (std::ferror(file)) {
            report(ctx, shortName + " line " + std::to_string(lines.LineNo()) +
                            ": the file could not be read further; the points before it are kept");
            return;
        }
        // Blank lines are neither points nor faults and are not reported.
        if (!line.empty()) each(line, lines.LineNo());
    }
}

void offerOrigin(const TPointFileContext& ctx, const std::string& name, const TGTLine& p) {
    if (ctx.SetOriginFromFile) ctx.SetOriginFromFile(name, p.X, p.Y, p.Z);
}

// Each point of a GT file in order; a line that is no point is skipped and reported. The last
// point number follows the points; the origin is settled before the first point is placed, so
// that it lands where the later ones are measured from.
template <class Each>
void forEachGTPoint(std::FILE* file, const std::string& name, const TPointFileContext& ctx, Each each) {
    // It is reset first, so a file without points leaves 0 rather than a number from an earlier
    // file.
    if (ctx.LastPointNumber) *ctx.LastPointNumber = 0;
    const std::string shortName = DesignFileName(name);
    TSkippedLines skipped(shortName, ctx.Report);
    bool first = true;
    forEachLine(file, ctx, shortName, [&](const std::string& line, size_t lineNo) {
        const TGTLine p = ParseGTLine(line);
        if (!p.Fault.empty()) {
            skipped.Skip(lineNo, p.Fault);
            return;
        }
        // Every good line overwrites it, so it ends as the number of the last point in file order,
        // whatever that point's distance from the receiver.
        if (ctx.LastPointNumber) *ctx.LastPointNumber = p.Number;
        // Only the first good point is offered, and before `each` places it; lines skipped before
        // it do not count.
        if (first) offerOrigin(ctx, name, p);
        first = false;
        each(p);
    });
    skipped.Finish();
    if (first) report(ctx, shortName + ": no points; nothing is drawn");
}

// A coordinate column, 0 when it is none. The first column that is none (an empty one only when
// it is required) says why in `fault`.
double column(std::string_view text, const char* axis, bool required, std::string& fault) {
    double v = 0;
    if (pointCoordinate(text, v)) return v;
    const bool empty = IsBlankDesignLine(text);
    // The first fault wins, so a line with a bad X and a bad Y reports only X. A blank optional
    // column is no fault and gives 0, but a non-blank one that is not a number is a fault.
    if (fault.empty() && (required || !empty))
        fault = empty ? std::string("no ") + axis : ReportQuote(text) + " is not a number";
    return 0;
}

}  // namespace

TGTLine ParseGTLine(std::string_view line) {
    TGTLine p;
    // The number is in columns 25-32, X in 33-46, Y in 48-61 and Z in 62-75; column 47 is not
    // read.
    const std::string_view number = columns(line, 25, 32);
    p.Number = ParseLeadingInt(number);
    // When the leading integer is 0, the label is the number field's text as it stands, padding
    // included.
    p.Label = p.Number != 0 ? std::to_string(p.Number) : std::string(number);
    p.X = column(columns(line, 33, 46), "X", true, p.Fault);
    p.Y = column(columns(line, 48, 61), "Y", true, p.Fault);
    p.Z = column(columns(line, 62, 75), "Z", false, p.Fault);
    return p;
}

void ReadGTStream(std::FILE* file, const std::string& name, int FileNo, const TPointFileContext& ctx) {
    // Nothing is done without a file or a terrain to draw in.
    if (!file || !ctx.Terrain) return;
    TTerrain& terrain = *ctx.Terrain;
    forEachGTPoint(file, name, ctx, [&](const TGTLine& p) {
        // Points more than MapDist from the receiver in X or in Y are dropped; a point exactly
        // MapDist away is kept.
        if (std::abs(p.X - ctx.Receiver.X) > ctx.MapDist || std::abs(p.Y - ctx.Receiver.Y) > ctx.MapDist) return;
        const scene::Vec3 at = toScene(terrain, p.X, p.Y, p.Z);
        auto disk = std::make_unique<FTGLDisk>();
        disk->outerRadius = kGTDiskRadiusM;
        disk->innerRadius = 0;
        disk->material.setDiffuse(kColorPointGreen);
        disk->material.setEmission(kColorPointGreen);
        disk->setPosition(at);
        disk->hint = p.Label;
        disk->tag = FileNo;
        terrain.ContainerPoint->addChild(std::move(disk));
        if (!ctx.ShowTexts) return;
        auto text = std::make_unique<TGLSpaceText>();
        // The label sits a little left of the disk, a little above it, and 1 m over it.
        text->setPosition({at.x - 0.1f, at.y + 0.15f, at.z + 1.0f});
        text->TextHeight = kGTTextHeightM;
        text->material.setEmission(kColorLabelOrange);
        text->setRollAngle(0);
        text->visible = true;
        text->Text = p.Label;
        text->tag = FileNo;
        terrain.ContainerText->addChild(std::move(text));
    });
}

void ReadGTStaticStream(std::FILE* file, const std::string& name, int FileNo, const TPointFileContext& ctx) {
    if (!file || !ctx.Terrain) return;
    TTerrain& terrain = *ctx.Terrain;
    auto cloud = std::make_unique<TGLPPoints>();
    cloud->directDraw = false;
    cloud->FarPointSize = kStaticFarPointSize;
    cloud->NearPointSize = kStaticNearPointSize;
    cloud->ZoomThreshold = kStaticZoomThreshold;
    cloud->Colors.push_back(kColorPointGreen);
    cloud->tag = FileNo;
    forEachGTPoint(file, name, ctx, [&](const TGTLine& p) {
        // This filter uses the centre position rather than the receiver, and a strict test, so a
        // point exactly MapDist away is left out here.
        if (std::abs(ctx.CenterPos.X - p.X) < ctx.MapDist && std::abs(ctx.CenterPos.Y - p.Y) < ctx.MapDist)
            cloud->Points.push_back(toScene(terrain, p.X, p.Y, p.Z));
    });
    // An empty cloud is dropped instead of being added.
    if (cloud->Points.empty()) return;
    // Marks the new points before the cloud goes into the scene.
    cloud->structureChanged();
    terrain.DummyStaticPts->addChild(std::move(cloud));
}

void LoadFileTypeGT(const std::string& Path, int FileNo, const TPointFileContext& ctx) {
    FilePtr file = openOrThrow(Path);
    ReadGTStream(file.get(), Path, FileNo, ctx);
}

void LoadFileTypeGTStatic(const std::string& Path, int FileNo, const TPointFileContext& ctx) {
    FilePtr file = openOrThrow(Path);
    ReadGTStaticStream(file.get(), Path, FileNo, ctx);
}
