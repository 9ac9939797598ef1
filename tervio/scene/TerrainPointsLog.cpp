// The project's points log in the scene: point markers and the logged painter cloud.
#include "PointsLogFile.h"
#include "TerrainForm.h"
#include "TerrainFormDXF.h"

#include "Log.h"
#include "Numbers.h"

#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

double localNow() {
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return ParseLogDateTime(text).value_or(0);
}

constexpr scene::Color kPainterGreen{0, 0.5f, 0, 1}, kPainterWhite{1, 1, 1, 1}, kPainterBlue{0, 0, 1, 1};
// Painter codes without a colour of their own (any code from 10001 to 100003 paints): yellow,
// apart from the three painter colours and the red point markers. Every tile gets an entry, so
// that each one keeps its own code's colour whatever codes were logged before it.
constexpr scene::Color kPainterOther{1, 1, 0, 1};

}  // namespace

bool TTerrain::TerrainPainterAddSymbol(const TWorldXYZ& P, const std::string& Code, bool Logged) {
    if (!InMapRange(P)) return false;
    TGLPPoints* target = Logged ? LoggedPainterPoints : PainterPoints;
    if (!target) return false;
    if (Code == "10001") target->Colors.push_back(kPainterGreen);
    else if (Code == "10002") target->Colors.push_back(kPainterWhite);
    else if (Code == "10003") target->Colors.push_back(kPainterBlue);
    else target->Colors.push_back(kPainterOther);
    const TAffineVector at = ToScene(P);
    target->AddTile({at.x, at.y, at.z}, 0.5f);
    return true;
}

TTerrain::TPointsLogResult TTerrain::LoadPointsLog(const std::string& Folder, const TPointsLogOptions& Options) {
    namespace fs = std::filesystem;
    TPointsLogResult r;
    std::string folder = Folder;
    if (!folder.empty() && folder.back() != '/') folder += '/';
    const std::string logPath = folder + "PointsLog.csv";
    const auto problem = [&r](const std::string& text) {
        r.Problems.push_back(text);
        platform::warnLog("pointslog", text);
    };
    std::error_code ec;
    if (!fs::exists(logPath, ec)) {
        std::ofstream out(logPath, std::ios::binary);
        out << kPointsLogHeader << "\r\n";
        if (!out) problem("Cannot create " + logPath);
    }

    // The older binary file: its full records are appended once, then it gets its ".old" name.
    const std::string binPath = folder + "points.log";
    if (fs::exists(binPath, ec)) {
        const double now = Options.Now ? Options.Now() : localNow();
        std::ifstream in(binPath, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        if (!in.good() && !in.eof()) {
            problem("Cannot read " + binPath);
        } else {
            const TPointsConversion c = ConvertPointsRecords(bytes.str(), FormatLogDateTime(now));
            if (c.CutShort) problem(binPath + ": the last record is cut short and was left out");
            std::string text;
            for (const std::string& line : c.Lines) text += line + "\r\n";
            std::ofstream out(logPath, std::ios::binary | std::ios::app);
            out << text;
            out.flush();
            if (!out) {
                problem("Cannot append the points of " + binPath + " to " + logPath);
            } else {
                fs::rename(binPath, folder + ConvertedPointsFileName(now), ec);
                if (ec) problem("Cannot rename " + binPath + ": " + ec.message());
            }
        }
    }

    std::ifstream in(logPath, std::ios::binary);
    if (!in) {
        problem("Cannot open " + logPath);
        return r;
    }
    bool firstPoint = true;
    double lastTime = 0;
    std::string line;
    while (std::getline(in, line)) {
        const TPointsLogLine l = ParsePointsLogLine(line);
        if (l.Kind == TPointsLogLineKind::Ignored) continue;
        if (l.Kind == TPointsLogLineKind::NonPoint) {
            r.LastExportedNumber = r.LastPointNumber;
            r.LastExportTime = lastTime;
            continue;
        }
        // The highest number: the next saved point must not repeat one of the log.
        r.LastPointNumber = std::max(r.LastPointNumber, l.Number);
        if (l.Time) lastTime = *l.Time;
        if (l.Time && firstPoint) {
            firstPoint = false;
            if (Options.OfferOrigin) Options.OfferOrigin("pointslog.csv", l.P);
            else SetOriginFromFile(*this, "pointslog.csv", l.P.X, l.P.Y, l.P.Z, TDxfImportHost{});
        }
        const int32_t code = ParseLeadingInt(l.Code);
        if (IsPainterCode(code)) {
            if (Options.TerrainColoring && TerrainPainterAddSymbol(l.P, l.Code, true)) ++r.Tiles;
        } else if (l.Time && InMapRange(l.P)) {
            AddPointMarker(-1, l.P, -1, l.Code, 0);
            ++r.Markers;
        }
    }
    if (LoggedPainterPoints) LoggedPainterPoints->structureChanged();
    return r;
}
