// The stream entries and their file, over fixture texts.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

#include "IniFile.h"
#include "ServerInfo.h"
#include "ToolEnv.h"
#include "satio.h"

namespace {

// Each test gets its own ToolEnv, so `path` lies in a fresh temporary config folder. `path` is
// declared after `env` and so is initialised after it; swapping the two members would call
// `configHome()` on an unbuilt object.
class ServerIni : public ::testing::Test {
protected:
    // The temporary stream truncates the file and is flushed and closed at the end of the
    // statement, so the next read sees exactly `text`.
    void write(const std::string& text) {
        std::ofstream(path) << text;
    }
    std::string list() const { return platform::IniFile::readString(path, "Config", "NtripServers", "<none>"); }
    std::string key(const std::string& section, const std::string& k) const {
        return platform::IniFile::readString(path, section, k, "<none>");
    }
    vexatest::ToolEnv env;
    std::string path = (env.configHome() / "ntripserver.ini").string();
};

// Keeps the entries' order, so one comparison checks both which sections were loaded and in what
// order.
std::vector<std::string> names(const std::vector<std::unique_ptr<vexacfg::ServerInfo>>& entries) {
    std::vector<std::string> n;
    for (const auto& e : entries) n.push_back(e->Name);
    return n;
}

TEST_F(ServerIni, LoadsListedSectionsInListOrder) {
    // The list "A;;B;" holds an empty item and a trailing separator, and [B] precedes [A] in the
    // file. [C] and [D] exist but are unlisted. [B] has only a host name, so its other fields show
    // what a missing key reads as.
    write("[Config]\nNtripServers=A;;B;\n[B]\nHostName=b.example\n[A]\nHostName=a.example\nHostPort=2101\n"
          "Mountpoint=BASE7\nPassword=pw\nAutoConnect=1\nStreamFormat=RTCM3\nIncludeMessages=3;x\n"
          "[C]\nHostName=c.example\n[D]\nHostPort=1\n");
    // "dflt" is the password given to an entry whose section has none, as [B] shows below.
    const auto entries = vexacfg::ReadServerEntries(path, "dflt");
    ASSERT_EQ(names(entries), (std::vector<std::string>{"A", "B"}));
    const auto& a = *entries[0];
    EXPECT_EQ(a.HostPort, "2101");
    EXPECT_EQ(a.Mountpoint, "BASE7");
    EXPECT_EQ(a.Password, "pw");
    EXPECT_TRUE(a.AutoConnect);
    EXPECT_EQ(a.StreamFormat, MsgRtcm3);
    // "3;x" reads as {3, 0}: a piece without digits counts as 0.
    EXPECT_EQ(a.IncludeMessages, (std::vector<std::int32_t>{3, 0}));
    // An absent message list reads as {-1}, while an empty text parses to {} (see
    // FormatsAndNumbers).
    EXPECT_EQ(a.ExcludeMessages, (std::vector<std::int32_t>{-1}));
    const auto& b = *entries[1];
    EXPECT_EQ(b.HostPort, "80");
    EXPECT_EQ(b.Mountpoint, "mount");
    EXPECT_EQ(b.Password, "dflt");
    EXPECT_FALSE(b.AutoConnect);
    EXPECT_EQ(b.StreamFormat, MsgCmr) << "Unknown reads as CMR";
    EXPECT_EQ(b.IncludeMessages, (std::vector<std::int32_t>{-1}));
}

TEST_F(ServerIni, MissingFileGivesNoEntries) {
    EXPECT_TRUE(vexacfg::ReadServerEntries(path + ".absent", "x").empty());
}

// Only exact format names match, in either letter case; combined or spaced names, the empty text
// and "Unknown" all fall to CMR. Numbers skip leading spaces, keep a sign, drop trailing junk and
// empty pieces, and clamp overflow to INT32_MAX.
TEST(ServerIniText, FormatsAndNumbers) {
    struct F {
        const char* text;
        std::uint16_t format;
    };
    for (const F& f : {F{"rtcm 3.x", MsgCmr}, F{"RTCM3", MsgRtcm3}, F{"rtcm3", MsgRtcm3}, F{"NCT", MsgNctRtk},
                       F{"RTCM2", MsgRtcm2}, F{"CMR+RTCM3", MsgCmr}, F{"", MsgCmr}, F{"Unknown", MsgCmr}})
        EXPECT_EQ(vexacfg::ParseStreamFormat(f.text), f.format) << f.text;
    struct N {
        const char* text;
        std::vector<std::int32_t> numbers;
    };
    for (const N& n : {N{"-1", {-1}}, N{"3;x", {3, 0}}, N{" 12abc;-7;+4", {12, -7, 4}}, N{"1005;1077;", {1005, 1077}},
                       N{"99999999999", {INT32_MAX}}, N{"", {}}})
        EXPECT_EQ(vexacfg::ParseMessageNumbers(n.text), n.numbers) << n.text;
}

// Adding an already listed name returns the list as it was, and an added name replaces a trailing
// ';' rather than doubling it. Removal matches whole names only, so "New server 1" leaves "New
// server 10". Removing the last name keeps the separator before it: "A;B;C" − "C" gives "A;B;".
TEST(ServerIniText, ListEditsMatchWholeNames) {
    struct L {
        const char* list;
        const char* name;
        const char* added;
        const char* removed;
    };
    for (const L& l : {L{"A;B", "C", "A;B;C", "A;B"}, L{"A;B;", "C", "A;B;C", "A;B;"}, L{"", "C", "C", ""},
                       L{"A;B;C", "C", "A;B;C", "A;B;"}, L{"A;B;C", "B", "A;B;C", "A;C"},
                       L{"New server 10", "New server 1", "New server 10;New server 1", "New server 10"},
                       L{"New server 1;New server 10", "New server 1", "New server 1;New server 10", "New server 10"}}) {
        EXPECT_EQ(vexacfg::AddToServerList(l.list, l.name), l.added) << l.list << " + " << l.name;
        EXPECT_EQ(vexacfg::RemoveFromServerList(l.list, l.name), l.removed) << l.list << " - " << l.name;
    }
}

// Rejected are the reserved section name "Config" in any case, the list separator ';', section
// brackets, '=', tabs, and any case-insensitive repeat of an existing name. "Configs" and "New
// server 10" pass, so only whole-name clashes count.
TEST(ServerIniText, StreamNamesThatCannotHarmTheFile) {
    const std::vector<std::string> existing{"Base A", "New server 1"};
    for (const char* bad : {"", "Config", "config", "A;B", "[x", "x]", "a=b", "tab\there", "base a", "NEW SERVER 1"})
        EXPECT_FALSE(vexacfg::IsValidStreamName(bad, existing)) << bad;
    for (const char* good : {"Base B", "New server 10", "Rover-ä", "Configs"})
        EXPECT_TRUE(vexacfg::IsValidStreamName(good, existing)) << good;
}

TEST_F(ServerIni, SaveWritesSectionAndListsTheNameOnce) {
    vexacfg::ServerInfo c;
    c.Name = "C";
    c.HostName = "caster";
    c.HostPort = "2101";
    c.Mountpoint = "BASE7";
    c.Password = "secret";
    c.AutoConnect = true;
    c.StreamFormat = MsgCmr;
    // The first save creates the file, lists the name and makes the file readable by its owner
    // alone.
    ASSERT_TRUE(vexacfg::SaveServerEntry(path, c));
    EXPECT_EQ(list(), "C");
    struct stat st{};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "the file holds source passwords";

    // The list here does not name C, yet a [C] section already holds StreamFormat=NCT.
    write("[Config]\nNtripServers=A;B;\n[C]\nStreamFormat=NCT\n");
    // 0xFFFF names no format, so the save must leave the earlier StreamFormat key in place.
    c.StreamFormat = 0xFFFF;
    ASSERT_TRUE(vexacfg::SaveServerEntry(path, c));
    EXPECT_EQ(list(), "A;B;C");
    EXPECT_EQ(key("C", "HostName"), "caster");
    EXPECT_EQ(key("C", "AutoConnect"), "1");
    EXPECT_EQ(key("C", "StreamFormat"), "NCT") << "no format: the earlier key stays";
    EXPECT_EQ(key("C", "IncludeMessages"), "<none>");
    c.StreamFormat = MsgRtcm2;
    c.AutoConnect = false;
    // C is now listed, so saving again must not repeat it; only its keys change.
    ASSERT_TRUE(vexacfg::SaveServerEntry(path, c));
    EXPECT_EQ(list(), "A;B;C");
    EXPECT_EQ(key("C", "StreamFormat"), "RTCM2");
    EXPECT_EQ(key("C", "AutoConnect"), "0");
}

TEST_F(ServerIni, RemoveTakesOutTheNameAndItsSectionOnly) {
    write("[Config]\nNtripServers=New server 1;New server 10\n[New server 1]\nHostName=h1\n"
          "[New server 10]\nHostName=h10\n");
    ASSERT_TRUE(vexacfg::RemoveServerEntry(path, "New server 1"));
    EXPECT_EQ(list(), "New server 10");
    EXPECT_EQ(key("New server 1", "HostName"), "<none>");
    EXPECT_EQ(key("New server 10", "HostName"), "h10");
    // "Config" is not in the list, so the [Config] section and its list survive.
    ASSERT_TRUE(vexacfg::RemoveServerEntry(path, "Config"));
    EXPECT_EQ(list(), "New server 10") << "an unlisted name erases nothing";
}

TEST_F(ServerIni, RefusedWriteIsReported) {
    const std::string folder = (env.configHome() / "ro").string();
    std::filesystem::create_directories(folder);
    // The owner may read and enter the folder but not create files in it.
    std::filesystem::permissions(folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    vexacfg::ServerInfo c;
    c.Name = "C";
    c.HostName = "h";
    // With rights that bypass modes, such as root's, the save would succeed, so the test cannot
    // check a refusal.
    if (::access(folder.c_str(), W_OK) == 0) GTEST_SKIP() << "running with rights that ignore file modes";
    EXPECT_FALSE(vexacfg::SaveServerEntry(folder + "/ntripserver.ini", c));
    // Gives write back so that ToolEnv's removal of the temporary tree can delete this folder.
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
}

}  // namespace
