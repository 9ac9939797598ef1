/*
 * Finds an executable's version strings by a plain text search of its bytes and fills a version
 * record from them. ReadVersionInfo loads a whole file in binary and passes its bytes to
 * ParseVersionBlock. ReadOwnVersionInfo does this for the running program through /proc/self/exe.
 * FastPosEx is a separate 1-based substring search.
 */
#include "VersionInfo.h"

#include <fstream>
#include <sstream>

namespace {
// Kept apart so that the search pattern itself never reads as a block.
constexpr std::string_view kNameTag = "InternalName=";
constexpr std::string_view kVersionTag = ";FileVersion=";
constexpr size_t kMaxField = 64;

// Rejects control bytes, non-ASCII bytes and ';', so a value cannot run on into a following tag.
bool printable(std::string_view s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7e || c == ';') return false;
    return true;
}
}  // namespace

bool ParseVersionBlock(TVersionRec& rec, std::string_view bytes) {
    // A candidate that fails any check is dropped, and the search resumes one byte after its tag,
    // so a stray tag earlier in the bytes does not hide a valid pair later on.
    for (size_t at = bytes.find(kNameTag); at != std::string_view::npos; at = bytes.find(kNameTag, at + 1)) {
        const size_t nameStart = at + kNameTag.size();
        const size_t sep = bytes.find(kVersionTag, nameStart);
        if (sep == std::string_view::npos || sep - nameStart > kMaxField) continue;
        const std::string_view name = bytes.substr(nameStart, sep - nameStart);
        const size_t verStart = sep + kVersionTag.size();
        const size_t end = bytes.find('\0', verStart);
        if (end == std::string_view::npos || end - verStart > kMaxField) continue;
        const std::string_view version = bytes.substr(verStart, end - verStart);
        if (name.empty() || version.empty() || !printable(name) || !printable(version)) continue;
        // rec is reset only on success; when no pair passes, it keeps whatever it held.
        rec = TVersionRec{};
        rec.StringTablePath = "\\StringFileInfo\\040904E4\\";
        rec.InternalName = std::string(name);
        rec.FileVersion = std::string(version);
        rec.ProductVersion = rec.FileVersion;
        rec.ProductName = "Tervio";
        rec.OriginalFilename = rec.InternalName;
        return true;
    }
    return false;
}

bool ReadVersionInfo(TVersionRec& rec, const std::string& fileName) {
    std::ifstream in(fileName, std::ios::binary);
    if (!in) return false;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return ParseVersionBlock(rec, bytes.view());
}

bool ReadOwnVersionInfo(TVersionRec& rec) { return ReadVersionInfo(rec, "/proc/self/exe"); }

int32_t FastPosEx(std::string_view sub, std::string_view s, int32_t offset) {
    // 1-based: in "abc", sub "c" from offset 1 gives 3. Zero means not found, empty input, or an
    // offset outside the string.
    if (sub.empty() || s.empty() || offset < 1) return 0;
    const auto from = static_cast<size_t>(offset - 1);
    if (from >= s.size() || sub.size() > s.size() - from) return 0;
    const size_t at = s.find(sub, from);
    return at == std::string_view::npos ? 0 : static_cast<int32_t>(at + 1);
}
