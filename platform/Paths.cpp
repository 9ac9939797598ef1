/*
 * Maps paths stored in Windows form onto the Linux file system. Drive letters are dropped,
 * backslashes become '/', and any component missing under its exact name is looked up in its
 * folder ignoring ASCII letter case. The program folder and the settings file are located with
 * these helpers. replaceFileContents puts new content in place by writing a temporary file and
 * renaming it over the target.
 */
#include "Paths.h"

#include <fstream>

#include <cctype>
#include <cstdlib>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace platform {

fs::path programFolder() {
    if (const char* home = std::getenv("TERVIO_HOME"); home && *home) return fs::path(home).lexically_normal();
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) return exe.parent_path();
    // When /proc/self/exe cannot be read, the working directory is used; if that fails too, the
    // result is an empty path.
    return fs::current_path(ec);
}

std::string findSettingsFile(const fs::path& programFolder, const fs::path& fallbackFolder) {
    std::error_code ec;
    for (const fs::path* folder : {&programFolder, &fallbackFolder}) {
        if (folder->empty()) continue;
        const fs::path file = resolveCaseInsensitive(*folder / kSettingsFileName);
        if (fs::is_regular_file(file, ec)) return file.string();
    }
    return {};
}

std::string toNativePath(std::string_view stored) {
    std::string s(stored);
    // "C:\data\x.ini" becomes "/data/x.ini", but "C:x" becomes "x", which is relative.
    if (s.size() >= 2 && std::isalpha(static_cast<unsigned char>(s[0])) && s[1] == ':') s.erase(0, 2);
    for (char& c : s)
        if (c == '\\') c = '/';
    return s;
}

bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string toUpperAscii(std::string_view s) {
    std::string r(s);
    for (char& c : r) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return r;
}

std::string toLowerAscii(std::string_view s) {
    std::string r(s);
    for (char& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return r;
}

fs::path resolveCaseInsensitive(const fs::path& input) {
    const fs::path p = fs::path(toNativePath(input.string()));
    std::error_code ec;
    if (fs::exists(p, ec)) return p;
    // `current` is the real folder used for lookups and `built` is the resolved result. For a
    // relative path, lookups start in "." while `built` stays relative.
    fs::path current = p.is_absolute() ? p.root_path() : fs::path(".");
    fs::path built = p.is_absolute() ? p.root_path() : fs::path();
    for (const auto& part : p.relative_path()) {
        const fs::path exact = current / part;
        if (fs::exists(exact, ec)) {
            current = exact;
            built /= part;
            continue;
        }
        bool found = false;
        if (fs::is_directory(current, ec)) {
            // When several entries differ only in case, the first in directory order wins.
            for (const auto& entry : fs::directory_iterator(current, ec)) {
                if (iequals(entry.path().filename().string(), part.string())) {
                    current = entry.path();
                    built /= entry.path().filename();
                    found = true;
                    break;
                }
            }
        }
        // If any component has no match, the converted input comes back whole, never a partly
        // resolved path.
        if (!found) return p;
    }
    return built.empty() ? p : built;
}

bool replaceFileContents(const std::filesystem::path& path, const std::filesystem::path& temp, std::string_view text,
                         std::string& error) {
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) {
            error = "Cannot create " + temp.string();
            return false;
        }
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        out.flush();
        if (!out) {
            error = "Cannot write " + temp.string();
            out.close();
            std::error_code ec;
            std::filesystem::remove(temp, ec);
            return false;
        }
    }
    std::error_code ec;
    // Renaming over an existing file replaces it in one step on POSIX. `temp` must be on the same
    // file system as `path`, or the rename fails and the temporary is removed.
    std::filesystem::rename(temp, path, ec);
    if (ec) {
        error = "Cannot write " + path.string() + ": " + ec.message();
        std::filesystem::remove(temp, ec);
        return false;
    }
    error.clear();
    return true;
}

}  // namespace platform
