// Fetching a project from the organisation's FTP server: the list of project folders below
// "Projects" and the download of one of them into the machine's road folder. Names come from the
// server and are never trusted as paths: a name that is not a plain file name is skipped, and every
// local path is checked to lie inside the road folder before anything is written or removed. The
// download goes into a temporary folder first, so a failed one leaves the local project as it was.
#pragma once
#include "FtpTransfer.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// A server file worth fetching: a name with a dot that is no .LOG, .CSV or .INI file.
bool IsDownloadedName(std::string_view name);
// A local file that survives the refresh of a project: .CSV, .LOG or .INI names and names of at
// most two characters.
bool IsKeptLocalName(std::string_view name);
// A server name as a local name: UTF-8 stays, bytes that are not valid UTF-8 become "_".
std::string LocalName(std::string_view serverName);

class TFtpProjectDownload {
public:
    // `status` gets the texts shown under the list, `progress` the bytes expected (0 while the
    // server has not said) and done of the transfer under way.
    TFtpProjectDownload(TFtpParams server, std::function<void(const std::string&)> status,
                        std::function<void(int64_t total, int64_t done)> progress = {});

    // FEAT probes: whether the server speaks UTF8 and MLST.
    void Probe();
    bool Utf8() const { return utf8_; }
    bool Mlst() const { return mlst_; }
    void SetFeatures(bool utf8, bool mlst) { utf8_ = utf8, mlst_ = mlst; }

    // The project folders below "Projects", sorted, each name once. False with libcurl's text shown.
    bool ListFolders(std::vector<std::string>& folders);

    // Fetches `folder` into `roadFolder`/<local name>: the files of the server folder that
    // IsDownloadedName accepts replace the local project's files but the kept ones. The texts
    // shown on the way are the window's. False when nothing was changed locally.
    bool Download(const std::string& folder, const std::string& roadFolder);

private:
    std::string BaseUrl() const;
    TFtpParams server_;
    std::function<void(const std::string&)> status_;
    std::function<void(int64_t, int64_t)> progress_;
    bool utf8_ = false, mlst_ = false;
};
