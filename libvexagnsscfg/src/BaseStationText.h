// The texts of the base-station settings: what the receiver's "[REFSTNPOS]", "[REFNAME]",
// "[USEPROFILE]" and "[RTKMODE]" replies hold, the commands written back, the comparison of a
// written position with its echo, and the position taken from a GGA sentence. Plain functions
// without Qt, so they are tested and fuzzed on their own. Numbers are written in the C locale.
#pragma once
#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace vexacfg {

// One correction format of the "Format:" list: its caption, the mode written into "[RTKMODE]" and
// the mode a receiver reports for it.
struct CorrectionFormat {
    const char* caption;
    const char* written;
    const char* read;
};
inline constexpr int kCorrectionFormatCount = 13;   // the twelve of the list and the extra entry
extern const std::array<CorrectionFormat, kCorrectionFormatCount> kCorrectionFormats;
inline constexpr const char* kRoverEntry = "ROVER";
inline constexpr const char* kMultiFormatEntry = "MultiFormat output";
inline constexpr int kStationNumberMax = 31;

// The first ',' becomes '.'; then leading '0's go while the text is longer than one character and
// its second character is not '.' (007.50 gives 7.50; 0.5 and 0 stay; 12,5 gives 12.5).
std::string NormalizeNumberText(std::string text);
// Seconds as written: normalised, ".0" added when there is no '.', decimals padded to six.
std::string SecondsText(const std::string& text);
// "[REFSTNPOS]" and the seven fields (degrees, minutes, seconds of latitude and longitude, altitude).
std::string PositionCommand(const std::array<std::string, 7>& fields);
// The written position as compared: the command after its first ']', trailing '0's removed.
std::string SentPositionForCompare(std::string_view command);
// The echoed position as compared: the reply after its first ']', its line end, trailing '0's and
// one leading blank removed.
std::string EchoedPositionForCompare(std::string_view reply);
// "Lat:f1º f2' f3\" Lon:f4º f5' f6\" Alt:f7 m" of seven comma-separated fields (UTF-8).
std::string CoordinatesText(std::string_view fields);

// The six fields and the rest after the sixth comma of a "[REFSTNPOS]" reply.
std::array<std::string, 7> ParseReferencePosition(std::string_view reply);
// The text between the first and the second double quote (empty when there is none).
std::string QuotedText(std::string_view reply);

// The mode of an "[RTKMODE]" reply (after its ']' up to the next ',', upper-cased), its third field
// and the text after its third comma (the correction port settings, kept as they are).
struct RtkMode {
    std::string mode;
    std::string station;
    std::optional<std::string> rest;   // nothing when the reply has fewer than three commas
};
RtkMode ParseRtkMode(std::string_view reply);
// The list index of a mode read back; nothing when no entry reports it.
std::optional<int> FormatIndexOfMode(std::string_view mode);
// The mode written for a list index ("BASECMR,," for any index outside the list).
std::string ModeForFormatIndex(int index);
// The station number of a third "[RTKMODE]" field: 0 or unreadable gives 1, above 31 gives 31.
int StationNumber(std::string_view field);
// The profiles of a multi-format base.
bool IsMultiFormatProfile(std::string_view profileReply);
// The station name as written: at most 31 characters, "VEXA_BASE" when empty.
std::string StationName(const std::string& name);
// "[REFNAME] \"name\"", "[RTKMODE]mode+id,rest", "[PROFILE]SAVEAS,\"profile\"".
std::string NameCommand(const std::string& name);
std::string RtkModeCommand(int formatIndex, int stationNumber, const std::string& rest);
std::string SaveProfileCommand(const std::string& profile);

// The position of a GGA sentence as the coordinate edits show it: degrees, minutes and seconds
// ("%.5f", the decimal fraction of the minutes times 60) of latitude and longitude, a '-' before the
// degrees for S and W, and the altitude field. Nothing when the sentence has no latitude (no fix)
// or its position fields are not of the GGA shape.
std::optional<std::array<std::string, 7>> ParseGgaPosition(std::string_view sentence);

}  // namespace vexacfg
