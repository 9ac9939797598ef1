// Base64 (RFC 4648 alphabet, with "=" padding) for the Basic authorization header.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace corrfeed {

// Characters needed for the encoding of len bytes, without the terminating NUL.
constexpr std::size_t base64EncodedLength(std::size_t len) { return (len + 2) / 3 * 4; }

// Writes the NUL-terminated encoding of data[0, len) into out. Returns 1, or 0 with nothing
// written when out cannot hold the encoding and its NUL (outSize - 1 < 4 * ceil(len / 3)).
int Base64Encode(const char* data, unsigned len, char* out, unsigned outSize);

// The encoding as a string, sized from the input (no fixed output buffer to run out of).
std::string base64Encode(std::string_view data);

}  // namespace corrfeed
