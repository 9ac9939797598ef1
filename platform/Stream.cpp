/*
 * Implements the memory stream over a std::string and a position that Seek may move past the end.
 * Reads there yield nothing, writes there grow the string, and Peek hands out the bytes from the
 * position without copying.
 */
#include "Stream.h"

#include <algorithm>
#include <cstring>

namespace platform {

int64_t TMemoryStream::Read(void* Buffer, int64_t Count) {
    const int64_t size = GetSize();
    if (Count <= 0 || pos_ >= size) return 0;
    const int64_t n = std::min(Count, size - pos_);
    std::memcpy(Buffer, data_.data() + pos_, static_cast<size_t>(n));
    pos_ += n;
    return n;
}

int64_t TMemoryStream::Write(const void* Buffer, int64_t Count) {
    if (Count <= 0) return 0;
    // Writing past the end resizes the string, so a gap left by an earlier Seek is filled with
    // zero bytes.
    if (pos_ + Count > GetSize()) data_.resize(static_cast<size_t>(pos_ + Count));
    std::memcpy(data_.data() + pos_, Buffer, static_cast<size_t>(Count));
    pos_ += Count;
    return Count;
}

int64_t TMemoryStream::Seek(int64_t Offset, TSeekOrigin Origin) {
    int64_t target = 0;
    switch (Origin) {
        case TSeekOrigin::soBeginning: target = Offset; break;
        case TSeekOrigin::soCurrent: target = pos_ + Offset; break;
        case TSeekOrigin::soEnd: target = GetSize() + Offset; break;
        default: return -1;
    }
    // Only a negative target is refused; there is no upper bound.
    if (target >= 0) pos_ = target;
    return pos_;
}

void TMemoryStream::SetSize(int64_t NewSize) {
    if (NewSize < 0) return;
    data_.resize(static_cast<size_t>(NewSize));
    pos_ = std::min(pos_, NewSize);
}

bool TMemoryStream::Peek(const char*& Data, int64_t& Length) {
    // With the position past the end, Data points at the end and Length is 0, yet the call still
    // reports success.
    Data = data_.data() + std::min<int64_t>(pos_, GetSize());
    Length = std::max<int64_t>(0, GetSize() - pos_);
    return true;
}

}  // namespace platform
