/*
 * Builds the texts of the level form and the level button, and runs the button's click.
 * LevelLabels makes one label per level from the layer depths and titles. LevelButtonCaption runs
 * the language's caption pattern through a small formatter that parses every directive itself, and
 * falls back to kLevelButtonPattern when the pattern is rejected. ChooseCutLevel marks a point in
 * measuring mode, or otherwise shows the form through the hooks. It then stores the chosen level
 * with a journal entry and refreshes either the scene or the LandXML design.
 */
#include "LevelButton.h"

#include "Housekeeping.h"
#include "IniUtils.h"
#include "Paths.h"

std::array<std::string, kLevelCount> LevelLabels(const std::string& caption, const std::array<double, 4>& layerDepthsM,
                                                 double ovbLevelVariableM, const std::array<std::string, 4>& layerTitles) {
    // Level 1 is always 0, levels 2..5 are the negated layer depths and level 6 is the negated
    // variable level; with a depth of 0.1 and the title "  Asfalt " level 2 reads "Level 2 -0.100
    // Asfalt".
    std::array<double, kLevelCount> values{0.0, -layerDepthsM[0], -layerDepthsM[1], -layerDepthsM[2], -layerDepthsM[3],
                                           -ovbLevelVariableM};
    std::array<std::string, kLevelCount> labels;
    for (int i = 0; i < kLevelCount; ++i) {
        // -0.000 reads oddly on a button; a zero depth is shown as 0.000.
        const double v = values[static_cast<std::size_t>(i)] == 0.0 ? 0.0 : values[static_cast<std::size_t>(i)];
        labels[static_cast<std::size_t>(i)] = caption + " " + std::to_string(i + 1) + " " + FixedText(v, 3);
        // Only levels 2..5 map to layers, through index i-1; levels 1 and 6 get no title.
        if (i >= 1 && i <= 4) {
            // The layer table's titles stand in fixed columns: only the text counts.
            const std::string& t = layerTitles[static_cast<std::size_t>(i - 1)];
            const std::size_t a = t.find_first_not_of(' '), b = t.find_last_not_of(' ');
            // An empty or all-blank title gives npos and adds nothing; "  Asfalt " gives a=2, b=7
            // and the text "Asfalt".
            if (a != std::string::npos) labels[static_cast<std::size_t>(i)] += " " + t.substr(a, b - a + 1);
        }
    }
    return labels;
}

namespace {

// Widths and precisions beyond this are no caption's: a pattern asking for more is taken as bad.
constexpr int kMaxFieldWidth = 32;

// Reads the digits at `i` (at most two are needed); -1 when there are none, -2 when the number
// is beyond `limit`.
int readNumber(const std::string& s, std::size_t& i, int limit) {
    // Returns -2 as soon as the running value passes the limit, so a long run of digits cannot
    // overflow n; "%99:d" stops with 99 > 32 and is rejected.
    if (i >= s.size() || s[i] < '0' || s[i] > '9') return -1;
    long n = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        n = n * 10 + (s[i++] - '0');
        if (n > limit) return -2;
    }
    return static_cast<int>(n);
}

// `pattern` formatted with the two values; nothing when the pattern cannot be used as it stands.
std::optional<std::string> formatTwoIntegers(const std::string& pattern, const std::array<int, 2>& values) {
    // Literal characters are copied as they are; each directive takes the value at `next`, and
    // `shown` records which of the two values were used.
    std::string out;
    std::array<bool, 2> shown{false, false};
    int next = 0;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%') {
            out += pattern[i];
            continue;
        }
        // A '%' at the very end reads no index, width or letter, and is then rejected at the 'd'
        // check.
        ++i;
        if (i < pattern.size() && pattern[i] == '%') {
            out += '%';
            continue;
        }
        // [index ":"] ["-"] [width] ["." precision] "d"
        std::size_t at = i;
        // The digits are read into `at` on trial: without a following ':' they are read again from
        // i as the width, so "%4d" gives width 4 and not index 4.
        int index = readNumber(pattern, at, kMaxFieldWidth);
        if (index != -1 && at < pattern.size() && pattern[at] == ':') {
            if (index < 0) return std::nullopt;
            // Plain directives after an indexed one go on from index+1, so "%1:d %d" asks for a
            // third value and is rejected.
            next = index;
            i = at + 1;
        }
        const bool left = i < pattern.size() && pattern[i] == '-';
        if (left) ++i;
        const int width = readNumber(pattern, i, kMaxFieldWidth);
        if (width == -2) return std::nullopt;
        int precision = -1;
        if (i < pattern.size() && pattern[i] == '.') {
            ++i;
            precision = readNumber(pattern, i, kMaxFieldWidth);
            if (precision == -2) return std::nullopt;
            // A '.' with no digits means precision 0.
            if (precision == -1) precision = 0;
        }
        // Only 'd' or 'D' may end a directive; "%s", "%f" or a stray letter rejects the whole
        // pattern.
        if (i >= pattern.size() || (pattern[i] != 'd' && pattern[i] != 'D')) return std::nullopt;
        if (next < 0 || next > 1) return std::nullopt;
        const int value = values[static_cast<std::size_t>(next)];
        shown[static_cast<std::size_t>(next)] = true;
        ++next;
        // The precision is the least number of digits, the sign ahead of them.
        std::string digits = std::to_string(value < 0 ? -static_cast<long long>(value) : static_cast<long long>(value));
        // With "%.3d" the value -5 gives "005" and then "-005".
        if (precision > static_cast<int>(digits.size())) digits.insert(0, static_cast<std::size_t>(precision) - digits.size(), '0');
        std::string field = (value < 0 ? "-" : "") + digits;
        // With "%-4d" the value 7 gives "7   ", and with "%4d" it gives "   7".
        if (width > static_cast<int>(field.size())) {
            const std::string pad(static_cast<std::size_t>(width) - field.size(), ' ');
            field = left ? field + pad : pad + field;
        }
        out += field;
    }
    // "Level %d", or "%0:d %0:d", leaves one value unshown and is rejected.
    if (!shown[0] || !shown[1]) return std::nullopt;
    return out;
}

}  // namespace

std::string LevelButtonCaption(const std::string& pattern, int ovbLevel, int adjustMm) {
    const std::array<int, 2> values{ovbLevel, adjustMm};
    if (std::optional<std::string> caption = formatTwoIntegers(pattern, values)) return *caption;
    // kLevelButtonPattern has exactly two plain "%d", so this second call always yields a caption.
    return *formatTwoIntegers(kLevelButtonPattern, values);
}

namespace {

bool IsLandXml(const std::string& path) {
    // The path counts as LandXML when ".XML" appears anywhere in it, in any case, not only at its
    // end.
    return platform::toUpperAscii(path).find(".XML") != std::string::npos;
}

}  // namespace

TLevelButtonResult ChooseCutLevel(const TLevelButtonInput& in, ILevelButtonHooks& hooks) {
    TLevelButtonResult r;
    // Starting from the current level means every early return leaves the level unchanged.
    r.OvbLevel = in.OvbLevel;
    if (in.SenderIsLevelButton && in.MeasureMode) {
        hooks.AddPointMarkerAtBucket();
        // Measuring mode shows no form; the point number is saved with a plain write, with no
        // journal entry.
        IniWritePlain("Common", "PunktNr", std::to_string(in.PointNo), in.IniFile);
        return r;
    }
    const std::string title = " " + in.SenderCaption;
    const std::array<double, 4> depths = hooks.LayerDepths();
    const bool landXml = IsLandXml(in.DesignFile);
    std::optional<std::array<std::string, kLevelCount>> labels;
    // LandXML files pass no labels, so the form shows none.
    if (!landXml) labels = LevelLabels(in.LevelCaption, depths, in.OvbLevelVariableM, in.LayerTitles);
    const std::optional<int> chosen = hooks.ShowLevelForm(title, labels, in.OvbLevel);
    // Dismissing the form keeps the level: nothing is written or journalled.
    if (!chosen || *chosen < 1 || *chosen > kLevelCount) return r;
    r.OvbLevel = *chosen;
    IniWriteLogged("Profile", "OVBLevel", std::to_string(r.OvbLevel), in.JournalFile, in.IniFile);
    if (!landXml) {
        if (!hooks.SideLinesSwitchedOff()) hooks.AddSideLinesToModel();
        hooks.MarkSelectedSurface();
        // Only the non-LandXML branch sets a caption; after a LandXML reload ButtonCaption stays
        // empty.
        r.ButtonCaption = LevelButtonCaption(in.ButtonPattern, r.OvbLevel, in.AdjustMm);
    } else {
        hooks.ReloadDesignFile();
    }
    return r;
}
