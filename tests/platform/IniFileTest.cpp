#include "IniFile.h"

#include "../tervio/support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using platform::IniFile;

namespace {

TEST(IniFile, PrivateProfileSemantics) {
    TempFolder dir;
    const std::string p = dir.write("a.ini",
                                    "; comment\r\n[Common]\r\n  GpsType = 12  \r\nQuoted=\"  x \"\r\nEmpty=\r\n"
                                    "GpsType=13\r\n[common]\r\nOther=1\r\n[Com]\r\nBaud=9600\r\nnot a key line\r\n");
    EXPECT_EQ(IniFile::readString(p, "COMMON", "gpstype", "d"), "12") << "case-insensitive, first match, trimmed";
    EXPECT_EQ(IniFile::readString(p, "Common", "Quoted", "d"), "  x ") << "one pair of quotes removed";
    EXPECT_EQ(IniFile::readString(p, "Common", "Empty", "d"), "");
    EXPECT_EQ(IniFile::readString(p, "Common", "Other", "d"), "d") << "only the first section of a name is read";
    EXPECT_EQ(IniFile::readString(p, "Com", "Baud", "d", 2), "96") << "cut to the buffer";
    EXPECT_EQ(IniFile::readString(p, "Missing", "Baud", "dflt", 3), "dfl");
    EXPECT_EQ(IniFile::readString(dir.file("none.ini"), "S", "K", "x"), "x");
    EXPECT_EQ(IniFile::sections(p), (std::vector<std::string>{"Common", "common", "Com"}));
    EXPECT_EQ(IniFile::keys(p, "common"), (std::vector<std::string>{"GpsType", "Quoted", "Empty"}));
}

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

    ASSERT_TRUE(IniFile::deleteKey(p, "B", "k1"));
    ASSERT_TRUE(IniFile::deleteSection(p, "a"));
    EXPECT_EQ(TempFolder::read(p), "[B]\r\nK2=2\r\n\r\n");
}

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

}  // namespace
