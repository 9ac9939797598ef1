// The version block of a module (InternalName, FileVersion), as the User-Agent and the version
// window read it. Linux has no version resources: each module's block is generated at build time
// (tervio_version_block) and handed to this reader, so there is no run-time failure to report.
#pragma once
#include <string>

namespace corrfeed {

class version {
public:
    version(std::string internalName, std::string fileVersion);

    // The value of the version string named key; empty for a key the block does not hold.
    std::string GetStringValue(const std::string& key) const;
    const std::string& GetInternalName() const { return internalName_; }
    const std::string& GetFileVersion() const { return fileVersion_; }

private:
    std::string internalName_;
    std::string fileVersion_;
};

}  // namespace corrfeed
