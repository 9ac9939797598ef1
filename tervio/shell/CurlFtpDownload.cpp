/*
 * Talks to the FTP server through libcurl's easy interface in three steps: a FEAT probe for UTF8
 * and MLST, a listing of the folders below /Projects/, and the download of one folder's files.
 * Each operation gets its own handle from NewHandle, which applies the session options and the
 * optional progress callback. The download reuses one handle for its listing and for every file.
 * Files land in a hidden staging folder beside the target. Only after all of them have arrived are
 * the target's non-kept files removed and the staged ones renamed in. A failure before that only
 * removes the staging folder.
 */
#include "CurlFtpDownload.h"

#include "Log.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>

namespace fs = std::filesystem;

namespace {

// The listing text is read up to this size; the rest of a longer one is dropped.
constexpr size_t kListingLimit = 65535;

std::string Upper(std::string_view s) {
    std::string u(s);
    std::transform(u.begin(), u.end(), u.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return u;
}

// Only the text is upper-cased, so `part` must already be in capitals, and every caller passes
// such a literal. The match may be anywhere in the name: "a.csv.bak" contains ".CSV".
bool Contains(std::string_view text, std::string_view part) { return Upper(text).find(part) != std::string::npos; }

struct CurlDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
using Curl = std::unique_ptr<CURL, CurlDeleter>;

struct SlistDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

size_t AppendListing(char* data, size_t size, size_t n, void* out) {
    auto* s = static_cast<std::string*>(out);
    const size_t bytes = size * n;
    // Past kListingLimit the data is dropped but still reported as taken, because libcurl aborts a
    // transfer when a write callback returns less than it was given.
    if (s->size() < kListingLimit) s->append(data, std::min(bytes, kListingLimit - s->size()));
    return bytes;
}

size_t WriteFile(char* data, size_t size, size_t n, void* out) {
    // fwrite counts items, and multiplying by size turns that into bytes. A short write therefore
    // returns less than size * n, and libcurl ends the transfer with a write error.
    return std::fwrite(data, size, n, static_cast<std::FILE*>(out)) * size;
}

// Installed as every handle's default body sink, so an unasked-for reply does not go to libcurl's
// default output, stdout.
size_t Ignore(char*, size_t size, size_t n, void*) { return size * n; }

struct FeatureProbe {
    const char* Feature;
    bool Found = false;
};

size_t ScanHeader(char* data, size_t size, size_t n, void* probe) {
    auto* p = static_cast<FeatureProbe*>(probe);
    // libcurl calls this once per reply line; Found stays true once any line has named the
    // feature.
    if (Contains(std::string_view(data, size * n), p->Feature)) p->Found = true;
    return size * n;
}

int Progress(void* self, curl_off_t total, curl_off_t done, curl_off_t, curl_off_t) {
    const auto* progress = static_cast<const std::function<void(int64_t, int64_t)>*>(self);
    // Calls where neither the size nor any progress is known are skipped. Returning 0 lets the
    // transfer go on.
    if (*progress && (total > 0 || done > 0)) (*progress)(static_cast<int64_t>(total), static_cast<int64_t>(done));
    return 0;
}

// A folder path with a trailing separator, resolved through links as far as it exists.
fs::path Resolved(const fs::path& p) {
    std::error_code ec;
    fs::path r = fs::weakly_canonical(p, ec);
    return ec ? p.lexically_normal() : r;
}

bool DirectlyInside(const fs::path& child, const fs::path& folder) {
    // Appending "x" and taking the parent gives the resolved folder itself, with or without a
    // trailing separator. With road /data/ROAD/ and a folder named "..", the target resolves to
    // /data, whose parent / differs from /data/ROAD, so it is refused. A target that is a link to
    // somewhere else fails the same way.
    return Resolved(child).parent_path() == Resolved(folder / "x").parent_path();
}

}  // namespace

bool IsDownloadedName(std::string_view name) {
    // Example: "plan.dxf" is fetched, but "README" (no dot) and "Notes.Log" are not.
    return name.find('.') != std::string_view::npos && !Contains(name, ".LOG") && !Contains(name, ".CSV") &&
           !Contains(name, ".INI");
}

bool IsKeptLocalName(std::string_view name) {
    return name.size() <= 2 || Contains(name, ".CSV") || Contains(name, ".LOG") || Contains(name, ".INI");
}

std::string LocalName(std::string_view s) {
    std::string out;
    size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        // Sequence length from the lead byte: 0xxxxxxx gives 1, 110xxxxx gives 2, 1110xxxx gives 3
        // and 11110xxx gives 4. Any other lead byte gives 0 and is replaced.
        size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        bool ok = len > 0 && i + len <= s.size();
        // Every following byte must be a continuation byte 10xxxxxx. "é" as C3 A9 passes and both
        // bytes are copied; a lone FF becomes "_" and the scan goes on with the next byte.
        for (size_t k = 1; ok && k < len; ++k) ok = (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
        if (ok && len == 2 && c < 0xC2) ok = false;   // over-long forms
        if (ok) {
            out.append(s.substr(i, len));
            i += len;
        } else {
            out += '_';
            ++i;
        }
    }
    return out;
}

TFtpProjectDownload::TFtpProjectDownload(TFtpParams server, std::function<void(const std::string&)> status,
                                         std::function<void(int64_t, int64_t)> progress)
    : server_(std::move(server)), status_(std::move(status)), progress_(std::move(progress)) {
    FtpGlobalInit();
}

std::string TFtpProjectDownload::BaseUrl() const { return "ftp://" + server_.Host + "/Projects/"; }

namespace {

// A fresh handle with the server's credentials (never in the URL), the time-outs and the progress.
Curl NewHandle(const TFtpParams& server, char* error, const std::function<void(int64_t, int64_t)>* progress) {
    // On an initialisation failure the empty pointer is returned, and each caller reports or skips
    // it.
    Curl c(curl_easy_init());
    if (!c) return c;
    CURL* h = c.get();
    SetFtpSessionOptions(h, server, error);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, Ignore);
    if (progress) {
        curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, Progress);
        // The pointer refers to the owner's progress_ member, which outlives every handle made
        // inside its methods.
        curl_easy_setopt(h, CURLOPT_XFERINFODATA, const_cast<std::function<void(int64_t, int64_t)>*>(progress));
        curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    }
    return c;
}

// Uses the detail libcurl wrote into the buffer given to the session options; when that is empty,
// it uses the generic text for the code.
std::string ErrorText(CURLcode rc, const char* error) { return error[0] ? std::string(error) : curl_easy_strerror(rc); }

std::string Escaped(CURL* h, const std::string& part) {
    char* e = curl_easy_escape(h, part.c_str(), static_cast<int>(part.size()));
    std::string s = e ? e : "";
    curl_free(e);
    return s;
}

}  // namespace

void TFtpProjectDownload::Probe() {
    // The reply to FEAT comes through the header callback; the transfer that libcurl expects after
    // it never starts, so the result of the perform says nothing and is not looked at.
    FeatureProbe utf8{"UTF8"}, mlst{"MLST"};
    // Each feature gets its own handle and its own FEAT exchange. A handle that cannot be made
    // leaves its flag false.
    for (FeatureProbe* p : {&utf8, &mlst}) {
        char error[CURL_ERROR_SIZE] = {};
        Curl c = NewHandle(server_, error, nullptr);
        if (!c) continue;
        const std::string url = BaseUrl();
        curl_easy_setopt(c.get(), CURLOPT_URL, url.c_str());
        curl_easy_setopt(c.get(), CURLOPT_CUSTOMREQUEST, "FEAT");
        curl_easy_setopt(c.get(), CURLOPT_HEADERFUNCTION, ScanHeader);
        curl_easy_setopt(c.get(), CURLOPT_HEADERDATA, p);
        (void)curl_easy_perform(c.get());
    }
    // Both flags are overwritten, so a failed probe clears earlier results.
    utf8_ = utf8.Found;
    mlst_ = mlst.Found;
}

bool TFtpProjectDownload::ListFolders(std::vector<std::string>& folders) {
    folders.clear();
    char error[CURL_ERROR_SIZE] = {};
    Curl c = NewHandle(server_, error, &progress_);
    if (!c) {
        status_("libCURL initialization failed!");
        return false;
    }
    std::string listing;
    const std::string url = BaseUrl();
    curl_easy_setopt(c.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(c.get(), CURLOPT_DIRLISTONLY, 1L);
    curl_easy_setopt(c.get(), CURLOPT_WRITEFUNCTION, AppendListing);
    curl_easy_setopt(c.get(), CURLOPT_WRITEDATA, &listing);
    // MLSD is sent only when the probe found MLST. ParseFtpListing gets whichever listing format
    // the server returned.
    if (mlst_) curl_easy_setopt(c.get(), CURLOPT_CUSTOMREQUEST, "MLSD");
    status_("Loading list of directories");
    const CURLcode rc = curl_easy_perform(c.get());
    if (rc != CURLE_OK) {
        status_(ErrorText(rc, error));
        return false;
    }
    status_("Directory list retrieved succesfully");
    std::set<std::string> sorted;
    for (const std::string& name : ParseFtpListing(listing)) sorted.insert(name);
    folders.assign(sorted.begin(), sorted.end());
    return true;
}

bool TFtpProjectDownload::Download(const std::string& folder, const std::string& roadFolder) {
    // Checked before the name is used in any URL or local path.
    if (!SafeRemoteName(folder)) {
        status_("Not a project folder: " + LocalName(folder));
        return false;
    }
    char error[CURL_ERROR_SIZE] = {};
    Curl c = NewHandle(server_, error, &progress_);
    if (!c) {
        status_("libCURL initialization failed!");
        return false;
    }
    status_("Creating file list...");
    Slist prequote;
    // The leading "*" tells libcurl to ignore a failure of this command.
    if (utf8_) prequote.reset(curl_slist_append(nullptr, "*OPTS UTF8 ON"));   // a refusal is no failure
    std::string listing;
    const std::string base = BaseUrl();
    const std::string listUrl = base + Escaped(c.get(), folder) + "/";
    curl_easy_setopt(c.get(), CURLOPT_PREQUOTE, prequote.get());
    curl_easy_setopt(c.get(), CURLOPT_WILDCARDMATCH, 0L);
    curl_easy_setopt(c.get(), CURLOPT_DIRLISTONLY, 1L);
    curl_easy_setopt(c.get(), CURLOPT_WRITEFUNCTION, AppendListing);
    curl_easy_setopt(c.get(), CURLOPT_WRITEDATA, &listing);
    curl_easy_setopt(c.get(), CURLOPT_URL, listUrl.c_str());
    CURLcode rc = curl_easy_perform(c.get());
    if (rc != CURLE_OK) {
        status_(ErrorText(rc, error));
        return false;
    }
    status_("File list retrieved");
    std::vector<std::string> files;
    std::set<std::string> localNames;
    for (const std::string& name : ParseFtpListing(listing))
        if (IsDownloadedName(name) && localNames.insert(LocalName(name)).second) files.push_back(name);
    if (files.empty()) {
        // Nothing to fetch: the local project stays as it is.
        status_("FTP-Folder is empty?");
        return false;
    }

    const fs::path road = Resolved(fs::path(roadFolder));
    const fs::path target = road / LocalName(folder);
    std::error_code ec;
    if (!fs::is_directory(road, ec) || !DirectlyInside(target, road)) {
        status_("File open error:" + target.string());
        platform::warnLog("ftp", "the download folder " + target.string() + " does not lie in " + road.string());
        return false;
    }
    // Everything arrives in a folder beside the project first.
    std::string temp = (road / ("." + LocalName(folder) + ".download-XXXXXX")).string();
    // mkdtemp fills in the XXXXXX in place, which needs the string's writable buffer. The leading
    // dot hides the staging folder, which sits in the road folder beside the target that the final
    // renames move the files into.
    if (!::mkdtemp(temp.data())) {
        status_("File open error:" + temp);
        return false;
    }
    const fs::path staging(temp);
    // Returns false so that `return abandon();` both removes the staging folder and reports the
    // failure. Errors from the removal are ignored.
    const auto abandon = [&staging] {
        std::error_code e;
        fs::remove_all(staging, e);
        return false;
    };
    for (size_t i = 0; i < files.size(); ++i) {
        const std::string& name = files[i];
        const fs::path local = staging / LocalName(name);
        // The unique_ptr closes the file on every early return.
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> out(std::fopen(local.c_str(), "wb"), std::fclose);
        if (!out) {
            status_("File open error:" + local.string());
            return abandon();
        }
        status_("Downloading:" + LocalName(name) + " (" + std::to_string(i + 1) + "/" + std::to_string(files.size()) + ")");
        const std::string url = base + Escaped(c.get(), folder + "/" + name);
        // The handle still carries the listing's settings, so list-only mode is switched off and
        // the body is sent to this file.
        curl_easy_setopt(c.get(), CURLOPT_DIRLISTONLY, 0L);
        curl_easy_setopt(c.get(), CURLOPT_WRITEFUNCTION, WriteFile);
        curl_easy_setopt(c.get(), CURLOPT_WRITEDATA, out.get());
        curl_easy_setopt(c.get(), CURLOPT_URL, url.c_str());
        // Cleared so a message from an earlier file is not shown for this one.
        error[0] = 0;
        rc = curl_easy_perform(c.get());
        // Ownership is released before the explicit fclose, so the file is closed once and a
        // failed flush of buffered data counts as a write error.
        const bool closed = std::fclose(out.release()) == 0;
        if (rc != CURLE_OK || !closed) {
            status_((rc != CURLE_OK ? ErrorText(rc, error) : std::string("Write error")) + "(" + LocalName(name) + ")");
            return abandon();
        }
    }

    // Every file is here: the old ones go (but the kept names), the new ones move in.
    fs::create_directory(target, ec);
    // is_directory follows links, so a target that is a link to some directory is refused only by
    // the separate link test.
    if (!fs::is_directory(target, ec) || fs::is_symlink(target, ec)) {
        status_("File open error:" + target.string());
        return abandon();
    }
    // An iteration error ends the loop quietly, and the entries not yet reached stay.
    for (fs::directory_iterator it(target, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::error_code e;
        if (IsKeptLocalName(name) || (it->is_directory(e) && !it->is_symlink(e))) continue;
        fs::remove(it->path(), e);   // a link goes itself, never what it points to
    }
    for (const auto& entry : fs::directory_iterator(staging, ec)) {
        std::error_code e;
        fs::rename(entry.path(), target / entry.path().filename(), e);
        if (e) {
            status_("File open error:" + (target / entry.path().filename()).string());
            return abandon();
        }
    }
    // Removes only the now-empty staging folder; the false result is not used.
    abandon();
    status_("Download complete!");
    return true;
}
