#include "DesignText.h"
#include "Numbers.h"
#include "PointFileCommon.h"
#include "TextLines.h"

#include <cmath>

namespace pointfiles {
FilePtr openDesignFile(const std::string& path) { return FilePtr(std::fopen(ResolveDesignPath(path).c_str(), "rb")); }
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
        current_ = newLine(kColorTransparent, true);
    }

    void add(const std::string& lineName, const PxyPoint& p) {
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
        last_ = p;
        previousName_ = lineName;
    }

    // Adds the line being built; a line of exactly one point also gets a disk.
    void close() {
        if (!current_ || current_->nodes.empty()) return;
        if (current_->nodes.size() == 1) {
            auto disk = std::make_unique<FTGLDisk>();
            disk->outerRadius = kSinglePointRadiusM;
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

}  // namespace

void ReadPxyStream(std::FILE* file, int FileNo, const TPointFileContext& ctx) {
    if (!file || !ctx.Terrain) return;
    int lookahead = '?';
    std::string line;
    for (int header = 0; header < 2; ++header)
        if (!ReadTextLine(file, line, lookahead)) return;
    PxyBuilder builder(ctx, FileNo);
    for (int count = 0; count < kPointFileMaxLines && ReadTextLine(file, line, lookahead); ++count) {
        // Columns 1-26 hold the point name, which may run straight into the X column.
        if (line.size() >= kPxyNameColumns)
            line.insert(kPxyNameColumns, 1, ' ');
        else
            line += ' ';
        const auto f = SplitDesignFields(CommasToBlanks(line));
        auto field = [&](size_t i) { return i < f.size() ? f[i] : std::string(); };
        if (field(0).empty() && field(1).empty()) continue;
        // Stored as whole centimetres, compared and placed in metres.
        PxyPoint p;
        p.X = SafeRound(static_cast<double>(StrToFloatPrefix(field(1))) * 100) / 100.0;
        p.Y = SafeRound(static_cast<double>(StrToFloatPrefix(field(2))) * 100) / 100.0;
        p.Z = SafeRound(static_cast<double>(StrToFloatPrefix(field(3))) * 100) / 100.0;
        p.Label = field(4);
        p.Pen = ParseLeadingInt(p.Label);
        if (p.Pen != 0 && p.Pen != 1) p.Pen = 0;
        if (std::abs(p.X - ctx.Receiver.X) > ctx.MapDist || std::abs(p.Y - ctx.Receiver.Y) > ctx.MapDist) continue;
        const std::string& name = f[0];
        const size_t dot = name.find('.');
        builder.add(dot != std::string::npos && dot >= 1 ? name.substr(0, dot) : name, p);
    }
    builder.close();
}

void LoadFileTypePxy(const std::string& Path, int FileNo, const TPointFileContext& ctx) {
    FilePtr file = openDesignFile(Path);
    if (file) ReadPxyStream(file.get(), FileNo, ctx);
}
