// The main window's profile files: "Store settings to file" writes the receiver's active profile
// to an ".npt" file, "Read settings from file" replays such a file's lines as commands and saves
// them as a profile named after the file. Both run with the position poller stopped.
#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "Event.h"
#include "Log.h"
#include "Paths.h"
#include "ProfileLines.h"
#include "Satiohelper.h"
#include "VexaBaseConfig.h"

namespace vexacfg {

namespace {

constexpr const char* kModule = "vexagnsscfg";
constexpr std::size_t kCollectors = 8;
constexpr int kCollectSize = 512;
constexpr int kFirstReplyMs = 1500;
constexpr int kSilenceMs = 500;
constexpr std::size_t kMaxProfileLines = 500;
constexpr int kLineReplyMs = 500;
constexpr int kLineReplySize = 256;
constexpr int kCaptionPauseMs = 3000;
const QString kFileFilter = QStringLiteral("Profile files (*.npt);;All files (*)");

void pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

std::string_view replyText(const char* reply, int got, std::size_t capacity) {
    const std::size_t n = std::min(static_cast<std::size_t>(std::max(got, 0)), capacity);
    return std::string_view(reply, ::strnlen(reply, n));
}

// The receiver's listing of its active profile through a pool of priority waiters on "[", which
// are registered before the listing is asked for. Lines before its "PROFILE_BEGIN" are not its.
class ProfileCollector {
public:
    explicit ProfileCollector(SatioHelper& device) : device_(device) {
        for (std::size_t i = 0; i < kCollectors; ++i) {
            waiters_[i] = device_.AddWaiter("[", MsgNctAscii, nullptr, buffers_[i].data(), kCollectSize, true, this);
            events_[i] = &waiters_[i]->event;
        }
    }
    ~ProfileCollector() {
        for (WaitableRcv* w : waiters_) device_.RemoveWaiter(w);
    }
    ProfileCollector(const ProfileCollector&) = delete;
    ProfileCollector& operator=(const ProfileCollector&) = delete;

    // False when no "PROFILE_BEGIN" came in time; otherwise the lines up to "[PROFILE_END]", the
    // first silence, or the line limit, each ending in CR LF.
    bool Collect(std::vector<std::string>& lines) {
        bool begun = false;
        auto beginBy = std::chrono::steady_clock::now() + std::chrono::milliseconds(kFirstReplyMs);
        while (lines.size() < kMaxProfileLines) {
            // The filled waiters in the order they were filled, so the lines keep the receiver's order.
            std::vector<WaitableRcv*> filled;
            for (WaitableRcv* w : waiters_)
                if (w->done.load(std::memory_order_acquire)) filled.push_back(w);
            if (filled.empty()) {
                const auto left = begun ? std::chrono::milliseconds(kSilenceMs)
                                        : std::chrono::duration_cast<std::chrono::milliseconds>(beginBy - std::chrono::steady_clock::now());
                if (left.count() <= 0 || platform::waitAny(events_, left.count()) < 0) return begun;
                continue;
            }
            std::sort(filled.begin(), filled.end(), [](const WaitableRcv* a, const WaitableRcv* b) { return a->fillNumber < b->fillNumber; });
            for (WaitableRcv* w : filled) {
                std::string text(w->buffer, ::strnlen(w->buffer, static_cast<std::size_t>(std::clamp(w->size, 0, kCollectSize - 1))));
                w->event.reset();   // nothing fills it again before the re-arm below
                w->buffer[0] = '\0';
                w->Rearm(kCollectSize, MsgNctAscii);
                while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
                if (!begun) {
                    begun = text.find("PROFILE_BEGIN") != std::string::npos;
                    continue;
                }
                lines.push_back(text + "\r\n");
                if (text.find("[PROFILE_END]") != std::string::npos || lines.size() >= kMaxProfileLines) return true;
            }
        }
        return begun;
    }

private:
    SatioHelper& device_;
    std::array<std::array<char, kCollectSize>, kCollectors> buffers_{};
    std::array<WaitableRcv*, kCollectors> waiters_{};
    std::array<platform::Event*, kCollectors> events_{};
};

// Counts the receiver's refusals ("[??]") while a file is replayed. The lines are paced by any
// answer, so a refusal can arrive while the next line is already waiting; a pool of its own sees
// every one of them whatever line's wait took it.
class RefusalCounter {
public:
    explicit RefusalCounter(SatioHelper& device) : device_(device) {
        for (std::size_t i = 0; i < kCollectors; ++i)
            waiters_[i] = device_.AddWaiter("[??]", MsgNctAscii, nullptr, buffers_[i].data(), kBufferSize, true, this);
    }
    ~RefusalCounter() {
        for (WaitableRcv* w : waiters_) device_.RemoveWaiter(w);
    }
    RefusalCounter(const RefusalCounter&) = delete;
    RefusalCounter& operator=(const RefusalCounter&) = delete;

    // The refusals received since the last call.
    int Take() {
        int n = 0;
        for (WaitableRcv* w : waiters_) {
            if (!w->done.load(std::memory_order_acquire)) continue;
            ++n;
            w->event.reset();
            w->Rearm(kBufferSize, MsgNctAscii);
        }
        return n;
    }

private:
    static constexpr int kBufferSize = 64;
    SatioHelper& device_;
    std::array<std::array<char, kBufferSize>, kCollectors> buffers_{};
    std::array<WaitableRcv*, kCollectors> waiters_{};
};

}  // namespace

void MainController::StoreProfile() {
    StopPoller();
    char reply[kCollectSize] = {};
    const int got = device_.SendAndWait("[USEPROFILE]", "[USEPROFILE]", MsgNctAscii, reply, sizeof reply, kFirstReplyMs);
    if (got <= 0) {
        StartPoller();
        return;
    }
    const std::string proposed = ProposedProfileFileName(replyText(reply, got, sizeof reply));
    std::vector<std::string> lines;
    {
        ProfileCollector collector(device_);
        device_.Send("[PROFILE]OUTPUT");
        if (!collector.Collect(lines)) {
            StartPoller();
            return;
        }
    }
    const QString file = ui_.SaveFile(QStringLiteral("Store settings to file"), kFileFilter, QString::fromLocal8Bit(proposed.c_str()));
    if (file.isEmpty()) {
        StartPoller();
        return;
    }
    ArrangeProfileLines(lines);
    std::string contents;
    for (const std::string& line : lines) contents += line;
    // The file appears whole or not at all; a file that cannot be made is said so.
    const std::filesystem::path path(file.toLocal8Bit().toStdString());
    std::string error;
    if (!platform::replaceFileContents(path, path.string() + ".tmp", contents, error)) {
        platform::warnLog(kModule, error);
        ui_.Message(QStringLiteral("Error!!!"), QStringLiteral("Can't create file!"));
    }
    StartPoller();
}

void MainController::LoadProfile() {
    StopPoller();
    const QString file = ui_.OpenFile(QStringLiteral("Read settings from file"), kFileFilter, QStringLiteral("*.npt"));
    if (file.isEmpty()) {
        StartPoller();
        return;
    }
    const std::string fileName = file.toLocal8Bit().toStdString();
    std::ifstream in(fileName, std::ios::binary);
    std::string contents;
    if (in && !std::filesystem::is_directory(fileName))
        contents.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (!in.is_open() || in.bad() || std::filesystem::is_directory(fileName)) {
        ui_.Message(QStringLiteral("Error!!!"), QStringLiteral("Can't open file!"));
        StartPoller();
        return;
    }
    in.close();

    auto caption = [this](const std::string& text) {
        if (progress_) progress_->Caption(text);
    };
    auto step = [this] {
        if (progress_) progress_->Step();
    };
    auto endWith = [&](const std::string& text) {
        caption(text);
        pause(kCaptionPauseMs);
        if (progress_) progress_->Hide();
        StartPoller();
    };
    if (progress_) {
        progress_->Begin("Sending file. Wait....", static_cast<int>(std::min<std::size_t>(contents.size(), INT_MAX)));
        progress_->Show();
    }
    // With these two the receiver acknowledges every command with "OK" or "??", which paces the lines.
    auto acknowledgements = [this] {
        device_.SendAndWaitAck("[OUTPUT]OK,ONCHANGE", 1000);
        device_.SendAndWaitAck("[OUTPUT]??,ONCHANGE", 1000);
    };
    acknowledgements();
    int refused = 0;
    {
        RefusalCounter refusals(device_);
        for (const ProfileFileLine& line : SplitProfileText(contents)) {
            if (progress_) progress_->Advance(static_cast<std::int64_t>(line.bytes));
            char reply[kLineReplySize] = {};
            const int got = device_.SendAndWait(line.text.c_str(), "]", MsgNctAscii, reply, sizeof reply, kLineReplyMs);
            const bool off = SwitchesOutputsOff(line.text);
            // A blank line has nothing to answer; a line that switches the outputs off silences its own answer.
            const bool blank = line.text.find_first_not_of(" \t\r") == std::string::npos;
            if (got <= 0 && !blank && !off) {
                ++refused;
                platform::debugLog(kModule, "profile line not answered: " + line.text);
            }
            refused += refusals.Take();
            if (off) acknowledgements();
        }
        // The last line's refusal may come just after the answer that paced it.
        pause(kLineReplyMs);
        refused += refusals.Take();
    }

    if (progress_) progress_->Begin("Saving profile", 3);
    device_.Send("[OUTPUT]OK,ONCHANGE");
    device_.Send("[OUTPUT]??,ONCHANGE");
    step();
    const std::string name = ProfileNameFromFileName(fileName);
    auto answered = [this](const std::string& command, const char* match, int timeoutMs) {
        char reply[kLineReplySize] = {};
        const int got = device_.SendAndWait(command.c_str(), match, MsgNctAscii, reply, sizeof reply, timeoutMs);
        return got > 0 && replyText(reply, got, sizeof reply).find("??") == std::string_view::npos;
    };
    const std::string saveAs = "[PROFILE]SAVEAS,\"" + name + "\"";
    if (!answered(saveAs, "PROFILE", 5000) && !answered(saveAs, "PROFILE", 5000)) {
        endWith("Error occurred while saving profile, please try again");
        return;
    }
    caption("Setting up new profile");
    step();
    const std::string use = "[USEPROFILE]\"" + name + "\"";
    bool used = answered(use, "USEPROFILE", 5000);
    for (int attempt = 0; !used && attempt < 2; ++attempt) {
        if (attempt == 0) step();
        used = answered(use, "USEPROFILE", 10000);
    }
    if (!used) {
        endWith("Profile setup failed, please try again");
        return;
    }
    // Lines the receiver refused or never answered are counted, so a partial load is not a success.
    caption(refused == 0 ? std::string("Success!")
                         : "Loaded with errors: " + std::to_string(refused) + " lines refused or unanswered");
    step();
    pause(kCaptionPauseMs);
    if (progress_) progress_->Hide();
    RefreshBaseStation();
    RefreshBaseStation();
    applyLayout();
    StartPoller();
}

}  // namespace vexacfg
