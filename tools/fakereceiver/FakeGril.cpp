/*
 * Records each LF-terminated command line that arrives on the pseudo-terminal and answers it from
 * a prefix table. Bytes after the last LF wait in pending_ for the next chunk. One mutex guards
 * the table, the record and pending_ against the threads that configure and read them.
 */
#include "FakeGril.h"

namespace fakereceiver {

FakeGril::FakeGril() {
    line_.onInput([this](const std::string& chunk) { input(chunk); });
}

void FakeGril::reply(const std::string& prefix, const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    replies_.emplace_back(prefix, text);
}

std::vector<std::string> FakeGril::commands() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return commands_;
}

void FakeGril::input(const std::string& chunk) {
    std::vector<std::string> out;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        pending_ += chunk;
        std::size_t end;
        while ((end = pending_.find('\n')) != std::string::npos) {
            std::string command = pending_.substr(0, end);
            if (!command.empty() && command.back() == '\r') command.pop_back();
            pending_.erase(0, end + 1);
            commands_.push_back(command);
            // The first match in insertion order wins, so a later reply() whose prefix also
            // matches never overrides an earlier one; an empty prefix matches every line.
            for (const auto& [prefix, text] : replies_)
                if (command.rfind(prefix, 0) == 0) {
                    out.push_back(text);
                    break;
                }
        }
    }
    // Replies are written only after the lock is released.
    for (const std::string& o : out) line_.send(o);
}

}  // namespace fakereceiver
