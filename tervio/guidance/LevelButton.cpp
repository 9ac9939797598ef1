#include "LevelButton.h"

#include "Housekeeping.h"
#include "IniUtils.h"
#include "Paths.h"

std::array<std::string, kLevelCount> LevelLabels(const std::string& caption, const std::array<double, 4>& layerDepthsM,
                                                 double ovbLevelVariableM, const std::array<std::string, 4>& layerTitles) {
    std::array<double, kLevelCount> values{0.0, -layerDepthsM[0], -layerDepthsM[1], -layerDepthsM[2], -layerDepthsM[3],
                                           -ovbLevelVariableM};
    std::array<std::string, kLevelCount> labels;
    for (int i = 0; i < kLevelCount; ++i) {
        // -0.000 reads oddly on a button; a zero depth is shown as 0.000.
        const double v = values[static_cast<std::size_t>(i)] == 0.0 ? 0.0 : values[static_cast<std::size_t>(i)];
        labels[static_cast<std::size_t>(i)] = caption + " " + std::to_string(i + 1) + " " + FixedText(v, 3);
        if (i >= 1 && i <= 4) {
            // The layer table's titles stand in fixed columns: only the text counts.
            const std::string& t = layerTitles[static_cast<std::size_t>(i - 1)];
            const std::size_t a = t.find_first_not_of(' '), b = t.find_last_not_of(' ');
            if (a != std::string::npos) labels[static_cast<std::size_t>(i)] += " " + t.substr(a, b - a + 1);
        }
    }
    return labels;
}

std::string LevelButtonCaption(const std::string& pattern, int ovbLevel, int adjustMm) {
    std::string out;
    int next = 0;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == 'd' && next < 2) {
            out += std::to_string(next++ == 0 ? ovbLevel : adjustMm);
            ++i;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

namespace {

bool IsLandXml(const std::string& path) {
    return platform::toUpperAscii(path).find(".XML") != std::string::npos;
}

}  // namespace

TLevelButtonResult ChooseCutLevel(const TLevelButtonInput& in, ILevelButtonHooks& hooks) {
    TLevelButtonResult r;
    r.OvbLevel = in.OvbLevel;
    if (in.SenderIsLevelButton && in.MeasureMode) {
        hooks.AddPointMarkerAtBucket();
        IniWritePlain("Common", "PunktNr", std::to_string(in.PointNo), in.IniFile);
        return r;
    }
    const std::string title = " " + in.SenderCaption;
    const std::array<double, 4> depths = hooks.LayerDepths();
    const bool landXml = IsLandXml(in.DesignFile);
    std::optional<std::array<std::string, kLevelCount>> labels;
    if (!landXml) labels = LevelLabels(in.LevelCaption, depths, in.OvbLevelVariableM, in.LayerTitles);
    const std::optional<int> chosen = hooks.ShowLevelForm(title, labels, in.OvbLevel);
    // Dismissing the form keeps the level: nothing is written or journalled.
    if (!chosen || *chosen < 1 || *chosen > kLevelCount) return r;
    r.OvbLevel = *chosen;
    IniWriteLogged("Profile", "OVBLevel", std::to_string(r.OvbLevel), in.JournalFile, in.IniFile);
    if (!landXml) {
        if (!hooks.SideLinesSwitchedOff()) hooks.AddSideLinesToModel();
        hooks.MarkSelectedSurface();
        r.ButtonCaption = LevelButtonCaption(in.ButtonPattern, r.OvbLevel, in.AdjustMm);
    } else {
        hooks.ReloadDesignFile();
    }
    return r;
}
