// Any bytes as a firmware file: the loader reads nothing outside its lines, lets no exception out,
// ends in one of its three states, and never accepts a file holding a record it must refuse.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unistd.h>

#include "NavComBoot.h"

namespace {

const std::string& filePath() {
    static const std::string path = [] {
        char tmpl[] = "/tmp/fuzz_srecord_XXXXXX";
        const int fd = ::mkstemp(tmpl);
        if (fd < 0) std::abort();
        ::close(fd);
        std::atexit([] { std::remove(filePath().c_str()); });
        return std::string(tmpl);
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& path = filePath();
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        if (size) std::fwrite(data, 1, size, f);
        std::fclose(f);
    } else {
        std::abort();
    }
    vexacfg::BootTimeouts timeouts;
    timeouts.loadPause = 0;
    vexacfg::NavComBoot boot(nullptr, [](std::string, std::int32_t, std::int32_t) {}, timeouts);
    std::uint8_t state = 0;
    try {
        state = boot.LoadImage(path);
    } catch (...) {
        std::abort();
    }
    if (state != vexacfg::BootFileError && state != vexacfg::BootWrongSoftwareType && state != vexacfg::BootFileLoaded)
        std::abort();
    if (state != vexacfg::BootFileLoaded) return 0;

    // Every CR LF line from the fifth on is a sound record or not a record at all.
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::size_t at = 0;
    for (int line = 1; at < text.size(); ++line) {
        const std::size_t end = text.find("\r\n", at);
        const std::size_t next = end == std::string_view::npos ? text.size() : end + 2;
        if (line > 4 && vexacfg::ParseSRecord(text.substr(at, next - at)).kind == vexacfg::SRecordParse::Refused)
            std::abort();
        at = next;
    }
    const bool empty = boot.ImageStart() == 0xFFFFFFFF && boot.ImageEnd() == 0;
    if (!empty && (boot.ImageStart() >= boot.ImageEnd() || boot.ImageEnd() - boot.ImageStart() > (1u << 24)))
        std::abort();
    if (!empty && !boot.Image()) std::abort();
    return 0;
}
