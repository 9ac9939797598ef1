// The receiver's navigation settings as the "Receiver settings" dialog shows them: which signals
// it uses ("[NAVMEASUSE]") and its elevation mask ("[NAVELEVMASK]"). Plain functions without Qt.
#pragma once
#include <array>
#include <string>
#include <string_view>

namespace vexacfg {

// The signals in the order of the dialog's check boxes: the name in the receiver's command and the
// distance from the start of the name to its value (the name and its comma).
struct NavSignal {
    const char* name;
    int offset;
};
inline constexpr std::array<NavSignal, 6> kNavSignals = {{
    {"L1", 3}, {"L2", 3}, {"L2C", 4}, {"L5", 3}, {"GLONASS", 8}, {"WAASEGNOS", 10},
}};
using NavSignals = std::array<bool, kNavSignals.size()>;

// "[NAVMEASUSE]L1,ON,L2,OFF,..." by the check boxes.
std::string NavMeasUseCommand(const NavSignals& on);
// The check boxes of a "[NAVMEASUSE]" reply. Each value is read at its signal's offset from the
// first occurrence of the name, as many characters as stand before the first comma of the text
// after the 12-character tag ("OFF" after "L1," reads as "OF", which is not "ON").
NavSignals ParseNavMeasUse(std::string_view reply);
// The elevation mask of a "[NAVELEVMASK]" reply: the text after its 13-character tag without its
// last character (the receiver's; the dialog shows the rest).
std::string ParseElevationMask(std::string_view reply);

}  // namespace vexacfg
