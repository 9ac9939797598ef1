/*
 * Builds the main window's once-a-second refresh: CheckNewSec runs only when the clock has passed
 * the next second-grid tick, watches the receivers, composes the receiver status text and colours,
 * and fills a THousekeepingResult with panel texts and colours, HUD texts, the warning line and
 * the status-window rows. Panel changes gather in a TRun, which writes a colour into the result
 * only when it differs from the one remembered in THousekeepingState, and reads colours back from
 * that memory. The order of steps matters: PanelGPS is coloured before HeadingColours,
 * BucketLabels and GuidanceTabs read it, and HeadingColours runs before GuidanceTabs reads
 * PanelHeading. The free helpers map values to colours, font sizes and positions without touching
 * any state.
 */
#include "Housekeeping.h"

#include "Angles.h"
#include "IniUtils.h"
#include "MachineKinds.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <ctime>
#include <numbers>
#include <utility>

// ---- Colours and texts -------------------------------------------------------------------------

std::string_view ColourName(TPanelColour c) {
    switch (c) {
        case TPanelColour::Red: return "red";
        case TPanelColour::Lime: return "lime";
        case TPanelColour::Yellow: return "yellow";
        case TPanelColour::Aqua: return "aqua";
        case TPanelColour::Silver: return "silver";
        case TPanelColour::White: return "white";
    }
    // Reached only for a value outside the enumerators, which then reads as white.
    return "white";
}

std::uint32_t ColourRgb(TPanelColour c) {
    switch (c) {
        // Each colour is 0xRRGGBB, red in the high byte.
        case TPanelColour::Red: return 0xFF0000;
        case TPanelColour::Lime: return 0x00FF00;
        case TPanelColour::Yellow: return 0xFFFF00;
        case TPanelColour::Aqua: return 0x00FFFF;
        case TPanelColour::Silver: return 0xC0C0C0;
        case TPanelColour::White: return 0xFFFFFF;
    }
    return 0xFFFFFF;
}

std::string FixedText(double value, int decimals) {
    // Non-finite values get fixed words; to_chars would otherwise write them in lower case.
    if (!std::isfinite(value)) return std::isnan(value) ? "NAN" : (value > 0 ? "INF" : "-INF");
    char buf[64];
    // Example: FixedText(3.14159, 2) gives "3.14"; a negative zero keeps its sign, as "-0.000"
    // with three decimals.
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    // Fixed notation writes every integer digit, so a value such as 1e300 does not fit the 64-byte
    // buffer and comes back as "?".
    if (r.ec != std::errc()) return "?";
    return std::string(buf, r.ptr);
}

namespace {

using platform::Millis;
using C = TPanelColour;

std::string F1(double v) { return FixedText(v, 1); }
std::string F2(double v) { return FixedText(v, 2); }
std::string I(int v) { return std::to_string(v); }
// Used for the clock: 7 gives "07", 12 gives "12".
std::string TwoDigits(int v) { return (v < 10 ? "0" : "") + std::to_string(v); }

constexpr const char* kDegree = "\u00B0";
constexpr const char* kCopyright = "\u00A9";

// Counts code points by skipping UTF-8 continuation bytes (10xxxxxx): "12°°" is six bytes but four
// characters, since each degree sign takes two bytes.
std::size_t Utf8Length(std::string_view s) {
    std::size_t n = 0;
    for (const char c : s)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    return n;
}

// ---- Output helpers ----

struct TRun {
    // The per-tick working set: the context, the result being filled and the tick's timestamp,
    // shared by every panel step of one CheckNewSec call.
    THousekeepingContext& ctx;
    THousekeepingResult& out;
    Millis now;

    // Finds or creates the result's change entry for a panel; a fresh entry has every field empty,
    // so only what a step sets reaches the window.
    TPanelChange& panel(std::string_view name) {
        auto it = out.Panels.find(name);
        if (it == out.Panels.end()) it = out.Panels.emplace(std::string(name), TPanelChange{}).first;
        return it->second;
    }
    void text(std::string_view name, std::string t) { panel(name).Text = std::move(t); }
    // Writes the colour only when it differs from the one last given.
    void colour(std::string_view name, C c) {
        auto& colours = ctx.State.Colours;
        auto it = colours.find(name);
        if (it != colours.end() && it->second == c) return;
        // The remembered colour lives in THousekeepingState and outlasts the tick, so a panel
        // whose colour did not change since an earlier tick gets no Colour in this tick's result.
        colours.insert_or_assign(std::string(name), c);
        panel(name).Colour = c;
    }
    // Reads the remembered colour, not the result, so it also sees colours set on earlier ticks;
    // nullopt only for a panel never coloured.
    std::optional<C> colourOf(std::string_view name) const {
        const auto it = ctx.State.Colours.find(name);
        if (it == ctx.State.Colours.end()) return std::nullopt;
        return it->second;
    }
    // False for a panel never coloured, since an empty optional never equals a colour.
    bool is(std::string_view name, C c) const { return colourOf(name) == c; }
};

// ---- Commands that wait for the second ----

void TriggeredCommands(TRun& r) {
    THousekeepingHooks& h = r.ctx.Hooks;
    TMainState& st = r.ctx.Main;
    // A long press on the view: the button has been down longer than kLongPressMs and no
    // reference-line pick is in progress. ViewClickHandled keeps it from firing again on later
    // ticks while it stays set.
    if (!st.ViewClickHandled && h.LeftButtonDown() && r.now - h.LastViewMouseDownTick() > kLongPressMs &&
        h.RefLinePickState() < 1) {
        st.ViewClickHandled = true;
        h.MakeSomeNoice(2);
        h.OpenReadFile();
    }
    if (h.HudFadeRequested()) h.FadeOutHud();
    // LastLogTick is not advanced here, so the timed save is asked for each second until something
    // else updates it.
    if (r.now - st.LastLogTick > kTimedSaveMs && r.ctx.Slots.EnableTimeBasedExport == 1) h.SavePositionTimed();
    // Asked for on every tick with the current machine system.
    h.OpenPipes(r.ctx.Settings.ExaSyst);
}

// ---- Panels ----

void SelectedLineTab(TRun& r, const TStatusGuidanceValues& v) {
    // Only for tab 3; the dZ panel is coloured only while a line is selected, and the distance
    // panel uses the side tolerance, not the dZ one.
    const double tol = r.ctx.Settings.dZToleranceM;
    r.text("PaneldZTerrain", "dZ " + F2(v.CurrentDZ));
    if (v.HasSelectedLine) {
        // A side distance, so the side tolerance.
        r.colour("PanelS", std::abs(v.SelectedLineDistance) >= r.ctx.Settings.SideWaysToleranceM ? C::Silver : C::Lime);
        r.colour("PanelP", C::Silver);
        r.colour("PaneldZTerrain", DzColour(v.CurrentDZ, tol));
        r.text("PanelS", "Sl " + F2(v.SelectedLineDistance));
        r.text("PanelP", "dZl " + F2(v.SelectedLineDZ));
    } else {
        r.text("PanelS", "---");
        r.text("PanelP", "---");
        r.colour("PanelS", C::Red);
        r.colour("PanelP", C::Red);
    }
}

void HeadingColours(TRun& r) {
    THousekeepingContext& c = r.ctx;
    const int source = c.Main.HeadingSource;
    // The four panels always get one colour together.
    static constexpr const char* kFour[] = {"PanelHeading", "LabelBucketX", "LabelBucketY", "LabelBucketZ"};
    // A receiver panel that is not lime turns the heading panel red (GuidanceTabs). Once the
    // receiver is lime again, a heading that is known (from the centre, or from the two antennas)
    // makes the panel lime again at once: left red until the next change of the heading's source,
    // it kept the bucket coordinates red and asked about bad accuracy at every saved position.
    const bool headingKnown = source == 2 || c.Guidance.DualHeadingValid;
    const bool redOnlyForTheReceiver = headingKnown && r.is("PanelHeading", C::Red) && r.is("PanelGPS", C::Lime);
    // The four panels are recoloured only when the heading source changed since the last tick, or
    // in the recovery case above. Example: source 1 with no valid dual heading gives red and the
    // NoDirection marker.
    if (source != c.State.PrevHeadingSource || redOnlyForTheReceiver) {
        C col = C::Red;
        if (source == 2) {
            col = C::Lime;
            r.out.Marker = TDirectionMarker::FromCentre;
        } else if (c.Guidance.DualHeadingValid) {
            col = C::Lime;
            r.out.Marker = TDirectionMarker::DualAntenna;
        } else {
            r.out.Marker = TDirectionMarker::NoDirection;
        }
        for (const char* n : kFour) r.colour(n, col);
    }
    // Machine record 102 paints the four panels yellow on every tick it is the link's current
    // record, over any colour chosen above.
    if (c.Hooks.MachineLinkView().Bno == 102)
        for (const char* n : kFour) r.colour(n, C::Yellow);
    // Stored last so the next tick compares against this tick's source.
    c.State.PrevHeadingSource = source;
}

void BucketLabels(TRun& r) {
    const std::optional<C> gps = r.colourOf("PanelGPS");
    C col = C::Red;
    // In survey mode the bucket labels follow the receiver colour alone, and stay as they are
    // while the receiver panel was never coloured.
    if (r.ctx.Settings.ExaSyst == MachineSystem::Survey) {
        if (!gps) return;
        col = *gps;
    } else if (r.is("PanelHeading", C::Lime) && gps == C::Lime) {
        col = C::Lime;
    }
    for (const char* n : {"LabelBucketX", "LabelBucketY", "LabelBucketZ"}) r.colour(n, col);
}

void GuidanceTabs(TRun& r, const TMainWindowView& view, const TStatusGuidanceValues& v, const std::string& text) {
    THousekeepingContext& c = r.ctx;
    const double dzTol = c.Settings.dZToleranceM, sideTol = c.Settings.SideWaysToleranceM;
    // The side distance less the side shift, millimetres to metres: 0.30 m with a 250 mm shift
    // gives 0.05 m. The bucket height likewise drops AltDiff.
    const double s = v.SideDistance - view.SideShiftMm / 1000.0;
    const double bucketZ = c.Guidance.BucketPos.Z - c.AltDiff;

    r.colour("PaneldZTerrain", DzColour(v.CurrentDZ, dzTol));
    if (!view.SLinePanelAlt)
        r.colour("PanelSline", SideColour(s, sideTol));
    else
        r.colour("PanelSline", std::abs(v.SelectedLineDistance) >= sideTol ? C::Aqua : C::Lime);
    // PaneldZTerrain was coloured two lines above, so its remembered colour always holds a value
    // here.
    r.colour("PaneldZline", *r.colourOf("PaneldZTerrain"));

    TPanelChange& sat = r.panel("PanelSatCount");
    // Starts from the satellite-count text that CheckNewSec wrote earlier this tick; the font size
    // then follows its character count, e.g. "12°°" has four and gets 16.
    std::string satText = sat.Text.value_or("");
    if (view.TabIndex == 2 && c.Guidance.DualHeadingValid) satText += std::string(kDegree) + kDegree;
    sat.Text = satText;
    sat.FontSize = SatCountFontSize(satText);
    r.text("PanelGPSLine", satText);

    // With the receiver lime, the dZ and P-line panels follow the heading panel; otherwise the
    // heading goes red and three panels blink, white while the satellite-count panel is red and
    // red while it is white.
    if (r.is("PanelGPS", C::Lime)) {
        const C col = r.is("PanelHeading", C::Red) ? C::Red : C::Lime;
        r.colour("PaneldZ", col);
        r.colour("PanelPLine", col);
    } else {
        r.colour("PanelHeading", C::Red);
        const C blink = r.is("PanelSatCount", C::Red) ? C::White : C::Red;
        for (const char* n : {"PaneldZ", "PanelPLine", "PanelGPSLine"}) r.colour(n, blink);
    }
    // In dozer mode the heading panel takes the receiver's colour, overriding the red set above.
    if (c.Settings.DozerMode != 0)
        if (const auto gps = r.colourOf("PanelGPS")) r.colour("PanelHeading", *gps);

    // Gon to degrees: 100 gon is 90 degrees.
    c.State.ToolDirectionDeg = c.Guidance.ToolDirection * 0.9;
    const std::string dual = c.Guidance.DualHeadingValid ? std::string(kDegree) + kDegree : std::string(" ") + kDegree;
    if (!view.HeadingPanelAlt) {
        r.text("PaneldZ", text + kCopyright + " " + F1(c.State.ToolDirectionDeg) + " " + kDegree);
        const double dir =
            c.Settings.ModelType == MachineType::WheelLoader ? c.Guidance.AlignmentSample.HeadingSlotGon : c.Guidance.ToolDirection;
        r.text("PanelHeading", "D " + F1(GonNormalized(dir) * 0.9) + dual);
    } else {
        r.text("PaneldZ", text + kCopyright + " " + F1(c.State.ToolDirectionDeg));
        r.text("PanelHeading", "Z " + F2(bucketZ) + "  " + (c.Guidance.DualHeadingValid ? "\u00B0\u00B0" : kDegree));
    }

    if (view.TabIndex == 1) {
        // Gon to radians: 100 gon is pi/2.
        const double heading = GonNormalized(c.Guidance.AlignmentSample.HeadingSlotGon) * std::numbers::pi / 200.0;
        if (const auto d = c.Hooks.PickedPointDeltas(heading)) {
            const std::pair<const char*, std::pair<const char*, double>> rows[] = {
                {"PaneldL", {"dL ", d->Along}}, {"PaneldS", {"dS ", d->Side}}, {"PaneldZ2", {"dZ ", d->Dz}}};
            for (const auto& [name, tv] : rows) {
                r.text(name, tv.first + F2(tv.second));
                // All three deltas are judged against the dZ tolerance, lime below it and silver
                // otherwise.
                r.colour(name, std::abs(tv.second) < dzTol ? C::Lime : C::Silver);
            }
        }
    }

    // This is the panel's final text for the tick; PaneldZline copies it below.
    r.text("PaneldZTerrain", view.ShowBucketZ ? "Z " + F2(bucketZ) : "dZ " + F2(v.CurrentDZ));

    if (view.ZLinePanelAlt && view.TabIndex == 2 && v.HasSelectedLine) {
        const std::pair<const char*, std::pair<const char*, double>> rows[] = {
            {"PaneldZline", {"dZl ", v.SelectedLineDZ}},
            {"PanelSline", {"Sl ", v.SelectedLineDistance}},
            {"PanelPLine", {"Pl ", v.SelectedLineChainage}}};
        for (const auto& [name, tv] : rows) {
            r.text(name, tv.first + F2(tv.second));
            r.colour(name, std::abs(tv.second) < dzTol ? C::Lime : C::Silver);
        }
    } else {
        // Copies the text set at the top of this block, so the optional is never empty here.
        r.text("PaneldZline", *r.panel("PaneldZTerrain").Text);
    }
}

std::string SurfaceText(TRun& r, const TStatusGuidanceValues& v) {
    const std::optional<TSurfaceSelection> sel = r.ctx.Hooks.SurfaceSelection();
    // With no surface selection the status-bar panel shows "0.0".
    if (!sel) return "0.0";
    const int mode = r.ctx.Settings.SurfaceHeightMode;
    std::string t = mode == 1 ? "S" : mode == 2 ? "H" : "A";
    t += sel->SelectedEntry.substr(0, sel->SelectedEntry.find(' '));
    const int level = r.ctx.Settings.OVBLevel;
    if (level >= 1 && level <= 6) t += ":" + I(level) + " ";
    // Example: mode 1, entry "Road 12", level 3, layer "Base", point index 5 gives "SRoad:3 Base";
    // an entry without a space is taken whole, and below point index 2 the layer name becomes a
    // blank.
    t += v.SectionPointIndex < 2 ? std::string(" ") : sel->LayerName;
    return t;
}

}  // namespace

TTimeOfDay THousekeepingHooks::TimeOfDay() {
    const std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
    // POSIX localtime_r fills the local time; only hours, minutes and seconds are kept.
    localtime_r(&t, &local);
    return {local.tm_hour, local.tm_min, local.tm_sec};
}

THousekeepingState& HousekeepingState() {
    // A function-local static: one state for the whole program, created on the first call.
    static THousekeepingState state;
    return state;
}

TPanelColour DzColour(double dz, double tolM) {
    // The bounds are not symmetric: with a 0.03 m tolerance, -0.03 is lime but +0.03 is aqua.
    if (dz < -tolM) return C::Red;
    if (dz >= tolM) return C::Aqua;
    return C::Lime;
}

// Same bounds as DzColour, but both sides beyond the tolerance are aqua.
TPanelColour SideColour(double s, double tolM) { return s < -tolM || s >= tolM ? C::Aqua : C::Lime; }

int SatCountFontSize(std::string_view text) {
    const std::size_t n = Utf8Length(text);
    // Two characters or fewer get 28, three get 22 ("7+5"), longer texts 16.
    return n <= 2 ? 28 : n == 3 ? 22 : 16;
}

void PlaceHudTexts(const THudPlacementInput& in, THudText& station, THudText& offset) {
    // Measured up from the bottom of the client area. Example: height 800 with the warning shown
    // and a 200-high profile viewer gives y = 800 - 180 - 200 = 420.
    int y = in.ClientHeight - (in.WarningVisible ? 180 : 155);
    if (in.ProfileViewerVisible) y -= in.ProfileViewerHeight;
    station.Y = offset.Y = y;
    if (station.Visible && offset.Visible) {
        station.X = in.ClientWidth - 50;
        station.Alignment = THudText::Align::Right;
        offset.X = 50;
        offset.Alignment = THudText::Align::Left;
        return;
    }
    // When only one text, or neither, is visible, both are centred, including the hidden one.
    for (THudText* t : {&station, &offset}) {
        t->X = in.ClientWidth / 2;
        t->Alignment = THudText::Align::Centre;
    }
}

TReceiverStatus BuildReceiverStatus(const TReceiverStatusInput& in) {
    TReceiverStatus s;
    // Starts from the panels' current colours, so a quality that no case below handles leaves them
    // unchanged.
    s.PanelGPS = in.PanelGPS;
    s.PanelSatCount = in.PanelSatCount;
    int quality = in.Quality;
    // For a total station the quality is the instrument's state: only 1 (tracking) is lime, an
    // unknown state adds no text, and a change of state sounds 1 when tracking and 3 otherwise.
    // The shared switch below still runs, so states 0, 1 and 20..24 get its text and colour too.
    if (in.TotalStation) {
        static constexpr std::pair<int, const char*> kStates[] = {{0, "No data, "},  {1, "Tracking, "},
                                                                  {20, "Standby, "}, {21, "Waiting, "},
                                                                  {22, "Rotating, "}, {23, "Auto collimating, "},
                                                                  {24, "Searching, "}};
        s.Text = "TOT ";
        for (const auto& [q, t] : kStates)
            if (q == quality) {
                s.Text += t;
                s.PanelGPS = q == 1 ? C::Lime : C::Red;
            }
        if (quality != in.PrevQuality) s.Sound = quality == 1 ? 1 : 3;
        static constexpr const char* kModes[] = {"Set Audio", "Coarse 1mm", "Coarse 10mm", "Fine 0.2mm", "Fine 1mm"};
        if (in.MeasuringMode >= 0 && in.MeasuringMode < 5) s.Text += kModes[in.MeasuringMode];
        s.SatCountText = I(quality);
    } else if (in.GlonassActive) {
        // When the receiver reports one combined count, GLONASS is subtracted: 14 in all with 6
        // GLONASS shows "8+6".
        const int n1 = in.SatCountsSeparate ? in.GpsSVs : in.GpsSVs - in.GlonassSVs;
        const int n2 = in.GlonassSVs;
        s.SatText = " " + I(n1) + "+" + I(n2) + " sat PDop " + F1(in.Dop) + " ";
        s.Text = "GP/GL" + s.SatText;
        s.SatCountText = I(n1) + "+" + I(n2);
        // An idle count of 11..78 replaces the text and zeroes quality and FOM, so the switch
        // below reports NO GPS in red; 80..99 shows the back-to-Navstar text, and 79 or 10 and
        // below neither.
        if (in.GlonassIdleCount > 10 && in.GlonassIdleCount < 79) {
            s.Text = in.Texts.WaitingGlonass;
            s.ZeroQualityAndFom = true;
            quality = 0;
        } else if (in.GlonassIdleCount > 79 && in.GlonassIdleCount < 100) {
            s.Text = in.Texts.BackToNavstar;
        }
    } else {
        s.Text = "GPS " + I(in.GpsSVs) + " sat HDop " + F1(in.Dop) + " ";
        if (in.NavMode == 26) s.Text += "RTK Extend";
        s.SatCountText = I(in.GpsSVs);
        s.SatText = " " + I(in.GpsSVs) + " sat PDop " + F1(in.Dop) + " ";
    }
    // A zeroed FOM is then left out of the text, as the test below needs a positive value.
    const double fom = s.ZeroQualityAndFom ? 0.0 : in.Fom;
    if (in.VDop > 0) s.Text += " VDop " + F1(in.VDop);
    if (fom > 0) s.Text += " Q " + F2(fom);
    s.Text += " ";

    bool threeYellow = false;
    switch (quality) {
        case 0: s.Text += "NO GPS"; s.PanelGPS = C::Red; break;
        case 1:
            s.Text += in.GpsType == ReceiverType::SirfStar ? "2D/3D SPS" : "Fix OK";
            s.PanelGPS = C::Lime;
            // Only a NavCom text receiver reporting RTK extend active with a good fix turns three
            // panels yellow.
            threeYellow = in.GpsType == ReceiverType::NavComText && in.NavModeText == "RTK extend active";
            break;
        case 2: s.Text += "Float"; s.PanelGPS = C::Red; break;
        case 3: s.Text += "dgps"; s.PanelGPS = C::Red; break;
        case 4:
            if (in.GpsType == ReceiverType::Trimble) s.Text += I(in.GsofFlags1) + " " + I(in.GsofFlags2);
            else if (in.GpsType == ReceiverType::GenericGga || in.GpsType == ReceiverType::Leica) s.Text += I(in.FixType);
            s.PanelGPS = C::Red;
            break;
        case 5: s.Text += "SPS"; s.PanelGPS = C::Red; break;
        case 6:
        case 7: s.Text += "Autonom"; s.PanelGPS = C::Red; break;
        case 8: s.Text += "RTK Code"; s.PanelGPS = C::Lime; break;
        case 9: s.Text += "DGPS"; s.PanelGPS = C::Red; break;
        case 11: s.Text += "Not valid"; s.PanelGPS = C::Red; break;
        case 12: s.Text += "GPS Nav Fix"; s.PanelGPS = C::Red; break;
        case 13: s.Text += "DGPS Fix"; s.PanelGPS = C::Red; break;
        case 14: s.Text += "Fix Ok = GPSOk"; s.PanelGPS = C::Lime; break;
        case 20: s.Text += "Standby"; s.PanelGPS = C::Red; break;
        case 21: s.Text += "Waiting"; s.PanelGPS = C::Red; break;
        case 22: s.Text += "Rotating"; s.PanelGPS = C::Red; break;
        case 23: s.Text += "Auto collimation"; s.PanelGPS = C::Red; break;
        case 24: s.Text += "Searching"; s.PanelGPS = C::Red; break;
        default: break;   // 10 and 15..19: no text, colour as it was
    }
    if (threeYellow) {
        s.PanelGPS = s.PanelSatCount = s.PanelGPSLine = C::Yellow;
    }
    if (s.PanelGPS == C::Lime) {
        s.PanelSatCount = C::Lime;
        // A lime fix with a DOP above the warning level turns yellow; a red receiver panel has the
        // satellite count alternate between white and red as BlinkWhite flips.
        if (in.Dop > in.PDopWarningLevel) s.PanelGPS = s.PanelSatCount = C::Yellow;
    } else if (s.PanelGPS == C::Red) {
        s.PanelSatCount = in.BlinkWhite ? C::White : C::Red;
    }
    // The GPS-line panel always ends up with the satellite-count panel's colour.
    s.PanelGPSLine = s.PanelSatCount;
    return s;
}

bool CheckNewSec(THousekeepingContext& ctx, THousekeepingResult& out) {
    TMainState& st = ctx.Main;
    // Returns false and leaves `out` untouched while closing, starting up or before the next grid
    // tick; `out` is reset only when the tick runs.
    if (st.Closing != 0 || st.StartingUp != 0) return false;
    const Millis now = ctx.Clock.nowMs();
    if (now <= st.NextSecTick) return false;
    out = {};
    out.Ran = true;
    TRun r{ctx, out, now};
    THousekeepingState& hs = ctx.State;
    const TMainWindowView view = ctx.Hooks.View();
    const TStatusGuidanceValues v = ctx.Hooks.GuidanceValues();
    // The position receiver's record and the direction receiver's record.
    aGPS& g0 = ctx.Gps[kPositionRecord];
    aGPS& g1 = ctx.Gps[kDirectionRecord];

    TriggeredCommands(r);

    TReceiverWatchContext watch{hs,
                                st,
                                ctx.Settings,
                                ctx.Slots,
                                ctx.Gps,
                                ctx.Binding,
                                ctx.Guidance.GuidancePaused,
                                ctx.Devices,
                                ctx.GpsPort,
                                ctx.MachinePort,
                                [&ctx] { return ctx.Hooks.ReceiverSetupActive(); },
                                now,
                                ctx.IniFile};
    TReceiverWatchResult watched = WatchReceivers(watch);
    // Red is set before BuildReceiverStatus runs, so that red is its starting colour.
    if (watched.NoPosition) r.colour("PanelGPS", C::Red);
    out.Errors = std::move(watched.Errors);
    out.StopMainTimer = watched.StopMainTimer;
    const bool receiverFailure = watched.ReceiverFailure;

    AgeStaleReceiverData(ctx.Gps, now);
    // Advanced by one grid step rather than set from now: after a stall of several seconds, each
    // following call runs again until the grid catches up.
    st.NextSecTick += kSecondGridMs;
    const TTimeOfDay tod = ctx.Hooks.TimeOfDay();
    const std::string clock = TwoDigits(tod.Hour) + ":" + TwoDigits(tod.Minute) + ":" + TwoDigits(tod.Second);
    out.StatusLinePanel0 = clock;

    // Receiver status text.
    hs.BlinkWhite = !hs.BlinkWhite;
    TReceiverStatusInput in;
    in.Quality = g0.Quality;
    in.PrevQuality = hs.PrevQuality;
    in.GpsSVs = g0.GpsSVs;
    in.GlonassSVs = g0.GlonassSVs;
    in.Dop = g0.Dop;
    in.VDop = g0.VDop;
    in.Fom = g0.Fom;
    in.FixType = g0.FixType;
    in.NavMode = g0.NavMode;
    in.GsofFlags1 = g0.GsofFlags1;
    in.GsofFlags2 = g0.GsofFlags2;
    in.TotalStation = hs.TotalStation;
    in.MeasuringMode = hs.MeasuringMode;
    in.GpsType = ctx.Settings.GpsType;
    in.GlonassActive = ctx.Receivers.GlonassActive;
    in.SatCountsSeparate = ctx.Receivers.SatCountsSeparate;
    in.GlonassIdleCount = ctx.Receivers.GlonassIdleCount;
    in.NavModeText = ctx.Receivers.NavModeText;
    in.PDopWarningLevel = ctx.Settings.PDopWarningLevel;
    in.BlinkWhite = hs.BlinkWhite;
    in.PanelGPS = r.colourOf("PanelGPS");
    in.PanelSatCount = r.colourOf("PanelSatCount");
    in.Texts = view.Texts;
    const TReceiverStatus rs = BuildReceiverStatus(in);
    if (rs.ZeroQualityAndFom) {
        // Writing the zero back to the record makes later readers of the record, and PrevQuality
        // below, see no position while waiting for GLONASS.
        g0.Quality = 0;
        g0.Fom = 0;
    }
    if (rs.Sound) ctx.Hooks.MakeSomeNoice(*rs.Sound);
    if (rs.PanelGPS) r.colour("PanelGPS", *rs.PanelGPS);
    if (rs.PanelSatCount) r.colour("PanelSatCount", *rs.PanelSatCount);
    if (rs.PanelGPSLine) r.colour("PanelGPSLine", *rs.PanelGPSLine);
    r.text("PanelSatCount", rs.SatCountText);
    hs.PrevQuality = g0.Quality;

    if (view.TabIndex == 3) SelectedLineTab(r, v);

    std::string text = rs.Text;
    if (ctx.Settings.GpsType == ReceiverType::NavComText)
        text = view.GpsPanelAlt ? rs.SatText : ctx.Receivers.NavModeText + "," + ctx.Receivers.StarFireText;
    out.LabelGpsStatus = text;
    r.text("PanelGPS", text);

    // The heading-source suffix goes only into the status window's text, copied off before `text`
    // is replaced.
    if (st.HeadingSource == 2) text += std::string(" ") + kDegree + " GPS";
    else if (st.HeadingSource == 1) text += std::string(" ") + kDegree + " Compass";
    const std::string statusWindowText = text;
    const double s = v.SideDistance - view.SideShiftMm / 1000.0;
    if (view.SLinePanelAlt) {
        r.text("PanelSline", "Sl " + F2(v.SelectedLineDistance));
    } else {
        // In this mode `text` becomes the dZ/S/P line that goes to StatusLinePanel1 and the
        // PaneldZ panel; in the other mode both keep the receiver text.
        text = "dZ " + F2(v.CurrentDZ) + " S " + F2(s) + " P " + F1(v.StationM) + " ";
        r.text("PanelSline", "S " + F2(s));
    }
    const TMachineLinkView link = ctx.Hooks.MachineLinkView();
    if (ctx.Settings.ExaSyst == MachineSystem::MachineControl || ctx.Settings.ExaSyst == MachineSystem::Joystick) {
        THudTexts hud;
        // The station is shown only on tab 3 and only when a valid station is known.
        if (v.SelectedLineStation > kNoStation && view.TabIndex == 3) {
            hud.Station.Visible = true;
            hud.Station.Text = view.Texts.StationCaption + ": " + F1(v.SelectedLineStation) + " m";
        }
        if (ctx.AltDiff != 0 || ctx.Slots.ShowOffset != 0) {
            hud.Offset.Visible = true;
            // 0 - x rather than -x: no offset reads "0.000", not "-0.000".
            hud.Offset.Text = view.Texts.OffsetCaption + ": " + FixedText(0.0 - ctx.AltDiff, 3) + " m";
        }
        PlaceHudTexts({view.ClientWidth, view.ClientHeight, hs.WarningVisible, view.ProfileViewerVisible,
                       view.ProfileViewerHeight},
                      hud.Station, hud.Offset);
        // Angles are shown as 270 less the link's value: a tilt of 260 reads "Tilt:10.0°".
        hud.Tilt = "Tilt:" + F1(270.0 - link.BucketTilt) + kDegree;
        hud.Pitch = "Pitch:" + F1(270.0 - link.BucketAngle) + kDegree;
        out.Hud = hud;
    }
    r.text("PanelPLine",
           view.PLinePanelAlt ? "Z " + F2(ctx.Guidance.BucketPos.Z - ctx.AltDiff) : "P " + F2(v.StationM));
    out.StatusLinePanel1 = text;

    HeadingColours(r);
    BucketLabels(r);

    // Warning line: a receiver failure comes first, then the machine link's decision.
    TWarningInput w{now, link.SimulationMode, link.LastSimTick, link.LastMachineDataTick, st.OutsideDesign,
                    view.Texts.SimulationOn, view.Texts.OutOfModel};
    out.Warning = UpdateArrows(w);
    if (out.Warning.ClearSimulationMode) ctx.Hooks.ClearSimulationMode();
    // A receiver failure overrides whatever text the machine link's decision gave.
    if (receiverFailure) {
        out.Warning.Visible = true;
        out.Warning.Text = view.Texts.GnssFail;
    }
    // Kept for the next tick's HUD placement, which lifts the texts further while the warning is
    // shown.
    hs.WarningVisible = out.Warning.Visible;

    if (ctx.Hooks.HasStatusWindow()) {
        TStatusWindowRows rows;
        if (ctx.Settings.UseLibSatio) rows.LabelComPort = ctx.Devices.StatusText(ctx.Slots.DualRTK != 0);
        // NavCom binary receivers get decoded fix and position rows; all others show their last
        // two raw sentences.
        const bool gnssRows = ctx.Settings.GpsType == ReceiverType::NavComBinary;
        rows.LabelHalvoricRow1 = gnssRows ? FixStatusText(g1, now) : g1.LastSentence;
        rows.LabelHalvoricRow2 = gnssRows ? PositionInfoText(g1) : g1.PrevSentence;
        rows.LabelHLD = "Dir " + F2(v.DirectionGon) + " Diff " + F2(v.CurrentDZ) + " Slope " + F2(v.SlopePct);
        rows.LabelGPS = "GPS Antenna: X:" + F2(g0.X) + " Y:" + F2(g0.Y) + " Z:" + F2(g0.Z) + " ";
        rows.LabelGPSRow1 = gnssRows ? FixStatusText(g0, now) : g0.LastSentence;
        rows.LabelGPSRow2 = gnssRows ? PositionInfoText(g0) : g0.PrevSentence;
        rows.GpsStatus = statusWindowText;
        out.StatusRows = rows;
    }

    out.StatusBarPanel0 = clock;
    out.StatusBarPanel2 = SurfaceText(r, v);
    out.StatusBarPanel3 = ctx.Guidance.BucketName;

    // Runs after HeadingColours so it reads this tick's heading colour; tab 3 was handled by
    // SelectedLineTab.
    if (view.TabIndex >= 0 && view.TabIndex <= 2) GuidanceTabs(r, view, v, text);

    // A zero tick means no reset is pending. Example: "/data/road.lin" shows the caption followed
    // by "road.lin"; either slash kind ends the folder part.
    if (st.FileLabelResetTick != 0 && now >= st.FileLabelResetTick) {
        const std::string& path = view.CurrentDesignFile;
        const auto slash = path.find_last_of("/\\");
        out.FileLabel = view.Texts.FileNameCaption + (slash == std::string::npos ? path : path.substr(slash + 1));
        st.FileLabelResetTick = 0;
    }
    return true;
}
