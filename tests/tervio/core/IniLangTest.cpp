// The language table, the scan of the translation files, the lookup by code, the code pages of
// translation files, the version block and the substring search.
#include "IniLang.h"
#include "VersionInfo.h"

#include "../support/CodePage.h"
#include "../support/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

namespace {

// Each row is parsed into a fresh entry whose Code is already "swe". Fields are split at '|': the
// fourth gives the name and the sixth the code page. A missing, empty or zero code page leaves
// 1252. A line of one or two fields names the language by its code, and a line that stops at the
// third field gives an empty name.
TEST(LanguageTable, LinesGiveNameAndCodePage) {
    struct Row {
        const char* line;
        const char* name;
        int32_t codePage;
        bool usable;
    };
    const Row rows[] = {
        {"swe||sv|Swedish|su\xC3\xA9" "dois|1250", "Swedish", 1250, true},
        {"swe||sv|Swedish", "Swedish", 1252, true},         // cut after the name
        {"swe||sv|Swedish|suedois|", "Swedish", 1252, true},
        {"swe||sv|Swedish|suedois|0", "Swedish", 1252, true},
        {"swe||sv|Swedish|suedois|1250\r", "Swedish", 1250, true},
        {"swe", "swe", 1252, true},                         // the code alone
        {"swe|x", "swe", 1252, true},
        {"swe||sv", "", 1252, true},
        {"swe||sv|Swedish|suedois|abc", "swe", 1252, false},  // not a number: as a missing line
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.line);
        LangDetails e;
        e.Code = "swe";
        // Only a code page field that is not a number makes the parse return false. The entry is
        // then left as if the table had no line for it: its name is the code and its code page is
        // 1252.
        EXPECT_EQ(ParseLanguageTableLine(e, r.line), r.usable);
        EXPECT_EQ(e.LanguageName, r.name);
        EXPECT_EQ(e.CodePage, r.codePage);
    }
}

// The table has lines for three codes, and only one of them (rus) has a file. The positions
// checked below put ENG.lng first, eng.lng second, fin.lng fourth and rus.lng fifth.
TEST(LanguageTable, ScanFindsTheFilesAndLookupComparesTheLowerCasedCode) {
    TempFolder home;
    home.write("translations/ISO-639-2.dat", "dan||da|Danish||1252\r\neng||en|English||1252\r\nrus||ru|Russian||1251\r\n");
    for (const char* name : {"english.lng", "eng.lng", "ENG.lng", "rus.lng", "fin.lng", "notes.txt"})
        home.write(std::string("translations/") + name, "");
    const std::vector<LangDetails> list = ScanLanguageFiles(home.path());
    // notes.txt does not end in .lng, so five of the six files are listed.
    ASSERT_EQ(list.size(), 5u);
    // The upper-case file keeps its code as written. Lookup lower-cases only the code it is asked
    // for, so it can never match "ENG".
    EXPECT_EQ(list[0].Code, "ENG");   // kept as it stands: no lookup finds it
    EXPECT_EQ(list[1].FileName, "translations/eng.lng");
    EXPECT_EQ(list[3].FileName, "translations/fin.lng");
    // fin has no line in the table, so its name falls back to its code.
    EXPECT_EQ(list[3].LanguageName, "fin");     // no line in the table
    EXPECT_EQ(list[4].LanguageName, "Russian");
    EXPECT_EQ(list[4].CodePage, 1251);
    // Each code is cut to three characters first ("english" becomes "eng"). All four spellings
    // then lower-case to "eng" and find eng.lng, not ENG.lng.
    for (const char* code : {"eng", "english", "ENG", "Eng"}) EXPECT_EQ(LanguageFileForCode(list, std::string(code).substr(0, 3)), "translations/eng.lng");
    // A code with no file gives an empty path, not a failure.
    EXPECT_EQ(LanguageFileForCode(list, "swe"), "");
    // A folder that does not exist yields an empty list rather than an error.
    EXPECT_TRUE(ScanLanguageFiles(home.path() / "nowhere").empty());
}

// With no ISO-639-2.dat at all, every file still gets an entry: its code as the name and code page
// 1252.
TEST(LanguageTable, MissingTableGivesTheCodeAnd1252) {
    TempFolder home;
    home.write("translations/ger.lng", "");
    const std::vector<LangDetails> list = ScanLanguageFiles(home.path());
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].LanguageName, "ger");
    EXPECT_EQ(list[0].CodePage, 1252);
}

// For each of three code pages, the file is written in that code page, opened, and its text
// compared with the UTF-8 form. It is then saved and compared byte for byte, so the conversion is
// checked both ways.
TEST(LanguageFile, EachFileIsReadInItsOwnCodePage) {
    struct Row {
        const char* code;
        const char* charset;
        int32_t codePage;
        std::string text;
    };
    const Row rows[] = {
        {"cze", "CP1250", 1250, "P\xC5\x99\xC3\xADli\xC5\xA1 \xC5\xBEluou\xC4\x8Dk\xC3\xBD"},
        {"rus", "CP1251", 1251, "\xD0\x9D\xD0\xB0\xD1\x81\xD1\x82\xD1\x80\xD0\xBE\xD0\xB9\xD0\xBA\xD0\xB8"},
        {"jpn", "CP932", 932, "\xE8\xA8\xAD\xE5\xAE\x9A"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.code);
        TempFolder home;
        // The table line fills only the code, a name and the code page (the sixth field); the
        // lookup finds the file through it.
        home.write("translations/ISO-639-2.dat", std::string(r.code) + "|||Name||" + std::to_string(r.codePage) + "\r\n");
        home.write(std::string("translations/") + r.code + ".lng",
                   inCodePage("[Install]\r\nInstall.Caption=" + r.text + "\r\n", r.charset));
        TLanguageState state;
        // This LanguageFileForCode takes the state and the home folder, not a scanned list.
        ASSERT_TRUE(OpenLanguageFile(state, home.path(), LanguageFileForCode(state, home.path(), r.code)));
        // Section and key are asked for in other letter cases than they were written in, so the
        // read must ignore case.
        EXPECT_EQ(state.LanguageIni->Read("install", "INSTALL.caption", ""), r.text);
        EXPECT_EQ(CurrentLanguageCode(state), r.code);
        // Written back in the same code page.
        state.LanguageIni->Write("Install", "Install.Button1.Caption", r.text);
        // The saved text keeps the existing line and adds the new key after it in the same
        // section, with CRLF endings, all in the row's code page.
        ASSERT_TRUE(SaveLanguageFile(state.LanguageFile, *state.LanguageIni, r.codePage));
        EXPECT_EQ(TempFolder::read(state.LanguageFile),
                  inCodePage("[Install]\r\nInstall.Caption=" + r.text + "\r\nInstall.Button1.Caption=" + r.text + "\r\n",
                             r.charset));
    }
}

// Opening a file that is not there fails, but the state still records the full path it tried, and
// no language code becomes current.
TEST(LanguageFile, MissingFileLoadsNothing) {
    TempFolder home;
    TLanguageState state;
    EXPECT_FALSE(OpenLanguageFile(state, home.path(), "translations/swe.lng"));
    EXPECT_EQ(state.LanguageFile, (home.path() / "translations/swe.lng").string());
    EXPECT_EQ(CurrentLanguageCode(state), "");
}

// The comment line and the blank line survive parsing. The quotes and the spaces around "Hej" are
// removed on read.
TEST(LanguageFile, KeysMatchWithoutCaseAndWritesKeepTheRest) {
    TLanguageIni ini = TLanguageIni::Parse("; comment\r\n[Form1]\r\nForm1.Caption = \"Hej\" \r\n\r\n[Form2]\r\nA=1\r\n");
    EXPECT_EQ(ini.Read("FORM1", "form1.caption", "x"), "Hej");
    EXPECT_EQ(ini.Find("Form3", "A"), std::nullopt);
    ini.Write("form1", "Form1.Label1.Caption", "Etikett");
    ini.Write("Form3", "B", "2");
    ini.Write("Form2", "a", "3");
    // Text() rebuilds each key line as key=value, so the spaced, quoted line comes back bare. A
    // new key goes after its section's last key and before the blank line. A write to "a" changes
    // the stored "A" and keeps its spelling. A section new to the file is appended at the end.
    EXPECT_EQ(ini.Text(), "; comment\r\n[Form1]\r\nForm1.Caption=Hej\r\nForm1.Label1.Caption=Etikett\r\n\r\n[Form2]\r\nA=3\r\n"
                          "[Form3]\r\nB=2\r\n");
}

// Only the numbers 1 to 6 map to codes; 0, 7 and 99 give an empty code.
TEST(LanguageNumbers, MapToCodes) {
    const std::pair<int32_t, const char*> rows[] = {{0, ""}, {1, "swe"}, {2, "nob"}, {3, "fin"}, {4, "dan"},
                                                    {5, "eng"}, {6, "ger"}, {7, ""}, {99, ""}};
    for (const auto& [n, code] : rows) EXPECT_EQ(LanguageCodeForNumber(n), code) << n;
}

// The result is the 1-based position of sub in s at or after offset, or 0. In "xxabab", offset 1
// finds position 3 and offset 4 finds 5. An offset of 3 finds the match that starts there. Offset
// 6 leaves too little room for "ab", but "b" is found at 6. An empty sub or s, an offset below 1
// or past the end, and a sub longer than s all give 0.
TEST(FastPosEx, FindsFromTheOffset) {
    struct Row {
        const char* sub;
        const char* s;
        int32_t offset, result;
    };
    const Row rows[] = {
        {"ab", "xxabab", 1, 3}, {"ab", "xxabab", 4, 5}, {"ab", "xxabab", 6, 0}, {"ab", "xxabab", 3, 3},
        {"", "xxabab", 1, 0},   {"ab", "", 1, 0},       {"ab", "xxabab", 0, 0}, {"ab", "xxabab", -3, 0},
        {"ab", "xxabab", 99, 0}, {"xxababx", "xxabab", 1, 0}, {"b", "xxabab", 6, 6},
    };
    for (const Row& r : rows) EXPECT_EQ(FastPosEx(r.sub, r.s, r.offset), r.result) << r.sub << " " << r.offset;
}

TEST(VersionInfo, TheBlockIsFoundAndAFileWithoutOneLeavesTheRecord) {
    using namespace std::string_literals;
    TVersionRec rec;
    // The s suffix builds the std::string from the literal's full length, so the embedded zero
    // bytes stay in it.
    const std::string bytes = "\x7f" "ELF..InternalName=\0..;FileVersion=\0junk InternalName=satio;FileVersion=1.2.3.0\0tail"s;
    // The first InternalName/FileVersion pair has empty values and is not the one taken; the
    // filled pair after it is.
    ASSERT_TRUE(ParseVersionBlock(rec, bytes));
    EXPECT_EQ(rec.InternalName, "satio");
    EXPECT_EQ(rec.FileVersion, "1.2.3.0");
    TempFolder home;
    TVersionRec kept;
    kept.FileVersion = "unchanged";
    // A file without a block and a missing file both return false and leave the record as it was.
    EXPECT_FALSE(ReadVersionInfo(kept, home.write("plain.bin", "no block here")));
    EXPECT_FALSE(ReadVersionInfo(kept, home.file("missing.bin")));
    EXPECT_EQ(kept.FileVersion, "unchanged");
    EXPECT_TRUE(ReadVersionInfo(kept, home.write("mod.so", bytes)));
    EXPECT_EQ(kept.FileVersion, "1.2.3.0");
}

}  // namespace

namespace {

// The libraries this test has loaded carry their version blocks.
TEST(VersionInfo, OurLibrariesCarryTheirBlocks) {
    // Each line of this process's memory map that names a file ends in its path, starting at the
    // line's first '/'.
    std::ifstream maps("/proc/self/maps");
    std::string line;
    std::map<std::string, std::string> found;
    while (std::getline(maps, line)) {
        const size_t slash = line.find('/');
        if (slash == std::string::npos) continue;
        const std::string path = line.substr(slash);
        // The library's name may appear anywhere in the path; a library mapped in several lines is
        // recorded again with the same path.
        for (const char* lib : {"libsatio.so", "libcorrfeed.so"})
            if (path.find(lib) != std::string::npos) found[lib] = path;
    }
    const std::pair<const char*, const char*> expected[] = {{"libsatio.so", "libSatio"}, {"libcorrfeed.so", "VexaNtripClientLib"}};
    // Both libraries must be loaded, carry a block with the expected internal name and give a file
    // version that is not empty.
    for (const auto& [lib, name] : expected) {
        ASSERT_TRUE(found.count(lib)) << lib << " is not loaded";
        TVersionRec rec;
        ASSERT_TRUE(ReadVersionInfo(rec, found[lib])) << found[lib];
        EXPECT_EQ(rec.InternalName, name);
        EXPECT_FALSE(rec.FileVersion.empty());
    }
}

}  // namespace
