// The RTK diagnostics window's three NavCom binary replies ("[RTKSTATUS1B]", "[PVT1B]",
// "[MBRTK1B]") turned into label texts. Pure functions without Qt; numbers in the C locale.
// Offsets count from the reply's opening bracket. A reply shorter than the last byte a decoder
// reads gives no texts: the caller shows it as a reply that did not come.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vexacfg {

struct RtkLabel {
    std::string name;   // the label's component name ("Label1")
    std::string text;   // UTF-8
};

struct RtkTexts {
    std::vector<RtkLabel> labels;
    // Whether "Label3" and "Label4" (the RTK search state) show; unset leaves them as they are.
    std::optional<bool> searchShown;

    // The text given for a label, or nothing when this update leaves it alone.
    std::optional<std::string> Text(std::string_view name) const;
};

// Per-system entries skipped before the vector to the base, by constellation code.
int RtkEntrySkip(std::uint8_t constellation);

std::optional<RtkTexts> DecodeRtkStatus(std::string_view reply);
std::optional<RtkTexts> DecodePvt(std::string_view reply);
std::optional<RtkTexts> DecodeMbRtk(std::string_view reply);

// What each request shows when its reply did not come.
RtkTexts RtkStatusTimeout();
RtkTexts PvtTimeout();
RtkTexts MbRtkTimeout();

// An angle in 1/2048 arc-second as "<prefix>%dº %d' %.06f\"".
std::string ArcText(const char* prefix, std::int32_t value);

}  // namespace vexacfg
