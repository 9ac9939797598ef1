// The main program's settings-file routines: reads with their defaults, logged and plain writes,
// the change journal and the key click that logged input sounds.
//
// Settings reads and writes go to the file each time, except inside a TIniDeferredWrites scope,
// where the file is read once and written once at the end. Two kinds of writes exist:
// logged writes (IniWriteLogged) for values the operator enters, journalled and dropped while
// SuppressIniWrite is set, and plain writes for default write-backs and bulk saves.
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

// Program-wide state of the settings layer, one instance (`IniState()`).
struct TIniState {
    std::string IniFileName;              // full path of Trendal.ini, fixed at start-up
    std::string JournalFileName = "-1";   // "-1": journal off for the whole run
    bool SuppressIniWrite = false;        // drops logged writes and silences KeyClick
    // Wall clock of the journal lines; replaceable in tests.
    std::function<std::chrono::system_clock::time_point()> Now = [] { return std::chrono::system_clock::now(); };
    // Called once per run when a settings write fails (read-only file, full disk).
    std::function<void(const std::string&)> OnWriteFailure;
    bool WriteFailureReported = false;
    // Called by KeyClick when it sounds; the GUI installs the beep.
    std::function<void()> Beep;
};
TIniState& IniState();

// Raised by IniReadInt for a present value that is not a whole number.
struct EIniConvertError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

inline constexpr size_t kIniReadMaxChars = 300;   // reads take at most 300 characters
inline constexpr std::string_view kIniMissing = "?";

// Raw read: the stored value cut to 300 characters, or "?" when missing.
std::string IniReadRaw(std::string_view section, std::string_view key, const std::string& file);
// Plain write: never journalled, never suppressed. A failure is reported once per run.
bool IniWritePlain(std::string_view section, std::string_view key, std::string_view value, const std::string& file);

int32_t IniReadInt(std::string_view section, std::string_view key, int32_t def, const std::string& file);
int32_t IniReadIntDef(std::string_view section, std::string_view key, int32_t def, const std::string& file);
void IniReadString(std::string_view section, std::string_view key, std::string_view def, std::string& result,
                   const std::string& file);
void IniWriteLogged(std::string_view section, std::string_view key, std::string_view value,
                    const std::string& journal, const std::string& file);

// True for keys whose values never go into the journal or a log in clear.
bool IsSecretKey(std::string_view section, std::string_view key);
// One journal line without its line end: "<date>[ <time>],section,key,value".
std::string JournalLine(std::chrono::system_clock::time_point when, std::string_view section, std::string_view key,
                        std::string_view value);

void KeyClick();

// While one of these lives, `file` is read once into memory, reads are answered from there and
// writes stay there; when the last one for the file ends, the writes reach the file in one
// atomic rewrite (a failure is reported like any failed settings write). The start-up reading
// runs inside one, so a large settings file is not parsed and rewritten once per key.
class TIniDeferredWrites {
public:
    explicit TIniDeferredWrites(std::string file);
    ~TIniDeferredWrites();
    TIniDeferredWrites(const TIniDeferredWrites&) = delete;
    TIniDeferredWrites& operator=(const TIniDeferredWrites&) = delete;

private:
    std::string file_;
};
