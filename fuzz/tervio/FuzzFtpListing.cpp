// The FTP listing parsers: whatever a server sends, every name they give is a plain file name (no
// separator, no control character, not "." or "..", not blank) that stands in the listing, and
// the name listing's names are a part of what the folder listing gives for the same text when no
// line names a type.
#include "FtpTransfer.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

void CheckNames(const std::vector<std::string>& names, std::string_view listing) {
    for (const std::string& n : names) {
        if (!SafeRemoteName(n) || n == "." || n == ".." || n.find_first_not_of(' ') == std::string::npos) std::abort();
        for (const char c : n)
            if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20) std::abort();
        if (listing.find(n) == std::string_view::npos) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view listing(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> folders = ParseFtpListing(listing);
    const std::vector<std::string> names = ParseNameListing(listing);
    CheckNames(folders, listing);
    CheckNames(names, listing);
    std::string upper(listing);
    for (char& c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    if (upper.find("TYPE=") == std::string::npos && folders != names) std::abort();
    return 0;
}
