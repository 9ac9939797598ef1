// The level button: the design layer guidance follows (OVBLevel), or in measuring mode a point at
// the bucket. The level form and the scene are reached through a hook interface; the labels, the
// caption and the settings writes are plain code. Main thread only.
#pragma once
#include <array>
#include <optional>
#include <string>

inline constexpr int kLevelCount = 6;

// Radio-button labels: "<caption> 1 0.000", levels 2..5 the negated depths of layers 1..4 of the
// layer record, each followed by its layer's title from the road's layer table when it has one
// ("Level 2 -0.100 Asfalt"), level 6 -OVBLevelVariable.
std::array<std::string, kLevelCount> LevelLabels(const std::string& caption, const std::array<double, 4>& layerDepthsM,
                                                 double ovbLevelVariableM,
                                                 const std::array<std::string, 4>& layerTitles = {});
// The level button's caption pattern when the language gives none (or one that cannot be used).
inline constexpr const char* kLevelButtonPattern = "Level %d adjust %d mm";
// The caption of the level button: `pattern` formatted with the level and the adjustment in mm.
// The pattern comes from a language file, so it is checked before use. It takes integer
// directives as Format does: "%d" takes the values in turn, "%0:d" and "%1:d" name one (a
// language that says the adjustment first), with an optional "-", width and precision ("%-4d",
// "%.2d"); "%%" is a percent sign. A pattern that does not show both values, or holds any other
// directive (a mistyped "%s", "%f", a lone "%", a third value), is not used: the caption then
// follows kLevelButtonPattern.
std::string LevelButtonCaption(const std::string& pattern, int ovbLevel, int adjustMm);

class ILevelButtonHooks {
public:
    virtual ~ILevelButtonHooks() = default;
    // Measuring mode: a point marker at the bucket (kind -1, name "0", tag -1).
    virtual void AddPointMarkerAtBucket() = 0;
    // Layer depths (layers 1..4) at the station of the current alignment sample.
    virtual std::array<double, 4> LayerDepths() = 0;
    // Shows the level form (title, labels only for non-LandXML files, current level checked).
    // The chosen level 1..6, or none when the operator cancelled.
    virtual std::optional<int> ShowLevelForm(const std::string& title,
                                             const std::optional<std::array<std::string, kLevelCount>>& labels,
                                             int currentLevel) = 0;
    virtual bool SideLinesSwitchedOff() = 0;
    virtual void AddSideLinesToModel() = 0;
    virtual void MarkSelectedSurface() = 0;
    virtual void ReloadDesignFile() = 0;   // LandXML: ReadFile, then the colours again
};

struct TLevelButtonInput {
    bool SenderIsLevelButton = true;
    bool MeasureMode = false;
    std::string SenderCaption;       // empty when the sender is not a bit button
    std::string DesignFile;          // current design file path
    int OvbLevel = 1;
    double OvbLevelVariableM = 0;
    std::array<std::string, 4> LayerTitles;   // titles of layers 1..4 of the active road, or empty
    int AdjustMm = 0;
    int PointNo = 0;
    std::string LevelCaption = "Level";
    std::string ButtonPattern = kLevelButtonPattern;
    std::string IniFile, JournalFile;
};

struct TLevelButtonResult {
    int OvbLevel = 1;
    std::optional<std::string> ButtonCaption;
};

TLevelButtonResult ChooseCutLevel(const TLevelButtonInput& in, ILevelButtonHooks& hooks);
