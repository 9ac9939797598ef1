// Where the main window puts its guidance panels, profile viewers and extra buttons for a given
// size and tab: plain geometry, so that the cab-screen layouts can be checked without a display.
#pragma once
#include <array>
#include <string>
#include <vector>

struct TLayoutRect {
    int Left = 0, Top = 0, Width = 0, Height = 0;
    bool operator==(const TLayoutRect&) const = default;
};

struct TPanelPlacement {
    std::string Name;
    TLayoutRect Rect;
    int FontSize = 0;  // 0: keep the panel's font
};

enum TMainTab { TabTerrain = 0, TabPoint = 1, TabLine = 2, TabGps = 3, TabDtmLine = 4, TabLog = 5 };
inline constexpr std::array<const char*, 6> kMainTabCaptions = {"Terrain", "Point", "Line", "GPS", "DTM+Line", "Log"};
inline constexpr int kTabControlHeight = 122;

struct TTabLayoutInput {
    int Tab = 0;
    int Width = 0, Height = kTabControlHeight;  // the tab control's client size
    std::string SatCountText;                   // text of the satellite panel
    double StationM = 0;                        // station of the alignment sample
    int GpsType = 4;
    int LogButtonCount = 0;
    std::array<std::string, 4> LogButtonHints;  // "1" shows the button
    bool GuidancePaused = false;
};

// The panels, buttons and labels shown for the selected tab; everything not listed is hidden.
std::vector<TPanelPlacement> LayoutTab(const TTabLayoutInput& in);

// Below 580 pixels the dredge-view, drive-direction and NTRIP buttons stack under the side-view
// button; from 580 on they sit beside the machine-control program button.
bool ExtraButtonsStacked(int mainWidth);

struct TProfileViewerLayout {
    bool FirstVisible = false, SecondVisible = false, SplitterVisible = false;
    TLayoutRect First, Second, Splitter;
    int PitchMarkerX = 0, MarkerY = 0;
};
// Profile viewer(s) at the bottom of the main window: slot 10 shows them, type 4 shows two.
TProfileViewerLayout LayoutProfileViewers(int mainWidth, int mainClientBottom, int dualView, int dualViewType,
                                          int viewerHeight);

// The profile viewer's kind after a click on it (1 profile across, 2 along the guide line, 3 from
// the side, 4 two viewers): road and line files keep 2; survey system always 2; above 4 wraps to 1.
// `fileKind` is the active file's kind (2 .LIN, 8 .VL1, 9 .DXF, 10 .XML, 12 .VGP/.XRD).
int NextDualViewType(int type, int fileKind, bool directionFromLine, bool surveySystem);

// Bucket edge the guidance measures at: -1 left, 0 centre, 1 right; direction 1 right, 0 left.
int NextBucketEdge(int edge, int direction);
// Caption of the bucket-edge button for an edge: left, centre or right.
const char* BucketEdgeCaption(int edge);

// A button that shows a number through its caption pattern ("Offset %1.0f mm").
struct TBitBtnValue {
    double Value = 0;
    std::string Pattern;
    // Stores the value; takes the current caption as the pattern when none is set yet.
    std::string SetNewValue(double v, const std::string& currentCaption);
};
// Formats numbers into a caption pattern: each printf-style numeric directive (%f, %d, %g, %e)
// takes the next value; "%%" is a percent sign; a directive without a value is left as it is.
std::string FormatValuePattern(const std::string& pattern, const std::vector<double>& values);
