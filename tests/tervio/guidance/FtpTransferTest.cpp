// The upload of a project's Logs folder and the login test against real FTP servers on loopback
// (pyftpdlib takes uploads; the login test runs on vsftpd too), a server that never answers, and the remote path and listing rules.
#include "FtpTransfer.h"

#include "../support/FtpPeer.h"
#include "../support/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>

namespace {

namespace fs = std::filesystem;

TEST(FtpPaths, RemoteLogsFolderOfAProject) {
    using V = std::vector<std::string>;
    const std::pair<std::string, std::optional<V>> cases[] = {
        {"/home/op/Road/Site7/", V{"Projects", "Site7", "Logs"}},
        {"/home/op/ROAD/Site7", V{"Projects", "Site7", "Logs"}},
        {"/data/road/North/Lot 2/", V{"Projects", "North", "Lot 2", "Logs"}},
        {"/data/Road/", std::nullopt},
        {"/data/Projects/Site7/", std::nullopt},
        {"/data/Roads/Site7/", std::nullopt},
    };
    for (const auto& [folder, path] : cases) EXPECT_EQ(RemoteLogsPath(folder), path) << folder;
}

TEST(FtpPaths, NameListing) {
    EXPECT_EQ(ParseNameListing("a.kof\r\nb.dxf\r\n\r\n.\r\n..\r\n  \r\n../x.dxf\r\na/b.dxf\r\nc\x01.gt\r\nAM1_1-30.kof"),
              (std::vector<std::string>{"a.kof", "b.dxf", "AM1_1-30.kof"}));
    EXPECT_TRUE(ParseNameListing("").empty());
}

// Uploads need a server that takes files: pyftpdlib. The login cases run on vsftpd as well.
class FtpTransfer : public ::testing::Test {
protected:
    virtual ftppeer::Kind kind() const { return ftppeer::Kind::Pyftpdlib; }
    void SetUp() override {
        saved = FtpOptions();
        if (!ftppeer::available(kind())) GTEST_SKIP() << ftppeer::missing(kind());
        peer = std::make_unique<ftppeer::FtpPeer>(kind());
        std::string error;
        ASSERT_TRUE(peer->start(server.path().string(), error)) << error;
    }
    void TearDown() override { FtpOptions() = saved; }
    TFtpParams params() const {
        TFtpParams p;
        p.Folder = local.path().string() + "/Road/Site7/";
        p.Host = peer->host();
        p.User = peer->user();
        p.Password = peer->password();
        return p;
    }
    TFtpParams refused() const {
        TFtpParams p = params();
        p.User = peer->refusedUser();
        p.Password = peer->refusedPassword();
        return p;
    }
    std::string remoteLogs() const { return server.file("Projects/Site7/Logs"); }
    TempFolder server, local;
    std::unique_ptr<ftppeer::FtpPeer> peer;
    TFtpOptions saved;
};

class FtpLogin : public FtpTransfer, public ::testing::WithParamInterface<ftppeer::Kind> {
protected:
    ftppeer::Kind kind() const override { return GetParam(); }
};
INSTANTIATE_TEST_SUITE_P(Servers, FtpLogin, ::testing::Values(ftppeer::Kind::Pyftpdlib, ftppeer::Kind::Vsftpd),
                         [](const ::testing::TestParamInfo<ftppeer::Kind>& i) { return std::string(ftppeer::kindName(i.param)); });

TEST_F(FtpTransfer, UploadsMissingFilesOnceIntoCreatedFolders) {
    local.write("Road/Site7/Logs/M1_1-10_13.12.2026.kof", "points\r\n");
    local.write("Road/Site7/Logs/M1_11-20_13.12.2026.kof", "more\r\n");
    fs::create_directories(local.file("Road/Site7/Logs/sub"));   // folders are not uploaded
    TFtpUploadResult r = FtpUploadLogs(params());
    EXPECT_FALSE(r.Failed) << r.Error;
    EXPECT_EQ(r.Uploaded, 2);
    EXPECT_EQ(TempFolder::read(remoteLogs() + "/M1_1-10_13.12.2026.kof"), "points\r\n");
    EXPECT_EQ(TempFolder::read(remoteLogs() + "/M1_11-20_13.12.2026.kof"), "more\r\n");
    EXPECT_FALSE(fs::exists(remoteLogs() + "/sub"));
    r = FtpUploadLogs(params());
    EXPECT_FALSE(r.Failed) << r.Error;
    EXPECT_EQ(r.Uploaded, 0) << "a second run finds everything there";
}

TEST_F(FtpTransfer, ANameInsideAnotherIsStillUploaded) {
    fs::create_directories(remoteLogs());
    std::ofstream(remoteLogs() + "/AM1_1-30_13.12.2026.kof") << "other machine";
    local.write("Road/Site7/Logs/M1_1-30_13.12.2026.kof", "mine");
    const TFtpUploadResult r = FtpUploadLogs(params());
    EXPECT_FALSE(r.Failed) << r.Error;
    EXPECT_EQ(r.Uploaded, 1);
    EXPECT_EQ(TempFolder::read(remoteLogs() + "/M1_1-30_13.12.2026.kof"), "mine");
}

TEST_P(FtpLogin, LoginTestAndRefusedLogins) {
    EXPECT_EQ(TestFtpLogin(params()), 1);
    EXPECT_EQ(TestFtpLogin(refused()), 0);
    local.write("Road/Site7/Logs/a.kof", "a");
    const TFtpUploadResult r = FtpUploadLogs(refused());
    EXPECT_TRUE(r.Failed);
    EXPECT_TRUE(r.LoginFailed);
    EXPECT_EQ(r.Error.find("wrong"), std::string::npos) << "the password is never in a message";
    FtpOptions().NetworkUp = [](const std::string&) { return false; };
    EXPECT_EQ(TestFtpLogin(params()), -1);
    EXPECT_TRUE(FtpUploadLogs(params()).Failed);
    EXPECT_FALSE(fs::exists(remoteLogs() + "/a.kof"));
}

TEST_F(FtpTransfer, AFolderOutsideRoadUploadsNothing) {
    TFtpParams p = params();
    p.Folder = local.path().string() + "/Projects/Site7/";
    local.write("Projects/Site7/Logs/a.kof", "a");
    const TFtpUploadResult r = FtpUploadLogs(p);
    EXPECT_TRUE(r.Failed);
    EXPECT_TRUE(fs::is_empty(server.path()));
}

TEST(FtpSilentServer, EndsWithAnErrorWithinTheTimeOut) {
    ftppeer::SilentPeer silent;
    const TFtpOptions saved = FtpOptions();
    FtpOptions().LowSpeedTimeS = 1;
    TempFolder local;
    local.write("Road/Site7/Logs/a.kof", "a");
    TFtpParams p;
    p.Folder = local.path().string() + "/Road/Site7/";
    p.Host = silent.host();
    p.User = "u";
    p.Password = "p";
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(TestFtpLogin(p), 0);
    EXPECT_TRUE(FtpUploadLogs(p).Failed);
    EXPECT_LT(std::chrono::steady_clock::now() - start, testwait::scaled(std::chrono::seconds(20)));
    FtpOptions() = saved;
}

}  // namespace
