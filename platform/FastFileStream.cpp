/*
 * A file stream that works through one window of the file at a time. Read-only files are read with
 * pread into a buffer; writable ones are mapped shared with mmap. The position is viewOffset_ plus
 * viewPos_, and Seek moves inside the window or moves the window. size_ is the stream's length,
 * while mappedSize_ is the file's real length: ChangeSize grows it ahead of the data and the
 * destructor cuts it back.
 */
#include "FastFileStream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// For error texts: the absolute, normalised path, or the name as given when that cannot be formed.
std::string Expanded(const std::string& name) {
    std::error_code ec;
    const std::filesystem::path p = std::filesystem::absolute(name, ec);
    return ec ? name : p.lexically_normal().string();
}

std::string FileError(const char* what, const std::string& name, int err) {
    return std::string(what) + " \"" + Expanded(name) + "\". " + std::strerror(err);
}

[[noreturn]] void MappingFailed(int err) {
    throw EFileMappingError(std::string("Es ist ein Fehler aufgetreten:\r\n") + std::strerror(err));
}

}  // namespace

TFastFileStream::TFastFileStream(const std::string& FileName, uint16_t Mode) : fileName_(FileName) {
    if (Mode == fmCreate) {
        handle_ = ::open(FileName.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (handle_ < 0) throw EFCreateError(FileError("Cannot create file", FileName, errno));
        readOnly_ = false;
    } else {
        // Access bits 0 mean read-only; any other access opens for reading and writing.
        readOnly_ = (Mode & 3) == 0;
        // A shared mapping cannot be written through a descriptor opened for writing only.
        handle_ = ::open(FileName.c_str(), (readOnly_ ? O_RDONLY : O_RDWR) | O_CLOEXEC);
        if (handle_ < 0) throw EFOpenError(FileError("Cannot open file", FileName, errno));
    }
    // st starts zeroed so that after a failed fstat S_ISDIR is false and errno is reported; a
    // directory opens read-only without error, so it is rejected here as EISDIR.
    struct stat st {};
    if (::fstat(handle_, &st) != 0 || S_ISDIR(st.st_mode)) {
        const int err = S_ISDIR(st.st_mode) ? EISDIR : errno;
        ::close(handle_);
        if (Mode == fmCreate) throw EFCreateError(FileError("Cannot create file", FileName, err));
        throw EFOpenError(FileError("Cannot open file", FileName, err));
    }
    mappedSize_ = S_ISREG(st.st_mode) ? static_cast<int64_t>(st.st_size) : 0;
    viewSize_ = (mappedSize_ < kLargeViewUnits * kGranularity ? kSmallViewUnits : kLargeViewUnits) * kGranularity;
    size_ = mappedSize_;
    // The destructor does not run when the constructor throws, so a failed first mapping closes
    // the descriptor here.
    try {
        MapView();
    } catch (...) {
        ::close(handle_);
        throw;
    }
}

TFastFileStream::~TFastFileStream() {
    Unmap();
    // The file was grown ahead of the data; it is cut back to size_, and a failure is only kept in
    // lastError_.
    if (!readOnly_ && size_ < mappedSize_) {
        if (::ftruncate(handle_, size_) != 0) lastError_ = errno;
    }
    ::close(handle_);
}

void TFastFileStream::Unmap() {
    // A read-only view points into buffer_, not a mapping, so only writable views are flushed and
    // unmapped.
    if (view_ && !readOnly_) {
        ::msync(view_, mappedBytes_, MS_ASYNC);
        ::munmap(view_, mappedBytes_);
    }
    view_ = nullptr;
    mappedBytes_ = 0;
}

void TFastFileStream::MapView() {
    Unmap();
    viewLength_ = viewOffset_ >= size_ ? 0 : std::min(viewSize_, size_ - viewOffset_);
    const int64_t bytes = viewOffset_ >= mappedSize_ ? 0 : std::min(viewSize_, mappedSize_ - viewOffset_);
    if (bytes == 0) return;
    if (readOnly_) {
        // No window holds more than the file: a small file takes a small buffer.
        if (!buffer_) buffer_.reset(new char[static_cast<size_t>(std::min(viewSize_, mappedSize_))]);
        int64_t got = 0;
        while (got < bytes) {
            const ssize_t n = ::pread(handle_, buffer_.get() + got, static_cast<size_t>(bytes - got), viewOffset_ + got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;   // cut short by another program, or unreadable: a short window
            got += n;
        }
        view_ = buffer_.get();
        viewLength_ = std::min(viewLength_, got);
        return;
    }
    void* p = ::mmap(nullptr, static_cast<size_t>(bytes), PROT_READ | PROT_WRITE, MAP_SHARED, handle_, viewOffset_);
    if (p == MAP_FAILED) MappingFailed(errno);
    view_ = static_cast<char*>(p);
    mappedBytes_ = static_cast<size_t>(bytes);
}

int64_t TFastFileStream::Seek(int64_t Offset, TSeekOrigin Origin) {
    int64_t target = 0;
    switch (Origin) {
        case TSeekOrigin::soBeginning: target = Offset; break;
        case TSeekOrigin::soCurrent: target = viewOffset_ + viewPos_ + Offset; break;
        case TSeekOrigin::soEnd: target = size_ + Offset; break;
        default: return -1;
    }
    // A target before the start is refused: the position stays where it is and is returned.
    if (target < 0) return viewOffset_ + viewPos_;
    // Outside the window, including exactly at its end, the window moves to the granule holding
    // the target: with granularity G, target 3G+7 gives viewOffset_ 3G and viewPos_ 7.
    if (target < viewOffset_ || target >= viewOffset_ + viewLength_) {
        viewOffset_ = target - target % kGranularity;
        viewPos_ = target % kGranularity;
        MapView();
    } else {
        viewPos_ = target - viewOffset_;
    }
    return viewOffset_ + viewPos_;
}

// Copies window by window from the position on (To null: into the window, from From); the
// number of bytes copied.
int64_t TFastFileStream::Transfer(char* To, const char* From, int64_t Count) {
    int64_t done = 0;
    while (Count > 0) {
        // Each round copies what remains of the window, and the Seek after it moves the window on
        // once viewPos_ reaches its end.
        const int64_t avail = viewLength_ - viewPos_;
        const int64_t n = std::min(Count, avail);
        if (n <= 0) break;   // the end of the data, or a window the file no longer fills
        if (To) std::memcpy(To + done, view_ + viewPos_, static_cast<size_t>(n));
        else std::memcpy(view_ + viewPos_, From + done, static_cast<size_t>(n));
        done += n;
        Count -= n;
        Seek(n, TSeekOrigin::soCurrent);
    }
    return done;
}

int64_t TFastFileStream::Read(void* Buffer, int64_t Count) {
    if (Count <= 0) return 0;
    return Transfer(static_cast<char*>(Buffer), nullptr, Count);
}

void TFastFileStream::Refuse() {
    lastError_ = EACCES;
    errno = EACCES;
}

int64_t TFastFileStream::Write(const void* Buffer, int64_t Count) {
    if (readOnly_) {
        Refuse();
        return 0;
    }
    if (Count <= 0) return 0;
    const int64_t position = viewOffset_ + viewPos_;
    // Growing comes first so the window covers the bytes; a failed growth throws out of Write.
    if (position + Count > size_) ChangeSize(position + Count);
    if (viewPos_ >= viewLength_) Seek(position, TSeekOrigin::soBeginning);   // a window the new size now fills
    return Transfer(nullptr, static_cast<const char*>(Buffer), Count);
}

int64_t TFastFileStream::WriteData(const void* Buffer, int64_t Count) {
    if (readOnly_) {
        Refuse();
        return Count;
    }
    // Returns the bytes not written: 0 when all were.
    return Count - Write(Buffer, Count);
}

void TFastFileStream::SetSize(int64_t NewSize) {
    ChangeSize(NewSize);
    Seek(NewSize, TSeekOrigin::soBeginning);
}

void TFastFileStream::ChangeSize(int64_t NewSize) {
    // An unchanged size is accepted even on a read-only file; a negative one is ignored.
    if (NewSize == size_) return;
    if (readOnly_) {
        Refuse();
        return;
    }
    if (NewSize < 0) return;
    const int64_t oldSize = size_;
    size_ = NewSize;
    // The file is resized to a multiple of kGranularity more than four windows past the new size.
    // That happens only when the file is shorter than the new size, or shorter than the target
    // less two windows. So small growth usually just moves size_, and a shrink waits for the
    // destructor.
    const int64_t target = ((NewSize + 4 * viewSize_) / kGranularity + 1) * kGranularity;
    if (mappedSize_ < NewSize || mappedSize_ < target - 2 * viewSize_) {
        try {
            ResizeMapping(target);
        } catch (...) {
            // The file keeps its length: so do the data and the window.
            size_ = oldSize;
            // The old window is mapped again; a failure there is swallowed so the first error is
            // the one rethrown.
            try {
                MapView();
            } catch (const EFileMappingError&) {
            }
            throw;
        }
    } else {
        viewLength_ = viewOffset_ >= size_ ? 0 : std::min(viewSize_, size_ - viewOffset_);
    }
}

void TFastFileStream::ResizeMapping(int64_t NewMappedSize) {
    Unmap();
    if (NewMappedSize < mappedSize_) {
        if (::ftruncate(handle_, NewMappedSize) != 0) MappingFailed(errno);
    } else if (NewMappedSize > mappedSize_) {
        // Reserving the blocks up front reports a full disk here rather than while writing through
        // the mapping; file systems without this support fall back to ftruncate.
        const int err = ::posix_fallocate(handle_, 0, NewMappedSize);
        if (err == EOPNOTSUPP || err == EINVAL) {
            if (::ftruncate(handle_, NewMappedSize) != 0) MappingFailed(errno);
        } else if (err != 0) {
            MappingFailed(err);
        }
    }
    mappedSize_ = NewMappedSize;
    MapView();
}

// Gives the rest of the window at the position without moving it, after remapping when the
// position sits at a window's end inside the data; Length is 0 at the end, and it always returns
// true.
bool TFastFileStream::Peek(const char*& Data, int64_t& Length) {
    const int64_t position = viewOffset_ + viewPos_;
    if (viewPos_ >= viewLength_ && position < size_) Seek(position, TSeekOrigin::soBeginning);
    Data = view_ ? view_ + viewPos_ : nullptr;
    Length = view_ ? std::max<int64_t>(0, viewLength_ - viewPos_) : 0;
    return true;
}

}  // namespace platform
