/*
 * Reads a project's messages.log, turns each "stamp|tag|unused|sender|text" line into a message
 * and formats it for display, with the acknowledged stamp kept in the folder's side.ini. The
 * watcher runs one loop on its own thread. It reads the acknowledged stamp, scans for newer lines
 * and posts an offer through the post callback. When it has posted, it blocks until the offer's
 * Done runs or the destructor sets Stop, then sleeps one period. The folder, the first-scan flag,
 * the answer flag and the scan count share one mutex in a heap block, which Done reaches only
 * through a weak pointer.
 */
#include "ProjectMessages.h"

#include "IniUtils.h"
#include "Log.h"
#include "PointExport.h"
#include "TextLines.h"

#include <charconv>
#include <ctime>
#include <fstream>

std::optional<TProjectMessage> ParseMessageLine(std::string_view line, bool* badStamp) {
    if (badStamp) *badStamp = false;
    if (line.find('|') == std::string_view::npos) return std::nullopt;
    std::string rest(line), stamp;
    TProjectMessage m;
    // Four SplitAtChar calls take the stamp, tag, unused field and sender off the front of rest;
    // whatever is left becomes the text.
    SplitAtChar(rest, '|', stamp);
    SplitAtChar(rest, '|', m.Tag);
    SplitAtChar(rest, '|', m.Unused);
    SplitAtChar(rest, '|', m.Sender);
    m.Text = rest;
    const auto r = std::from_chars(stamp.data(), stamp.data() + stamp.size(), m.Stamp);
    // The stamp must parse whole as an integer: an empty stamp, trailing characters such as "12a",
    // or an out-of-range value reject the line and set badStamp. A line without '|' returns
    // nothing and leaves badStamp false.
    if (stamp.empty() || r.ec != std::errc{} || r.ptr != stamp.data() + stamp.size()) {
        if (badStamp) *badStamp = true;
        return std::nullopt;
    }
    return m;
}

std::string FormatMessageTime(int64_t stamp) {
    const std::time_t t = static_cast<std::time_t>(stamp);
    std::tm local{};
    // A stamp that localtime_r cannot convert gives "?" instead of a date.
    if (!localtime_r(&t, &local)) return "?";
    char text[64];
    const bool midnight = local.tm_hour == 0 && local.tm_min == 0 && local.tm_sec == 0;
    std::strftime(text, sizeof text, midnight ? "%d.%m.%y" : "%d.%m.%y %H:%M", &local);
    return text;
}

std::string FormatMessage(const TProjectMessage& m, bool changeLog) {
    return FormatMessageTime(m.Stamp) + " [" + m.Tag + "] from:" + m.Sender + "\r\n" + (changeLog ? "    -->" : "    --") +
           m.Text;
}

namespace {

std::string Folder(std::string folder) {
    // An empty folder stays empty; any other folder ends in one '/' so a file name can be
    // appended.
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

std::string SideIni(const std::string& folder) { return FindFileNoCase(Folder(folder), "SIDE.INI"); }

// The lines of messages.log without their line ends; nothing when it cannot be read.
std::vector<std::string> MessageLines(const std::string& folder) {
    std::vector<std::string> lines;
    // The file is read in binary so each CR stays on its line and is cut below; CRLF and LF files
    // give the same lines. An unopenable file ends the loop at once and gives an empty list.
    std::ifstream in(FindFileNoCase(Folder(folder), "messages.log"), std::ios::binary);
    for (std::string l; in && std::getline(in, l);) {
        if (!l.empty() && l.back() == '\r') l.pop_back();
        lines.push_back(l);
    }
    return lines;
}

template <class Take>
void ForEachMessage(const std::string& folder, Take take) {
    int lineNo = 0;
    for (const std::string& l : MessageLines(folder)) {
        // Every physical line is counted, including lines without '|', so the warning names the
        // file's own line number.
        ++lineNo;
        bool bad = false;
        // Lines without '|' are skipped silently; only a line with a bad stamp is logged.
        if (const auto m = ParseMessageLine(l, &bad)) take(*m);
        else if (bad)
            platform::warnLog("messages", Folder(folder) + "messages.log line " + std::to_string(lineNo) +
                                              ": the time stamp is not a number; the line is skipped");
    }
}

}  // namespace

int64_t ReadLastTimeStamp(const std::string& folder) {
    const std::string v = IniReadRaw("Messages", "LastTimeStamp", SideIni(folder));
    int64_t stamp = 0;
    const auto r = std::from_chars(v.data(), v.data() + v.size(), stamp);
    // A missing key or a value with no leading digits reads as 0; "12x" still gives 12, because
    // the whole text need not parse here.
    return r.ec == std::errc{} ? stamp : 0;
}

bool WriteLastTimeStamp(const std::string& folder, int64_t stamp) {
    return IniWritePlain("Messages", "LastTimeStamp", std::to_string(stamp), SideIni(folder));
}

TMessageScan ScanMessages(const std::string& folder, int64_t acknowledged) {
    TMessageScan s;
    ForEachMessage(folder, [&](const TProjectMessage& m) {
        // A stamp equal to the acknowledged one counts as old; with acknowledged 0, every stamp
        // above 0 is new.
        if (m.Stamp <= acknowledged) return;
        s.Lines.push_back(FormatMessage(m, false));
        if (m.Stamp > s.Newest) s.Newest = m.Stamp;
    });
    return s;
}

std::vector<std::string> LoadHistory(const std::string& folder) {
    std::vector<std::string> lines;
    ForEachMessage(folder, [&](const TProjectMessage& m) { lines.push_back(FormatMessage(m, true)); });
    return lines;
}

TMessagesLogWatcher::TMessagesLogWatcher(int periodMs, std::function<void(TMessageOffer)> post, int firstDelayMs)
    : post_(std::move(post)), periodMs_(periodMs), firstDelayMs_(firstDelayMs) {}

TMessagesLogWatcher::~TMessagesLogWatcher() {
    {
        // Stop is set under the lock so each wait predicate sees it; the notify then wakes the
        // first delay, the answer wait or the period wait.
        std::lock_guard<std::mutex> lk(shared_->Lock);
        shared_->Stop = true;
    }
    shared_->Wake.notify_all();
    if (thread_.joinable()) thread_.join();
}

void TMessagesLogWatcher::SetProjectPath(const std::string& folder) {
    {
        std::lock_guard<std::mutex> lk(shared_->Lock);
        shared_->Folder = Folder(folder);
        // A new folder makes the next scan count as the first again. The thread starts on the
        // first call only; later calls just change the folder that the loop reads at its top.
        shared_->FirstScan = true;
    }
    if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
}

int TMessagesLogWatcher::Scans() const {
    std::lock_guard<std::mutex> lk(shared_->Lock);
    return shared_->Scans;
}

void TMessagesLogWatcher::Run() {
    TShared& s = *shared_;
    const auto waitStop = [&s](int ms) {
        std::unique_lock<std::mutex> lk(s.Lock);
        // wait_for with a predicate returns the predicate's value, so each wait is also the stop
        // check.
        return s.Wake.wait_for(lk, std::chrono::milliseconds(ms), [&s] { return s.Stop; });
    };
    if (waitStop(firstDelayMs_)) return;
    while (true) {
        std::string folder;
        bool first = false;
        {
            // Folder and flag are copied under the lock and the file work runs without it, so
            // SetProjectPath never waits on disk reads.
            std::lock_guard<std::mutex> lk(s.Lock);
            folder = s.Folder;
            first = s.FirstScan;
        }
        TMessageOffer offer;
        offer.Scan = ScanMessages(folder, ReadLastTimeStamp(folder));
        {
            std::lock_guard<std::mutex> lk(s.Lock);
            ++s.Scans;
            // Answered is cleared before any offer goes out, so the wait below needs a new Done
            // call.
            s.Answered = false;
        }
        if (!offer.Scan.Lines.empty()) {
            offer.Folder = folder;
            offer.FirstScan = first;
            std::weak_ptr<TShared> weak = shared_;
            offer.Done = [weak] {
                if (const auto sh = weak.lock()) {
                    {
                        std::lock_guard<std::mutex> lk(sh->Lock);
                        sh->Answered = true;
                    }
                    sh->Wake.notify_all();
                }
            };
            post_(std::move(offer));
            std::unique_lock<std::mutex> lk(s.Lock);
            // No further scan runs while the GUI holds the offer.
            s.Wake.wait(lk, [&s] { return s.Stop || s.Answered; });
            if (s.Stop) return;
        }
        {
            std::lock_guard<std::mutex> lk(s.Lock);
            // A scan without new lines also clears the first-scan flag.
            s.FirstScan = false;
        }
        if (waitStop(periodMs_)) return;
    }
}
