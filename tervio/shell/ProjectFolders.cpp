/*
 * Works on the project folders through std::filesystem with error codes, so a listing or removal
 * that fails gives a shorter result or a logged warning, not an exception. Folder and file
 * listings are sorted by name. The delete operations first require the target to lie strictly
 * inside the start path, then ask through IFolderQuestions, and only then remove anything. The
 * copy creates the target folder and copies the listed design files, asking about each file that
 * already exists until the answer All is given.
 */
#include "ProjectFolders.h"

#include "KartF.h"
#include "Log.h"
#include "Paths.h"

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Links are resolved for the part of the path that exists; if that fails, the path is only
// normalised lexically. A trailing separator leaves an empty filename ("/a/b/" has filename ""),
// so it is cut off to keep equal folders equal when compared.
fs::path Resolved(const fs::path& p) {
    std::error_code ec;
    fs::path r = fs::weakly_canonical(p, ec);
    if (ec) r = p.lexically_normal();
    if (!r.empty() && r.filename().empty()) r = r.parent_path();   // no trailing separator
    return r;
}

// The comparison is ASCII case-insensitive, so "x.lin" matches ".LIN"; a name shorter than the
// extension never matches.
bool EndsWithNoCase(const std::string& name, const std::string& ext) {
    return name.size() >= ext.size() &&
           platform::toUpperAscii(name.substr(name.size() - ext.size())) == platform::toUpperAscii(ext);
}

// The entries of a folder that are files or links (never followed), sorted by name.
std::vector<std::string> FilesOf(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    // An error on opening or advancing ends the loop, and the names read so far are kept.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code e;
        // The link test comes first, so a link to a folder is listed and later removed as a file;
        // an entry whose type cannot be read also counts as a file.
        if (it->is_symlink(e) || !it->is_directory(e)) names.push_back(it->path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

std::string FolderPath(const std::string& folder) {
    std::string s = folder;
    // Only a missing trailing '/' is added; the path is otherwise left as given.
    if (s.empty() || s.back() != '/') s += '/';
    return s;
}

std::vector<std::string> SubFolders(const std::string& root) {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::error_code e;
        // A leading '.' skips ".", ".." and hidden folders; is_directory follows links, so a link
        // to a folder is listed.
        if (name.empty() || name[0] == '.' || !it->is_directory(e)) continue;
        names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

int PreselectedFolder(const std::vector<std::string>& folders, const std::string& lastFilePath) {
    const std::string upper = platform::toUpperAscii(lastFilePath);
    // The upper-case copy is used only to find the position, and the text after it is taken from
    // the original path, which keeps its case. Both markers are 6 characters long, so road + 6
    // lies just past the closing separator: "/x/ROAD/Site2/a.lin" gives "Site2/a.lin".
    size_t road = upper.find("/ROAD/");
    if (road == std::string::npos) road = upper.find("\\ROAD\\");
    if (road == std::string::npos) return -1;
    const std::string after = lastFilePath.substr(road + 6);
    int selected = -1;
    // The last match wins: folders {"Site", "Site2"} both occur in "Site2/a.lin", so 1 is
    // returned. This name test is case-sensitive.
    for (size_t i = 0; i < folders.size(); ++i)
        if (!folders[i].empty() && after.find(folders[i]) != std::string::npos) selected = static_cast<int>(i);
    return selected;
}

std::vector<std::string> DeleteSet(const std::string& folder, const std::string& file) {
    const fs::path f(file);
    const std::string stem = f.stem().string();
    std::vector<std::string> exts;
    // Each companion name (stem + extension) is compared case-insensitively with every file in the
    // folder, so names that differ only in case are all taken.
    if (EndsWithNoCase(file, ".LIN")) exts = {".lin", ".prf", ".skv"};
    else if (EndsWithNoCase(file, ".VL1")) exts = {".VL1", ".lpl", ".tvv", ".sa0", ".ovb"};
    std::vector<std::string> set;
    if (exts.empty()) {
        std::error_code ec;
        // symlink_status is used so that a dangling link still counts as existing.
        if (fs::exists(fs::symlink_status(fs::path(folder) / file, ec))) set.push_back(file);
        return set;
    }
    for (const std::string& ext : exts)
        for (const std::string& name : FilesOf(folder))
            if (platform::toUpperAscii(name) == platform::toUpperAscii(stem + ext)) set.push_back(name);
    return set;
}

std::string DeleteFolderQuestion(const std::string& folder, const std::vector<std::string>& names) {
    std::string list;
    // More than 15 names give the count and only the first 15 names; '\r' separates the lines.
    if (names.size() > 15) list = std::to_string(names.size()) + " files: \r";
    else if (names.size() < 15) list = " and files: \r";
    for (size_t i = 0; i < names.size() && i < 15; ++i) list += names[i] + "\r";
    return "Delete directory: " + folder + "\r" + list;
}

bool StrictlyInside(const std::string& path, const std::string& root) {
    if (path.empty() || root.empty()) return false;
    const fs::path p = Resolved(path), r = Resolved(root);
    // The root itself is not strictly inside, so the start path itself is never deleted.
    if (p == r) return false;
    // The comparison runs over path elements, not characters: root "/a/b" and path "/a/bc" differ
    // at "b" against "bc", so the result is false, where a string prefix test would give true.
    const auto [rootEnd, pathAt] = std::mismatch(r.begin(), r.end(), p.begin(), p.end());
    return rootEnd == r.end();
}

TCopyResult CopyProjectFolder(const std::string& source, const std::string& startPath, IFolderQuestions& questions) {
    TCopyResult result;
    const fs::path src = Resolved(source);
    const std::string name = src.filename().string();
    // A source with no last element, such as "/", gives no target folder name.
    if (name.empty() || name == "." || name == "..") {
        result.Errors.push_back("No folder to copy: " + source);
        return result;
    }
    const fs::path target = fs::path(FolderPath(startPath)) / name;
    std::error_code ec;
    // An error here is not reported on its own; it shows up as a copy error for each file.
    fs::create_directories(target, ec);   // an existing folder is fine
    bool all = false;
    for (const std::string& file : ListDesignFiles(FolderPath(src.string()), kCopyMask)) {
        const fs::path to = target / file;
        std::error_code e;
        if (fs::exists(fs::symlink_status(to, e))) {
            if (!all) {
                const TReplaceAnswer a = questions.AskReplace("File:" + to.string() + " exists ! Replace?");
                // Cancel ends the whole copy and keeps the files already copied; No skips only
                // this file; Yes asks again for the next existing file.
                if (a == TReplaceAnswer::Cancel) {
                    result.Cancelled = true;
                    break;
                }
                if (a == TReplaceAnswer::No) continue;
                if (a == TReplaceAnswer::All) all = true;
            }
            if (fs::is_symlink(to, e)) fs::remove(to, e);   // the link is replaced, not what it points to
        }
        // An error is recorded and the loop goes on with the next file.
        fs::copy_file(src / file, to, fs::copy_options::overwrite_existing, e);
        if (e) result.Errors.push_back(to.string() + ": " + e.message());
        else ++result.Copied;
    }
    return result;
}

std::vector<std::string> DeleteDesignFile(const std::string& folder, const std::string& file, const std::string& startPath,
                                          IFolderQuestions& questions) {
    // Outside the start path, the call returns the same empty result as the answer No.
    if (!StrictlyInside(folder, startPath)) return {};
    const std::vector<std::string> set = DeleteSet(folder, file);
    if (set.empty()) return {};
    std::string text = " Delete file(s): \r";
    for (const std::string& n : set) text += n + "\r";
    if (!questions.Confirm("Delete?", text)) return {};
    std::vector<std::string> removed;
    for (const std::string& n : set) {
        std::error_code ec;
        if (fs::remove(fs::path(folder) / n, ec)) removed.push_back(n);
        else platform::warnLog("folders", "cannot remove " + folder + n + ": " + ec.message());
    }
    return removed;
}

bool DeleteProjectFolder(const std::string& folder, const std::string& startPath, IFolderQuestions& questions) {
    if (!StrictlyInside(folder, startPath)) return false;
    // Only files and links are listed, so subfolders and their contents are left alone.
    const std::vector<std::string> names = FilesOf(folder);
    if (!questions.Confirm("Delete", DeleteFolderQuestion(folder, names))) return false;
    // Once the question is confirmed, true is returned even if removals fail; failures are only
    // logged.
    for (const std::string& n : names) {
        std::error_code ec;
        if (!fs::remove(fs::path(folder) / n, ec)) platform::warnLog("folders", "cannot remove " + folder + n + ": " + ec.message());
    }
    std::error_code ec;
    fs::remove(fs::path(folder), ec);   // only an empty folder goes: one with subfolders stays
    return true;
}

bool IsRemovableMountPoint(const std::string& root) {
    // This is a string prefix test that needs at least one more character after the base:
    // "/mnt/usb" is true, while "/mnt/" and "/mnt" are false.
    for (const std::string_view base : {"/media/", "/run/media/", "/mnt/"})
        if (root.size() > base.size() && std::string_view(root).substr(0, base.size()) == base) return true;
    return false;
}
