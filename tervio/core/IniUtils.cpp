/*
 * Reads and writes the main settings file on top of platform::IniFile and keeps the program-wide
 * settings state in one static TIniState. Every read goes through IniReadRaw, which returns "?"
 * for a missing key. IniReadInt and IniReadString then write the default back with IniWritePlain,
 * while IniReadIntDef writes nothing. IniWriteLogged adds the SuppressIniWrite gate and a journal
 * line. Any failed write, whether plain, logged or at the end of a deferred batch, goes to
 * reportWriteFailure, which logs it and calls OnWriteFailure only for the first failure of the
 * run.
 */
#include "IniUtils.h"

#include "IniFile.h"
#include "Log.h"
#include "Numbers.h"
#include "Paths.h"

#include <ctime>
#include <fstream>
#include <optional>

// A function-local static, built on the first call, so every caller shares the same paths, flags
// and hooks.
TIniState& IniState() {
    static TIniState state;
    return state;
}

namespace {

// WriteFailureReported is never cleared here, so only the first failing file of a run is logged
// and passed to OnWriteFailure. Later failures are silent.
void reportWriteFailure(const std::string& file) {
    TIniState& st = IniState();
    if (st.WriteFailureReported) return;
    st.WriteFailureReported = true;
    const std::string text = "Settings file cannot be written: " + file;
    platform::warnLog("settings", text);
    if (st.OnWriteFailure) st.OnWriteFailure(text);
}

// Accepts only what ParseWhole allows under kSettingsWhole. On failure `out` is left unchanged and
// false is returned.
bool convertIniInt(const std::string& text, int32_t& out) {
    const std::optional<int32_t> v = platform::ParseWhole(text, platform::kSettingsWhole);
    if (!v) return false;
    out = *v;
    return true;
}

}  // namespace

// A stored value that is exactly "?" cannot be told apart from a missing key, because both come
// back as kIniMissing.
std::string IniReadRaw(std::string_view section, std::string_view key, const std::string& file) {
    return platform::IniFile::readString(file, section, key, kIniMissing, kIniReadMaxChars);
}

bool IniWritePlain(std::string_view section, std::string_view key, std::string_view value, const std::string& file) {
    if (platform::IniFile::writeString(file, section, key, value)) return true;
    reportWriteFailure(file);
    return false;
}

// A missing key writes the default back with a plain write, even while SuppressIniWrite is set. A
// present value that does not parse throws EIniConvertError and writes nothing, e.g. "abc" in
// [Com] ComGPS.
int32_t IniReadInt(std::string_view section, std::string_view key, int32_t def, const std::string& file) {
    const std::string raw = IniReadRaw(section, key, file);
    if (raw == kIniMissing) {
        IniWritePlain(section, key, std::to_string(def), file);
        return def;
    }
    int32_t v = 0;
    if (!convertIniInt(raw, v))
        throw EIniConvertError("'" + raw + "' is not a valid integer value ([" + std::string(section) + "] " +
                               std::string(key) + ")");
    return v;
}

// Never writes and never throws. A missing value and a broken one both give `def`.
int32_t IniReadIntDef(std::string_view section, std::string_view key, int32_t def, const std::string& file) {
    const std::string raw = IniReadRaw(section, key, file);
    int32_t v = 0;
    if (raw == kIniMissing || !convertIniInt(raw, v)) return def;
    return v;
}

// When the key is missing, `result` gets at most the first 300 characters of `def`, but the whole
// of `def` is written back.
void IniReadString(std::string_view section, std::string_view key, std::string_view def, std::string& result,
                   const std::string& file) {
    const std::string raw = IniReadRaw(section, key, file);
    if (raw == kIniMissing) {
        result.assign(def.substr(0, kIniReadMaxChars));
        IniWritePlain(section, key, def, file);
        return;
    }
    result = raw;
}

// The section is ignored, and the match ignores case, so "Password" and "FtpPassword" both count
// as secret.
bool IsSecretKey(std::string_view section, std::string_view key) {
    (void)section;
    return platform::toLowerAscii(key).find("password") != std::string::npos;
}

std::string JournalLine(std::chrono::system_clock::time_point when, std::string_view section, std::string_view key,
                        std::string_view value) {
    const std::time_t t = std::chrono::system_clock::to_time_t(when);
    std::tm local{};
    localtime_r(&t, &local);
    char buf[32];
    // A time of exactly 00:00:00 local prints only the date part. Every other time adds hours,
    // minutes and seconds.
    if (local.tm_hour == 0 && local.tm_min == 0 && local.tm_sec == 0)
        std::strftime(buf, sizeof buf, "%Y-%m-%d", &local);
    else
        std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &local);
    std::string line(buf);
    line += ',';
    line += section;
    line += ',';
    line += key;
    line += ',';
    line += IsSecretKey(section, key) ? std::string_view("********") : value;
    return line;
}

// While SuppressIniWrite is set, neither the file nor the journal is touched. The journal line is
// appended even when the file write itself failed, because the result of IniWritePlain is not
// checked.
void IniWriteLogged(std::string_view section, std::string_view key, std::string_view value,
                    const std::string& journal, const std::string& file) {
    TIniState& st = IniState();
    if (st.SuppressIniWrite) return;
    IniWritePlain(section, key, value, file);
    if (journal == "-1") return;
    std::ofstream out(journal, std::ios::app | std::ios::binary);
    if (!out) return;  // a journal that went away loses the line; the setting stands
    out << JournalLine(st.Now(), section, key, value) << "\r\n";
}

// Sounds only when writes are not suppressed and a Beep hook is installed.
void KeyClick() {
    TIniState& st = IniState();
    if (!st.SuppressIniWrite && st.Beep) st.Beep();
}

// An empty file name makes this object do nothing. The batch is opened at once and closed in the
// destructor, so the lifetime of this object is the batch.
TIniDeferredWrites::TIniDeferredWrites(std::string file) : file_(std::move(file)) {
    if (!file_.empty()) platform::IniFile::beginBatch(file_);
}

TIniDeferredWrites::~TIniDeferredWrites() {
    if (file_.empty()) return;
    try {
        if (!platform::IniFile::endBatch(file_)) reportWriteFailure(file_);
    } catch (...) {
        // A failing report must not end the program from a destructor; the log line is written.
    }
}
