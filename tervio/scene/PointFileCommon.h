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

// Opens a design file in any letter case; null when it cannot be opened or is no regular file.
FilePtr openDesignFile(const std::string& path);

// The lines of a point file as ReadTextLine hands them (CR, LF and CRLF end a line, empty lines are
// passed over, the first line starts with a look-ahead character), each with its line number in
// the file for the load report.
class TPointFileLines {
public:
    TPointFileLines(std::FILE* file, int lookahead) : file_(file), lookahead_(lookahead) {}
    bool Next(std::string& line);
    size_t LineNo() const { return lineNo_; }

private:
    std::FILE* file_;
    int lookahead_;
    size_t ends_ = 0;     // line ends read so far
    size_t lineNo_ = 0;   // of the line last handed out
};

// A coordinate field of a fixed-column or blank-separated point record: blanks around, '.' only,
// a value that fits a double. False for anything else.
bool pointCoordinate(std::string_view text, double& value);

inline void report(const TPointFileContext& ctx, const std::string& text) {
    if (ctx.Report) ctx.Report(text);
}

}  // namespace pointfiles
