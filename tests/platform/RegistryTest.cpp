// The per-user registry stand-in: one INI file under XDG_CONFIG_HOME, a section per key path.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "Registry.h"

namespace {

// Points XDG_CONFIG_HOME at a fresh temporary folder for the scope of a test. On destruction it
// restores the earlier value, or unsets the variable if it was not set before, and then deletes
// the folder.
struct ConfigHome {
    std::filesystem::path dir;
    std::string saved;
    // had tells an unset variable apart from one that was set to an empty value.
    bool had = false;
    ConfigHome() {
        // mkdtemp replaces the Xs in place, so the template must be a writable array rather than a
        // string literal.
        char tmpl[] = "/tmp/registry_test_XXXXXX";
        dir = ::mkdtemp(tmpl);
        if (const char* v = std::getenv("XDG_CONFIG_HOME")) had = true, saved = v;
        ::setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    }
    ~ConfigHome() {
        if (had) ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
        else ::unsetenv("XDG_CONFIG_HOME");
        std::filesystem::remove_all(dir);
    }
};

}  // namespace

TEST(Registry, ValuesLiveInOneFileUnderTheConfigFolder) {
    ConfigHome home;
    const std::string key = "Software\\Halvoric\\HalvoricGNSS";
    // Nothing has been written yet, so the value reads as absent.
    EXPECT_EQ(platform::registryReadString(key, "LastKnownSerialPort"), std::nullopt);
    ASSERT_TRUE(platform::registryWriteString(key, "LastKnownSerialPort", "/dev/pts/4"));
    ASSERT_TRUE(platform::registryWriteString("Software\\Other", "LastKnownSerialPort", "/dev/ttyS0"));
    EXPECT_EQ(platform::registryFile(), (home.dir / "tervio/registry.ini").string());
    // Key paths and value names are matched without regard to case.
    EXPECT_EQ(platform::registryReadString("SOFTWARE\\HALVORIC\\HalvoricGNSS", "lastknownserialport"), "/dev/pts/4");
    EXPECT_EQ(platform::registryReadString("Software\\Other", "LastKnownSerialPort"), "/dev/ttyS0");

    std::ifstream in(platform::registryFile());
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("[Software\\Halvoric\\HalvoricGNSS]"), std::string::npos) << text.str();
    struct stat st{};
    ASSERT_EQ(::stat(platform::registryFile().c_str(), &st), 0);
    // Only the owner may read or write the file (0600), and only the owner may enter the folder
    // (0700).
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat((home.dir / "tervio").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(Registry, TextsThatWouldNotReadBackAreRefused) {
    ConfigHome home;
    const std::string key = "Software\\Halvoric\\HalvoricGNSS";
    // Line breaks would let a value open a new section, '=' would split a name, ']' would close a
    // section header, and an empty name or an embedded zero byte could not be read back.
    EXPECT_FALSE(platform::registryWriteString(key, "LastKnownSerialPort", "/dev/pts/4\r\n[Other]\r\nx=1"));
    EXPECT_FALSE(platform::registryWriteString(key, "Last=Port", "x"));
    EXPECT_FALSE(platform::registryWriteString("Software]x", "Name", "x"));
    EXPECT_FALSE(platform::registryWriteString(key, "", "x"));
    EXPECT_FALSE(platform::registryWriteString(key, "Name", std::string("a\0b", 3)));
    // The refused value would have created an [Other] section holding x=1; reading it back shows
    // that nothing of it was stored.
    EXPECT_EQ(platform::registryReadString("Other", "x"), std::nullopt);
}

TEST(Registry, ARelativeConfigFolderIsIgnored) {
    // home still restores the variable after the test overwrites it below.
    ConfigHome home;
    ::setenv("XDG_CONFIG_HOME", "relative/config", 1);
    const char* h = std::getenv("HOME");
    if (h && *h) {
        // A relative XDG_CONFIG_HOME is not used; the file goes under $HOME/.config instead.
        EXPECT_EQ(platform::registryFile(), std::string(h) + "/.config/tervio/registry.ini");
    }
}
