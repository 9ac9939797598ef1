// Any bytes as Trendal.ini: the start-up reading takes every value or its default with a warning,
// leaves no value it uses unusable, and the settings file it writes back reads the same as what
// the start-up held in memory. Writes made while the file is held in memory (odd names and values
// taken from the input included) read back the same from the file afterwards.
#include "IniFile.h"
#include "IniUtils.h"
#include "MachineKinds.h"
#include "SettingsRecord.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

using platform::IniFile;

void check(bool ok) {
    if (!ok) __builtin_trap();
}

void writeFile(const std::string& path, std::string_view bytes) {
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
}

// Every (section, key) the file answers, with its answer.
std::vector<std::string> answers(const std::string& path) {
    IniFile::beginBatch(path);  // one reading of the file for all the answers
    std::vector<std::string> out;
    for (const auto& section : IniFile::sections(path))
        for (const auto& key : IniFile::keys(path, section))
            out.push_back(section + "\n" + key + "\n" + IniFile::readString(path, section, key, "\x01", 300));
    IniFile::endBatch(path);
    return out;
}

bool finite(const TSettingsXYZ& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // In memory-backed storage where there is one: every start ends with a synced rewrite.
    static const std::string path =
        std::string(::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + "/fuzz_settings_" + std::to_string(::getpid()) + ".ini";
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    // The start-up reading of the main window.
    writeFile(path, bytes);
    IniState() = TIniState{};
    IniState().IniFileName = path;
    const TStartupSettingsEffects fx = ReadStartupSettings();
    std::vector<std::string> warnings;
    ReadFrame(&warnings);
    ReadAccessoriesSettings(&warnings);
    const TMainSettings& m = MainSettings();
    check(m.ExaSyst == MachineSystem::MachineControl || m.ExaSyst == MachineSystem::Joystick ||
          m.ExaSyst == MachineSystem::Survey || m.ExaSyst == MachineSystem::PipeLaying);
    check(m.ProfileMaxNodes % 2 != 0 || m.ProfileMaxNodes == INT32_MAX);
    check(m.OVBLevel >= 1 && m.OVBLevel <= 6);
    check(finite(m.LastCenterRecordPos) && finite(m.CenterPos) && finite(m.SecondCenterPos));
    check(std::isfinite(m.DualAntennaFix) && std::isfinite(m.DistGpsToCenter) && std::isfinite(m.BargeDirectionCal));
    for (double v : {m.Frame.FrameX, m.Frame.FrameY, m.Frame.FrameZ, m.Frame.PosX, m.Frame.PosY, m.Frame.PosZ})
        check(std::isfinite(v));
    check(m.TimerPeriodMs == 300 || !m.LoadBalancerOn);

    check(m.UseAutomaticLoggingALFTimeMs >= 60000);
    check(m.TimerPeriodMs >= 0);

    // What start-up wrote back holds: a second start takes the same values and adds nothing.
    const std::vector<std::string> first = answers(path);
    const int32_t exaSyst = m.ExaSyst, gpsType = m.GpsType;
    const std::string machineId = m.MachineID;
    (void)fx;
    ReadStartupSettings();
    check(MainSettings().ExaSyst == exaSyst && MainSettings().GpsType == gpsType && MainSettings().MachineID == machineId);
    check(answers(path) == first);

    // Writes held in memory read back the same from the file once written. Names and values come
    // from the input's lines, so they may hold '=', ']', quotes, blanks or line ends.
    std::vector<std::string> pieces;
    for (size_t pos = 0; pos <= bytes.size() && pieces.size() < 24;) {
        const size_t end = bytes.find('|', pos);
        pieces.emplace_back(bytes.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos));
        if (end == std::string_view::npos) break;
        pos = end + 1;
    }
    IniFile::beginBatch(path);
    for (size_t i = 0; i + 2 < pieces.size(); i += 3) IniFile::writeString(path, pieces[i], pieces[i + 1], pieces[i + 2]);
    if (pieces.size() >= 2) IniFile::deleteKey(path, pieces[0], pieces[1]);
    if (pieces.size() >= 4) IniFile::deleteSection(path, pieces[3]);
    IniFile::writeString(path, "Common", "GpsType", "12");
    const std::vector<std::string> inMemory = answers(path);
    check(IniFile::readString(path, "Common", "GpsType", "") == "12");
    IniFile::endBatch(path);
    check(answers(path) == inMemory);

    ::unlink(path.c_str());
    return 0;
}
