/*
 * Holds a module's two version strings and answers lookups by key name; any other key gives an
 * empty string.
 */
#include "Version.h"

#include <utility>

namespace corrfeed {

version::version(std::string internalName, std::string fileVersion)
    : internalName_(std::move(internalName)), fileVersion_(std::move(fileVersion)) {}

std::string version::GetStringValue(const std::string& key) const {
    if (key == "InternalName") return internalName_;
    if (key == "FileVersion") return fileVersion_;
    return {};
}

}  // namespace corrfeed
