// The receiver's profile as a file: one receiver command a line (".npt"). The store writes the
// lines the receiver lists, without the ones that only fit that receiver's own hardware and links,
// in a fixed order; the load replays any file's lines as commands. Plain functions without Qt.
#pragma once
#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vexacfg {

// The order of a stored profile: a line's class is the position (from 1) of the first of these keys
// found anywhere in it, 0 for none. "[OUTPUT]NONE" comes before "[OUTPUT]" so that such a line
// switches the outputs off before the outputs after it are set.
inline constexpr std::array<const char*, 7> kProfileSortKeys = {
    "[TRACKINGMODE]", "[NAVMEASUSE]", "[TRACKELEVMASK]", "[RTKMODE]", "[PORT]", "[OUTPUT]NONE", "[OUTPUT]",
};
// A line holding any of these texts is not stored.
inline constexpr std::array<const char*, 23> kProfileFilterTexts = {
    "[DEBUG]", "[DEFINESFSAT]", "[DISABLECHANNEL]", "[DISABLESAT]", "[ETHCONFIG]", "[EVENTLATCH]",
    "[MODEMCONFIG]", "[NTRIPCONFIG]", "[PROFILE_END]", "[USBMODE]", ",NTRIP", ",ETH1", ",ETH2", ",ETH3",
    ",ETH4", ",GSM", ",HTML", ",USB1", ",USB2", ",UHF", ",BT", ",FH1", ",FH2",
};
// The longest line the load sends as one command (a longer one goes in pieces of this size).
inline constexpr std::size_t kProfileLineMax = 8191;

int ProfileLineClass(std::string_view line);
// True when a sorts before b: the lower class first; in one class byte by byte, bytes taken as
// signed 8-bit values, a line that is the start of the other first.
bool CompareProfileLines(std::string_view a, std::string_view b);
// Removes every line that holds a filter text.
void FilterProfileLines(std::vector<std::string>& lines);
// Filters, then sorts stably (equal lines keep their order).
void ArrangeProfileLines(std::vector<std::string>& lines);

// The file name the store proposes for a "[USEPROFILE]" reply: the name after the tag and its
// opening quote, up to the closing quote, with ".npt".
std::string ProposedProfileFileName(std::string_view useProfileReply);
// The profile name the load saves a file's lines under: the file name without its folder, cut
// before its first ".npt" (case counts; none gives nothing); shorter than 2 characters: "Roska".
std::string ProfileNameFromFileName(std::string_view path);
// Whether a line switches the receiver's outputs off, acknowledgements included.
bool SwitchesOutputsOff(std::string_view line);

// One line of a profile file as the load sends it: the text without its line end, and the bytes it
// took in the file (line end included), by which the progress bar advances.
struct ProfileFileLine {
    std::string text;
    std::size_t bytes = 0;
};
// Splits a file's contents: LF ends a line, a CR before it is part of the line end; a line of more
// than kProfileLineMax characters goes in pieces. Text after the last line end is a line as well.
std::vector<ProfileFileLine> SplitProfileText(std::string_view contents);

}  // namespace vexacfg
