/*
 * Encodes bytes as padded Base64. encodeInto turns each full group of three bytes into four
 * characters, then pads a one- or two-byte tail with "=" and always writes a closing NUL. Both
 * entry points make sure the output has room for the characters plus that NUL before calling it.
 */
#include "Base64.h"

namespace corrfeed {

namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

void encodeInto(const unsigned char* in, std::size_t len, char* out) {
    std::size_t o = 0;
    std::size_t i = 0;
    for (; i + 3 <= len; i += 3) {
        const unsigned v = (in[i] << 16) | (in[i + 1] << 8) | in[i + 2];
        out[o++] = kAlphabet[(v >> 18) & 0x3F];
        out[o++] = kAlphabet[(v >> 12) & 0x3F];
        out[o++] = kAlphabet[(v >> 6) & 0x3F];
        out[o++] = kAlphabet[v & 0x3F];
    }
    const std::size_t rest = len - i;
    if (rest > 0) {
        // With one byte left, for example 0x4D, v is 0x4D0000: the top two 6-bit fields are 19 and
        // 16, giving "TQ==".
        const unsigned v = (in[i] << 16) | (rest == 2 ? in[i + 1] << 8 : 0);
        out[o++] = kAlphabet[(v >> 18) & 0x3F];
        out[o++] = kAlphabet[(v >> 12) & 0x3F];
        out[o++] = rest == 2 ? kAlphabet[(v >> 6) & 0x3F] : '=';
        out[o++] = '=';
    }
    out[o] = '\0';
}
}  // namespace

int Base64Encode(const char* data, unsigned len, char* out, unsigned outSize) {
    if (out == nullptr || outSize == 0 || (data == nullptr && len > 0)) return 0;
    // outSize is known to be at least 1 here, so outSize - 1 cannot wrap.
    if (outSize - 1 < base64EncodedLength(len)) return 0;
    encodeInto(reinterpret_cast<const unsigned char*>(data), len, out);
    return 1;
}

std::string base64Encode(std::string_view data) {
    // One extra character holds the NUL that encodeInto writes; pop_back drops it again.
    std::string out(base64EncodedLength(data.size()) + 1, '\0');
    encodeInto(reinterpret_cast<const unsigned char*>(data.data()), data.size(), out.data());
    out.pop_back();
    return out;
}

}  // namespace corrfeed
