// Fuzz targets that read several files at once take them from one input, cut at its NUL bytes.
#pragma once
#include <array>
#include <cstddef>
#include <string_view>

// The input cut at its first N - 1 NUL bytes; parts past the last NUL byte are empty.
template <std::size_t N>
std::array<std::string_view, N> SplitAtNul(std::string_view all) {
    std::array<std::string_view, N> parts{};
    for (std::size_t i = 0; i + 1 < N; ++i) {
        const std::size_t nul = all.find('\0');
        parts[i] = all.substr(0, nul);
        all = nul == std::string_view::npos ? std::string_view() : all.substr(nul + 1);
    }
    parts[N - 1] = all;
    return parts;
}

// Calls f on each line of the input, cut at its LF bytes (a CR before an LF stays in the line).
template <class F>
void ForEachLine(std::string_view all, F&& f) {
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = all.find('\n', start);
        f(all.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) return;
        start = end + 1;
    }
}
