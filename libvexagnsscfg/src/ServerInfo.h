// The NTRIP output streams the user has set up, and their file "ntripserver.ini": a list of names
// in [Config] NtripServers (separated by ";") and one section per stream.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "NtripServerThread.h"

namespace vexacfg {

inline constexpr const char* kNtripServerIni = "ntripserver.ini";
inline constexpr const char* kServerListSection = "Config";
inline constexpr const char* kServerListKey = "NtripServers";
// Settings of the tool (registry stand-in, configuration tool's key) and their values when unset.
inline constexpr const char* kDefaultSourcePasswordName = "DefaultSourcePassword";
inline constexpr const char* kDefaultSourcePassword = "kivo";
inline constexpr const char* kNewStreamMountpointName = "NewStreamMountpoint";
inline constexpr const char* kNewStreamMountpoint = "KFNUNT8";
inline constexpr const char* kNewStreamPasswordName = "NewStreamPassword";
inline constexpr const char* kNewStreamPassword = "QELT";
// The value of one of those settings, or `fallback` when unset.
std::string ToolSetting(const char* name, const char* fallback);

struct ServerInfo {
    std::string Name;
    std::string HostName;
    std::string HostPort;
    std::string Mountpoint;
    std::string Password;
    std::uint16_t StreamFormat = 0xFFFF;
    bool AutoConnect = false;
    std::vector<std::int32_t> ExcludeMessages{-1};
    std::vector<std::int32_t> IncludeMessages{-1};
    // Destroyed first: the stream stops before its settings go.
    std::unique_ptr<NtripServerThread> Thread;

    ~ServerInfo() { Thread.reset(); }
};

// The file of the program folder ($TERVIO_HOME, else the executable's folder).
std::string NtripServerIniPath();

// The items of a ";"-separated list in order, empty items skipped.
std::vector<std::string> SplitServerList(std::string_view list);
// The list with `name` added at the end, unless it is already an item.
std::string AddToServerList(std::string_view list, std::string_view name);
// The list without the item `name` (the separator that ended it goes with it).
std::string RemoveFromServerList(std::string_view list, std::string_view name);
// Each ";"-separated piece as the C library's decimal conversion reads it.
std::vector<std::int32_t> ParseMessageNumbers(std::string_view list);
// "CMR", "RTCM3", "NCT", "RTCM2" anywhere in the upper-cased text, in that order; else CMR.
std::uint16_t ParseStreamFormat(std::string_view text);
// The key text of a format, or null for none of the four.
const char* StreamFormatKey(std::uint16_t format);
// Whether a new stream may carry this name beside `existing`: not empty, not "Config", no ";",
// "[", "]", "=" or control character, and no other stream of that name in any letter case.
bool IsValidStreamName(std::string_view name, const std::vector<std::string>& existing);

// The usable entries of the file, in list order (no threads started).
std::vector<std::unique_ptr<ServerInfo>> ReadServerEntries(const std::string& path,
                                                          const std::string& defaultPassword);
// Writes the entry's section and lists its name. False when the file could not be written.
bool SaveServerEntry(const std::string& path, const ServerInfo& entry);
// Takes the name out of the list and erases its section. False when the file could not be written.
bool RemoveServerEntry(const std::string& path, const std::string& name);

}  // namespace vexacfg
