// A file stream that reads and writes through a sliding window over the file, so that reading a
// file again and again from the start (the DXF reader searches its sections that way) costs no
// system call while the position stays inside the window.
//
// Windows are 16 allocation units of kGranularity (64 KiB, fixed on every system so the window
// sizes hold everywhere): 1 MiB for files below 224 units (14 MiB) at opening, 14 MiB from there.
// A window starts at a multiple of kGranularity. A stream opened read-only fills its window with
// pread: a file another program cuts short meanwhile gives short reads, never a fault. A writable
// stream maps its window shared; it grows the file two to four windows ahead of the data
// (allocated, so a full disk is an error here rather than a fault later) and cuts it to the data's
// length when it is destroyed. Sizes and offsets are 64-bit.
//
// Errors: opening raises EFOpenError / EFCreateError ("Cannot open file "<full name>". <reason>");
// extending, mapping or trimming the file raises EFileMappingError ("Es ist ein Fehler
// aufgetreten:\r\n<reason>"). Writes and size changes on a read-only stream are refused: nothing
// changes, LastError() and errno are EACCES.
//
// One owner, one thread.
#pragma once
#include "Stream.h"

#include <cstdint>
#include <memory>
#include <string>

namespace platform {

class TFastFileStream final : public TStream {
public:
    static constexpr uint16_t fmCreate = 0xFFFF;
    // Access in the low two bits; the sharing bits above them have no meaning here.
    static constexpr uint16_t fmOpenRead = 0, fmOpenWrite = 1, fmOpenReadWrite = 2;
    static constexpr int64_t kGranularity = 65536;
    static constexpr int64_t kSmallViewUnits = 16, kLargeViewUnits = 224;

    // fmCreate creates or empties the file (writable); any other mode opens an existing file,
    // read-only when (Mode & 3) == 0.
    TFastFileStream(const std::string& FileName, uint16_t Mode);
    ~TFastFileStream() override;
    TFastFileStream(const TFastFileStream&) = delete;
    TFastFileStream& operator=(const TFastFileStream&) = delete;

    int64_t Read(void* Buffer, int64_t Count) override;
    int64_t Write(const void* Buffer, int64_t Count) override;
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
    int64_t GetSize() override { return size_; }
    void SetSize(int64_t NewSize) override;
    bool Peek(const char*& Data, int64_t& Length) override;

    // The write of a data sink: the number of bytes NOT written (0 after a complete write, Count
    // when the write is refused), so that a refused write stops whoever feeds it.
    int64_t WriteData(const void* Buffer, int64_t Count);

    const std::string& FileName() const { return fileName_; }
    bool ReadOnly() const { return readOnly_; }
    int LastError() const { return lastError_; }
    // What the window arithmetic stands on (for tests and diagnostics).
    int64_t ViewSize() const { return viewSize_; }
    int64_t ViewOffset() const { return viewOffset_; }
    int64_t MappedSize() const { return mappedSize_; }
    bool HasMapping() const { return mappedSize_ > 0; }

private:
    void MapView();
    void Unmap();
    void ChangeSize(int64_t NewSize);
    void ResizeMapping(int64_t NewMappedSize);
    int64_t Transfer(char* To, const char* From, int64_t Count);
    void Refuse();

    char* view_ = nullptr;               // the window's bytes (a mapping or buffer_)
    std::unique_ptr<char[]> buffer_;     // the window of a read-only stream
    size_t mappedBytes_ = 0;             // length of the current mapping (writable streams)
    int handle_ = -1;
    int64_t mappedSize_ = 0;             // the file's length on disk as this stream keeps it
    int64_t size_ = 0;                   // the data's length
    int64_t viewOffset_ = 0;
    int64_t viewSize_ = 0;
    int64_t viewLength_ = 0;             // bytes of data in the window
    int64_t viewPos_ = 0;
    bool readOnly_ = false;
    int lastError_ = 0;
    std::string fileName_;
};

}  // namespace platform
