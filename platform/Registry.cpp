/*
 * Maps per-user registry strings onto one INI file under the XDG config folder. registryFile
 * derives the path from the environment on each call, and reads go straight to IniFile::find.
 * Writes first reject text the INI format could not hold, then create the folders and hand over to
 * IniFile::writeString.
 */
#include "Registry.h"

#include <cstdlib>
#include <sys/stat.h>

#include "IniFile.h"

namespace platform {

namespace {

// A relative XDG_CONFIG_HOME is passed over for HOME/.config, and an empty HOME gives the empty
// string.
std::string configFolder() {
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') return xdg;
    if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.config";
    return {};
}

}  // namespace

std::string registryFile() {
    const std::string base = configFolder();
    return base.empty() ? std::string() : base + "/tervio/registry.ini";
}

std::optional<std::string> registryReadString(std::string_view keyPath, std::string_view name) {
    const std::string file = registryFile();
    if (file.empty()) return std::nullopt;
    return IniFile::find(file, keyPath, name);
}

bool registryWriteString(std::string_view keyPath, std::string_view name, std::string_view value) {
    // A line break or NUL would end the line early and let the rest read as further keys.
    for (std::string_view part : {keyPath, name, value})
        if (part.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos) return false;
    // A ']' would close the section header early, and an '=' would split the name from the value
    // when read back.
    if (keyPath.find(']') != std::string_view::npos || name.find('=') != std::string_view::npos || name.empty())
        return false;
    // Each mkdir makes one level only and its result is not checked, so an existing folder is left
    // as it is.
    const std::string base = configFolder();
    if (base.empty()) return false;
    ::mkdir(base.c_str(), 0700);
    ::mkdir((base + "/tervio").c_str(), 0700);
    return IniFile::writeString(registryFile(), keyPath, name, value);
}

}  // namespace platform
