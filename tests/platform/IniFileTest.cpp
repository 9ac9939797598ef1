/*
 * Tests `IniFile`, whose static functions read and rewrite settings files by path. It covers
 * lookups by section and key, writes and deletions, and batches. A batch, opened with `beginBatch`
 * and closed with `endBatch`, holds the file in memory and writes it once at its end. Further
 * checks cover the file mode kept on rewrite and `readProblem`, which reports a path that cannot
 * be read as a file. `parseCount` counts parses of a file, which lets a test prove a batch read
 * the file once.
 */
#include "IniFile.h"

#include "../tervio/support/TempFolder.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using platform::IniFile;

namespace {

// Names match in any case, and the first of two GpsType keys wins, trimmed to "12". Only the first
// section named common is searched, yet `sections()` lists both spellings. `keys()` lists a
// repeated key once.
TEST(IniFile, PrivateProfileSemantics) {
    TempFolder dir;
    const std::string p = dir.write("a.ini",
                                    "; comment\r\n[Common]\r\n  GpsType = 12  \r\nQuoted=\"  x \"\r\nEmpty=\r\n"
                                    "GpsType=13\r\n[common]\r\nOther=1\r\n[Com]\r\nBaud=9600\r\nnot a key line\r\n");
    EXPECT_EQ(IniFile::readString(p, "COMMON", "gpstype", "d"), "12") << "case-insensitive, first match, trimmed";
    EXPECT_EQ(IniFile::readString(p, "Common", "Quoted", "d"), "  x ") << "one pair of quotes removed";
    EXPECT_EQ(IniFile::readString(p, "Common", "Empty", "d"), "");
    EXPECT_EQ(IniFile::readString(p, "Common", "Other", "d"), "d") << "only the first section of a name is read";
    // The last argument caps the result, value or default alike: "9600" becomes "96" and "dflt"
    // becomes "dfl".
    EXPECT_EQ(IniFile::readString(p, "Com", "Baud", "d", 2), "96") << "cut to the buffer";
    EXPECT_EQ(IniFile::readString(p, "Missing", "Baud", "dflt", 3), "dfl");
    EXPECT_EQ(IniFile::readString(dir.file("none.ini"), "S", "K", "x"), "x");
    EXPECT_EQ(IniFile::sections(p), (std::vector<std::string>{"Common", "common", "Com"}));
    EXPECT_EQ(IniFile::keys(p, "common"), (std::vector<std::string>{"GpsType", "Quoted", "Empty"}));
}

// "b" finds [B] in any case, so K2 lands after k1. Writing K1 replaces the value but keeps the
// stored spelling "k1". A new section follows a blank line, and lines end in CRLF.
TEST(IniFile, WritesKeepOrderAndCreateWhatIsMissing) {
    TempFolder dir;
    const std::string p = dir.file("new.ini");
    ASSERT_TRUE(IniFile::writeString(p, "B", "k1", "1"));
    ASSERT_TRUE(IniFile::writeString(p, "A", "k", "x"));
    ASSERT_TRUE(IniFile::writeString(p, "b", "K2", "2"));
    ASSERT_TRUE(IniFile::writeString(p, "B", "K1", "one"));
    EXPECT_EQ(TempFolder::read(p), "[B]\r\nk1=one\r\nK2=2\r\n\r\n[A]\r\nk=x\r\n");
    struct stat st {};
    ASSERT_EQ(::stat(p.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "settings may hold secrets";

    // `deleteSection` matches "a" to [A] in any case and removes its lines. The blank line before
    // it stays.
    ASSERT_TRUE(IniFile::deleteKey(p, "B", "k1"));
    ASSERT_TRUE(IniFile::deleteSection(p, "a"));
    EXPECT_EQ(TempFolder::read(p), "[B]\r\nK2=2\r\n\r\n");
}

// A rewrite turns LF endings into CRLF, keeps comment and other lines in place, and keeps the
// existing mode 0644.
TEST(IniFile, ExistingFileKeepsItsModeAndForeignLines) {
    TempFolder dir;
    const std::string p = dir.write("old.ini", "[S]\nK=1\n; keep me\nX=2\n");
    ::chmod(p.c_str(), 0644);
    ASSERT_TRUE(IniFile::writeString(p, "S", "K", "5"));
    EXPECT_EQ(TempFolder::read(p), "[S]\r\nK=5\r\n; keep me\r\nX=2\r\n");
    struct stat st {};
    ::stat(p.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    EXPECT_FALSE(IniFile::writeString(dir.file("no/such/folder.ini"), "S", "K", "1"));
}

// Inside a batch the file is read once and not touched until the batch ends; then every change
// reaches it in one rewrite that keeps the file's mode (0600 for a new file).
TEST(IniFile, BatchReadsOnceAndWritesOnceAtItsEnd) {
    TempFolder dir;
    struct Row {
        const char* what;
        std::optional<std::string> before;  // nothing: no file yet
        unsigned mode;                      // of an existing file
    };
    // A new file gets mode 0600, while an existing file keeps its 0640.
    const Row rows[] = {{"new file", std::nullopt, 0600}, {"existing file", "[S]\r\nK=1\r\n[T]\r\nX=2\r\n", 0640}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const std::string p = dir.file(std::string(r.what) + ".ini");
        if (r.before) {
            dir.write(std::string(r.what) + ".ini", *r.before);
            ::chmod(p.c_str(), r.mode);
        }
        // The count before the batch, so the difference below counts only this batch's parses.
        const uint64_t parses = IniFile::parseCount();
        IniFile::beginBatch(p);
        // Two begins need two ends. The first `endBatch` leaves the file as it was, and only the
        // second writes it.
        IniFile::beginBatch(p);  // batches nest
        EXPECT_TRUE(IniFile::writeString(p, "S", "K", "5"));
        EXPECT_EQ(IniFile::readString(p, "s", "k", "d"), "5");
        EXPECT_TRUE(IniFile::writeString(p, "New", "A", "b"));
        EXPECT_TRUE(IniFile::deleteKey(p, "T", "X"));
        // The deletion shows at once in memory: [T] has no keys left.
        EXPECT_EQ(IniFile::keys(p, "T"), std::vector<std::string>{});
        EXPECT_TRUE(IniFile::endBatch(p));
        EXPECT_EQ(TempFolder::read(p), r.before.value_or("")) << "nothing reaches the file before the batch ends";
        EXPECT_TRUE(IniFile::endBatch(p));
        // The whole batch, reads included, parsed the file exactly once.
        EXPECT_EQ(IniFile::parseCount() - parses, 1u);
        // In the existing file, [T] stays with X gone, and a blank line separates it from the
        // appended [New].
        const std::string expected = r.before ? "[S]\r\nK=5\r\n[T]\r\n\r\n[New]\r\nA=b\r\n" : "[S]\r\nK=5\r\n\r\n[New]\r\nA=b\r\n";
        EXPECT_EQ(TempFolder::read(p), expected);
        struct stat st {};
        ASSERT_EQ(::stat(p.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, r.mode);
    }
}

// Writes into the copy held in memory must read back the same once the file is written and read
// again, whatever the names and values hold.
TEST(IniFile, BatchAnswersWhatTheFileAnswersAfterwards) {
    TempFolder dir;
    // The start holds comments, a blank line, two sections named common in different case, and a
    // line "[x=1" inside [Com].
    const std::string start = "; head\r\n[Common]\r\nA=1\r\n; note\r\n\r\n[common]\r\nB=2\r\n[Com]\r\n[x=1\r\nBaud=9600\r\n";
    struct Write {
        const char* section;
        const char* key;
        const char* value;
    };
    // Names and values hold brackets, newlines, '=', ';', padding, quotes and empty strings.
    // Whatever the file makes of them, the batch must answer the same.
    const Write writes[] = {
        {"Common", "A", "2"},           {"Common", "C", "new"},      {"Com", "[x", "y]"},
        {"Com", "k", "two\nlines"},     {"a]b", "K", "v"},           {"Fresh", "k=v", "w"},
        {"Fresh", " padded ", " x "},   {"Com", ";comment", "1"},   {"Lines\n[Common]", "A", "9"},
        {"", "", "empty names"},        {"Com", "Baud", "\"19200\""}, {"COMMON", "b", "3"},
    };
    const std::string inBatch = dir.write("batch.ini", start);
    const std::string direct = dir.write("direct.ini", start);
    IniFile::beginBatch(inBatch);
    for (const Write& w : writes) {
        IniFile::writeString(inBatch, w.section, w.key, w.value);
        IniFile::writeString(direct, w.section, w.key, w.value);
    }
    // Every section and key, read back by name, as "section|key|value".
    const auto answers = [](const std::string& p) {
        std::vector<std::string> out;
        for (const auto& section : IniFile::sections(p))
            for (const auto& key : IniFile::keys(p, section))
                out.push_back(section + "|" + key + "|" + IniFile::readString(p, section, key, "?"));
        return out;
    };
    // Taken before the batch ends, so these answers come from memory.
    const std::vector<std::string> held = answers(inBatch);
    EXPECT_TRUE(IniFile::endBatch(inBatch));
    EXPECT_EQ(held, answers(direct)) << "memory answers as the file written one key at a time";
    EXPECT_EQ(answers(inBatch), held);
    // The batch's single rewrite must give byte for byte the file that key-by-key writes gave.
    EXPECT_EQ(TempFolder::read(inBatch), TempFolder::read(direct));
}

// What stands where the file should be but cannot be read (a folder, a FIFO) is reported, read as
// empty, and never written over; a FIFO does not stop the reader.
TEST(IniFile, SomethingThatIsNotAReadableFileIsReportedAndNeverWrittenOver) {
    TempFolder dir;
    struct Row {
        const char* what;
        std::function<std::string(const TempFolder&)> make;
        std::string problem;
    };
    // A folder and a FIFO in place of the settings file, both reported as not a regular file.
    const Row rows[] = {
        {"folder", [](const TempFolder& d) { std::filesystem::create_directory(d.path() / "a.ini"); return d.file("a.ini"); },
         "is not a regular file"},
        {"FIFO", [](const TempFolder& d) { ::mkfifo(d.file("b.ini").c_str(), 0600); return d.file("b.ini"); },
         "is not a regular file"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const std::string p = r.make(dir);
        EXPECT_EQ(IniFile::readProblem(p), std::optional<std::string>(r.problem));
        EXPECT_EQ(IniFile::readString(p, "S", "K", "d"), "d");
        // The write is refused both alone and in a batch, yet `endBatch` still returns true.
        EXPECT_FALSE(IniFile::writeString(p, "S", "K", "1"));
        IniFile::beginBatch(p);
        EXPECT_FALSE(IniFile::writeString(p, "S", "K", "1"));
        EXPECT_TRUE(IniFile::endBatch(p));
        struct stat st {};
        // `lstat` checks the thing at the path itself, which must still not be a regular file.
        ASSERT_EQ(::lstat(p.c_str(), &st), 0);
        EXPECT_FALSE(S_ISREG(st.st_mode)) << "still what it was";
    }
    // A missing file and an empty readable file are no problem.
    EXPECT_EQ(IniFile::readProblem(dir.file("none.ini")), std::nullopt);
    EXPECT_EQ(IniFile::readProblem(dir.write("ok.ini", "")), std::nullopt);
    // Root can read a file despite mode 0200, so the unreadable case only holds for other users.
    if (::geteuid() != 0) {
        const std::string locked = dir.write("locked.ini", "[S]\r\nK=keep\r\n");
        ::chmod(locked.c_str(), 0200);
        EXPECT_TRUE(IniFile::readProblem(locked).has_value());
        // The unreadable file is not rewritten, so its content survives, as the read after `chmod`
        // 0600 shows.
        EXPECT_FALSE(IniFile::writeString(locked, "S", "K", "1"));
        ::chmod(locked.c_str(), 0600);
        EXPECT_EQ(TempFolder::read(locked), "[S]\r\nK=keep\r\n");
    }
}

}  // namespace
