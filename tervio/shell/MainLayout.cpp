/*
 * Turns the main window's size, tab and state into plain placements and values that the caller
 * applies to its widgets: rows of panels per tab, the profile viewers at the bottom, the cycling
 * of the bucket edge and the viewer kind, and captions formatted from printf-style patterns. Every
 * function here is free of widgets and returns by value, so each result depends only on its
 * arguments. LayoutTab builds its rows through addRow, which lays panels left to right at the same
 * top and height. FormatValuePattern serves TBitBtnValue, which keeps the first caption it sees as
 * the pattern for all later values.
 */
#include "MainLayout.h"

#include "MachineKinds.h"

#include <cmath>
#include <cstdio>
#include <cctype>
#include <cstring>

namespace {
constexpr int kRowTop = 35;
constexpr int kSatPanelWidth = 75;

// Fewer than four characters get 28, others 16; e.g. "12" gives 28 and "12/14" gives 16.
int satFont(const std::string& text) { return text.size() < 4 ? 28 : 16; }

// Panels go left to right from x = 0 at kRowTop, each in.Height - 60 high with firstFont; widths
// must have at least as many entries as names, since the iterator is not checked.
void addRow(std::vector<TPanelPlacement>& out, const TTabLayoutInput& in, std::initializer_list<const char*> names,
            std::initializer_list<int> widths, int firstFont) {
    int x = 0;
    auto w = widths.begin();
    for (const char* name : names) {
        out.push_back({name, {x, kRowTop, *w, in.Height - 60}, firstFont});
        x += *w;
        ++w;
    }
}
}  // namespace

std::vector<TPanelPlacement> LayoutTab(const TTabLayoutInput& in) {
    std::vector<TPanelPlacement> out;
    const int W = in.Width, H = in.Height;
    switch (in.Tab) {
        case TabTerrain: {
            // E.g. W = 475 gives w = 200: two panels at x 0 and 200, the satellite panel 75 wide
            // at x 400.
            const int w = (W - kSatPanelWidth) / 2;
            addRow(out, in, {"PaneldZTerrain", "PanelHeading", "PanelSatCount"}, {w, w, kSatPanelWidth}, 0);
            // Only the last panel, the satellite count, changes font; the others get 0 and keep
            // theirs.
            out.back().FontSize = satFont(in.SatCountText);
            break;
        }
        case TabPoint: {
            // Four equal quarters; the remainder of W / 4 stays unused at the right.
            const int w = W / 4;
            addRow(out, in, {"PaneldZ2", "PaneldL", "PaneldS", "PanelHeading"}, {w, w, w, w}, 18);
            break;
        }
        case TabLine: {
            const int w = (W - kSatPanelWidth) / 3;
            addRow(out, in, {"PaneldZline", "PanelSline", "PanelPLine", "PanelGPSLine"}, {w, w, w, kSatPanelWidth}, 24);
            const double s = std::fabs(in.StationM);
            // E.g. a station of -1500 gives |s| = 1500 and font 16; 12000 gives 11; 500 gives 24.
            out[2].FontSize = s > 10000 ? 11 : s > 1000 ? 16 : 24;   // PanelPLine shows the station
            break;
        }
        case TabGps: {
            const int w = (W - kSatPanelWidth) / 3;
            addRow(out, in, {"PaneldZTerrain", "PanelS", "PanelP", "PanelSatCount"}, {w, w, w, kSatPanelWidth}, 0);
            out.back().FontSize = satFont(in.SatCountText);
            break;
        }
        case TabDtmLine:
            // One full-width panel, with its font chosen by receiver type: 18 for Leica, 14 for
            // NavComText, 22 for any other.
            out.push_back({"PanelGPS", {0, kRowTop, W, H - 60}, in.GpsType == ReceiverType::Leica ? 18 : in.GpsType == ReceiverType::NavComText ? 14 : 22});
            break;
        case TabLog:
            // Only buttons whose hint is "1" are placed, each 3 pixels after the previous; e.g. W
            // = 600, count 2, hints 1,1,0,0: the first is (600-140)/2 = 230 wide at x 3, the
            // second (600-110)/2 = 245 wide at x 236.
            if (in.LogButtonCount > 0) {
                int x = 3;
                for (int i = 0; i < 4; ++i) {
                    const std::string name = "ButtonSavePos" + std::to_string(i + 1);
                    if (in.LogButtonHints[static_cast<size_t>(i)] != "1") continue;
                    const int w = (W - (i == 1 ? 110 : 140)) / in.LogButtonCount;
                    out.push_back({name, {x, 40, w, H - 72}, 0});
                    x += w + 3;
                }
            } else {
                // E.g. W = 500: three buttons 100 wide at x 0, 110 and 220, then three labels 16
                // high stacked at x 330, 170 wide.
                const int w = (W - 200) / 3;
                int x = 0;
                for (const char* name : {"ButtonSavePosition", "ButtonSavePosManual", "BBValCode"}) {
                    out.push_back({name, {x, kRowTop, w, H - 72}, 0});
                    x += w + 10;
                }
                int y = kRowTop;
                for (const char* name : {"LabelBucketX", "LabelBucketY", "LabelBucketZ"}) {
                    out.push_back({name, {x, y, W - x, 16}, 0});
                    y += 16;
                }
            }
            break;
        default:
            break;
    }
    return out;
}

bool ExtraButtonsStacked(int mainWidth) { return mainWidth < 580; }

TProfileViewerLayout LayoutProfileViewers(int mainWidth, int mainClientBottom, int dualView, int dualViewType,
                                          int viewerHeight) {
    TProfileViewerLayout l;
    // Any dualView other than 1 returns the defaults: every part hidden.
    if (dualView != 1) return l;
    const int top = mainClientBottom - viewerHeight;
    l.FirstVisible = true;
    if (dualViewType == 4) {
        // E.g. mainWidth 804 gives w = 400; the second viewer starts at 401, and the splitter
        // spans the full width from 2 pixels above.
        const int w = (mainWidth - 4) / 2;
        l.SecondVisible = l.SplitterVisible = true;
        l.First = {0, top, w, viewerHeight};
        l.Second = {w + 1, top, w, viewerHeight};
        l.Splitter = {0, top - 2, mainWidth, viewerHeight + 2};
        l.PitchMarkerX = 10;
    } else {
        l.First = {0, top, mainWidth - 4, viewerHeight};
        // A single viewer puts its pitch marker 10 pixels right of its middle.
        l.PitchMarkerX = (mainWidth - 4) / 2 + 10;
    }
    l.MarkerY = viewerHeight - 30;
    return l;
}

int NextBucketEdge(int edge, int direction) {
    // Direction 1 steps -1, 0, 1, then back to -1; any other direction steps the other way.
    edge += direction == 1 ? 1 : -1;
    if (edge > 1) edge = -1;
    if (edge < -1) edge = 1;
    return edge;
}

int NextDualViewType(int t, int kind, bool directionFromLine, bool surveySystem) {
    // The checks run in this order: from 1, a DXF or XML file with directionFromLine goes to 2;
    // kinds 8, 2 and 12 force 2; otherwise directionFromLine adds 1, and without it 1 jumps to 3.
    // E.g. t = 1, kind 9, no directionFromLine gives 3; t = 4 gives 5, which wraps to 1.
    if (t == 1 && (kind == 9 || kind == 10) && directionFromLine) t += 1;
    else if (kind == 8 || kind == 2 || kind == 12) t = 2;
    else if (directionFromLine) t += 1;
    else if (t == 1) t += 2;
    else t += 1;
    if (t > 4) t = 1;
    // A survey system overrides every result with 2.
    return surveySystem ? 2 : t;
}

const char* BucketEdgeCaption(int edge) { return edge < 0 ? "\u25C0 L" : edge > 0 ? "R \u25B6" : "\u25A0 C"; }

std::string FormatValuePattern(const std::string& pattern, const std::vector<double>& values) {
    std::string out;
    size_t next = 0;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%') {
            out += pattern[i];
            continue;
        }
        // "%%" becomes one '%' and takes no value.
        if (i + 1 < pattern.size() && pattern[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        // %[flags][width][.precision]conversion
        size_t j = i + 1;
        while (j < pattern.size() && std::strchr("-+ 0#", pattern[j])) ++j;
        while (j < pattern.size() && std::isdigit(static_cast<unsigned char>(pattern[j]))) ++j;
        if (j < pattern.size() && pattern[j] == '.') {
            ++j;
            while (j < pattern.size() && std::isdigit(static_cast<unsigned char>(pattern[j]))) ++j;
        }
        // The directive includes its conversion letter; at the end of the pattern conv becomes
        // '\0'.
        const std::string directive = pattern.substr(i, j + 1 - i);
        const char conv = j < pattern.size() ? pattern[j] : '\0';
        // For an unsupported conversion, an overlong directive or no value left, only the '%' is
        // copied and scanning resumes after it, so "%s" stays "%s".
        if (!std::strchr("dfgeFGE", conv) || conv == '\0' || directive.size() > 20 || next >= values.size()) {
            out += pattern[i];
            continue;
        }
        // Directives take the values in order, one each.
        const double v = values[next++];
        char buf[512];
        // %d gets the value rounded to the nearest integer, e.g. 2.5 becomes 3; other conversions
        // get the double.
        if (conv == 'd')
            std::snprintf(buf, sizeof buf, directive.c_str(), static_cast<int>(std::lround(v)));
        else
            std::snprintf(buf, sizeof buf, directive.c_str(), v);
        out += buf;
        // Scanning continues after the conversion letter.
        i = j;
    }
    return out;
}

std::string TBitBtnValue::SetNewValue(double v, const std::string& currentCaption) {
    Value = v;
    // The first caption becomes the pattern, so later calls format from it rather than from the
    // changed caption; e.g. "Offset %1.0f mm" with 12.4 gives "Offset 12 mm".
    if (Pattern.empty()) Pattern = currentCaption;
    return FormatValuePattern(Pattern, {v});
}
