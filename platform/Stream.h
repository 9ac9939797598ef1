// Byte streams with a position: the interface the DXF model reads and writes through, a stream in
// memory, and the exceptions of file streams.
//
// A stream reads and writes at its position and moves it by what it transferred. Seek gives the
// new position, or -1 for an origin it does not know; a negative target leaves the position as it
// was. Reads past the end return fewer bytes (0 at the end), never an error.
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace platform {

enum class TSeekOrigin : int { soBeginning = 0, soCurrent = 1, soEnd = 2 };

// A file could not be opened or created; the text names the file and the system's reason.
class EFOpenError : public std::runtime_error {
    using std::runtime_error::runtime_error;
};
class EFCreateError : public std::runtime_error {
    using std::runtime_error::runtime_error;
};
// The file could be opened but its bytes could not be mapped, extended or trimmed.
class EFileMappingError : public std::runtime_error {
    using std::runtime_error::runtime_error;
};

class TStream {
public:
    virtual ~TStream() = default;
    virtual int64_t Read(void* Buffer, int64_t Count) = 0;
    virtual int64_t Write(const void* Buffer, int64_t Count) = 0;
    virtual int64_t Seek(int64_t Offset, TSeekOrigin Origin) = 0;
    virtual int64_t GetSize() = 0;
    virtual void SetSize(int64_t NewSize) = 0;

    // The bytes from the position on that sit in memory in one piece, without moving the position;
    // false when the stream has none to offer (its readers then go byte by byte). Valid until the
    // next call on the stream.
    virtual bool Peek(const char*& Data, int64_t& Length) {
        Data = nullptr, Length = 0;
        return false;
    }

    int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
    void SetPosition(int64_t Position) { Seek(Position, TSeekOrigin::soBeginning); }
    int64_t Size() { return GetSize(); }
};

// A stream over bytes held in memory (tests, fuzzing, texts built in memory).
class TMemoryStream final : public TStream {
public:
    TMemoryStream() = default;
    explicit TMemoryStream(std::string_view Bytes) : data_(Bytes) {}

    int64_t Read(void* Buffer, int64_t Count) override;
    int64_t Write(const void* Buffer, int64_t Count) override;
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
    int64_t GetSize() override { return static_cast<int64_t>(data_.size()); }
    void SetSize(int64_t NewSize) override;
    bool Peek(const char*& Data, int64_t& Length) override;

    const std::string& Bytes() const { return data_; }

private:
    std::string data_;
    int64_t pos_ = 0;
};

}  // namespace platform
