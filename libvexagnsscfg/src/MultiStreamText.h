// The output-stream window's texts and its reading of the receiver's streams: the stream list of
// each output port ("[OUTPUT],,,n"), the commands that switch a stream on or off, and the helpers
// that take one "[OUTPUT]" reply apart. Without Qt.
#pragma once
#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace vexacfg {

class SatioHelper;

struct OutputPort {
    const char* label;
    const char* number;
};
// In the order the ports are read.
inline constexpr std::array<OutputPort, 4> kOutputPorts = {{
    {"PC/NTRIP", "1"},
    {"RADIO", "3"},
    {"INTERNAL PORT", "4"},
    {"SLAVE RECEIVER", "2"},
}};

// The message name of a reply: after its first "]" up to the next ","; "unknown" without "[OUTPUT]".
std::string StreamName(std::string_view reply);
// The ONTIME interval of a reply, or "ONCHG" for a stream sent on change.
std::string StreamInterval(std::string_view reply);
// The group of the reply's stream; "NONE" for a reply that is not listed.
std::string StreamGroup(std::string_view reply);

// The port number of a port label; any other text as it stands.
std::string OutputPortNumber(std::string_view label);
// "[OUTPUT]" + name + the interval part (",OFF,,", ",ONCHANGE,,", ",ONTIME,t,") + the port number.
std::string OutputCommand(std::string_view name, std::string_view interval, std::string_view portLabel);

struct StreamRow {
    std::string group;
    std::string name;
    std::string interval;
    std::string port;   // the port's label
};

// Asks each port in turn for its streams; a port ends after `silenceMs` without a reply, and a
// reply that comes later counts for the port asked next.
std::vector<StreamRow> ReadOutputStreams(SatioHelper& device, int silenceMs = 500);

}  // namespace vexacfg
