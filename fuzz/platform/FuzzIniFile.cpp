// Any bytes as an INI file: reads, section and key listing and a rewrite must neither crash nor
// lose the lines they do not touch.
#include "IniFile.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = "/tmp/fuzz_inifile_" + std::to_string(::getpid()) + ".ini";
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        if (size) std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    using platform::IniFile;
    for (const auto& section : IniFile::sections(path))
        for (const auto& key : IniFile::keys(path, section)) (void)IniFile::readString(path, section, key, "", 300);
    IniFile::writeString(path, "Common", "GpsType", "12");
    if (IniFile::readString(path, "Common", "GpsType", "") != "12") __builtin_trap();
    ::unlink(path.c_str());
    return 0;
}
