/*
 * Reads KOF files. Each record's code, name and point code sit in fixed columns, and its
 * coordinates follow as blank-separated numbers. Point records (code 05) outside a block become
 * single point markers. Point records between a 09 91 and a 09 99 record are joined, one block to
 * a line, into green lines without node markers. Records that cannot be read are reported through
 * TSkippedLines, and at most kPointFileMaxLines lines are read.
 */
#include "DesignText.h"
#include "Numbers.h"
#include "PointFileCommon.h"

#include <cmath>

using namespace pointfiles;

namespace {

constexpr size_t kKofMinLineLength = 5;
// Padding every record keeps the fixed-column cuts below, which reach column 24, always in range.
constexpr size_t kKofPadding = 61;

std::string trimmed(std::string_view s) {
    // Only spaces are trimmed; tabs stay.
    const size_t a = s.find_first_not_of(' ');
    if (a == std::string_view::npos) return {};
    const size_t b = s.find_last_not_of(' ');
    return std::string(s.substr(a, b - a + 1));
}

std::vector<std::string> blankSeparated(std::string_view s) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && s[i] == ' ') ++i;
        const size_t start = i;
        while (i < s.size() && s[i] != ' ') ++i;
        if (i > start) out.emplace_back(s.substr(start, i - start));
    }
    return out;
}

std::unique_ptr<FTGLLines> newBlockLine(int fileNo) {
    auto line = std::make_unique<FTGLLines>();
    line->lineColor = kColorForestGreen;
    line->nodeColor = kColorForestGreen;
    line->nodesAspect = scene::NodesAspect::Invisible;
    line->tag = fileNo;
    return line;
}

void addLine(TTerrain& terrain, std::unique_ptr<FTGLLines>& line) {
    // Lines without nodes are dropped. The moved-from pointer is left null, so callers must make a
    // new line before adding nodes.
    if (!line || line->nodes.empty()) return;
    line->structureChanged();
    terrain.ContainerPoint->addChild(std::move(line));
}

}  // namespace

void ReadKofStream(std::FILE* file, int FileNo, const TPointFileContext& ctx, const std::string& name) {
    if (!file || !ctx.Terrain) return;
    TTerrain& terrain = *ctx.Terrain;
    const std::string shortName = DesignFileName(name);
    TPointFileLines lines(file, '?');
    TSkippedLines skipped(shortName, ctx.Report);
    std::string raw;
    std::unique_ptr<FTGLLines> current = newBlockLine(FileNo);
    bool inBlock = false, blockStarted = false;
    int points = 0, count = 0;
    for (; count < kPointFileMaxLines && lines.Next(raw); ++count) {
        // Records of other kinds are no fault; a short point record is.
        if (raw.size() < kKofMinLineLength) {
            // Records shorter than five characters are skipped silently, except a bare 05, which
            // is a point record missing its coordinates.
            if (trimmed(raw) == "05") skipped.Skip(lines.LineNo(), "point record without X and Y");
            continue;
        }
        const std::string line = CommasToBlanks(raw) + std::string(kKofPadding, ' ');
        const std::string code = trimmed(line.substr(0, 4));
        const std::string name = trimmed(line.substr(4, 11));
        const std::string pointCode = trimmed(line.substr(15, 9));
        // A 09 91 record opens a block, but its line is started only at the block's first kept
        // point.
        if (code == "09" && name == "91") {
            inBlock = true, blockStarted = false;
            continue;
        }
        if (code == "09" && name == "99") {
            // Closing a block does not add its line; that happens when the next block gets a point
            // or at the end of the file.
            inBlock = false;
            continue;
        }
        if (code != "05") continue;
        // Coordinates are read from column 25 on. A third value, when present, is Z; otherwise Z
        // is left as constructed.
        const auto v = blankSeparated(std::string_view(line).substr(24));
        if (v.size() < 2) {
            skipped.Skip(lines.LineNo(), "point record without X and Y");
            continue;
        }
        TWorldXYZ p;
        const std::string* bad = nullptr;
        if (!pointCoordinate(v[0], p.X)) bad = &v[0];
        else if (!pointCoordinate(v[1], p.Y)) bad = &v[1];
        else if (v.size() > 2 && !pointCoordinate(v[2], p.Z)) bad = &v[2];
        if (bad) {
            skipped.Skip(lines.LineNo(), ReportQuote(*bad) + " is not a number");
            continue;
        }
        // Points are counted before the range test, so a file whose points all lie out of range
        // gives no "no point records" report.
        ++points;
        if (!(std::abs(ctx.CenterPos.X - p.X) < ctx.MapDist && std::abs(ctx.CenterPos.Y - p.Y) < ctx.MapDist))
            continue;
        const std::string label = pointCode + " (" + name + ")";
        if (inBlock) {
            // The first kept point of each block adds the previous block's line and begins a new
            // one, so two blocks never share a line.
            if (!blockStarted) {
                addLine(terrain, current);
                current = newBlockLine(FileNo);
                blockStarted = true;
            }
            current->addNode(toScene(terrain, p.X, p.Y, p.Z));
        } else {
            terrain.AddPointMarker(-2, p, FileNo, label, 0);
        }
    }
    // Truncation is reported only when the cap was reached and one more line exists.
    if (count == kPointFileMaxLines && lines.Next(raw))
        report(ctx, shortName + ": only the first " + std::to_string(kPointFileMaxLines) + " lines are read");
    // Adds the last block's line, if it has nodes.
    addLine(terrain, current);
    skipped.Finish();
    if (points == 0) report(ctx, shortName + ": no point records; nothing is drawn");
}

void LoadFileTypeKof(const std::string& Path, int FileNo, const TPointFileContext& ctx) {
    FilePtr file = openDesignFile(Path);
    if (!file) {
        report(ctx, DesignFileName(Path) + ": could not be read; nothing is drawn");
        return;
    }
    ReadKofStream(file.get(), FileNo, ctx, Path);
}
