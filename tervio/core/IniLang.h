// Translation files and the language table, without widgets.
//
// Each translations/<name>.lng beside the program is one translation in INI syntax: one section
// per form, keys "F.Caption", "F.C.Caption", "F.C.Hint", "F.C.Lines[i]", "F.C.Items[i]" (compared
// without regard to case). A file is written in the code page that the language table gives its
// language; it is decoded into UTF-8 when read and encoded back when written, so a translation
// applies at once whatever the system's locale.
#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One available translation.
struct LangDetails {
    std::string Code;          // the first three characters of the file name, as they stand
    std::string FileName;      // "translations/" + the file name (relative to the program folder)
    std::string LanguageName;  // from the language table, or the code
    int32_t CodePage = 1252;   // the code page the file is written in
};

inline constexpr int32_t kDefaultCodePage = 1252;
inline constexpr const char* kTranslationsFolder = "translations";
inline constexpr const char* kLanguageTableName = "ISO-639-2.dat";

// Fills the name and code page of `entry` (whose Code is set) from one table line that begins
// with the lower-cased code: fields separated by '|', the name in the fourth and the code page in
// the sixth. Returns false when the code-page field is not a number (the entry then has the code
// as its name and 1252).
bool ParseLanguageTableLine(LangDetails& entry, std::string_view line);

// Fills `entry` for a translation file name (without folder) from the language table `table`.
// No matching line, or no table, gives name = code and 1252; `problem` then tells why when the
// table could not be read or its line was not usable.
void ReadLanguageDetails(LangDetails& entry, const std::string& fileName, const std::filesystem::path& table,
                         std::string* problem = nullptr);

// The translations/*.lng of the program folder, sorted by file name. No folder or no file gives
// an empty list. Problems with the language table are logged.
std::vector<LangDetails> ScanLanguageFiles(const std::filesystem::path& programFolder);

// The FileName of the first entry whose Code equals the lower-cased code, or empty.
std::string LanguageFileForCode(const std::vector<LangDetails>& list, std::string_view code);

// [Common] Language numbers: 1 swe, 2 nob, 3 fin, 4 dan, 5 eng, 6 ger; others none.
std::string LanguageCodeForNumber(int32_t number);

// Text in a Windows code page to UTF-8 and back (iconv). Bytes that do not decode become U+FFFD;
// characters the code page lacks become '?'. An unknown code page is taken as 1252.
std::string DecodeCodePage(std::string_view bytes, int32_t codePage);
std::string EncodeCodePage(std::string_view utf8, int32_t codePage);

// A translation file in memory: sections and keys in file order, names compared without regard
// to case, values trimmed of blanks and one pair of surrounding quotes. Lines that are neither
// sections nor keys are kept as they are.
class TLanguageIni {
public:
    static TLanguageIni Parse(std::string_view utf8);
    // The value, or nothing when the section or key is absent.
    std::optional<std::string> Find(std::string_view section, std::string_view key) const;
    std::string Read(std::string_view section, std::string_view key, std::string_view def) const;
    // Sets the key, adding the section (at the end) and the key (after the section's last key).
    void Write(std::string_view section, std::string_view key, std::string_view value);
    // The whole file, lines ended with CRLF.
    std::string Text() const;

private:
    struct Line {
        std::string Raw;    // as read, for lines that are not keys
        std::string Key;    // empty for other lines
        std::string Value;
    };
    struct Section {
        std::string Name;   // empty for the lines before the first section
        std::vector<Line> Lines;
    };
    Section* FindSection(std::string_view name);
    const Section* FindSection(std::string_view name) const;
    std::vector<Section> sections_;
};

// Reads a translation file (program folder + "/" + name) decoded from `codePage`; nothing when it
// cannot be read.
std::optional<TLanguageIni> LoadLanguageFile(const std::filesystem::path& path, int32_t codePage);
// Writes it back encoded in `codePage` (temporary file and rename). False when it cannot.
bool SaveLanguageFile(const std::filesystem::path& path, const TLanguageIni& ini, int32_t codePage);

// The state of the translation in use.
struct TLanguageState {
    std::vector<LangDetails> LanguageList;
    bool Scanned = false;
    std::optional<TLanguageIni> LanguageIni;  // the loaded translation
    std::string LanguageFile;                 // full path of the last file asked for
    std::string LanguageFileName;             // its name: "translations/" + the file's name
    int32_t LanguageFileCodePage = kDefaultCodePage;
    std::string UiFontName = "Arial";
    int32_t FontSizeModifier = 0;
    int32_t SelectedCodePage = kDefaultCodePage;
};
TLanguageState& LanguageState();

// The code page of a translation file name ("translations/xxx.lng") from the list, or 1252.
int32_t CodePageOfFile(const std::vector<LangDetails>& list, std::string_view fileName);
// LanguageFileForCode over the state's list, scanning the program folder first when not yet done.
std::string LanguageFileForCode(TLanguageState& state, const std::filesystem::path& programFolder,
                                std::string_view code);
// Sets LanguageFile := folder/name and LanguageFileName := name, and loads the file (decoded with
// its table code page) when it exists.
// Returns whether a translation is loaded.
bool OpenLanguageFile(TLanguageState& state, const std::filesystem::path& programFolder, const std::string& name);
// The first three characters, lower-cased, of the loaded file's name; empty without one.
std::string CurrentLanguageCode(const TLanguageState& state);
