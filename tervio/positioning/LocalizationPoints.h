// Point pairs for creating a local coordinate system in the field: WGS84 positions beside their
// local coordinates, collected by the coordinate creator, fitted with the coordinate-fit library
// (Orvanta.h) and stored as a coordinate-system file.
//
// Three report formats of other field software give point pairs; each reader takes the file's text
// and returns the points it found. A record whose lines lack a field the format puts there is a
// record error: that record is dropped, the others are kept, and the file counts as failed. A
// record cut short by the end of the file is kept with what it had. Unreadable numbers read as 0.
//
// The list holds at most kMaxLocalizationPoints points; what does not fit is refused, never
// written past the table.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

inline constexpr int kMaxLocalizationPoints = 101;

struct TPosition {
    double X = 0.0, Y = 0.0, Z = 0.0;                    // local north, east, height, m
    double Latitude = 0.0, Longitude = 0.0, Height = 0.0;  // WGS84 degrees, degrees, m
    double dX = 0.0, dY = 0.0, dZ = 0.0;                 // local − fitted transformation of the WGS84 side, m
    uint8_t UseHorizontal = 1;                           // "Use point in calculation"
    uint8_t UseVertical = 1;                             // shown only
    std::string Name;
};

// What a reader found in one file.
struct TPositionReport {
    std::vector<TPosition> Points;
    bool RecordError = false;   // some record lacked a field; it is not among Points
};

TPositionReport ReadSBGLocalizationReport(std::string_view text);
TPositionReport ReadHalvoricCSVFormat(std::string_view text);
TPositionReport ReadCarlsonLocFormat(std::string_view text);

// The readers on a file, appending to `list` up to kMaxLocalizationPoints: the number of points
// added, or −1 when the file cannot be read or a record had an error (the points read are added
// all the same). `refused` (when given) gets the number of points that did not fit.
int LoadSBGLocalizationReportToPositionList(const std::string& path, std::vector<TPosition>& list,
                                            int* refused = nullptr);
int LoadHalvoricCSVFormatToPositionList(const std::string& path, std::vector<TPosition>& list,
                                        int* refused = nullptr);
int LoadCarlsonLocFormatToPositionList(const std::string& path, std::vector<TPosition>& list,
                                       int* refused = nullptr);

// ---- The fit ------------------------------------------------------------------------------------

inline constexpr int kMinFitPoints = 5;
inline constexpr double kSaveResidualLimit = 0.2;   // m; "Save" only below it
inline constexpr double kDiffWarning = 0.05;        // m; a point off by more gets the warning image

struct TFitOutcome {
    int Used = 0;            // points with UseHorizontal
    bool Calculated = false; // false: fewer than kMinFitPoints used, nothing changed
    double Residual = 0.0;   // m; NaN when the points give no fit
    bool CanSave = false;    // a fit with a residual below kSaveResidualLimit
};

// Fits the used points (numbered 1..n in list order) with the coordinate-fit library, then sets
// dX, dY, dZ of every point, used or not, to its local side less the converted WGS84 side. With
// no fit the differences are left alone.
TFitOutcome CalculateLocalization(std::vector<TPosition>& list);

// The tree image of a point: 2 not used; 3 when UseVertical is 0 or a difference is above
// kDiffWarning; else 1. The "Diff" node: 3 when a difference is above kDiffWarning, else none (0).
int PointImage(const TPosition& p);
int DiffImage(const TPosition& p);

// ---- Measuring a point with the receiver --------------------------------------------------------

// Averages RTK-fixed positions, one a second. At most kMaxSamples are kept: past that the count
// starts again at 1 (the first sample stays, later ones overwrite the rest). A sample equal to the
// previous one in latitude, longitude or height is not stored.
class TGpsMeasurement {
public:
    static constexpr int kMaxSamples = 1000;

    enum class Step { NoRtk, First, Stored, Same };
    // `quality` 1 is an RTK-fixed position; anything else stores nothing.
    Step Sample(int quality, double latitude, double longitude, double height);
    void Reset();

    int Count() const { return count_; }
    double Latitude() const { return avgLat_; }
    double Longitude() const { return avgLon_; }
    double Height() const { return avgHeight_; }
    // √(Δlat² + Δlon²) between the previous and the new average, degrees.
    double PlaneChange() const { return planeChange_; }

private:
    struct Fix {
        double Lat = 0, Lon = 0, Height = 0;
    };
    std::vector<Fix> samples_ = std::vector<Fix>(kMaxSamples);
    int count_ = 0;
    double avgLat_ = 0, avgLon_ = 0, avgHeight_ = 0, planeChange_ = 0;
};
