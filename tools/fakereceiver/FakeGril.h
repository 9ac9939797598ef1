// The GRIL dialect of the fake receiver: text commands ending in LF (such as "%%set,/par/lock/elm,10"
// or "print,/par/lock/elm") in, replies beginning "RE" out, over a pseudo-terminal. Each command
// line is recorded; the reply of the first table entry whose key begins the line is written, a
// line without an entry gets none.
#pragma once
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "FakeReceiver.h"

namespace fakereceiver {

class FakeGril {
public:
    FakeGril();
    const std::string& slavePath() const { return line_.slavePath(); }
    FakeReceiver& line() { return line_; }

    // The reply (written as it stands) to every command line that begins with `prefix`.
    void reply(const std::string& prefix, const std::string& text);
    std::vector<std::string> commands() const;   // without their LF

private:
    void input(const std::string& chunk);

    mutable std::mutex mutex_;
    std::string pending_;
    std::vector<std::pair<std::string, std::string>> replies_;
    std::vector<std::string> commands_;
    FakeReceiver line_;
};

}  // namespace fakereceiver
