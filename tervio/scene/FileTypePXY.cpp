/*
 * Holds the point-file helpers shared with the other readers (opening a design file, numbered line
 * reading, coordinate parsing) and the PXY reader. After two header lines, each PXY line gives a
 * point name, X, Y, an optional Z and a label whose leading integer is a pen. PxyBuilder joins
 * consecutive points whose names agree up to the first dot into one line. A group of one point is
 * drawn as a disk plus a pink line with axes markers; longer groups become hunter-green lines
 * without markers.
 */
#include "DesignText.h"
#include "Numbers.h"
#include "PointFileCommon.h"
#include "TextLines.h"

#include <cctype>
#include <cmath>
#include <filesystem>
#include <optional>

namespace pointfiles {

FilePtr openDesignFile(const std::string& path) {
    const std::string resolved = ResolveDesignPath(path);
    // A folder opens and reads as an empty file.
    std::error_code ec;
    // Anything that is not a regular file, such as a missing path, gives a null pointer. The
    // error_code overload keeps filesystem errors from throwing.
    if (!std::filesystem::is_regular_file(resolved, ec)) return nullptr;
    return FilePtr(std::fopen(resolved.c_str(), "rb"));
}

bool TPointFileLines::Next(std::string& line) {
    // lineNo_ is set before the read from the count of line ends seen so far, so LineNo names the
    // line this call returns.
    lineNo_ = ends_ + 1;
    return ReadTextLine(file_, line, lookahead_, &ends_);
}

bool pointCoordinate(std::string_view text, double& value) {
    long double v = 0;
    if (!platform::ParseDecimal(text, v, platform::kPlainDecimal)) return false;
    // Values that overflow when narrowed to double, such as 1e400, are refused. On failure, value
    // is left untouched.
    if (!std::isfinite(static_cast<double>(v))) return false;
    value = static_cast<double>(v);
    return true;
}

}  // namespace pointfiles

using namespace pointfiles;

namespace {

constexpr size_t kPxyNameColumns = 26;
constexpr float kSinglePointRadiusM = 0.1f;
constexpr float kPenPointRadiusM = 0.05f;

struct PxyPoint {
    double X = 0, Y = 0, Z = 0;   // m, from the stored centimetres
    int32_t Pen = 0;
    std::string Label;
};

class PxyBuilder {
public:
    PxyBuilder(const TPointFileContext& ctx, int fileNo) : ctx_(ctx), fileNo_(fileNo) {
        // This first line stays empty unless the first point's line name is an empty string.
        // Otherwise close skips it when the first name arrives, and it is discarded.
        current_ = newLine(kColorTransparent, true);
    }

    void add(const std::string& lineName, const PxyPoint& p) {
        // A new name closes the line built so far and starts a pink line with axes markers. The
        // same name turns the line hunter green, hides its markers and recolours every node it
        // already has.
        if (lineName != previousName_) {
            close();
            current_ = newLine(kColorPink, true);
        } else {
            current_->lineColor = kColorHunterGreen;
            current_->nodeColor = kColorHunterGreen;
            for (scene::LineNode& n : current_->nodes) n.color = kColorHunterGreen;
            current_->nodesAspect = scene::NodesAspect::Invisible;
        }
        current_->addNode(toScene(*ctx_.Terrain, p.X, p.Y, p.Z));
        // Kept so that close can style and label the disk of a one-point line, whose only point is
        // then the one just added.
        last_ = p;
        previousName_ = lineName;
    }

    // Adds the line being built; a line of exactly one point also gets a disk.
    void close() {
        // Empty lines and lines already added are skipped, so calling close twice never adds a
        // line twice.
        if (!current_ || current_->nodes.empty()) return;
        if (current_->nodes.size() == 1) {
            auto disk = std::make_unique<FTGLDisk>();
            disk->outerRadius = kSinglePointRadiusM;
            // A pen-1 point gets a smaller green filled disk. Other one-point lines keep the
            // disk's default material at a radius of 0.1 m.
            if (last_.Pen == 1) {
                disk->material.setDiffuse(kColorHunterGreen);
                disk->material.setEmission(kColorHunterGreen);
                disk->outerRadius = kPenPointRadiusM;
                disk->innerRadius = 0;
            }
            disk->setPosition(current_->nodes.front().position);
            disk->tag = fileNo_;
            disk->hint = last_.Label;
            ctx_.Terrain->ContainerPoint->addChild(std::move(disk));
        }
        current_->structureChanged();
        // The line itself is added too, after any disk; moving it out leaves current_ null.
        ctx_.Terrain->ContainerPoint->addChild(std::move(current_));
    }

private:
    std::unique_ptr<FTGLLines> newLine(scene::Color lineColor, bool showNodes) const {
        auto line = std::make_unique<FTGLLines>();
        line->lineColor = lineColor;
        line->nodeColor = kColorHunterGreen;
        line->nodesAspect = showNodes ? scene::NodesAspect::Axes : scene::NodesAspect::Invisible;
        line->tag = fileNo_;
        return line;
    }

    const TPointFileContext& ctx_;
    int fileNo_;
    std::unique_ptr<FTGLLines> current_;
    std::string previousName_;
    PxyPoint last_;
};

// A PXY coordinate is the number at the start of its field ("12.5m" is 12.5). Nothing when no
// number starts the field or the value does not fit a double.
std::optional<double> leadingCoordinate(const std::string& field) {
    // An optional sign and an optional dot must be followed by a digit: "-.5" passes, while "."
    // and "x1" do not. Only then is the whole field handed to StrToFloatPrefix.
    size_t i = field.empty() || (field[0] != '+' && field[0] != '-') ? 0 : 1;
    if (i < field.size() && field[i] == '.') ++i;
    if (i >= field.size() || !std::isdigit(static_cast<unsigned char>(field[i]))) return std::nullopt;
    const double v = static_cast<double>(StrToFloatPrefix(field));
    if (!std::isfinite(v)) return std::nullopt;
    return v;
}

// Why a coordinate field is no coordinate.
std::string notACoordinate(const char* axis, const std::string& field) {
    // An empty field gives "no X"; otherwise the field is quoted.
    return field.empty() ? std::string("no ") + axis : ReportQuote(field) + " is not a number";
}

}  // namespace

void ReadPxyStream(std::FILE* file, int FileNo, const TPointFileContext& ctx, const std::string& name) {
    if (!file || !ctx.Terrain) return;
    const std::string shortName = DesignFileName(name);
    TPointFileLines lines(file, '?');
    std::string line;
    // The first two lines are headers. A file that ends before both is reported as having no
    // points.
    for (int header = 0; header < 2; ++header) {
        if (!lines.Next(line)) {
            report(ctx, shortName + ": no points; nothing is drawn");
            return;
        }
    }
    TSkippedLines skipped(shortName, ctx.Report);
    PxyBuilder builder(ctx, FileNo);
    int points = 0, count = 0;
    for (; count < kPointFileMaxLines && lines.Next(line); ++count) {
        // Columns 1-26 hold the point name, which may run straight into the X column.
        if (line.size() >= kPxyNameColumns)
            line.insert(kPxyNameColumns, 1, ' ');
        else
            line += ' ';
        const auto f = SplitDesignFields(CommasToBlanks(line));
        auto field = [&](size_t i) { return i < f.size() ? f[i] : std::string(); };
        // Lines with neither a name nor an X are skipped without a report.
        if (field(0).empty() && field(1).empty()) continue;
        const auto x = leadingCoordinate(field(1)), y = leadingCoordinate(field(2));
        // A missing Z counts as 0, but a Z that is present must be a number.
        const auto z = field(3).empty() ? std::optional<double>(0.0) : leadingCoordinate(field(3));
        if (!x || !y || !z) {
            // Only the first bad field is reported, in the order X, Y, Z.
            skipped.Skip(lines.LineNo(), !x ? notACoordinate("X", field(1))
                                            : !y ? notACoordinate("Y", field(2)) : notACoordinate("Z", field(3)));
            continue;
        }
        ++points;
        // Stored as whole centimetres, compared and placed in metres.
        PxyPoint p;
        // Each coordinate is rounded to whole centimetres and back: 12.3449 becomes 1234.49, then
        // 1234, then 12.34.
        p.X = SafeRound(*x * 100) / 100.0;
        p.Y = SafeRound(*y * 100) / 100.0;
        p.Z = SafeRound(*z * 100) / 100.0;
        p.Label = field(4);
        // Only pens 0 and 1 are used; any other leading integer becomes 0.
        p.Pen = ParseLeadingInt(p.Label);
        if (p.Pen != 0 && p.Pen != 1) p.Pen = 0;
        // The range test is against the receiver and comes after the point is counted, so
        // out-of-range points still count.
        if (std::abs(p.X - ctx.Receiver.X) > ctx.MapDist || std::abs(p.Y - ctx.Receiver.Y) > ctx.MapDist) continue;
        // f has at least one field here, since a line with no fields was skipped above.
        const std::string& pointName = f[0];
        const size_t dot = pointName.find('.');
        // The line name is the point name up to its first dot, unless the dot is the first
        // character: "A12.3" gives "A12", while ".5" stays ".5".
        builder.add(dot != std::string::npos && dot >= 1 ? pointName.substr(0, dot) : pointName, p);
    }
    if (count == kPointFileMaxLines && lines.Next(line))
        report(ctx, shortName + ": only the first " + std::to_string(kPointFileMaxLines) + " lines are read");
    // Adds the last group; without this call the final line would never reach the scene.
    builder.close();
    skipped.Finish();
    if (points == 0) report(ctx, shortName + ": no points; nothing is drawn");
}

void LoadFileTypePxy(const std::string& Path, int FileNo, const TPointFileContext& ctx) {
    FilePtr file = openDesignFile(Path);
    if (!file) {
        report(ctx, DesignFileName(Path) + ": could not be read; nothing is drawn");
        return;
    }
    ReadPxyStream(file.get(), FileNo, ctx, Path);
}
