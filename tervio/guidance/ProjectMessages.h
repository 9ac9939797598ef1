// Messages that the office leaves for the machine in the project's messages.log, one per line:
// "stamp|tag|(unused)|sender|text", the stamp in seconds since 1970 (UTC), the text the rest of
// the line. The watcher scans the file on its own thread and hands the lines newer than the
// project's acknowledged stamp (side.ini [Messages] LastTimeStamp) to the GUI thread; the change
// log shows every line.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

struct TProjectMessage {
    int64_t Stamp = 0;
    std::string Tag, Unused, Sender, Text;
};
// One line: nothing for a line without "|"; `badStamp` tells a line whose stamp is not a number.
std::optional<TProjectMessage> ParseMessageLine(std::string_view line, bool* badStamp = nullptr);
// The local date-time of a stamp, "dd.mm.yy hh:mm" (the time left out at exact midnight).
std::string FormatMessageTime(int64_t stamp);
// "dd.mm.yy hh:mm [tag] from:sender\r\n    --text"; the change log's form has "    -->".
std::string FormatMessage(const TProjectMessage& m, bool changeLog);

// The project's side.ini [Messages] LastTimeStamp (0 when missing) and its write.
int64_t ReadLastTimeStamp(const std::string& folder);
bool WriteLastTimeStamp(const std::string& folder, int64_t stamp);

struct TMessageScan {
    std::vector<std::string> Lines;   // display forms of the new messages
    int64_t Newest = 0;               // largest new stamp, 0 when none
};
// The messages of `folder` newer than `acknowledged`. A line with a bad stamp is skipped and
// logged; the lines after it are still read.
TMessageScan ScanMessages(const std::string& folder, int64_t acknowledged);
// Every message of the folder in the change log's form.
std::vector<std::string> LoadHistory(const std::string& folder);

// What the GUI thread gets from one scan with new lines. The GUI shows them, acts on the answer
// and then calls `Done`; the watcher waits for that (or for its own end) before the next period.
struct TMessageOffer {
    std::string Folder;
    TMessageScan Scan;
    bool FirstScan = false;           // a confirmation does not reload the project
    std::function<void()> Done;       // safe to call after the watcher is gone
};

class TMessagesLogWatcher {
public:
    // `post` must hand the offer to the GUI thread without waiting (a queued call).
    TMessagesLogWatcher(int periodMs, std::function<void(TMessageOffer)> post, int firstDelayMs = 5000);
    // Wakes the thread wherever it waits, joins it, then frees.
    ~TMessagesLogWatcher();
    TMessagesLogWatcher(const TMessagesLogWatcher&) = delete;
    TMessagesLogWatcher& operator=(const TMessagesLogWatcher&) = delete;

    // After every project load: the folder of the next scan, which counts as the first. The
    // thread starts with the first folder.
    void SetProjectPath(const std::string& folder);
    // Scans done so far (for tests and the log).
    int Scans() const;

private:
    struct TShared {
        std::mutex Lock;
        std::condition_variable Wake;
        bool Stop = false;
        bool Answered = false;
        std::string Folder;
        bool FirstScan = false;
        int Scans = 0;
    };
    void Run();
    std::shared_ptr<TShared> shared_ = std::make_shared<TShared>();
    std::function<void(TMessageOffer)> post_;
    int periodMs_, firstDelayMs_;
    std::thread thread_;
};
