// The Leica dialect of the fake receiver: "$PLEIS,…"/"$PLEIQ,…" sentences in, "$PLEIR,…" replies
// out, over a pseudo-terminal. Every sentence is recorded with whether its checksum was right;
// upload blocks ("$PLEIS,ULF,…", raw data inside) are cut by their length field and checked field
// by field. Replies come from a table by command code ("CUT" for "$PLEIS,CUT,…"); a code without
// an entry gets no reply, or "$PLEIR,ACK,<code>,0" once every command is acknowledged. Upload blocks are answered "$PLEIR,ACK,ULF,<result>" with the results
// queued by setUploadResults, then "0".
#pragma once
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "FakeReceiver.h"

namespace fakereceiver {

class FakeLeica {
public:
    struct Sentence {
        std::string text;   // as received, without CR LF
        std::string code;   // "CUT" for "$PLEIS,CUT,10"
        bool checksumOk = false;
    };
    struct Block {
        std::string device, count, number, kind, name;
        std::size_t length = 0;
        std::string data;
        bool checksumOk = false;
        bool trailerOk = false;   // "*hh" CR LF and the 0x00 byte
    };

    FakeLeica();
    const std::string& slavePath() const { return line_.slavePath(); }
    FakeReceiver& line() { return line_; }

    // The whole reply (CR LF added) to every sentence with this code.
    void reply(const std::string& code, const std::string& text);
    // "$PLEIR,ACK,<tail>*hh" and "$PLEIR,INF,<tail>*hh" with their checksums.
    static std::string ack(const std::string& tail);
    static std::string inf(const std::string& tail);
    void setUploadResults(std::vector<std::string> results);
    // Sentences whose code has no reply in the table are acknowledged "$PLEIR,ACK,<code>,0".
    void acknowledgeEveryCommand();

    std::vector<Sentence> sentences() const;
    std::vector<Block> blocks() const;

private:
    void input(const std::string& chunk);

    mutable std::mutex mutex_;
    std::string pending_;
    std::map<std::string, std::string> replies_;
    std::deque<std::string> uploadResults_;
    bool acknowledgeAll_ = false;
    std::vector<Sentence> sentences_;
    std::vector<Block> blocks_;
    FakeReceiver line_;   // last: its reading thread ends before the rest goes
};

}  // namespace fakereceiver
