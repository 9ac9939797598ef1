/*
 * Reads and writes translation files. Each .lng file in the translations folder gets its language
 * name and code page from a '|'-separated language table. Its bytes are converted between that
 * code page and UTF-8 with iconv, and the text is kept as a TLanguageIni holding sections, keys
 * and verbatim other lines so that Text() writes it back in the same order. LanguageState() holds
 * the one process-wide state of the scanned list and the open file's path, code page and contents.
 * OpenLanguageFile scans on first use, looks up the code page by file name and then loads, while
 * saving writes a temporary file that is renamed over the target.
 */
#include "IniLang.h"

#include "Log.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <fstream>
#include <iconv.h>
#include <sstream>
#include <system_error>
#include <unistd.h>

namespace {

constexpr const char* kModule = "language";

// Lowers ASCII letters only; bytes above 127 are left as they are.
std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Case-insensitive for ASCII letters only, and strings of different length never match.
bool sameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

// E.g. 1252 becomes "CP1252".
std::string iconvName(int32_t codePage) { return "CP" + std::to_string(codePage); }

// Converts with iconv; false when the conversion pair is unknown. `bad` replaces what the source
// has that cannot be converted (one source byte at a time for decoding, one UTF-8 character for
// encoding).
bool convert(const std::string& to, const std::string& from, std::string_view in, std::string_view bad,
             bool skipUtf8Char, std::string& out) {
    // On an unknown pair it returns before touching `out`, so the caller can try a fallback pair.
    iconv_t cd = iconv_open(to.c_str(), from.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    out.clear();
    // Copied because iconv advances a non-const input pointer.
    std::string src(in);
    char* inPtr = src.data();
    size_t inLeft = src.size();
    char buffer[1024];
    while (inLeft > 0) {
        char* outPtr = buffer;
        size_t outLeft = sizeof buffer;
        const size_t r = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        out.append(buffer, static_cast<size_t>(outPtr - buffer));
        if (r != static_cast<size_t>(-1)) continue;
        // E2BIG only means the 1024-byte buffer is full; it was already appended, so the loop
        // converts on into the emptied buffer.
        if (errno == E2BIG) continue;
        // An invalid or incomplete sequence: replace it and go on after it.
        size_t skip = 1;
        if (skipUtf8Char) {
            const auto lead = static_cast<unsigned char>(*inPtr);
            // The lead byte gives the UTF-8 length, 0xF0 and up being 4, 0xE0 3, 0xC0 2 and else
            // 1, and it is clamped to what is left; e.g. C3 A9 is skipped as one character with a
            // single replacement.
            skip = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
            skip = std::min(skip, inLeft);
        }
        out.append(bad);
        inPtr += skip;
        inLeft -= skip;
        // Resets the converter's shift state before going on after the skipped bytes.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    iconv_close(cd);
    return true;
}

// A value as written: quoted when reading would otherwise change it (surrounding blanks or a
// pair of surrounding quotes of its own).
std::string stored(const std::string& v) {
    // E.g. a value "  x" is written quoted so its blanks survive, and 'a' is written as "'a'",
    // which Parse strips back to 'a'.
    const bool quoted = v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front();
    if (quoted || trim(v).size() != v.size()) return '"' + v + '"';
    return v;
}

}  // namespace

bool ParseLanguageTableLine(LangDetails& entry, std::string_view line) {
    // Cut the fields from the front one at a time, up to and including the next '|'.
    auto cut = [&line]() -> bool {
        const size_t bar = line.find('|');
        if (bar == std::string_view::npos) return false;
        line.remove_prefix(bar + 1);
        return true;
    };
    // Field 0 is the code and is not read. Field 3 is the name and field 5 the code page, so
    // "eng|x|y|English|z|1250" gives English and 1250. Two fields keep the name as the code, three
    // clear it, and four leave the default code page.
    entry.CodePage = kDefaultCodePage;
    if (!cut() || line.find('|') == std::string_view::npos) {
        // Only the code (or the code and one more field).
        entry.LanguageName = entry.Code;
        return true;
    }
    cut();
    if (line.find('|') == std::string_view::npos) {
        entry.LanguageName.clear();
        return true;
    }
    cut();
    entry.LanguageName = std::string(trim(line.substr(0, line.find('|'))));
    if (!cut() || !cut()) return true;
    const std::string_view field = trim(line.substr(0, line.find('|')));
    if (field.empty()) return true;
    int32_t cp = 0;
    const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), cp);
    if (ec != std::errc{} || end != field.data() + field.size()) {
        // A code page such as "12a" resets the name to the code, keeps the default code page and
        // reports false.
        entry.LanguageName = entry.Code;
        return false;
    }
    // A code page of 0 means the default one.
    entry.CodePage = cp == 0 ? kDefaultCodePage : cp;
    return true;
}

void ReadLanguageDetails(LangDetails& entry, const std::string& fileName, const std::filesystem::path& table,
                         std::string* problem) {
    // The code is the first three characters of the file name, e.g. "eng" from "eng.lng". The
    // first table line starting with the lowered code is used, and the defaults stay when the
    // table cannot be read or no line matches.
    entry.FileName = std::string(kTranslationsFolder) + "/" + fileName;
    entry.Code = fileName.substr(0, 3);
    entry.LanguageName = entry.Code;
    entry.CodePage = kDefaultCodePage;
    std::ifstream in(table, std::ios::binary);
    if (!in) {
        if (problem) *problem = "language table " + table.string() + " cannot be read";
        return;
    }
    const std::string key = lower(entry.Code);
    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0, key.size(), key) != 0) continue;
        if (!ParseLanguageTableLine(entry, line) && problem)
            *problem = "language table line for " + entry.Code + " has a code page that is not a number";
        return;
    }
}

std::vector<LangDetails> ScanLanguageFiles(const std::filesystem::path& programFolder) {
    const std::filesystem::path folder = programFolder / kTranslationsFolder;
    std::vector<std::string> names;
    std::error_code ec;
    // With the error_code form a missing folder yields an empty list, and an error mid-way ends
    // the scan with the names found so far.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".lng") == 0 && it->is_regular_file(ec))
            names.push_back(name);
    }
    // Sorting by name gives the list a fixed order independent of the directory's.
    std::sort(names.begin(), names.end());
    std::vector<LangDetails> list;
    for (const std::string& name : names) {
        LangDetails entry;
        std::string problem;
        ReadLanguageDetails(entry, name, folder / kLanguageTableName, &problem);
        if (!problem.empty()) platform::warnLog(kModule, problem + "; " + name + " taken as code page 1252");
        list.push_back(std::move(entry));
    }
    return list;
}

std::string LanguageFileForCode(const std::vector<LangDetails>& list, std::string_view code) {
    // Compared exactly against the stored code after lowering only the wanted one; the empty
    // string means no match.
    const std::string wanted = lower(code);
    for (const LangDetails& e : list)
        if (e.Code == wanted) return e.FileName;
    return {};
}

std::string LanguageCodeForNumber(int32_t number) {
    static const char* const codes[] = {"swe", "nob", "fin", "dan", "eng", "ger"};
    // Only 1..6 are mapped; any other number gives the empty string.
    if (number >= 1 && number <= 6) return codes[number - 1];
    return {};
}

std::string DecodeCodePage(std::string_view bytes, int32_t codePage) {
    std::string out;
    // An unknown code page falls back to the default one with a warning, and if even that pair is
    // unknown the bytes come back unchanged.
    if (convert("UTF-8", iconvName(codePage), bytes, "\xEF\xBF\xBD", false, out)) return out;
    platform::warnLog(kModule, "code page " + std::to_string(codePage) + " unknown; taken as 1252");
    if (convert("UTF-8", iconvName(kDefaultCodePage), bytes, "\xEF\xBF\xBD", false, out)) return out;
    return std::string(bytes);
}

std::string EncodeCodePage(std::string_view utf8, int32_t codePage) {
    std::string out;
    // Characters with no equivalent become '?', one per UTF-8 character, and the fallback to the
    // default code page is silent.
    if (convert(iconvName(codePage), "UTF-8", utf8, "?", true, out)) return out;
    if (convert(iconvName(kDefaultCodePage), "UTF-8", utf8, "?", true, out)) return out;
    return std::string(utf8);
}

// ---- TLanguageIni ----

TLanguageIni TLanguageIni::Parse(std::string_view text) {
    TLanguageIni ini;
    // Section 0 is nameless and holds the lines before any header; Text() writes it without a
    // header.
    ini.sections_.push_back(Section{});
    while (!text.empty()) {
        const size_t eol = text.find('\n');
        std::string_view raw = text.substr(0, eol);
        // A last line without a newline is still read, and a trailing newline adds no empty line.
        text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
        if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
        const std::string_view t = trim(raw);
        if (!t.empty() && t.front() == '[' && t.find(']') != std::string_view::npos) {
            // Text after the first ']' is dropped, and the name between the brackets is trimmed.
            ini.sections_.push_back(Section{std::string(trim(t.substr(1, t.find(']') - 1))), {}});
            continue;
        }
        Line line;
        const size_t eq = t.find('=');
        // Lines starting with ';', without '=' or with '=' first are kept verbatim in Raw, leading
        // blanks included.
        if (!t.empty() && t.front() != ';' && eq != std::string_view::npos && eq > 0) {
            line.Key = std::string(trim(t.substr(0, eq)));
            std::string_view v = trim(t.substr(eq + 1));
            // One pair of matching outer quotes is removed, so k = "a b" gives the value a b.
            if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
                v = v.substr(1, v.size() - 2);
            line.Value = std::string(v);
        } else {
            line.Raw = std::string(raw);
        }
        ini.sections_.back().Lines.push_back(std::move(line));
    }
    return ini;
}

TLanguageIni::Section* TLanguageIni::FindSection(std::string_view name) {
    // Starts at 1 so the nameless section is never found by name; with duplicate names the first
    // one wins.
    for (size_t i = 1; i < sections_.size(); ++i)
        if (sameText(sections_[i].Name, name)) return &sections_[i];
    return nullptr;
}

const TLanguageIni::Section* TLanguageIni::FindSection(std::string_view name) const {
    // Only searches, so reusing the non-const version through const_cast leaves the object
    // unchanged.
    return const_cast<TLanguageIni*>(this)->FindSection(name);
}

std::optional<std::string> TLanguageIni::Find(std::string_view section, std::string_view key) const {
    const Section* s = FindSection(section);
    if (!s) return std::nullopt;
    for (const Line& l : s->Lines)
        if (!l.Key.empty() && sameText(l.Key, key)) return l.Value;
    return std::nullopt;
}

std::string TLanguageIni::Read(std::string_view section, std::string_view key, std::string_view def) const {
    auto v = Find(section, key);
    // The default is used only when the key is absent; a present empty value is returned as empty.
    return v ? *v : std::string(def);
}

void TLanguageIni::Write(std::string_view section, std::string_view key, std::string_view value) {
    // Keeps index 0 for the nameless section, since FindSection starts at 1 and a first named
    // section at index 0 would lose its header in Text().
    if (sections_.empty()) sections_.push_back(Section{});
    Section* s = FindSection(section);
    if (!s) {
        sections_.push_back(Section{std::string(section), {}});
        s = &sections_.back();
    }
    size_t after = 0;
    for (size_t i = 0; i < s->Lines.size(); ++i) {
        Line& l = s->Lines[i];
        if (l.Key.empty()) continue;
        if (sameText(l.Key, key)) {
            l.Value = std::string(value);
            return;
        }
        // Tracks the slot after the last key line, so a new key goes before trailing comments or
        // blanks: in [a=1, ;c, b=2, blank] it lands at index 3, and in a section without keys at
        // the start.
        after = i + 1;
    }
    s->Lines.insert(s->Lines.begin() + static_cast<std::ptrdiff_t>(after), Line{{}, std::string(key), std::string(value)});
}

std::string TLanguageIni::Text() const {
    std::string out;
    for (const Section& s : sections_) {
        if (&s != &sections_.front()) out += "[" + s.Name + "]\r\n";
        // Key lines are rebuilt as Key=Value with CRLF endings, so the original spacing around '='
        // and quoting are not kept.
        for (const Line& l : s.Lines) out += (l.Key.empty() ? l.Raw : l.Key + "=" + stored(l.Value)) + "\r\n";
    }
    return out;
}

std::optional<TLanguageIni> LoadLanguageFile(const std::filesystem::path& path, int32_t codePage) {
    std::ifstream in(path, std::ios::binary);
    // nullopt only when the file cannot be opened; bad bytes are replaced during decoding.
    if (!in) return std::nullopt;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return TLanguageIni::Parse(DecodeCodePage(bytes.str(), codePage));
}

bool SaveLanguageFile(const std::filesystem::path& path, const TLanguageIni& ini, int32_t codePage) {
    const std::string bytes = EncodeCodePage(ini.Text(), codePage);
    // Writing beside the target and renaming leaves the old file whole if writing fails; on a
    // failed rename the temporary file is removed and false returned.
    const std::filesystem::path tmp = path.string() + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out.flush()) return false;
    }
    std::error_code ec;
    std::filesystem::rename(tmp, path, ec);
    if (ec) {
        std::filesystem::remove(tmp, ec);
        return false;
    }
    return true;
}

// ---- the translation in use ----

TLanguageState& LanguageState() {
    // Created on the first call and shared by every caller.
    static TLanguageState state;
    return state;
}

int32_t CodePageOfFile(const std::vector<LangDetails>& list, std::string_view fileName) {
    // Matches the full FileName including the translations folder prefix, falling back to the
    // default code page.
    for (const LangDetails& e : list)
        if (e.FileName == fileName) return e.CodePage;
    return kDefaultCodePage;
}

std::string LanguageFileForCode(TLanguageState& state, const std::filesystem::path& programFolder,
                                std::string_view code) {
    // Rescans while the list is empty, so a folder that had no files at first is looked at again
    // on later calls.
    if (!state.Scanned || state.LanguageList.empty()) {
        state.LanguageList = ScanLanguageFiles(programFolder);
        state.Scanned = true;
    }
    return LanguageFileForCode(state.LanguageList, code);
}

bool OpenLanguageFile(TLanguageState& state, const std::filesystem::path& programFolder, const std::string& name) {
    const std::filesystem::path path = programFolder / name;
    state.LanguageFile = path.string();
    state.LanguageFileName = name;
    if (!state.Scanned) {
        state.LanguageList = ScanLanguageFiles(programFolder);
        state.Scanned = true;
    }
    state.LanguageFileCodePage = CodePageOfFile(state.LanguageList, name);
    // An empty name unloads the translation and returns false, though the path and name are still
    // stored.
    state.LanguageIni = name.empty() ? std::nullopt : LoadLanguageFile(path, state.LanguageFileCodePage);
    return state.LanguageIni.has_value();
}

std::string CurrentLanguageCode(const TLanguageState& state) {
    if (!state.LanguageIni) return {};
    // The code is the first three characters of the open file's name, lowered; empty while nothing
    // is loaded.
    return lower(std::filesystem::path(state.LanguageFile).filename().string().substr(0, 3));
}
