/*
 * Runs two jobs against one FTP host through libcurl: a login test, and an upload of the local
 * project's Logs folder. FtpUploadLogs maps the local folder to remote folders and lists the
 * remote Logs folder, creating any missing folders on the way. It then either skips each local
 * file, checks its remote size, or stores it under a temporary name that a post-transfer rename
 * turns into the real one. Every handle shares the session options and a progress callback that
 * aborts once the stop flag is set.
 */
#include "FtpTransfer.h"

#include "Log.h"
#include "PointExport.h"

#include <curl/curl.h>

#include <arpa/inet.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>

namespace fs = std::filesystem;

namespace {

// Splits at the only colon: "srv:2121" gives "srv" and "2121". A host with no colon, or with
// several (as an IPv6 literal has), stays whole with port 21.
void SplitHost(const std::string& host, std::string& name, std::string& port) {
    name = host;
    port = "21";
    const size_t colon = host.rfind(':');
    if (colon != std::string::npos && host.find(':') == colon) {
        name = host.substr(0, colon);
        port = host.substr(colon + 1);
    }
}

// A TCP connect to the server within the connect time-out.
bool BoundedConnect(const std::string& host) {
    std::string name, port;
    SplitHost(host, name, port);
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (::getaddrinfo(name.c_str(), port.c_str(), &hints, &list) != 0) return false;
    bool up = false;
    // Tries each resolved address until one connects. A non-blocking connect that reports
    // EINPROGRESS is waited on with poll, and its real outcome is read from SO_ERROR, because
    // POLLOUT is also signalled for a failed connect. Each socket is closed again, since only
    // reachability is wanted.
    for (addrinfo* a = list; a && !up; a = a->ai_next) {
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) continue;
        if (::connect(fd, a->ai_addr, a->ai_addrlen) == 0) {
            up = true;
        } else if (errno == EINPROGRESS) {
            pollfd p{fd, POLLOUT, 0};
            if (::poll(&p, 1, static_cast<int>(FtpOptions().ConnectTimeoutS * 1000)) == 1) {
                int err = 0;
                socklen_t len = sizeof err;
                up = ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0;
            }
        }
        ::close(fd);
    }
    ::freeaddrinfo(list);
    return up;
}

struct CurlDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
using Curl = std::unique_ptr<CURL, CurlDeleter>;

// libcurl calls this during each transfer, and a non-zero return aborts the transfer, so setting
// the stop flag ends it with an error. A null flag never aborts.
int Progress(void* stop, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto* s = static_cast<const std::atomic<bool>*>(stop);
    return s && s->load() ? 1 : 0;
}

// Appends each received chunk to the std::string given as write data; returning the full byte
// count tells libcurl that the chunk was taken.
size_t Collect(char* data, size_t size, size_t n, void* out) {
    static_cast<std::string*>(out)->append(data, size * n);
    return size * n;
}

// Drops received data, so that a handle without its own write function does not print a body to
// standard output, which is libcurl's default.
size_t Discard(char*, size_t size, size_t n, void*) { return size * n; }

// Returns an empty handle when libcurl cannot make one, and callers check for that. The error
// buffer must outlive the handle.
Curl Handle(const TFtpParams& p, const std::string& url, char* error, const std::atomic<bool>* stop) {
    Curl c(curl_easy_init());
    if (!c) return c;
    CURL* h = c.get();
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    SetFtpSessionOptions(h, p, error);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, Progress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(stop));
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, Discard);
    return c;
}

// Percent-encodes one path segment so a name with spaces or reserved characters stays a single URL
// segment. A failed escape yields an empty string.
std::string Escaped(CURL* h, const std::string& part) {
    char* e = curl_easy_escape(h, part.c_str(), static_cast<int>(part.size()));
    std::string s = e ? e : "";
    curl_free(e);
    return s;
}

std::string Failure(CURLcode rc, const char* error) {
    return std::string(curl_easy_strerror(rc)) + (error[0] ? std::string(": ") + error : std::string());
}

}  // namespace

// One options object for the process, built on first use: a 5 s connect limit, a 10 s stall limit,
// and BoundedConnect as the reachability probe.
TFtpOptions& FtpOptions() {
    static TFtpOptions o{5, 10, BoundedConnect};
    return o;
}

namespace {
std::atomic<bool> curlReady{false};
}

void FtpGlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curlReady = curl_global_init(CURL_GLOBAL_ALL) == CURLE_OK; });
}

void FtpGlobalCleanup() {
    // The exchange makes the cleanup run at most once, and only after a successful init.
    if (curlReady.exchange(false)) curl_global_cleanup();
}

std::optional<std::vector<std::string>> RemoteLogsPath(const std::string& localFolder) {
    std::vector<std::string> parts;
    // Path iteration yields the root "/" and, after a trailing separator, an empty element; both
    // are dropped.
    for (const auto& part : fs::path(localFolder)) {
        const std::string s = part.string();
        if (!s.empty() && s != "/") parts.push_back(s);
    }
    // parts.size() stands for "no ROAD found", and the loop keeps the last match. Example:
    // "/data/Road/Site1/A/" gives data, Road, Site1, A, so road = 1 and the result is
    // Projects/Site1/A/Logs.
    size_t road = parts.size();
    for (size_t i = 0; i < parts.size(); ++i) {
        std::string u = parts[i];
        std::transform(u.begin(), u.end(), u.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        if (u == "ROAD") road = i;
    }
    // Covers both cases: no ROAD folder at all, and ROAD as the last folder.
    if (road + 1 >= parts.size()) return std::nullopt;
    std::vector<std::string> path{"Projects"};
    path.insert(path.end(), parts.begin() + static_cast<std::ptrdiff_t>(road) + 1, parts.end());
    path.push_back("Logs");
    return path;
}

bool SafeRemoteName(std::string_view name) {
    // Rejects the empty name, all-space names, the dot entries, and names holding a separator, a
    // control character (CR and LF among them) or DEL, so that a name cannot break an FTP command
    // line.
    if (name.find_first_not_of(' ') == std::string_view::npos) return false;
    if (name == "." || name == "..") return false;
    for (const char c : name)
        if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
    return true;
}

std::vector<std::string> ParseNameListing(std::string_view listing) {
    std::vector<std::string> names;
    size_t start = 0;
    while (start < listing.size()) {
        size_t end = listing.find('\n', start);
        if (end == std::string_view::npos) end = listing.size();
        std::string_view line = listing.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (SafeRemoteName(line)) names.emplace_back(line);
        else if (!line.empty() && line != "." && line != "..")
            platform::warnLog("ftp", "a listed name that is not a plain file name is skipped");
        start = end + 1;
    }
    return names;
}

namespace {

// Whether `text`, upper-cased, holds `part` (given in capitals).
bool ContainsUpper(std::string_view text, std::string_view part) {
    std::string u(text);
    std::transform(u.begin(), u.end(), u.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return u.find(part) != std::string::npos;
}

}  // namespace

std::vector<std::string> ParseFtpListing(std::string_view listing) {
    std::vector<std::string> names;
    const auto take = [&names](std::string_view name) {
        if (SafeRemoteName(name)) names.emplace_back(name);
        else if (!name.empty() && name.find_first_not_of(' ') != std::string_view::npos && name != "." && name != "..")
            platform::warnLog("ftp", "a listed name that is not a plain file name is skipped");
    };
    // Lines end in CR LF on the wire; libcurl hands an ASCII listing over with LF alone.
    size_t start = 0;
    while (start < listing.size()) {
        size_t end = listing.find('\n', start);
        if (end == std::string_view::npos) end = listing.size();
        std::string_view line = listing.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!ContainsUpper(line, "TYPE=")) {
            take(line);
            continue;
        }
        if (!ContainsUpper(line, "TYPE=DIR")) continue;
        size_t p = 0;
        // Splits at ';'. Parts holding '=' are facts and are skipped, and the other part, without
        // its leading spaces, is the name. Example: "type=dir;size=0; Site1" yields "Site1". A
        // trailing ';' leaves an empty part, which is skipped.
        while (p <= line.size()) {
            size_t q = line.find(';', p);
            if (q == std::string_view::npos) q = line.size();
            std::string_view part = line.substr(p, q - p);
            p = q + 1;
            if (part.find('=') != std::string_view::npos) continue;
            const size_t first = part.find_first_not_of(' ');
            if (first == std::string_view::npos) continue;
            take(part.substr(first));
        }
    }
    return names;
}

// Returns -1 when the reachability probe fails, 0 when no handle can be made or the request fails,
// and 1 otherwise. With NOBODY the request logs in without fetching a listing. No stop flag is
// passed.
int TestFtpLogin(const TFtpParams& p) {
    FtpGlobalInit();
    const auto& up = FtpOptions().NetworkUp;
    if (up && !up(p.Host)) return -1;
    char error[CURL_ERROR_SIZE] = {};
    Curl c = Handle(p, "ftp://" + p.Host + "/", error, nullptr);
    if (!c) return 0;
    curl_easy_setopt(c.get(), CURLOPT_NOBODY, 1L);
    const CURLcode rc = curl_easy_perform(c.get());
    if (rc != CURLE_OK) platform::warnLog("ftp", "login test on " + p.Host + ": " + Failure(rc, error));
    return rc == CURLE_OK ? 1 : 0;
}

TFtpUploadResult FtpUploadLogs(const TFtpParams& p, const std::atomic<bool>* stop) {
    FtpGlobalInit();
    TFtpUploadResult r;
    // Marks the result failed, logs the reason and returns a copy, so every early return still
    // carries the count uploaded so far.
    const auto fail = [&r](const std::string& why) {
        r.Failed = true;
        r.Error = why;
        platform::warnLog("ftp", why);
        return r;
    };
    const auto remote = RemoteLogsPath(p.Folder);
    if (!remote) return fail(p.Folder + " lies in no ROAD folder: it has no place on the server");
    const auto& up = FtpOptions().NetworkUp;
    if (up && !up(p.Host)) return fail("no network to " + p.Host);

    char error[CURL_ERROR_SIZE] = {};
    // Besides listing the folder, this handle escapes every path segment and upload name.
    Curl list = Handle(p, "", error, stop);
    if (!list) return fail("libcurl cannot start");
    std::string base = "ftp://" + p.Host + "/";
    // The trailing '/' makes libcurl treat the URL as a folder, which it then lists.
    for (const std::string& part : *remote) base += Escaped(list.get(), part) + "/";

    // The remote Logs folder's names, the folders made on the way when missing.
    std::string listing;
    curl_easy_setopt(list.get(), CURLOPT_URL, base.c_str());
    curl_easy_setopt(list.get(), CURLOPT_DIRLISTONLY, 1L);
    // Has libcurl create each missing remote folder on the path, retrying the change of folder
    // after creating it, so a first upload needs no prepared tree.
    curl_easy_setopt(list.get(), CURLOPT_FTP_CREATE_MISSING_DIRS, static_cast<long>(CURLFTP_CREATE_DIR_RETRY));
    curl_easy_setopt(list.get(), CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(list.get(), CURLOPT_WRITEDATA, &listing);
    const CURLcode rc = curl_easy_perform(list.get());
    if (rc == CURLE_LOGIN_DENIED) {
        r.LoginFailed = true;
        return fail("FTP login failed on " + p.Host);
    }
    if (rc != CURLE_OK) return fail("listing the remote Logs folder on " + p.Host + ": " + Failure(rc, error));
    const std::vector<std::string> names = ParseNameListing(listing);
    const std::set<std::string> present(names.begin(), names.end());

    std::error_code ec;
    const std::string logs = FindFileNoCase(p.Folder, "Logs");
    std::vector<fs::path> files;
    // A read error ends the scan quietly with the files found so far. Symlinks and non-regular
    // entries are left out, and sorting fixes the upload order.
    for (fs::directory_iterator it(logs, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file(ec) && !it->is_symlink(ec)) files.push_back(it->path());
    std::sort(files.begin(), files.end());
    Curl probe;   // one handle, so that the size queries share a connection
    for (const fs::path& f : files) {
        const std::string name = f.filename().string();
        // The name goes into FTP commands: a line break in it would end the command.
        if (!SafeRemoteName(name)) {
            platform::warnLog("ftp", "a local file whose name is not a plain file name is not uploaded");
            continue;
        }
        // A file whose size cannot be read aborts the whole upload.
        const curl_off_t size = static_cast<curl_off_t>(fs::file_size(f, ec));
        if (ec) return fail("cannot read " + f.string());
        if (present.count(name)) {
            // A file the server holds shorter than ours is what a broken transfer left behind.
            if (!probe) probe = Handle(p, "", error, stop);
            if (!probe) return fail("libcurl cannot start");
            const std::string url = base + Escaped(probe.get(), name);
            curl_easy_setopt(probe.get(), CURLOPT_URL, url.c_str());
            curl_easy_setopt(probe.get(), CURLOPT_NOBODY, 1L);
            curl_off_t remoteSize = -1;
            error[0] = 0;
            const CURLcode src = curl_easy_perform(probe.get());
            // With NOBODY, libcurl asks the server for the file's size; the length stays -1 when
            // none is given.
            if (src == CURLE_OK) curl_easy_getinfo(probe.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &remoteSize);
            else platform::warnLog("ftp", "size of " + name + " on " + p.Host + ": " + Failure(src, error));
            // An unknown size keeps the server's file, as the name alone did.
            if (remoteSize < 0 || remoteSize >= size) continue;
            platform::warnLog("ftp", name + " on " + p.Host + " holds " + std::to_string(remoteSize) + " of " +
                                         std::to_string(size) + " bytes: it is sent again");
        }
        if (stop && stop->load()) return fail("upload stopped");
        // Opens the file afresh and uses a new handle for each store, so a second store starts
        // from byte 0. The POSTQUOTE commands run only after the transfer succeeds.
        const auto store = [&](const std::string& remoteName, curl_slist* after) {
            std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(f.c_str(), "rb"), std::fclose);
            if (!in) return CURLE_READ_ERROR;
            error[0] = 0;
            Curl put = Handle(p, base + Escaped(list.get(), remoteName), error, stop);
            if (!put) return CURLE_FAILED_INIT;
            curl_easy_setopt(put.get(), CURLOPT_UPLOAD, 1L);
            curl_easy_setopt(put.get(), CURLOPT_READDATA, in.get());
            curl_easy_setopt(put.get(), CURLOPT_INFILESIZE_LARGE, size);
            if (after) curl_easy_setopt(put.get(), CURLOPT_POSTQUOTE, after);
            return curl_easy_perform(put.get());
        };
        // Under a temporary name first; the rename runs only when the server has confirmed the
        // whole transfer.
        const std::string temp = UploadTempName(name);
        std::unique_ptr<curl_slist, void (*)(curl_slist*)> rename(nullptr, curl_slist_free_all);
        // The RNFR/RNTO pair runs as the post-transfer command list. If the first append fails,
        // the pointer stays null and the upload fails.
        rename.reset(curl_slist_append(nullptr, ("RNFR " + temp).c_str()));
        if (rename) curl_slist_append(rename.get(), ("RNTO " + name).c_str());
        if (!rename) return fail("libcurl cannot start");
        CURLcode prc = store(temp, rename.get());
        // CURLE_QUOTE_ERROR means the data arrived but a post-transfer command failed, so the file
        // is sent once more under its real name.
        if (prc == CURLE_QUOTE_ERROR) {
            platform::warnLog("ftp", p.Host + " refuses to rename " + temp + " (" + Failure(prc, error) +
                                         "): " + name + " is stored under its own name");
            // The whole temporary copy goes when the server lets it ("*": a refusal is no failure).
            std::unique_ptr<curl_slist, void (*)(curl_slist*)> drop(curl_slist_append(nullptr, ("*DELE " + temp).c_str()),
                                                                   curl_slist_free_all);
            prc = store(name, drop.get());
        }
        if (prc == CURLE_READ_ERROR) return fail("cannot read " + f.string());
        if (prc == CURLE_FAILED_INIT) return fail("libcurl cannot start");
        if (prc != CURLE_OK) return fail("storing " + name + " on " + p.Host + ": " + Failure(prc, error));
        ++r.Uploaded;
    }
    return r;
}

// Example: "a.csv" goes up as "a.csv.part".
std::string UploadTempName(const std::string& name) { return name + ".part"; }

void SetFtpSessionOptions(void* curlHandle, const TFtpParams& p, char* error) {
    // The void* keeps libcurl's types out of the header; the pointer must be a CURL easy handle.
    CURL* h = curlHandle;
    curl_easy_setopt(h, CURLOPT_USERNAME, p.User.c_str());
    curl_easy_setopt(h, CURLOPT_PASSWORD, p.Password.c_str());
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, FtpOptions().ConnectTimeoutS);
    // The server's greeting and replies fall under the same limit.
    curl_easy_setopt(h, CURLOPT_SERVER_RESPONSE_TIMEOUT, FtpOptions().LowSpeedTimeS);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, FtpOptions().LowSpeedTimeS);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    // The buffer must hold CURL_ERROR_SIZE bytes and must live as long as the handle.
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error);
}
