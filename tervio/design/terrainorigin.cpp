/*
 * Keeps one world origin with the priority and source of the offer that set it, and converts
 * positions between world doubles and single-precision scene vectors around it. SetOrigin only
 * forwards to TrySetOrigin, which decides whether an offer takes over. A higher priority always
 * takes the source and priority but moves the coordinates only beyond kMoveThresholdM. Texts go
 * through OnDebug and OnWarning, which the constructor points at the platform logs before Reset.
 */
#include "terrainorigin.h"

#include "Log.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

namespace {

constexpr const char* kModule = "terrainorigin";

std::string Format(const char* format, ...) {
    char buffer[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

// Sources of priority 2 are file paths, possibly written on Windows.
std::string FileNameOf(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

TTerrainOrigin::TTerrainOrigin() {
    OnDebug = [](const std::string& text) { platform::debugLog(kModule, text); };
    OnWarning = [](const std::string& title, const std::string& text) { platform::warnLog(kModule, title + ": " + text); };
    Reset();
}

void TTerrainOrigin::Debug(const std::string& text) const {
    if (OnDebug) OnDebug(text);
}

void TTerrainOrigin::Reset() {
    X = Y = Z = 0;
    Priority = kOriginPriorityNone;
    Source = "NONE";
    Debug("ResetOrigo!");
}

double TTerrainOrigin::DistanceTo(double x, double y, double z) const {
    const double dx = static_cast<float>(X - x);
    const double dy = static_cast<float>(Y - y);
    const double dz = static_cast<float>(Z - z);
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

bool TTerrainOrigin::SetOrigin(uint8_t priority, std::string_view source, double x, double y, double z) {
    return TrySetOrigin({x, y, z}, priority, source);
}

bool TTerrainOrigin::TrySetOrigin(const TWorldXYZ& p, uint8_t priority, std::string_view sourceView) {
    const std::string source(sourceView);
    const double d = DistanceTo(p.X, p.Y, p.Z);
    // After Reset the origin is 0,0,0, so a first offer within 1000 m of zero keeps those
    // coordinates while still taking the priority and source.
    if (priority > Priority) {
        bool moved = false;
        if (d > kMoveThresholdM) {
            X = p.X, Y = p.Y, Z = p.Z;
            moved = true;
            Debug(Format("Got new world origin (%s) X: %.2f Y: %.2f Z: %.2f", source.c_str(), p.X, p.Y, p.Z));
        } else {
            Debug(Format("Got new world origin src (%s),still using coords from (%s) X: %.2f Y: %.2f Z: %.2f",
                         source.c_str(), Source.c_str(), p.X, p.Y, p.Z));
        }
        Source = source;
        Priority = priority;
        return moved;
    }
    // Example: a project file (2) set the origin and a GNSS offer (3) 500 m away takes over only
    // the source; a later GNSS offer 1500 m off then moves it in the equal-priority branch below.
    if (priority != Priority) return false;
    // Equal-priority project files never move the origin; two of them more than kHugeAreaM apart
    // only raise the warning.
    if (priority == kOriginPriorityProjectFile) {
        if (d > kHugeAreaM && OnWarning)
            OnWarning("Warning", "Project files cover huge area (>100km2): " + FileNameOf(Source) + "," + FileNameOf(source));
        Debug(Format("PrjFile %s tried to set origin X: %.2f Y: %.2f Z: %.2f", source.c_str(), p.X, p.Y, p.Z));
        return false;
    }
    if (d > kMoveThresholdM) {
        X = p.X, Y = p.Y, Z = p.Z;
        Debug(Format("Moved over %.2fkm from start point, new world origin (%s) X: %.2f Y: %.2f Z: %.2f",
                     kMoveThresholdM / 1000.0, source.c_str(), p.X, p.Y, p.Z));
        return true;
    }
    return false;
}

TAffineVector TTerrainOrigin::WorldToLocal(const TWorldXYZ& w) const { return WorldXYZToLocal(w.X, w.Y, w.Z); }

TWorldXYZ TTerrainOrigin::LocalToWorld(const TAffineVector& s) const {
    return {static_cast<double>(s.y) + X, static_cast<double>(s.x) + Y, static_cast<double>(s.z) + Z};
}

TWorldXYZ TTerrainOrigin::LocalToWorld(const TVector4f& s) const { return LocalToWorld(TAffineVector{s.x, s.y, s.z}); }

bool TTerrainOrigin::IsYXOrder(double a, double b) const {
    const double dXA = std::fabs(X - a), dXB = std::fabs(X - b);
    const double dYA = std::fabs(Y - a), dYB = std::fabs(Y - b);
    // Whichever of a and b lies nearer to its own origin axis decides. Example: origin X 6700000,
    // Y 400000 with (a, b) = (400100, 6700200) gives a nearest Y distance of 100 against a nearest
    // X distance of 200, so a is the easting and the result is true.
    if (std::min(dYB, dYA) > std::min(dXA, dXB)) return dXA >= dXB;
    return dYB >= dYA;
}
