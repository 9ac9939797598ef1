// The organisation's FTP server: the upload of a project's exported log files into
// Projects/<project sub-path>/Logs and the login test. libcurl does the transfers; the password
// goes to it as a credential, never into a URL, a log line or a message. Every transfer has a
// connect time-out and a low-speed abort, so a silent server ends it with an error.
#pragma once
#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct TFtpParams {
    std::string Folder;     // local project folder, ending in a separator
    std::string File;       // the exported file's name (the uploader takes every missing file)
    std::string Host;       // "name" or "name:port"
    std::string User;
    std::string Password;
};

struct TFtpOptions {
    long ConnectTimeoutS = 5;
    // Below one byte a second for this long ends a transfer; a reply of the server, also the one
    // that closes a transfer, is awaited as long.
    long LowSpeedTimeS = 10;
    // Whether the server can be reached at all (a bounded connect by default); tests replace it.
    std::function<bool(const std::string& host)> NetworkUp;
};
TFtpOptions& FtpOptions();

// Readies libcurl once for the whole program (safe to call from any thread).
void FtpGlobalInit();
// Releases what FtpGlobalInit took, at program exit once no transfer runs any more.
void FtpGlobalCleanup();
// Sets what every session with the server shares on a libcurl handle: the credentials (never in
// the URL), the connect, reply and stall time-outs, no signals, and the error buffer.
void SetFtpSessionOptions(void* curlHandle, const TFtpParams& p, char* error);

// The remote folders of a local project folder: "Projects", the path after the folder named
// "ROAD" (any case) split into its folders, "Logs". Nothing when no folder is named "ROAD" or
// nothing follows it.
std::optional<std::vector<std::string>> RemoteLogsPath(const std::string& localFolder);

// The names of a plain name listing (one per line): blank names, ".", ".." and names holding a
// separator or a control character are left out.
std::vector<std::string> ParseNameListing(std::string_view listing);
bool SafeRemoteName(std::string_view name);

// The names of a folder listing, a name a line (CR LF, or LF as libcurl hands it over); MLSD lines
// ("TYPE=" in any case) give their name only for "TYPE=DIR"; plain lines give every name but blank
// ones, "." and "..". Names that are not plain file names (separators, control characters) are
// left out.
std::vector<std::string> ParseFtpListing(std::string_view listing);

// 1 logged in, 0 refused or not reached, -1 no network.
int TestFtpLogin(const TFtpParams& p);

struct TFtpUploadResult {
    bool Failed = false;
    bool LoginFailed = false;
    int Uploaded = 0;
    std::string Error;
};
// Uploads every regular file of the project's Logs folder that the server's Logs folder does not
// list by exactly its name, or holds shorter than the local file (what a broken transfer left),
// creating the remote folders when missing. A file is stored under a temporary name first
// (UploadTempName) and renamed once the server has it whole, so a transfer that breaks never leaves
// a part under the file's own name; a server that refuses the rename gets the file under its name
// directly. `stop` ends it early.
std::string UploadTempName(const std::string& name);
TFtpUploadResult FtpUploadLogs(const TFtpParams& p, const std::atomic<bool>* stop = nullptr);
