#include "IniFile.h"

#include "Paths.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>

namespace platform {

namespace {

std::atomic<uint64_t> gParseCount{0};
constexpr const char* kNotRegular = "is not a regular file";

std::string_view trim(std::string_view s) {
    const auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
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

// One section: its header line and the lines up to the next header. The key index is built when
// the section is first asked for, so a large file costs one pass plus the sections used.
struct Section {
    std::string header;
    std::string name;
    std::vector<std::string> lines;

    bool indexed = false;
    std::unordered_map<std::string, size_t> keyIndex;  // lower-case key -> its first line
    long lastKey = -1;                                 // last key line

    void index() {
        if (indexed) return;
        keyIndex.clear();
        lastKey = -1;
        for (size_t i = 0; i < lines.size(); ++i) noteLine(i);
        indexed = true;
    }
    // Takes line i into the index as the parser sees it.
    void noteLine(size_t i) {
        std::string_view k, v;
        if (!keyValue(lines[i], k, v)) return;
        if (static_cast<long>(i) > lastKey) lastKey = static_cast<long>(i);
        if (!k.empty()) keyIndex.emplace(toLowerAscii(k), i);
    }
    const std::string* keyLine(std::string_view key) {
        if (key.empty()) return nullptr;
        index();
        const auto it = keyIndex.find(toLowerAscii(key));
        return it == keyIndex.end() ? nullptr : &lines[it->second];
    }
};

// A file as the private-profile rules see it: the lines before the first section, then the
// sections in file order. Writing it out gives the same lines back, each ended by CRLF.
struct Document {
    bool unreadable = false;  // exists but could not be read: never written over
    std::vector<std::string> preamble;
    std::vector<Section> sections;
    std::unordered_map<std::string, size_t> firstSection;  // lower-case name -> first section of it

    void append(std::string_view line) {
        if (const auto name = sectionName(line)) {
            Section s;
            s.header.assign(line);
            s.name.assign(*name);
            firstSection.emplace(toLowerAscii(s.name), sections.size());
            sections.push_back(std::move(s));
        } else if (sections.empty()) {
            preamble.emplace_back(line);
        } else {
            sections.back().lines.emplace_back(line);
        }
    }

    static Document parse(std::string_view text) {
        Document d;
        size_t pos = 0;
        while (pos < text.size()) {
            const size_t nl = text.find('\n', pos);
            std::string_view line = nl == std::string_view::npos ? text.substr(pos) : text.substr(pos, nl - pos);
            pos = nl == std::string_view::npos ? text.size() : nl + 1;
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            d.append(line);
        }
        return d;
    }

    std::string serialize() const {
        size_t size = 0;
        for (const auto& l : preamble) size += l.size() + 2;
        for (const auto& s : sections) {
            size += s.header.size() + 2;
            for (const auto& l : s.lines) size += l.size() + 2;
        }
        std::string text;
        text.reserve(size);
        const auto put = [&text](const std::string& l) {
            text += l;
            text += "\r\n";
        };
        for (const auto& l : preamble) put(l);
        for (const auto& s : sections) {
            put(s.header);
            for (const auto& l : s.lines) put(l);
        }
        return text;
    }

    Section* section(std::string_view name) {
        const auto it = firstSection.find(toLowerAscii(name));
        return it == firstSection.end() ? nullptr : &sections[it->second];
    }

    std::optional<std::string> find(std::string_view sectionName_, std::string_view key) {
        Section* s = section(sectionName_);
        const std::string* line = s ? s->keyLine(key) : nullptr;
        if (!line) return std::nullopt;
        std::string_view k, v;
        keyValue(*line, k, v);
        return cleanValue(v);
    }

    // A line that would not read back as the line it was meant to be (a line end inside it, a
    // key line that looks like a section header) is kept as text, and the whole document is
    // read again from its text, so memory always holds what the file will hold.
    static bool readsBackAsKeyLine(const std::string& line) {
        return line.find('\n') == std::string::npos && !sectionName(line);
    }
    void reparse() { *this = parse(serialize()); }

    // Returns whether the text changed.
    bool set(std::string_view sectionName_, std::string_view key, std::string_view value) {
        std::string newLine = std::string(key) + "=" + std::string(value);
        if (Section* s = section(sectionName_)) {
            s->index();
            const auto it = key.empty() ? s->keyIndex.end() : s->keyIndex.find(toLowerAscii(key));
            if (it != s->keyIndex.end()) {
                std::string& line = s->lines[it->second];
                std::string_view k, v;
                keyValue(line, k, v);
                std::string replaced = std::string(k) + "=" + std::string(value);
                if (replaced == line) return false;
                line = std::move(replaced);
                if (!readsBackAsKeyLine(line)) reparse();
                return true;
            }
            const size_t at = static_cast<size_t>(s->lastKey + 1);
            s->lines.insert(s->lines.begin() + static_cast<long>(at), newLine);
            if (!readsBackAsKeyLine(newLine)) {
                reparse();
                return true;
            }
            // Only lines that are not key lines follow the last key line, so no indexed line moved.
            s->noteLine(at);
            return true;
        }
        const std::string* last = nullptr;
        if (!sections.empty())
            last = sections.back().lines.empty() ? &sections.back().header : &sections.back().lines.back();
        else if (!preamble.empty())
            last = &preamble.back();
        if (last && !trim(*last).empty()) {
            if (sections.empty())
                preamble.emplace_back();
            else
                sections.back().lines.emplace_back();
        }
        std::string header(1, '[');
        header.append(sectionName_).push_back(']');
        if (header.find('\n') != std::string::npos || !sectionName(header) || !readsBackAsKeyLine(newLine)) {
            std::vector<std::string>& tail = sections.empty() ? preamble : sections.back().lines;
            tail.push_back(std::move(header));
            tail.push_back(std::move(newLine));
            reparse();
            return true;
        }
        append(header);
        sections.back().lines.push_back(std::move(newLine));
        return true;
    }

    bool erase(std::string_view sectionName_, std::string_view key) {
        Section* s = section(sectionName_);
        if (!s || key.empty()) return false;
        s->index();
        const auto it = s->keyIndex.find(toLowerAscii(key));
        if (it == s->keyIndex.end()) return false;
        s->lines.erase(s->lines.begin() + static_cast<long>(it->second));
        s->indexed = false;
        return true;
    }

    bool eraseSection(std::string_view sectionName_) {
        const auto it = firstSection.find(toLowerAscii(sectionName_));
        if (it == firstSection.end()) return false;
        const size_t at = it->second;
        sections.erase(sections.begin() + static_cast<long>(at));
        firstSection.clear();
        for (size_t i = 0; i < sections.size(); ++i) firstSection.emplace(toLowerAscii(sections[i].name), i);
        return true;
    }
};

// The file's text, or why an existing file cannot be read. A missing file is empty text.
std::optional<std::string> readText(const std::string& path, std::string& text) {
    text.clear();
    // Non-blocking, so that a FIFO put where the file should be cannot stop the program.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
        return std::string(std::strerror(errno));
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::string(kNotRegular);
    }
    // Read straight into the text; a file that grows meanwhile is read to its end.
    size_t used = 0;
    text.resize(static_cast<size_t>(st.st_size) + 1);
    for (;;) {
        if (used == text.size()) text.resize(text.size() * 2);
        const ssize_t n = ::read(fd, text.data() + used, text.size() - used);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            const std::string why = std::strerror(errno);
            ::close(fd);
            text.clear();
            return why;
        }
        used += static_cast<size_t>(n);
    }
    text.resize(used);
    ::close(fd);
    return std::nullopt;
}

Document loadFile(const std::string& path) {
    ++gParseCount;
    std::string text;
    if (readText(path, text)) {
        Document d;
        d.unreadable = true;
        return d;
    }
    return Document::parse(text);
}

bool writeText(const std::string& path, const std::string& text) {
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
            if (n < 0 && errno == EINTR) continue;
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

// Files held in memory by a batch.
struct Held {
    int depth = 0;
    bool loaded = false;
    bool dirty = false;
    Document doc;
};

std::mutex& stateMutex() {
    static std::mutex m;
    return m;
}

// Serialises read-modify-write cycles of files outside a batch.
std::mutex& writeMutex() {
    static std::mutex m;
    return m;
}

std::map<std::string, Held>& heldFiles() {
    static std::map<std::string, Held> files;
    return files;
}

// The batch's document of `path`, read on first use; null when the path is in no batch.
// Called with stateMutex held.
Document* heldDocument(const std::string& path) {
    auto& files = heldFiles();
    const auto it = files.find(path);
    if (it == files.end()) return nullptr;
    Held& h = it->second;
    if (!h.loaded) {
        h.doc = loadFile(path);
        h.loaded = true;
    }
    return &h.doc;
}

template <class F>
auto readDocument(const std::string& path, F&& f) {
    {
        std::lock_guard lock(stateMutex());
        if (Document* d = heldDocument(path)) return f(*d);
    }
    Document d = loadFile(path);
    return f(d);
}

// Applies `change` (which returns whether the text changed). Outside a batch the file is written
// when the text changed, or always when `alwaysWrite`.
template <class F>
bool modifyDocument(const std::string& path, bool alwaysWrite, F&& change) {
    {
        std::lock_guard lock(stateMutex());
        if (Document* d = heldDocument(path)) {
            if (d->unreadable) return false;
            if (change(*d)) heldFiles()[path].dirty = true;
            return true;
        }
    }
    std::lock_guard lock(writeMutex());
    Document d = loadFile(path);
    if (d.unreadable) return false;
    const bool changed = change(d);
    if (!changed && !alwaysWrite) return true;
    return writeText(path, d.serialize());
}

}  // namespace

std::optional<std::string> IniFile::find(const std::string& path, std::string_view section, std::string_view key) {
    return readDocument(path, [&](Document& d) { return d.find(section, key); });
}

std::string IniFile::readString(const std::string& path, std::string_view section, std::string_view key,
                                std::string_view def, size_t maxChars) {
    std::string value = find(path, section, key).value_or(std::string(def));
    if (value.size() > maxChars) value.resize(maxChars);
    return value;
}

bool IniFile::writeString(const std::string& path, std::string_view section, std::string_view key,
                          std::string_view value) {
    return modifyDocument(path, true, [&](Document& d) { return d.set(section, key, value); });
}

bool IniFile::deleteKey(const std::string& path, std::string_view section, std::string_view key) {
    return modifyDocument(path, false, [&](Document& d) { return d.erase(section, key); });
}

bool IniFile::deleteSection(const std::string& path, std::string_view section) {
    return modifyDocument(path, false, [&](Document& d) { return d.eraseSection(section); });
}

std::vector<std::string> IniFile::sections(const std::string& path) {
    return readDocument(path, [](Document& d) {
        std::vector<std::string> out;
        out.reserve(d.sections.size());
        for (const auto& s : d.sections) out.push_back(s.name);
        return out;
    });
}

std::vector<std::string> IniFile::keys(const std::string& path, std::string_view section) {
    return readDocument(path, [&](Document& d) {
        std::vector<std::string> out;
        const Section* s = d.section(section);
        if (!s) return out;
        std::unordered_set<std::string> seen;
        for (const auto& line : s->lines) {
            std::string_view k, v;
            if (!keyValue(line, k, v)) continue;
            if (seen.insert(toLowerAscii(k)).second) out.emplace_back(k);
        }
        return out;
    });
}

void IniFile::beginBatch(const std::string& path) {
    std::lock_guard lock(stateMutex());
    ++heldFiles()[path].depth;
}

bool IniFile::endBatch(const std::string& path) {
    std::lock_guard lock(stateMutex());
    auto& files = heldFiles();
    const auto it = files.find(path);
    if (it == files.end()) return true;
    if (--it->second.depth > 0) return true;
    bool ok = true;
    if (it->second.dirty && !it->second.doc.unreadable) ok = writeText(path, it->second.doc.serialize());
    files.erase(it);
    return ok;
}

std::optional<std::string> IniFile::readProblem(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
        return std::string(std::strerror(errno));
    }
    struct stat st {};
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    ::close(fd);
    if (!regular) return std::string(kNotRegular);
    return std::nullopt;
}

uint64_t IniFile::parseCount() { return gParseCount.load(); }

}  // namespace platform
