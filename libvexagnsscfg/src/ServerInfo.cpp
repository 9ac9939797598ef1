/*
 * Reads and writes NTRIP server entries in an INI file. A list key in kServerListSection holds the
 * entry names as ";"-separated text, and each name has its own section with host, port,
 * mountpoint, password, format, auto-connect and message filters. The list helpers split that
 * text, add names to it and remove names from it, matching whole items exactly and
 * case-sensitively. ReadServerEntries builds ServerInfo objects from the sections the list names.
 * SaveServerEntry and RemoveServerEntry group their writes between beginBatch and endBatch, and
 * return false if any write or the batch end fails.
 */
#include "ServerInfo.h"

#include <algorithm>
#include <cstdlib>

#include "IniFile.h"
#include "LastKnownPort.h"
#include "Paths.h"
#include "Registry.h"
#include "satio.h"

namespace vexacfg {

namespace {

// Splits at ";" as the list has always been read: the text before the first ";", then the rest.
template <class F>
void forEachPiece(std::string_view list, F&& f) {
    // Text after the last ";" is the final piece, and a trailing ";" adds no empty piece. So
    // "a;;b" yields "a", "", "b"; "a;" yields only "a"; and an empty list yields nothing.
    while (!list.empty()) {
        const std::size_t semi = list.find(';');
        f(list.substr(0, semi));
        list = semi == std::string_view::npos ? std::string_view() : list.substr(semi + 1);
    }
}

// Where the item `name` starts in the list, and where the text after its ending ";" starts.
bool findItem(std::string_view list, std::string_view name, std::size_t& begin, std::size_t& end) {
    // With pos <= size, an empty item after a final ";" is still compared. Example: in "a;b;c",
    // the name "b" gives begin 2 and end 4, just past its ";". For the last item "c", end is 5,
    // the list's size.
    std::size_t pos = 0;
    while (pos <= list.size()) {
        const std::size_t semi = list.find(';', pos);
        const std::size_t itemEnd = semi == std::string_view::npos ? list.size() : semi;
        if (list.substr(pos, itemEnd - pos) == name) {
            begin = pos;
            end = semi == std::string_view::npos ? list.size() : semi + 1;
            return true;
        }
        if (semi == std::string_view::npos) break;
        pos = semi + 1;
    }
    return false;
}

// Parses like atoi: it skips leading space and \t through \r, takes one optional sign, then reads
// digits up to the first non-digit. Empty or non-numeric text gives 0, and "  -12x" gives -12.
std::int32_t atoiLike(std::string_view piece) {
    std::size_t i = 0;
    while (i < piece.size() && (piece[i] == ' ' || (piece[i] >= '\t' && piece[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < piece.size() && (piece[i] == '+' || piece[i] == '-')) negative = piece[i++] == '-';
    std::int64_t value = 0;
    for (; i < piece.size() && piece[i] >= '0' && piece[i] <= '9'; ++i) {
        value = value * 10 + (piece[i] - '0');
        // The cap of 2147483648 lets "-2147483648" negate to exactly INT32_MIN. A larger positive
        // value such as "99999999999" clamps to INT32_MAX.
        if (value > 0x80000000LL) value = 0x80000000LL;   // saturates instead of overflowing
    }
    if (negative) value = -value;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, INT32_MIN, INT32_MAX));
}

}  // namespace

std::string ToolSetting(const char* name, const char* fallback) {
    // Returns the registry value under kRegistryKey when one is read, otherwise the fallback.
    return platform::registryReadString(kRegistryKey, name).value_or(fallback);
}

std::string NtripServerIniPath() { return (platform::programFolder() / kNtripServerIni).string(); }

std::vector<std::string> SplitServerList(std::string_view list) {
    std::vector<std::string> names;
    forEachPiece(list, [&](std::string_view piece) {
        // Empty pieces are dropped, so "a;;b;" gives {"a", "b"}.
        if (!piece.empty()) names.emplace_back(piece);
    });
    return names;
}

std::string AddToServerList(std::string_view list, std::string_view name) {
    std::size_t b = 0, e = 0;
    // A name already present as a whole item leaves the list unchanged. A ";" is added only when
    // the list lacks one at its end, so "a" and "a;" both become "a;b".
    if (findItem(list, name, b, e)) return std::string(list);
    if (list.empty()) return std::string(name);
    std::string out(list);
    if (out.back() != ';') out += ';';
    out += name;
    return out;
}

std::string RemoveFromServerList(std::string_view list, std::string_view name) {
    std::size_t b = 0, e = 0;
    if (!findItem(list, name, b, e)) return std::string(list);
    // Cuts the item together with its following ";". For example, "a;b;c" without "b" gives "a;c",
    // while without "c" it gives "a;b;".
    return std::string(list.substr(0, b)) + std::string(list.substr(e));
}

std::vector<std::int32_t> ParseMessageNumbers(std::string_view list) {
    std::vector<std::int32_t> numbers;
    // Unlike SplitServerList, empty pieces are kept here and parse to 0.
    forEachPiece(list, [&](std::string_view piece) { numbers.push_back(atoiLike(piece)); });
    return numbers;
}

std::uint16_t ParseStreamFormat(std::string_view text) {
    const std::string upper = platform::toUpperAscii(text);
    // The search is case-insensitive and runs in this order, so text containing both "CMR" and
    // "RTCM3" gives MsgCmr. Unmatched text such as the default "Unknown" also falls back to
    // MsgCmr.
    if (upper.find("CMR") != std::string::npos) return MsgCmr;
    if (upper.find("RTCM3") != std::string::npos) return MsgRtcm3;
    if (upper.find("NCT") != std::string::npos) return MsgNctRtk;
    if (upper.find("RTCM2") != std::string::npos) return MsgRtcm2;
    return MsgCmr;
}

const char* StreamFormatKey(std::uint16_t format) {
    switch (format) {
    case MsgCmr: return "CMR";
    case MsgRtcm2: return "RTCM2";
    case MsgRtcm3: return "RTCM3";
    case MsgNctRtk: return "NCT";
    // For any other format SaveServerEntry writes no StreamFormat key.
    default: return nullptr;
    }
}

bool IsValidStreamName(std::string_view name, const std::vector<std::string>& existing) {
    if (name.empty() || platform::iequals(name, kServerListSection)) return false;
    for (char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        // Rejects control characters, DEL, ";" (the list separator), and "[", "]" and "=", which
        // delimit INI sections and keys. Duplicates are found case-insensitively, unlike the exact
        // matching of the list helpers.
        if (c < 0x20 || c == 0x7F || ch == ';' || ch == '[' || ch == ']' || ch == '=') return false;
    }
    return std::none_of(existing.begin(), existing.end(),
                        [&](const std::string& other) { return platform::iequals(other, name); });
}

std::vector<std::unique_ptr<ServerInfo>> ReadServerEntries(const std::string& path,
                                                          const std::string& defaultPassword) {
    using platform::IniFile;
    std::vector<std::unique_ptr<ServerInfo>> entries;
    const std::string list = IniFile::readString(path, kServerListSection, kServerListKey, "");
    for (const std::string& name : SplitServerList(list)) {
        const std::string host = IniFile::readString(path, name, "HostName", "");
        // A listed name whose section has no HostName is skipped.
        if (host.empty()) continue;
        auto e = std::make_unique<ServerInfo>();
        e->Name = name;
        e->HostName = host;
        e->HostPort = IniFile::readString(path, name, "HostPort", "80");
        e->Mountpoint = IniFile::readString(path, name, "Mountpoint", "mount");
        e->Password = IniFile::readString(path, name, "Password", defaultPassword);
        e->StreamFormat = ParseStreamFormat(IniFile::readString(path, name, "StreamFormat", "Unknown"));
        const std::string autoText = IniFile::readString(path, name, "AutoConnect", "0");
        char* end = nullptr;
        const long autoValue = std::strtol(autoText.c_str(), &end, 10);
        // True only when the whole text parses as an integer that is not zero. "1" and " 2" count,
        // while "0", "yes" and "1x" do not.
        e->AutoConnect = end != autoText.c_str() && *end == '\0' && autoValue != 0;
        // The default "-1" yields {-1}.
        e->IncludeMessages = ParseMessageNumbers(IniFile::readString(path, name, "IncludeMessages", "-1"));
        e->ExcludeMessages = ParseMessageNumbers(IniFile::readString(path, name, "ExcludeMessages", "-1"));
        entries.push_back(std::move(e));
    }
    return entries;
}

bool SaveServerEntry(const std::string& path, const ServerInfo& entry) {
    using platform::IniFile;
    IniFile::beginBatch(path);
    const std::string list = IniFile::readString(path, kServerListSection, kServerListKey, "");
    const std::string updated = AddToServerList(list, entry.Name);
    bool ok = true;
    // Putting "&& ok" after each write keeps every later write running after one fails. The list
    // itself is rewritten only when the name was new.
    if (updated != list) ok = IniFile::writeString(path, kServerListSection, kServerListKey, updated) && ok;
    ok = IniFile::writeString(path, entry.Name, "HostName", entry.HostName) && ok;
    ok = IniFile::writeString(path, entry.Name, "HostPort", entry.HostPort) && ok;
    ok = IniFile::writeString(path, entry.Name, "Mountpoint", entry.Mountpoint) && ok;
    ok = IniFile::writeString(path, entry.Name, "Password", entry.Password) && ok;
    ok = IniFile::writeString(path, entry.Name, "AutoConnect", entry.AutoConnect ? "1" : "0") && ok;
    if (const char* key = StreamFormatKey(entry.StreamFormat))
        ok = IniFile::writeString(path, entry.Name, "StreamFormat", key) && ok;
    return IniFile::endBatch(path) && ok;
}

bool RemoveServerEntry(const std::string& path, const std::string& name) {
    using platform::IniFile;
    const std::string list = IniFile::readString(path, kServerListSection, kServerListKey, "");
    std::size_t b = 0, e = 0;
    if (!findItem(list, name, b, e)) return true;   // not listed: its section is not ours to erase
    const std::string updated = RemoveFromServerList(list, name);
    // The shortened list and the section deletion go into one batch.
    IniFile::beginBatch(path);
    bool ok = IniFile::writeString(path, kServerListSection, kServerListKey, updated);
    ok = IniFile::deleteSection(path, name) && ok;
    return IniFile::endBatch(path) && ok;
}

}  // namespace vexacfg
