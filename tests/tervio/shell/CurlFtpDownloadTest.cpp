// Fetching a project from real FTP servers on loopback (pyftpdlib with and without MLST, vsftpd with
// its plain listing, and a hostile pyftpdlib), the listing rules, and what a failed download leaves
// behind.
#include "CurlFtpDownload.h"

#include "../support/FtpPeer.h"
#include "../support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <memory>
#include <ostream>

namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

// Lines split at CRLF or LF, and blank, whitespace-only, "." and ".." lines are dropped. A line
// with facts before "; " keeps its name only when the type is dir, compared without case, and the
// spaces before that name are dropped. A plain line keeps any name, but a name holding a slash or
// backslash is dropped in both forms.
TEST(FtpListing, Parser) {
    const std::pair<std::string, Names> cases[] = {
        {"Site7", Names{"Site7"}},
        {"", Names{}},
        {"a\r\n.\r\n..\r\n  \r\n\r\nb c\r\n", Names{"a", "b c"}},
        {"a\n.\n..\n\nb c\n", Names{"a", "b c"}},
        {"type=dir;modify=20260101;perm=el; Site7\r\ntype=file;size=3; a.dxf\r\nType=Dir;perm=el;  North\r\n"
         "type=cdir; .\r\ntype=pdir; ..\r\n",
         Names{"Site7", "North"}},
        {"../x.dxf\r\na/b.dxf\r\ntype=dir; ..\r\ntype=dir; a\\b\r\nok.dxf\r\n", Names{"ok.dxf"}},
    };
    for (const auto& [listing, names] : cases) EXPECT_EQ(ParseFtpListing(listing), names) << listing;
}

// Only .dxf and .prm files are fetched here; logs, ini files, the points log and names without an
// extension are not. Kept local names, such as the points log, ini files, "a.log.bak" and "ab",
// stay when a project is fetched. Each byte that is not valid UTF-8 in a name becomes "_".
TEST(FtpListing, DownloadAndKeepRules) {
    const std::pair<const char*, bool> fetched[] = {
        {"a.dxf", true}, {"b.LOG", false}, {"c.ini", false}, {"PointsLog.Csv", false}, {"README", false}, {"x.prm", true}};
    for (const auto& [name, want] : fetched) EXPECT_EQ(IsDownloadedName(name), want) << name;
    const std::pair<const char*, bool> kept[] = {
        {"PointsLog.csv", true}, {"side.INI", true}, {"a.log.bak", true}, {"ab", true}, {"a.dxf", false}, {"Main.VL1", false}};
    for (const auto& [name, want] : kept) EXPECT_EQ(IsKeptLocalName(name), want) << name;
    EXPECT_EQ(LocalName("Työmaa"), "Työmaa");
    EXPECT_EQ(LocalName("T\xF6maa\xC3"), "T_maa_");
}

// Each test gets a server folder that the peer serves and a local folder holding Road. shown
// collects every message the download reports, and start skips the test when the server program is
// not installed.
class FtpDownload : public ::testing::Test {
protected:
    void start(ftppeer::Kind kind = ftppeer::Kind::Pyftpdlib, const std::vector<std::string>& flags = {}) {
        if (!ftppeer::available(kind)) GTEST_SKIP() << ftppeer::missing(kind);
        peer = std::make_unique<ftppeer::FtpPeer>(kind);
        std::string error;
        ASSERT_TRUE(peer->start(server.path().string(), error, flags)) << error;
    }
    TFtpParams params() const { return TFtpParams{"", "", peer->host(), peer->user(), peer->password()}; }
    std::string road() const { return local.file("Road"); }
    std::vector<std::string> shown;
    TFtpProjectDownload download() {
        return TFtpProjectDownload(params(), [this](const std::string& s) { shown.push_back(s); });
    }
    // The names are sorted so the comparisons do not depend on directory order.
    Names localFiles(const std::string& folder) const {
        Names n;
        for (const auto& e : fs::directory_iterator(folder)) n.push_back(e.path().filename().string());
        std::sort(n.begin(), n.end());
        return n;
    }
    TempFolder server, local;
    std::unique_ptr<ftppeer::FtpPeer> peer;
};

// A server, how it is started, and what its FEAT reply offers. vsftpd offers no MLST, so the
// folder and file lists come from the plain name listing.
struct ServerCase {
    ftppeer::Kind Kind;
    std::vector<std::string> Flags;
    bool Utf8, Mlst;
};
void PrintTo(const ServerCase& c, std::ostream* os) {
    *os << ftppeer::kindName(c.Kind);
    for (const std::string& f : c.Flags) *os << ' ' << f;
}
// Test names take the kind and only the letters and digits of the flags, so "--no-mlst" adds
// "nomlst"; GoogleTest accepts only such characters in parameter names.
std::string CaseName(const ::testing::TestParamInfo<ServerCase>& info) {
    std::string n = ftppeer::kindName(info.param.Kind);
    for (const std::string& f : info.param.Flags)
        for (char c : f)
            if (std::isalnum(static_cast<unsigned char>(c))) n += c;
    return n;
}

class FtpDownloadFrom : public FtpDownload, public ::testing::WithParamInterface<ServerCase> {
protected:
    void SetUp() override { start(GetParam().Kind, GetParam().Flags); }
};

INSTANTIATE_TEST_SUITE_P(Servers, FtpDownloadFrom,
                         ::testing::Values(ServerCase{ftppeer::Kind::Pyftpdlib, {}, true, true},
                                           ServerCase{ftppeer::Kind::Pyftpdlib, {"--no-mlst"}, true, false},
                                           ServerCase{ftppeer::Kind::Vsftpd, {}, false, false}),
                         CaseName);

// Utf8 and Mlst report what Probe found. Of a.dxf, b.LOG and c.ini, only a.dxf is fetched. The
// local old.dxf goes, while PointsLog.csv, side.ini and run.log stay.
TEST_P(FtpDownloadFrom, FetchesDesignFilesAndKeepsTheLocalLogs) {
    server.write("Projects/Site7/a.dxf", "0\r\nSECTION\r\n");
    server.write("Projects/Site7/b.LOG", "log");
    server.write("Projects/Site7/c.ini", "[x]");
    server.write("Projects/North/n.kof", "k");
    fs::create_directories(server.file("Projects/North/sub.d"));
    local.write("Road/Site7/PointsLog.csv", "mine");
    local.write("Road/Site7/old.dxf", "old");
    local.write("Road/Site7/side.ini", "[Messages]");
    local.write("Road/Site7/run.log", "l");
    TFtpProjectDownload d = download();
    d.Probe();
    EXPECT_EQ(d.Utf8(), GetParam().Utf8);
    EXPECT_EQ(d.Mlst(), GetParam().Mlst);
    Names folders;
    ASSERT_TRUE(d.ListFolders(folders)) << (shown.empty() ? "" : shown.back());
    EXPECT_EQ(folders, (Names{"North", "Site7"}));
    ASSERT_TRUE(d.Download("Site7", road())) << shown.back();
    EXPECT_EQ(shown.back(), "Download complete!");
    EXPECT_EQ(localFiles(road() + "/Site7"), (Names{"PointsLog.csv", "a.dxf", "run.log", "side.ini"}));
    EXPECT_EQ(TempFolder::read(road() + "/Site7/a.dxf"), "0\r\nSECTION\r\n");
    EXPECT_EQ(TempFolder::read(road() + "/Site7/PointsLog.csv"), "mine");
    EXPECT_EQ(localFiles(road()), (Names{"Site7"})) << "no staging folder stays behind";
}

// On every server, including vsftpd, which offers no UTF8, the non-ASCII name with a space must
// come back unchanged and serve as the local folder name.
TEST_P(FtpDownloadFrom, NonAsciiFolderName) {
    server.write("Projects/Työmaa Ä/plan.dxf", "p");
    TFtpProjectDownload d = download();
    d.Probe();
    Names folders;
    ASSERT_TRUE(d.ListFolders(folders));
    ASSERT_EQ(folders, (Names{"Työmaa Ä"}));
    fs::create_directories(road());
    ASSERT_TRUE(d.Download(folders[0], road())) << shown.back();
    EXPECT_EQ(TempFolder::read(road() + "/Työmaa Ä/plan.dxf"), "p");
}

// Only Site7 is listed, and "..", "../Road", "a/b" and an empty name all fail. Files beside Road
// and inside it stay as they were, and Site7 ends with good.dxf alone.
TEST_F(FtpDownload, HostileNamesWriteAndDeleteNothingOutsideTheRoadFolder) {
    start(ftppeer::Kind::Pyftpdlib, {"--hostile"});
    server.write("Projects/Site7/good.dxf", "g");
    server.write("Projects/x.dxf", "outside");
    local.write("x.dxf", "precious");
    local.write("Road/x.dxf", "precious too");
    local.write("Road/Site7/old.dxf", "old");
    TFtpProjectDownload d = download();
    d.Probe();
    Names folders;
    ASSERT_TRUE(d.ListFolders(folders));
    EXPECT_EQ(folders, (Names{"Site7"}));
    for (const char* name : {"..", "../Road", "a/b", ""}) {
        EXPECT_FALSE(d.Download(name, road())) << name;
    }
    ASSERT_TRUE(d.Download("Site7", road())) << shown.back();
    EXPECT_EQ(localFiles(road() + "/Site7"), (Names{"good.dxf"}));
    EXPECT_EQ(TempFolder::read(local.file("x.dxf")), "precious");
    EXPECT_EQ(TempFolder::read(local.file("Road/x.dxf")), "precious too");
    EXPECT_EQ(localFiles(road()), (Names{"Site7", "x.dxf"}));
    EXPECT_EQ(localFiles(local.path().string()), (Names{"Road", "x.dxf"}));
}

TEST_P(FtpDownloadFrom, FailuresLeaveTheLocalProjectAsItWas) {
    // Two files of 4 << 20 = 4194304 bytes each keep the transfer running when the progress
    // callback stops the server.
    server.write("Projects/Site7/a.dxf", std::string(4 << 20, 'a'));
    server.write("Projects/Site7/b.dxf", std::string(4 << 20, 'b'));
    server.write("Projects/Empty/c.csv", "c");
    local.write("Road/Site7/old.dxf", "old");
    local.write("Road/Empty/e.dxf", "e");
    const Names before{"old.dxf"};

    // A refused login, an empty server folder, a missing one.
    {
        TFtpProjectDownload d(TFtpParams{"", "", peer->host(), peer->refusedUser(), peer->refusedPassword()},
                              [this](const std::string& s) { shown.push_back(s); });
        Names folders;
        EXPECT_FALSE(d.ListFolders(folders));
        EXPECT_FALSE(d.Download("Site7", road()));
        EXPECT_EQ(shown.back().find("wrong"), std::string::npos) << "the password is never shown";
    }
    TFtpProjectDownload d = download();
    // Empty holds only c.csv, which is not fetched, so the download reports an empty folder and
    // leaves the local e.dxf in place.
    EXPECT_FALSE(d.Download("Empty", road()));
    EXPECT_EQ(shown.back(), "FTP-Folder is empty?");
    EXPECT_EQ(localFiles(road() + "/Empty"), (Names{"e.dxf"}));
    EXPECT_FALSE(d.Download("Missing", road()));
    EXPECT_FALSE(fs::exists(road() + "/Missing"));

    // The server goes away while the first file is under way.
    bool stopped = false;
    // The third argument receives the progress. After the first bytes arrive it stops the server
    // once, so the download fails mid-file and the local Site7 must still hold only old.dxf.
    TFtpProjectDownload cut(params(), [this](const std::string& s) { shown.push_back(s); },
                            [&](int64_t, int64_t done) {
                                if (!stopped && done > 0) {
                                    stopped = true;
                                    peer->stop();
                                }
                            });
    EXPECT_FALSE(cut.Download("Site7", road()));
    EXPECT_TRUE(stopped);
    EXPECT_EQ(localFiles(road() + "/Site7"), before);
    EXPECT_EQ(localFiles(road()), (Names{"Empty", "Site7"}));
}

// FtpOptions returns shared settings, so the low-speed time-out is cut to 1 s here and the saved
// copy is put back at the end. Against the silent peer, the probe, the listing and the download
// must all end within the scaled 30 s.
TEST(FtpDownloadSilent, EndsWithAnErrorWithinTheTimeOut) {
    ftppeer::SilentPeer silent;
    const TFtpOptions saved = FtpOptions();
    FtpOptions().LowSpeedTimeS = 1;
    TempFolder local;
    fs::create_directories(local.file("Road/Site7"));
    std::vector<std::string> shown;
    TFtpProjectDownload d(TFtpParams{"", "", silent.host(), "u", "p"}, [&](const std::string& s) { shown.push_back(s); });
    const auto start = std::chrono::steady_clock::now();
    d.Probe();
    Names folders;
    EXPECT_FALSE(d.ListFolders(folders));
    EXPECT_FALSE(d.Download("Site7", local.file("Road")));
    EXPECT_LT(std::chrono::steady_clock::now() - start, testwait::scaled(std::chrono::seconds(30)));
    FtpOptions() = saved;
}

}  // namespace
