/*
 * Checks that Windows paths become native ones, that names on disk are found whatever their case,
 * and that the program folder follows TERVIO_HOME.
 */
#include "Paths.h"

#include "../tervio/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(Paths, WindowsPathsBecomeNative) {
    // The drive letter is dropped and backslashes become slashes; a relative path stays relative
    // and a native one is returned as it is.
    EXPECT_EQ(platform::toNativePath("C:\\Road\\Project1\\a.dxf"), "/Road/Project1/a.dxf");
    EXPECT_EQ(platform::toNativePath("Log\\Log.csv"), "Log/Log.csv");
    EXPECT_EQ(platform::toNativePath("/already/native"), "/already/native");
}

TEST(Paths, ResolvesNamesWithoutRegardToCase) {
    TempFolder dir;
    dir.write("Project/DESIGN.DXF", "x");
    // Each component is matched against the entries on disk without regard to case, and the
    // spelling found on disk is returned.
    EXPECT_EQ(platform::resolveCaseInsensitive(dir.path() / "project" / "design.dxf"),
              dir.path() / "Project" / "DESIGN.DXF");
    EXPECT_EQ(platform::resolveCaseInsensitive(dir.path() / "project" / "none.dxf"),
              dir.path() / "project" / "none.dxf") << "unchanged when nothing matches";
}

TEST(Paths, ProgramFolderFollowsTervioHome) {
    ::setenv("TERVIO_HOME", "/opt/tervio/", 1);
    // The folder is returned as set, trailing slash included.
    EXPECT_EQ(platform::programFolder(), std::filesystem::path("/opt/tervio/"));
    ::unsetenv("TERVIO_HOME");
    // Without TERVIO_HOME there must still be a program folder, and it must exist.
    EXPECT_TRUE(std::filesystem::exists(platform::programFolder()));
}

}  // namespace
