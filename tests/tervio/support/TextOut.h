// The text outputs of the scripted NTRIP libraries, copied as the real library copies them: at
// most size - 1 characters and a NUL; the characters copied.
#pragma once
#include <algorithm>
#include <cstring>
#include <string>

inline int copyText(const std::string& text, char* buf, int size) {
    if (size <= 0) return 0;
    const int n = std::min(static_cast<int>(text.size()), size - 1);
    std::memcpy(buf, text.data(), static_cast<std::size_t>(n));
    buf[n] = '\0';
    return n;
}
