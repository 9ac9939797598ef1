// The scene origin: one world point relative to which every world position is placed in the
// single-precision scene. World X is the northing and Y the easting; the scene's x is east and
// y north, so the two swap on the way in and back on the way out:
//   scene x = Y - origin Y,  scene y = X - origin X,  scene z = Z - origin Z.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// Scene-space vectors (metres, single precision).
struct TAffineVector {
    float x = 0, y = 0, z = 0;
};
struct TVector4f {
    float x = 0, y = 0, z = 0, w = 0;
};

// A world position in doubles (X north, Y east, Z up, metres).
struct TWorldXYZ {
    double X = 0, Y = 0, Z = 0;
};

// Priorities of origin offers; a higher number outranks a lower one.
inline constexpr uint8_t kOriginPriorityNone = 0;
inline constexpr uint8_t kOriginPriorityProjectFile = 2;
inline constexpr uint8_t kOriginPriorityGnss = 3;

class TTerrainOrigin {
public:
    // An offer this far (m) or less from the current origin never moves it.
    static constexpr double kMoveThresholdM = 1000.0;
    // Project files further apart than this (m) cover an area too large for the scene.
    static constexpr double kHugeAreaM = 100000.0;

    // Debug texts; default: the program's debug log.
    std::function<void(const std::string&)> OnDebug;
    // The "Warning" box (title, text); default: the program's warning log. The main window
    // installs its message box.
    std::function<void(const std::string&, const std::string&)> OnWarning;

    TTerrainOrigin();

    void Reset();
    bool IsSet() const { return Priority != kOriginPriorityNone; }
    double GetX() const { return X; }
    double GetY() const { return Y; }
    double GetZ() const { return Z; }
    uint8_t GetPriority() const { return Priority; }
    const std::string& GetSource() const { return Source; }

    // Distance (m) from the origin; the three differences are rounded to single precision first,
    // as they are in the scene.
    double DistanceTo(double x, double y, double z) const;

    // Offers a point. True when the origin moved (the caller must then reload the project, since
    // objects already in the scene are not moved).
    bool SetOrigin(uint8_t priority, std::string_view source, double x, double y, double z);
    bool TrySetOrigin(const TWorldXYZ& point, uint8_t priority, std::string_view source);

    TAffineVector WorldToLocal(const TWorldXYZ& world) const;
    // Inline: the design readers call it for every corner of a surface of millions of faces.
    TAffineVector WorldXYZToLocal(double x, double y, double z) const {
        return {static_cast<float>(y - Y), static_cast<float>(x - X), static_cast<float>(z - Z)};
    }
    TWorldXYZ LocalToWorld(const TAffineVector& scene) const;
    TWorldXYZ LocalToWorld(const TVector4f& scene) const;

    // True when (a, b) looks like (easting, northing) judged against the origin; decides whether
    // a drawing's X and Y columns must be swapped. At origin 0, 0 it is |b| >= |a|.
    bool IsYXOrder(double a, double b) const;

private:
    void Debug(const std::string& text) const;

    double X = 0;
    double Y = 0;
    double Z = 0;
    uint8_t Priority = kOriginPriorityNone;
    std::string Source;
};
