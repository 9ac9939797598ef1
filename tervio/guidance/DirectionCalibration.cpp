/*
 * Computes the compass-based rotation centre, the barge compass and flat-bucket values written to
 * the settings file, the level labels and button captions, the level-button click and the warning
 * line. Dialogs and model changes go through IFlatBucketDialog and ILevelButtonHooks. The
 * functions only compute, write settings and call those hooks in a fixed order, and nothing here
 * keeps state between calls.
 */
#include "DirectionCalibration.h"

#include "Housekeeping.h"
#include "IniUtils.h"
#include "Paths.h"

#include <cmath>
#include <cstdio>
#include <numbers>

std::optional<TWorldPoint> CalcCompassCenter(bool setCentre, const TCompassCentreInput& in) {
    // With no compass heading at all there is no centre, just as when setCentre is false.
    if (!setCentre || !in.CompassHeadingGon) return std::nullopt;
    const double a = (*in.CompassHeadingGon - in.GpsCenterAngleGon) * std::numbers::pi / 200.0;
    return TWorldPoint{in.AntennaX + in.DistGpsToCenterM * std::cos(a), in.AntennaY + in.DistGpsToCenterM * std::sin(a),
                       in.AntennaZ - in.GpsBomHeightM};
}

std::string BargeDirectionCalText(double machineDirectionGon) {
    // Fifteen significant digits, trailing zeros dropped: the settings file's usual float text.
    char text[64];
    // Times 0.9 turns gon into degrees (100 gon is 90). A locale that writes ',' as the decimal
    // point is undone below.
    std::snprintf(text, sizeof text, "%.15g", machineDirectionGon * 0.9);
    std::string s = text;
    for (char& c : s)
        if (c == ',') c = '.';
    return s;
}

std::string CalibrateBargeCompass(double machineDirectionGon, const std::string& iniFile) {
    std::string text = BargeDirectionCalText(machineDirectionGon);
    IniWritePlain("LastCenter", "BargeDirectionCal", text, iniFile);
    return text;
}

TFlatBucketCalibration FlatBucketCalibration(const std::string& bucketKey, double bucketAngleDeg) {
    TFlatBucketCalibration c;
    c.Key = bucketKey.empty() ? std::string(kDemoBucketKey) : bucketKey;
    // The bucket angle at which the bottom is flat, plus the fixed 30.
    c.ValueDeg = 270.0 - bucketAngleDeg + 30.0;
    c.Text = FixedText(c.ValueDeg, 3);
    return c;
}

std::optional<TFlatBucketCalibration> CalibrateFlatBucket(IFlatBucketDialog& dialog, const std::string& bucketKey,
                                                          double bucketAngleDeg, const std::string& iniFile) {
    if (!dialog.Confirm()) return std::nullopt;
    TFlatBucketCalibration c = FlatBucketCalibration(bucketKey, bucketAngleDeg);
    IniWritePlain("FlatBucketCalibrations", c.Key, c.Text, iniFile);
    return c;
}

std::array<std::string, kLevelCount> LevelLabels(const std::string& caption, const std::array<double, 4>& layerDepthsM,
                                                 double ovbLevelVariableM) {
    // Level 1 is always 0, levels 2 to 5 are the four layer depths and level 6 is the OVB
    // variable, each negated.
    std::array<double, kLevelCount> values{0.0, -layerDepthsM[0], -layerDepthsM[1], -layerDepthsM[2], -layerDepthsM[3],
                                           -ovbLevelVariableM};
    std::array<std::string, kLevelCount> labels;
    for (int i = 0; i < kLevelCount; ++i) {
        // -0.000 reads oddly on a button; a zero depth is shown as 0.000.
        const double v = values[static_cast<std::size_t>(i)] == 0.0 ? 0.0 : values[static_cast<std::size_t>(i)];
        labels[static_cast<std::size_t>(i)] = caption + " " + std::to_string(i + 1) + " " + FixedText(v, 3);
    }
    return labels;
}

std::string LevelButtonCaption(const std::string& pattern, int ovbLevel, int adjustMm) {
    std::string out;
    int next = 0;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        // Only the first two "%d" are filled, with the level and then the adjustment. Example:
        // "Level %d (%d mm)" with 3 and 20 gives "Level 3 (20 mm)".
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
    // The upper-cased path only has to contain ".XML" somewhere, so "plan.xml" and "PLAN.XML" both
    // count.
    return platform::toUpperAscii(path).find(".XML") != std::string::npos;
}

}  // namespace

TLevelButtonResult BBVal2Click(const TLevelButtonInput& in, ILevelButtonHooks& hooks) {
    TLevelButtonResult r;
    r.OvbLevel = in.OvbLevel;
    // In measure mode the level button only marks the bucket point and stores the point number,
    // and the level stays as it was.
    if (in.SenderIsLevelButton && in.MeasureMode) {
        hooks.AddPointMarkerAtBucket();
        IniWritePlain("Common", "PunktNr", std::to_string(in.PointNo), in.IniFile);
        return r;
    }
    const std::string title = " " + in.SenderCaption;
    const std::array<double, 4> depths = hooks.LayerDepths();
    const bool landXml = IsLandXml(in.DesignFile);
    std::optional<std::array<std::string, kLevelCount>> labels;
    if (!landXml) labels = LevelLabels(in.LevelCaption, depths, in.OvbLevelVariableM);
    const std::optional<int> chosen = hooks.ShowLevelForm(title, labels, in.OvbLevel);
    // Dismissing the form keeps the level: nothing is written or journalled.
    if (!chosen || *chosen < 1 || *chosen > kLevelCount) return r;
    r.OvbLevel = *chosen;
    IniWriteLogged("Profile", "OVBLevel", std::to_string(r.OvbLevel), in.JournalFile, in.IniFile);
    // Other designs get their side lines and surface marking redone and a new caption, while a
    // LandXML design is reloaded instead.
    if (!landXml) {
        if (!hooks.SideLinesSwitchedOff()) hooks.AddSideLinesToModel();
        hooks.MarkSelectedSurface();
        r.ButtonCaption = LevelButtonCaption(in.ButtonPattern, r.OvbLevel, in.AdjustMm);
    } else {
        hooks.ReloadDesignFile();
    }
    return r;
}

TWarningLine UpdateArrows(const TWarningInput& in) {
    TWarningLine w;
    if (in.SimulationMode) {
        // A simulation that has not ticked for more than kSimulationTimeoutMs is switched off
        // rather than shown.
        if (in.Now - in.LastSimTick > kSimulationTimeoutMs) {
            w.ClearSimulationMode = true;
        } else {
            w.Visible = true;
            w.Text = in.SimulationText;
        }
        return w;
    }
    // Machine data older than kMachineRecordFreshMs leaves the line hidden whatever OutsideDesign
    // says.
    if (in.Now - in.LastMachineDataTick > kMachineRecordFreshMs) return w;
    if (in.OutsideDesign == 1) {
        w.Visible = true;
        w.Text = in.OutOfModelText;
    }
    return w;
}
