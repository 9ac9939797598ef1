// The upload of a project's Logs folder and the login test against real FTP servers on loopback
// (pyftpdlib takes uploads; the login test runs on vsftpd too), a server that never answers, and the remote path and listing rules.
#include "FtpTransfer.h"

#include "../support/FtpPeer.h"
#include "../support/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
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

// 511 bytes of every byte value, the size of the export that broke on the line.
std::string exportBytes() {
    std::string s;
    for (int i = 0; i < 511; ++i) s.push_back(static_cast<char>((i * 37 + 11) & 0xff));
    return s;
}

// A server whose transfers break: the data connection closed after 60 bytes (426 on the control
// connection), or no longer read after 60 bytes while the control connection stays open and silent.
// The first upload fails within the time-outs and leaves nothing under the export's name; the next
// one stores the whole file.
class FtpBrokenTransfer : public FtpTransfer, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override {
        saved = FtpOptions();
        if (!ftppeer::available()) GTEST_SKIP() << ftppeer::missing(ftppeer::Kind::Pyftpdlib);
        peer = std::make_unique<ftppeer::FtpPeer>();
        std::string error;
        ASSERT_TRUE(peer->start(server.path().string(), error, {GetParam(), "60"})) << error;
    }
};
INSTANTIATE_TEST_SUITE_P(Breaks, FtpBrokenTransfer, ::testing::Values("--drop-after", "--stall-after"),
                         [](const ::testing::TestParamInfo<const char*>& i) {
                             return std::string(i.param) == "--drop-after" ? "Dropped" : "Stalled";
                         });

TEST_P(FtpBrokenTransfer, NeverLeavesAPartUnderTheNameAndTheRetrySendsTheWholeFile) {
    FtpOptions().LowSpeedTimeS = 2;
    const std::string name = "M1_1-10_13.12.2026.kof", bytes = exportBytes();
    local.write("Road/Site7/Logs/" + name, bytes);
    std::atomic<bool> stop{false};
    auto first = std::async(std::launch::async, [&] { return FtpUploadLogs(params(), &stop); });
    const bool ended = first.wait_for(testwait::scaled(std::chrono::seconds(20))) == std::future_status::ready;
    stop = true;   // ends a transfer that hangs, so that the test can end
    ASSERT_TRUE(ended) << "the broken transfer ends by the time-outs";
    const TFtpUploadResult r = first.get();
    EXPECT_TRUE(r.Failed);
    EXPECT_EQ(r.Uploaded, 0);
    EXPECT_NE(r.Error.find(name), std::string::npos) << r.Error;
    EXPECT_FALSE(fs::exists(remoteLogs() + "/" + name)) << "no part under the export's name";
    EXPECT_EQ(fs::file_size(remoteLogs() + "/" + UploadTempName(name)), 60u) << "the break happened where meant";

    const TFtpUploadResult again = FtpUploadLogs(params());
    EXPECT_FALSE(again.Failed) << again.Error;
    EXPECT_EQ(again.Uploaded, 1);
    EXPECT_EQ(TempFolder::read(remoteLogs() + "/" + name), bytes);
    EXPECT_FALSE(fs::exists(remoteLogs() + "/" + UploadTempName(name)));
}

// What a broken transfer of an earlier run left under the file's own name is shorter than the
// local file and is sent again; a file the server holds whole (or longer: not ours to cut) stays.
// A server that does not let the user rename still gets the file under its name.
class FtpShortRemote : public FtpTransfer, public ::testing::WithParamInterface<ftppeer::Kind> {
protected:
    ftppeer::Kind kind() const override { return GetParam(); }
    void SetUp() override {
        saved = FtpOptions();
        if (!ftppeer::available(kind())) GTEST_SKIP() << ftppeer::missing(kind());
        peer = std::make_unique<ftppeer::FtpPeer>(kind());
        std::string error;
        ASSERT_TRUE(peer->start(server.path().string(), error,
                                {kind() == ftppeer::Kind::Vsftpd ? "--writable" : "--no-rename"}))
            << error;
    }
};
INSTANTIATE_TEST_SUITE_P(Servers, FtpShortRemote, ::testing::Values(ftppeer::Kind::Pyftpdlib, ftppeer::Kind::Vsftpd),
                         [](const ::testing::TestParamInfo<ftppeer::Kind>& i) { return std::string(ftppeer::kindName(i.param)); });

TEST_P(FtpShortRemote, AShortFileOnTheServerIsSentAgainAWholeOneStays) {
    const std::string bytes = exportBytes();
    fs::create_directories(remoteLogs());
    std::ofstream(remoteLogs() + "/half.kof", std::ios::binary) << bytes.substr(0, 60);
    std::ofstream(remoteLogs() + "/whole.kof", std::ios::binary) << "server's own";
    std::ofstream(remoteLogs() + "/longer.kof", std::ios::binary) << bytes + "appended by the office";
    local.write("Road/Site7/Logs/half.kof", bytes);
    local.write("Road/Site7/Logs/whole.kof", "the local 12");   // as long as the server's
    local.write("Road/Site7/Logs/longer.kof", bytes);
    local.write("Road/Site7/Logs/new.kof", bytes);
    TFtpUploadResult r = FtpUploadLogs(params());
    EXPECT_FALSE(r.Failed) << r.Error;
    EXPECT_EQ(r.Uploaded, 2);
    EXPECT_EQ(TempFolder::read(remoteLogs() + "/half.kof"), bytes);
    EXPECT_EQ(TempFolder::read(remoteLogs() + "/new.kof"), bytes);
    EXPECT_EQ(TempFolder::read(remoteLogs() + "/whole.kof"), "server's own");
    EXPECT_EQ(TempFolder::read(remoteLogs() + "/longer.kof"), bytes + "appended by the office");
    EXPECT_FALSE(fs::exists(remoteLogs() + "/" + UploadTempName("half.kof")));
    r = FtpUploadLogs(params());
    EXPECT_FALSE(r.Failed) << r.Error;
    EXPECT_EQ(r.Uploaded, 0) << "a second run finds everything there";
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
