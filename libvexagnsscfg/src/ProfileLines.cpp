/*
 * Sorts, filters and splits profile lines for the store and the load. ArrangeProfileLines filters
 * first, then stable-sorts with CompareProfileLines, which ranks by ProfileLineClass before it
 * compares bytes. ProposedProfileFileName and ProfileNameFromFileName turn a "[USEPROFILE]" reply
 * into a file name, and a chosen path back into a profile name.
 */
#include "ProfileLines.h"

#include <algorithm>

namespace vexacfg {

int ProfileLineClass(std::string_view line) {
    // Keys are tried in array order and the first hit wins, so "[OUTPUT]NONE" matches index 5 and
    // gets class 6, while "[OUTPUT]NMEA" only matches index 6 and gets class 7.
    for (std::size_t i = 0; i < kProfileSortKeys.size(); ++i)
        if (line.find(kProfileSortKeys[i]) != std::string_view::npos) return static_cast<int>(i + 1);
    return 0;
}

bool CompareProfileLines(std::string_view a, std::string_view b) {
    const int ca = ProfileLineClass(a), cb = ProfileLineClass(b);
    if (ca != cb) return ca < cb;
    // Signed bytes: a name with letters above 127 sorts before the plain ones, as the files always had.
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        // A byte such as 0xC4 becomes -60, which is below 'A' (65).
        const auto x = static_cast<signed char>(a[i]), y = static_cast<signed char>(b[i]);
        if (x != y) return x < y;
    }
    // On an equal prefix the shorter line wins, so "[PORT]A" sorts before "[PORT]AB".
    return a.size() < b.size();
}

void FilterProfileLines(std::vector<std::string>& lines) {
    std::erase_if(lines, [](const std::string& line) {
        return std::any_of(kProfileFilterTexts.begin(), kProfileFilterTexts.end(),
                           [&](const char* text) { return line.find(text) != std::string::npos; });
    });
}

void ArrangeProfileLines(std::vector<std::string>& lines) {
    FilterProfileLines(lines);
    std::stable_sort(lines.begin(), lines.end(),
                     [](const std::string& a, const std::string& b) { return CompareProfileLines(a, b); });
}

std::string ProposedProfileFileName(std::string_view reply) {
    // For the reply "[USEPROFILE]\"Base1\"" the substring from 13 is "Base1\"". The quote is at
    // index 5, giving "Base1.npt". With no closing quote, the whole rest is taken. A reply of 13
    // characters or fewer gives just ".npt".
    constexpr std::size_t kNameAt = 13;   // after "[USEPROFILE]" and the opening quote
    const std::string_view rest = reply.size() > kNameAt ? reply.substr(kNameAt) : std::string_view();
    return std::string(rest.substr(0, rest.find('"'))) + ".npt";
}

std::string ProfileNameFromFileName(std::string_view path) {
    // Only '/' is taken as a folder separator; a backslash stays part of the name.
    const std::size_t slash = path.find_last_of('/');
    const std::string_view file = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const std::size_t ext = file.find(".npt");
    const std::string name = ext == std::string_view::npos ? std::string() : std::string(file.substr(0, ext));
    return name.size() < 2 ? std::string("Roska") : name;
}

bool SwitchesOutputsOff(std::string_view line) {
    for (const char* text : {"[output]none", "[OUTPUT]none", "[OUTPUT]NONE"})
        if (line.find(text) != std::string_view::npos) return true;
    return false;
}

std::vector<ProfileFileLine> SplitProfileText(std::string_view contents) {
    std::vector<ProfileFileLine> lines;
    while (!contents.empty()) {
        const std::size_t lf = contents.find('\n');
        std::size_t end = lf == std::string_view::npos ? contents.size() : lf;   // the text's end
        std::size_t next = lf == std::string_view::npos ? contents.size() : lf + 1;
        // The CR is dropped only in front of an LF; a lone CR at the very end of the text stays in
        // the line.
        if (end > 0 && lf != std::string_view::npos && contents[end - 1] == '\r') --end;
        // A 10000-character line ending in CR LF gives a first piece of 8191 characters and 8191
        // bytes. It then gives a piece of 1809 characters that takes 1811 bytes. The byte counts
        // still add up to the file's 10002.
        if (end > kProfileLineMax) {   // a piece of a long line; its line end stays with the rest
            end = kProfileLineMax;
            next = kProfileLineMax;
        }
        lines.push_back({std::string(contents.substr(0, end)), next});
        contents.remove_prefix(next);
    }
    return lines;
}

}  // namespace vexacfg
