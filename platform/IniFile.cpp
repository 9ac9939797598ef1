#include "IniFile.h"

#include "Paths.h"

#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

std::mutex& writeMutex() {
    static std::mutex m;
    return m;
}

std::string_view trim(std::string_view s) {
    const auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}

std::vector<std::string> readLines(const std::string& path, bool* exists = nullptr) {
    std::vector<std::string> lines;
    std::ifstream in(path, std::ios::binary);
    if (exists) *exists = static_cast<bool>(in);
    if (!in) return lines;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
    }
    return lines;
}

// A line "[name]" (blanks allowed around) gives the section name.
std::optional<std::string_view> sectionName(std::string_view line) {
    const std::string_view t = trim(line);
    if (t.size() < 2 || t.front() != '[') return std::nullopt;
    const size_t close = t.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    return trim(t.substr(1, close - 1));
}

// A line "key=value" gives key and raw value; comments and lines without '=' give nothing.
bool keyValue(std::string_view line, std::string_view& key, std::string_view& value) {
    const std::string_view t = trim(line);
    if (t.empty() || t.front() == ';') return false;
    const size_t eq = t.find('=');
    if (eq == std::string_view::npos) return false;
    key = trim(t.substr(0, eq));
    value = t.substr(eq + 1);
    return true;
}

std::string cleanValue(std::string_view raw) {
    std::string_view v = trim(raw);
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
    return std::string(v);
}

bool writeLines(const std::string& path, const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& l : lines) {
        text += l;
        text += "\r\n";
    }
    struct stat st {};
    const bool existed = ::stat(path.c_str(), &st) == 0;
    const mode_t mode = existed ? (st.st_mode & 07777) : IniFile::kNewFileMode;
    const std::string tmp = path + ".tmp" + std::to_string(::getpid());
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) return false;
    ::fchmod(fd, mode);
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0) {
            ::close(fd);
            ::unlink(tmp.c_str());
            return false;
        }
        done += static_cast<size_t>(n);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        ::unlink(tmp.c_str());
        return false;
    }
    if (std::rename(tmp.c_str(), path.c_str()) != 0) {
        ::unlink(tmp.c_str());
        return false;
    }
    return true;
}

struct Located {
    long sectionLine = -1;  // index of the "[section]" line
    long sectionEnd = -1;   // one past the last line that belongs to it
    long lastKeyLine = -1;  // last key line of the section
    long keyLine = -1;      // the key's line
};

Located locate(const std::vector<std::string>& lines, std::string_view section, std::string_view key) {
    Located r;
    bool inside = false;
    for (long i = 0; i < static_cast<long>(lines.size()); ++i) {
        if (auto name = sectionName(lines[i])) {
            if (inside) {
                r.sectionEnd = i;
                return r;
            }
            if (r.sectionLine < 0 && iequals(*name, section)) {
                inside = true;
                r.sectionLine = i;
            }
            continue;
        }
        if (!inside) continue;
        std::string_view k, v;
        if (keyValue(lines[i], k, v)) {
            r.lastKeyLine = i;
            if (r.keyLine < 0 && !key.empty() && iequals(k, key)) r.keyLine = i;
        }
    }
    if (inside) r.sectionEnd = static_cast<long>(lines.size());
    return r;
}

}  // namespace

std::optional<std::string> IniFile::find(const std::string& path, std::string_view section, std::string_view key) {
    const auto lines = readLines(path);
    const Located at = locate(lines, section, key);
    if (at.keyLine < 0) return std::nullopt;
    std::string_view k, v;
    keyValue(lines[static_cast<size_t>(at.keyLine)], k, v);
    return cleanValue(v);
}

std::string IniFile::readString(const std::string& path, std::string_view section, std::string_view key,
                                std::string_view def, size_t maxChars) {
    std::string value = find(path, section, key).value_or(std::string(def));
    if (value.size() > maxChars) value.resize(maxChars);
    return value;
}

bool IniFile::writeString(const std::string& path, std::string_view section, std::string_view key,
                          std::string_view value) {
    std::lock_guard lock(writeMutex());
    auto lines = readLines(path);
    const Located at = locate(lines, section, key);
    const std::string newLine = std::string(key) + "=" + std::string(value);
    if (at.keyLine >= 0) {
        std::string_view k, v;
        keyValue(lines[static_cast<size_t>(at.keyLine)], k, v);
        lines[static_cast<size_t>(at.keyLine)] = std::string(k) + "=" + std::string(value);
    } else if (at.sectionLine >= 0) {
        const long after = at.lastKeyLine >= 0 ? at.lastKeyLine : at.sectionLine;
        lines.insert(lines.begin() + after + 1, newLine);
    } else {
        if (!lines.empty() && !trim(lines.back()).empty()) lines.emplace_back();
        std::string header(1, '[');
        header.append(section).push_back(']');
        lines.push_back(std::move(header));
        lines.push_back(newLine);
    }
    return writeLines(path, lines);
}

bool IniFile::deleteKey(const std::string& path, std::string_view section, std::string_view key) {
    std::lock_guard lock(writeMutex());
    auto lines = readLines(path);
    const Located at = locate(lines, section, key);
    if (at.keyLine < 0) return true;
    lines.erase(lines.begin() + at.keyLine);
    return writeLines(path, lines);
}

bool IniFile::deleteSection(const std::string& path, std::string_view section) {
    std::lock_guard lock(writeMutex());
    auto lines = readLines(path);
    const Located at = locate(lines, section, {});
    if (at.sectionLine < 0) return true;
    lines.erase(lines.begin() + at.sectionLine, lines.begin() + at.sectionEnd);
    return writeLines(path, lines);
}

std::vector<std::string> IniFile::sections(const std::string& path) {
    std::vector<std::string> out;
    for (const auto& l : readLines(path))
        if (auto name = sectionName(l)) out.emplace_back(*name);
    return out;
}

std::vector<std::string> IniFile::keys(const std::string& path, std::string_view section) {
    std::vector<std::string> out;
    const auto lines = readLines(path);
    const Located at = locate(lines, section, {});
    if (at.sectionLine < 0) return out;
    for (long i = at.sectionLine + 1; i < at.sectionEnd; ++i) {
        std::string_view k, v;
        if (!keyValue(lines[static_cast<size_t>(i)], k, v)) continue;
        bool seen = false;
        for (const auto& o : out) seen = seen || iequals(o, k);
        if (!seen) out.emplace_back(k);
    }
    return out;
}

}  // namespace platform
