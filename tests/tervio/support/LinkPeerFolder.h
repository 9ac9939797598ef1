// The folder where the program's machine link looks for the machine-control program, made ready
// for a fake peer. The link chooses it once per process, so after an earlier window test it may
// lie in that test's runtime folder, gone by now: it is made again for this run and what was made
// is removed afterwards.
#pragma once
#include "MachineLink.h"

#include <filesystem>
#include <system_error>

class LinkPeerFolder {
public:
    LinkPeerFolder() : folder_(std::filesystem::path(MachineLink().ReadPath()).parent_path()) {
        std::filesystem::path madeFrom = folder_;
        while (!madeFrom.parent_path().empty() && !std::filesystem::exists(madeFrom.parent_path()))
            madeFrom = madeFrom.parent_path();
        const bool made = !std::filesystem::exists(madeFrom);
        std::filesystem::create_directories(folder_.parent_path());
        if (made && madeFrom != folder_) removeAfter_ = madeFrom;
    }
    ~LinkPeerFolder() {
        std::error_code ec;
        if (!removeAfter_.empty()) std::filesystem::remove_all(removeAfter_, ec);
    }
    LinkPeerFolder(const LinkPeerFolder&) = delete;
    LinkPeerFolder& operator=(const LinkPeerFolder&) = delete;

    std::string path() const { return folder_.string(); }

private:
    std::filesystem::path folder_;
    std::filesystem::path removeAfter_;
};
