/*
 * Parses what the program writes to the fake receiver, records it, and builds replies that are
 * written once parsing is done. Input accumulates in pending_. input() resynchronises on the next
 * '$', cuts either a length-delimited upload block or a CR LF-terminated sentence, and stops when
 * the rest is incomplete. Configuration calls, the accessors and the parsing share one mutex.
 */
#include "FakeLeica.h"

#include <cstdio>

namespace fakereceiver {
namespace {
// XOR of every byte after the leading '$' to the end of body, written as two uppercase hex digits;
// e.g. body "$A" gives "41".
std::string checksum(const std::string& body) {
    unsigned sum = 0;
    for (std::size_t i = 1; i < body.size(); ++i) sum ^= static_cast<unsigned char>(body[i]);
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02X", sum & 0xFF);
    return hex;
}

// The n-th comma-separated field (0-based) of text, and where the next one starts.
bool field(const std::string& text, std::size_t& at, std::string& out) {
    // With no comma after `at` the field is not complete yet, and `at` and `out` are left as they
    // were.
    const std::size_t comma = text.find(',', at);
    if (comma == std::string::npos) return false;
    out = text.substr(at, comma - at);
    at = comma + 1;
    return true;
}
}  // namespace

FakeLeica::FakeLeica() {
    line_.onInput([this](const std::string& chunk) { input(chunk); });
}

std::string FakeLeica::ack(const std::string& tail) {
    const std::string body = "$PLEIR,ACK," + tail;
    return body + "*" + checksum(body);
}

std::string FakeLeica::inf(const std::string& tail) {
    const std::string body = "$PLEIR,INF," + tail;
    return body + "*" + checksum(body);
}

void FakeLeica::reply(const std::string& code, const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    replies_[code] = text;
}

void FakeLeica::setUploadResults(std::vector<std::string> results) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Each upload block takes the front result; once the queue is empty, blocks are answered with
    // result 0.
    uploadResults_.assign(results.begin(), results.end());
}

void FakeLeica::acknowledgeEveryCommand() {
    std::lock_guard<std::mutex> lock(mutex_);
    acknowledgeAll_ = true;
}

std::vector<FakeLeica::Sentence> FakeLeica::sentences() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return sentences_;
}

std::vector<FakeLeica::Block> FakeLeica::blocks() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return blocks_;
}

void FakeLeica::input(const std::string& chunk) {
    std::vector<std::string> out;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        pending_ += chunk;
        while (true) {
            const std::size_t start = pending_.find('$');
            if (start == std::string::npos) {
                // Bytes before a '$' can never start a sentence, so they are dropped; with no '$'
                // at all, everything goes.
                pending_.clear();
                break;
            }
            pending_.erase(0, start);
            // Upload blocks are cut by their length field rather than at CR LF because their raw
            // data may contain CR LF or '$'. A partial prefix such as "$PLEIS,UL" fails this test
            // and waits on the sentence path, then is tested again from the start when more bytes
            // arrive.
            if (pending_.rfind("$PLEIS,ULF,", 0) == 0) {
                Block b;
                // 11 is the length of "$PLEIS,ULF,", so the six header fields are read from just
                // after it; each of them, the length included, must end in a comma.
                std::size_t at = 11;
                std::string len;
                if (!field(pending_, at, b.device) || !field(pending_, at, b.count) || !field(pending_, at, b.number) ||
                    !field(pending_, at, b.kind) || !field(pending_, at, b.name) || !field(pending_, at, len))
                    break;   // the header is not complete yet
                b.length = static_cast<std::size_t>(std::stoul(len.empty() ? "0" : len));
                // A whole block is the header, `length` data bytes and a 6-byte trailer; e.g.
                // length 4 with the header ending at 40 needs 50 bytes before it is cut.
                if (pending_.size() < at + b.length + 6) break;
                b.data = pending_.substr(at, b.length);
                const std::string trailer = pending_.substr(at + b.length, 6);
                const std::string body = pending_.substr(0, at + b.length);
                // The checksum covers everything from '$' through the data. The trailer must be
                // "*hh", CR LF and one 0x00 byte. A block that fails either check is still
                // recorded and acknowledged.
                b.checksumOk = trailer.substr(0, 3) == "*" + checksum(body);
                b.trailerOk = trailer.substr(3) == std::string("\r\n", 2) + std::string(1, '\0');
                pending_.erase(0, at + b.length + 6);
                blocks_.push_back(b);
                std::string result = "0";
                if (!uploadResults_.empty()) {
                    result = uploadResults_.front();
                    uploadResults_.pop_front();
                }
                out.push_back(ack("ULF," + result) + "\r\n");
                continue;
            }
            const std::size_t end = pending_.find("\r\n");
            if (end == std::string::npos) break;
            Sentence s;
            s.text = pending_.substr(0, end);
            pending_.erase(0, end + 2);
            const std::size_t star = s.text.rfind('*');
            s.checksumOk = star != std::string::npos && s.text.substr(star + 1) == checksum(s.text.substr(0, star));
            // Position 7 is just past a seven-byte prefix such as "$PLEIS,"; e.g.
            // "$PLEIS,CUT,10*hh" gives "CUT". Sentences of seven bytes or fewer get an empty code.
            if (s.text.size() > 7) s.code = s.text.substr(7, s.text.find_first_of(",*", 7) - 7);
            sentences_.push_back(s);
            // A table entry takes precedence over acknowledgeEveryCommand, and an empty code is
            // never acknowledged.
            const auto r = replies_.find(s.code);
            if (r != replies_.end()) out.push_back(r->second + "\r\n");
            else if (acknowledgeAll_ && !s.code.empty()) out.push_back(ack(s.code + ",0") + "\r\n");
        }
    }
    // Replies are written only after the lock is released, in the order the input produced them.
    for (const std::string& o : out) line_.send(o);
}

}  // namespace fakereceiver
