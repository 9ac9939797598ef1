/*
 * Builds and reads the text of receiver console exchanges: NMEA-style checksums and $PLEI
 * sentences, per-receiver output command names and rate codes, parsers for replies collected piece
 * by piece, and the plan and byte layout of a file upload sent in fixed-size blocks. Each function
 * works only on its arguments and returns a new value. The splitting helpers return views into the
 * caller's text.
 */
#include "ReceiverConsole.h"

#include "Numbers.h"

#include <array>
#include <cctype>

std::string NmeaChecksum(std::string_view sentence) {
    unsigned sum = 0;
    // XORs every byte after the first, so a leading '$' is left out but any '*' in the text is
    // counted; pass the body only. For example, "$AB" gives 0x41^0x42 = 0x03, shown as "03", and a
    // one-character text gives "00".
    for (std::size_t i = 1; i < sentence.size(); ++i) sum ^= static_cast<unsigned char>(sentence[i]);
    static constexpr char kHex[] = "0123456789ABCDEF";
    return {kHex[(sum >> 4) & 0xF], kHex[sum & 0xF]};
}

std::string LeicaSentence(std::string_view body) {
    std::string s(body);
    s += '*';
    s += NmeaChecksum(body);
    s += "\r\n";
    return s;
}

std::size_t FindNoCase(std::string_view text, std::string_view needle) {
    // An empty needle matches at 0. Otherwise the comparison lower-cases byte by byte and returns
    // the first match.
    if (needle.empty()) return 0;
    if (needle.size() > text.size()) return std::string_view::npos;
    const auto lower = [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); };
    for (std::size_t i = 0; i + needle.size() <= text.size(); ++i) {
        std::size_t k = 0;
        while (k < needle.size() && lower(text[i + k]) == lower(needle[k])) ++k;
        if (k == needle.size()) return i;
    }
    return std::string_view::npos;
}

bool LeicaTailOk(std::string_view tail, std::string_view code) {
    const std::string want = std::string(code) + ",0";
    // A prefix comparison: with code "ORP", the tail must start with "ORP,0", and a shorter tail
    // fails.
    return tail.substr(0, want.size()) == want;
}

bool InfoCollectionComplete(std::string_view collected) {
    // The '*' is only looked for from index 24 on, so the text must be longer than 24 characters.
    return collected.size() > 24 && collected.find('*', 24) != std::string_view::npos;
}

bool DataLineComplete(std::string_view line) {
    return line.size() > 4 && line.find('*', 4) != std::string_view::npos;
}

TNmeaRateCodes NmeaRateCodes(int rateIndex) {
    static constexpr std::array<TNmeaRateCodes, 10> kTable{{
        {"0", "0", "OFF"},     // 0 Hz
        {"10", "8", "10"},     // 0.1 Hz
        {"2", "5", "2"},       // 0.5 Hz
        {"1", "4", "1"},       // 1 Hz
        {"0.5", "3", "0.5"},   // 2 Hz
        {"0.2", "2", "0.2"},   // 5 Hz
        {"0.1", "1", "0.1"},   // 10 Hz
        {"0.05", "150", "0.05"},   // 20 Hz
        {"1", "4", "0.02"},    // 50 Hz: beyond GRIL and Leica output, 1 Hz there
        {"1", "4", "0.01"},    // 100 Hz
    }};
    // An index outside 0..9 gives the same codes as index 3.
    if (rateIndex < 0 || rateIndex >= static_cast<int>(kTable.size())) return {"1", "4", "1"};
    return kTable[static_cast<std::size_t>(rateIndex)];
}

std::string GrilMessageName(std::string_view type) {
    for (std::string_view nmea : {"GGA", "GLL", "GNS", "GSV", "GSA"})
        if (type == nmea) return "/msg/nmea/" + std::string(type);
    if (type == "NP" || type == "MP") return "/jps/" + std::string(type);
    return {};
}

std::string NavcomOutputCommand(std::string_view type) {
    for (std::string_view nmea : {"GGA", "GSV", "GSA", "PNCTGGA"})
        if (type == nmea) return "[OUTPUT]NMEA" + std::string(type) + ",ONTIME,";
    return {};
}

std::string LeicaNmeaBody(std::string_view type, std::string_view rateCode) {
    const std::string rate(rateCode);
    // The two ORP labels map to fixed parameter sets; any other type is inserted verbatim.
    if (type == "ORP (WGS-84)") return "$PLEIQ,ORP,0," + rate + ",2,0,0,0";
    if (type == "ORP (GRID)") return "$PLEIQ,ORP,0," + rate + ",3,1,1,0";
    return "$PLEIQ," + std::string(type) + ",0," + rate;
}

namespace {
std::vector<std::string_view> splitCommas(std::string_view text) {
    // Empty fields are kept: "a,,b" gives {"a","","b"}, and an empty text gives one empty field.
    // The views point into text, so text must outlive them.
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = text.find(',', start);
        fields.push_back(text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return fields;
}

// The text from field `n` (1-based) on, commas kept; empty when there are fewer fields.
std::string_view fromField(std::string_view text, std::size_t n) {
    // For example, fromField("a,b,c", 2) gives "b,c", while n of 0 or 1 gives the whole text.
    std::size_t at = 0;
    for (std::size_t f = 1; f < n; ++f) {
        const std::size_t comma = text.find(',', at);
        if (comma == std::string_view::npos) return {};
        at = comma + 1;
    }
    return text.substr(at);
}

std::string_view afterComma(std::string_view text) {
    const std::size_t comma = text.find(',');
    // With no comma the result is empty, and nested calls on it stay empty.
    return comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
}
}  // namespace

TCoordinateSystemList ParseCoordinateSystemList(std::string_view collected) {
    TCoordinateSystemList list;
    const std::vector<std::string_view> f = splitCommas(collected);
    // Names are taken only when the third field starts with '2'. They come from the 1-based fields
    // 5, 7, …, 23 that exist, which is at most ten names.
    if (f.size() >= 3 && !f[2].empty() && f[2][0] == '2')
        for (std::size_t n = 5; n <= 23 && n <= f.size(); n += 2) list.Names.emplace_back(f[n - 1]);
    list.Complete = collected.find('*') != std::string_view::npos;
    // Complete only needs a '*' anywhere in the text. Rest starts at field 24 when names were
    // found, otherwise at field 3.
    list.Rest = std::string(fromField(collected, list.Names.empty() ? 3 : 24));
    return list;
}

std::string ParseFirmwareVersion(std::string_view collected) {
    // Drops the first two fields, and one more if what is left starts with '5'; "a,b,c" gives "c".
    std::string_view rest = afterComma(afterComma(collected));
    if (!rest.empty() && rest[0] == '5') rest = afterComma(rest);
    return std::string(rest);
}

std::string NavcomMaskValue(std::string_view reply) {
    // Keeps at most the first two characters, cut at the first non-digit: "7x" gives "7" and "x5"
    // gives "".
    std::string value(reply.substr(0, 2));
    for (std::size_t i = 0; i < value.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(value[i]))) {
            value.resize(i);
            break;
        }
    return value;
}

int GrilMaskValue(std::string_view reply) {
    const std::string_view line = reply.substr(0, reply.find_first_of("\r\n"));
    // Only the first line counts, and its first three characters are skipped; a line of three
    // characters or fewer gives 0.
    return line.size() > 3 ? ParseLeadingInt(line.substr(3)) : 0;
}

TUploadPlan PlanUpload(std::uint64_t size) {
    TUploadPlan p;
    // Two full blocks plus 10 bytes give Blocks 3 and LastLength 10. An exact multiple gives a
    // full-length last block, and size 0 gives 0 and 0. Counts above kMaxUploadBlocks are capped
    // at kMaxUploadBlocks + 1.
    const std::uint64_t q = size / kUploadBlockBytes, last = size - q * kUploadBlockBytes;
    const std::uint64_t n = last == 0 ? q : q + 1;
    p.Blocks = n > static_cast<std::uint64_t>(kMaxUploadBlocks) ? kMaxUploadBlocks + 1 : static_cast<int>(n);
    p.LastLength = n == 0 ? 0 : (last == 0 ? kUploadBlockBytes : static_cast<std::size_t>(last));
    return p;
}

int UploadFileKind(std::string_view fileName) {
    // Looks for ".fw" anywhere in the name, case-sensitively.
    return fileName.find(".fw") != std::string_view::npos ? 118 : 106;
}

int WriteDecimalDigits(char* out, int value) {
    // Writes at most five digits with no terminator and returns how many were written.
    // Out-of-range values write nothing and return 0, while 0 writes "0" and returns 1.
    if (value < 0 || value > 99999) return 0;
    char digits[5];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0);
    for (int i = 0; i < n; ++i) out[i] = digits[n - 1 - i];
    return n;
}

std::vector<std::uint8_t> BuildUploadBlock(char device, int blocks, int number, int kind, std::string_view fileName,
                                           std::span<const std::uint8_t> data) {
    // Bad sizes or block numbers give an empty vector, as does any number field outside 0..99999.
    if (data.empty() || data.size() > kUploadBlockBytes || number < 1 || number > blocks) return {};
    std::vector<std::uint8_t> b;
    b.reserve(40 + fileName.size() + data.size());
    const auto text = [&b](std::string_view t) {
        for (const char c : t) b.push_back(static_cast<std::uint8_t>(c));
    };
    const auto numberField = [&b](int v) {
        char d[5];
        const int n = WriteDecimalDigits(d, v);
        b.insert(b.end(), d, d + n);
        b.push_back(',');
        return n > 0;
    };
    text("$PLEIS,ULF,");
    b.push_back(static_cast<std::uint8_t>(device));
    b.push_back(',');
    if (!numberField(blocks) || !numberField(number) || !numberField(kind)) return {};
    text(fileName);
    b.push_back(',');
    if (!numberField(static_cast<int>(data.size()))) return {};
    b.insert(b.end(), data.begin(), data.end());
    unsigned sum = 0;
    // The checksum XORs every byte after the leading '$', including the raw data bytes.
    for (std::size_t i = 1; i < b.size(); ++i) sum ^= b[i];
    static constexpr char kHex[] = "0123456789ABCDEF";
    b.push_back('*');
    b.push_back(static_cast<std::uint8_t>(kHex[(sum >> 4) & 0xF]));
    b.push_back(static_cast<std::uint8_t>(kHex[sum & 0xF]));
    text("\r\n");
    // A zero byte follows the CR LF as the block's last byte.
    b.push_back(0);
    return b;
}

std::string UploadProgressText(int index, int blocks) {
    return "Writing block # " + std::to_string(index) + " of " + std::to_string(blocks - 1);
}
