// The windowed file stream: window sizes and their arithmetic, reads across window edges, the
// growing and trimming of written files, refusals on read-only streams and the open errors.
#include "FastFileStream.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <sys/resource.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

using platform::TFastFileStream;
using platform::TSeekOrigin;

namespace {

// Each test works in its own folder under the temp directory, named by process id, and the folder
// is removed afterwards.
class FastFileStreamTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() / ("tervio-ffs-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string Path(const std::string& name) const { return (dir_ / name).string(); }
    // Bytes that differ from window to window and from byte to byte.
    static char Byte(int64_t i) { return static_cast<char>((i * 131 + i / 65536) & 0xFF); }
    // Writes `size` pattern bytes. Rows reuse one name, so each call overwrites the previous file.
    std::string Make(const std::string& name, int64_t size) const {
        std::string bytes(static_cast<size_t>(size), '\0');
        for (int64_t i = 0; i < size; ++i) bytes[static_cast<size_t>(i)] = Byte(i);
        std::ofstream(Path(name), std::ios::binary).write(bytes.data(), size);
        return Path(name);
    }

    std::filesystem::path dir_;
};

// The window size is chosen from the file size when the file opens: 1 MiB below 14 MiB, and 14 MiB
// from 14 MiB up (14 MiB - 1 still gets 1 MiB). An empty file has no mapping but still reports a 1
// MiB window.
TEST_F(FastFileStreamTest, WindowSizesFollowTheFileSizeAtOpening) {
    struct Row {
        int64_t size;
        int64_t viewSize;
    };
    const int64_t MiB = 1 << 20;
    for (const Row& r : {Row{0, 1 * MiB}, Row{2 * MiB, 1 * MiB}, Row{14 * MiB - 1, 1 * MiB}, Row{14 * MiB, 14 * MiB},
                         Row{20 * MiB, 14 * MiB}}) {
        SCOPED_TRACE(r.size);
        TFastFileStream s(Make("w.bin", r.size), TFastFileStream::fmOpenRead);
        EXPECT_EQ(s.ViewSize(), r.viewSize);
        EXPECT_EQ(s.GetSize(), r.size);
        EXPECT_EQ(s.HasMapping(), r.size > 0);
    }
}

TEST_F(FastFileStreamTest, ReadsByteForByteAcrossWindows) {
    const int64_t MiB = 1 << 20;
    struct Row {
        const char* legend;
        int64_t fileSize, at, count, expected;
    };
    // For example, 10 bytes at 1 MiB - 5 take 5 bytes from the first window and 5 from the next.
    // At 2 MiB - 4 in a 2 MiB file, a request for 10 bytes returns the 4 that remain.
    const Row rows[] = {
        {"inside the first window", 100 * 1024, 50000, 10, 10},
        {"whole small file", 100 * 1024, 0, 100 * 1024, 100 * 1024},
        {"across a 1 MiB window edge", 2 * MiB, MiB - 5, 10, 10},
        {"across a 14 MiB window edge", 20 * MiB, 14 * MiB - 7, 20, 20},
        {"past the end gives the rest", 2 * MiB, 2 * MiB - 4, 10, 4},
        {"at the end gives nothing", 2 * MiB, 2 * MiB, 10, 0},
        {"beyond the end gives nothing", 2 * MiB, 3 * MiB, 10, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.legend);
        TFastFileStream s(Make("r.bin", r.fileSize), TFastFileStream::fmOpenRead);
        EXPECT_EQ(s.Seek(r.at, TSeekOrigin::soBeginning), r.at);
        // After a seek, the window must start on a multiple of `kGranularity`.
        EXPECT_EQ(s.ViewOffset() % TFastFileStream::kGranularity, 0);
        std::vector<char> buf(static_cast<size_t>(r.count));
        ASSERT_EQ(s.Read(buf.data(), r.count), r.expected);
        // Comparing against `Byte(r.at + i)` proves the bytes come from the right file offset, not
        // only the right window.
        for (int64_t i = 0; i < r.expected; ++i) ASSERT_EQ(buf[static_cast<size_t>(i)], Byte(r.at + i)) << i;
        EXPECT_EQ(s.Position(), r.at + r.expected);
    }
}

TEST_F(FastFileStreamTest, EmptyFileReadsNothing) {
    TFastFileStream s(Make("e.bin", 0), TFastFileStream::fmOpenRead);
    char c = 0;
    EXPECT_FALSE(s.HasMapping());
    EXPECT_EQ(s.Read(&c, 1), 0);
    EXPECT_EQ(s.Position(), 0);
}

// Seeking -10 from the end of a 3000-byte file gives 2990. An unknown origin returns -1 and keeps
// the position. A target below zero returns the current position unchanged.
TEST_F(FastFileStreamTest, SeekRules) {
    TFastFileStream s(Make("s.bin", 3000), TFastFileStream::fmOpenRead);
    EXPECT_EQ(s.Seek(100, TSeekOrigin::soBeginning), 100);
    EXPECT_EQ(s.Seek(50, TSeekOrigin::soCurrent), 150);
    EXPECT_EQ(s.Seek(-10, TSeekOrigin::soEnd), 2990);
    EXPECT_EQ(s.Seek(5, static_cast<TSeekOrigin>(7)), -1);
    EXPECT_EQ(s.Position(), 2990);
    EXPECT_EQ(s.Seek(-5000, TSeekOrigin::soCurrent), 2990);   // a negative target changes nothing
}

// A created file is grown beyond its data while open; freeing the stream cuts it back to
// `GetSize()`.
TEST_F(FastFileStreamTest, WrittenFileIsTrimmedToItsDataWhenFreed) {
    const std::string path = Path("new.bin");
    {
        TFastFileStream s(path, TFastFileStream::fmCreate);
        EXPECT_EQ(s.Write("0123456789", 10), 10);
        EXPECT_EQ(s.GetSize(), 10);
        EXPECT_GT(std::filesystem::file_size(path), 10u);   // grown ahead while open
    }
    EXPECT_EQ(std::filesystem::file_size(path), 10u);
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "0123456789");
}

TEST_F(FastFileStreamTest, LargeWritesCrossWindowsAndReadBack) {
    const std::string path = Path("big.bin");
    // That is 5 * 1048576 + 12345 = 5255225 bytes.
    const int64_t total = 5 * (1 << 20) + 12345;
    {
        TFastFileStream s(path, TFastFileStream::fmCreate);
        // With 70001-byte blocks, write boundaries fall at uneven offsets, so many writes straddle
        // window edges.
        std::vector<char> block(70001);
        for (int64_t done = 0; done < total;) {
            const int64_t n = std::min<int64_t>(static_cast<int64_t>(block.size()), total - done);
            for (int64_t i = 0; i < n; ++i) block[static_cast<size_t>(i)] = Byte(done + i);
            // `WriteData` returns the count of bytes it did not write, so 0 means the whole block
            // went in.
            ASSERT_EQ(s.WriteData(block.data(), n), 0);
            done += n;
        }
        // The space mapped ahead must stay within the data plus four windows and one granularity
        // step.
        EXPECT_LE(s.MappedSize(), total + 4 * s.ViewSize() + TFastFileStream::kGranularity);
        // Overwriting inside the data does not change the size.
        s.Seek(10, TSeekOrigin::soBeginning);
        const char x = Byte(10);
        EXPECT_EQ(s.Write(&x, 1), 1);
        EXPECT_EQ(s.GetSize(), total);
    }
    ASSERT_EQ(static_cast<int64_t>(std::filesystem::file_size(path)), total);
    TFastFileStream r(path, TFastFileStream::fmOpenRead);
    std::vector<char> all(static_cast<size_t>(total));
    ASSERT_EQ(r.Read(all.data(), total), total);
    for (int64_t i = 0; i < total; ++i) ASSERT_EQ(all[static_cast<size_t>(i)], Byte(i)) << i;
}

// On a read-only stream, `Write` returns 0 and sets both `LastError()` and `errno` to `EACCES`.
// `SetSize` leaves the size and the file alone.
TEST_F(FastFileStreamTest, ReadOnlyStreamRefusesWritesAndSizeChanges) {
    const std::string path = Make("ro.bin", 1000);
    TFastFileStream s(path, TFastFileStream::fmOpenRead);
    errno = 0;
    EXPECT_EQ(s.Write("abc", 3), 0);
    EXPECT_EQ(s.LastError(), EACCES);
    EXPECT_EQ(errno, EACCES);
    // The sink reports the whole block as not written, so a transfer into it stops.
    EXPECT_EQ(s.WriteData("abc", 3), 3);
    s.SetSize(10);
    EXPECT_EQ(s.GetSize(), 1000);
    EXPECT_EQ(std::filesystem::file_size(path), 1000u);
}

// The file is cut to 1 MiB + 100 after opening, so the read returns only the bytes still there.
// `Peek` at that point succeeds with length 0.
TEST_F(FastFileStreamTest, FileCutShortByAnotherProgramGivesShortReads) {
    const int64_t MiB = 1 << 20;
    const std::string path = Make("cut.bin", 3 * MiB);
    TFastFileStream s(path, TFastFileStream::fmOpenRead);
    std::filesystem::resize_file(path, MiB + 100);
    std::vector<char> buf(static_cast<size_t>(3 * MiB));
    EXPECT_EQ(s.Read(buf.data(), 3 * MiB), MiB + 100);
    const char* data = nullptr;
    int64_t length = -1;
    EXPECT_TRUE(s.Peek(data, length));
    EXPECT_EQ(length, 0);
}

// Messages name the file in quotes, then give the system's description of the error. A folder
// opened for reading also raises `EFOpenError`.
TEST_F(FastFileStreamTest, OpenAndCreateErrorsNameTheFileAndTheReason) {
    const std::string missing = Path("missing.bin");
    try {
        TFastFileStream s(missing, TFastFileStream::fmOpenRead);
        FAIL() << "opened a missing file";
    } catch (const platform::EFOpenError& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot open file \"" + missing + "\". No such file or directory");
    }
    const std::string inMissingFolder = Path("no/such/folder.bin");
    try {
        TFastFileStream s(inMissingFolder, TFastFileStream::fmCreate);
        FAIL() << "created a file in a missing folder";
    } catch (const platform::EFCreateError& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot create file \"" + inMissingFolder + "\". No such file or directory");
    }
    EXPECT_THROW(TFastFileStream(dir_.string(), TFastFileStream::fmOpenRead), platform::EFOpenError);
}

// The 1 MiB file-size limit stops the first growth step. `SIGXFSZ` is ignored so the refused
// growth shows as an error instead of ending the process.
TEST_F(FastFileStreamTest, FileThatCannotGrowRaisesTheMappingError) {
    // A file-size limit below the first growth step: the file cannot be extended.
    struct rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    struct rlimit small = old;
    small.rlim_cur = 1 << 20;
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string message;
    try {
        TFastFileStream s(Path("limited.bin"), TFastFileStream::fmCreate);
        try {
            s.Write("x", 1);
        } catch (const platform::EFileMappingError& e) {
            message = e.what();
        }
        EXPECT_EQ(s.GetSize(), 0);   // the refused growth leaves the data as it was
    } catch (const std::exception& e) {
        ADD_FAILURE() << e.what();
    }
    // Both the limit and the handler are put back before the last check, so a failed expectation
    // leaves the process as it was.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    // The message is fixed leading text, a CRLF, then the system's description of `EFBIG`.
    EXPECT_EQ(message, "Es ist ein Fehler aufgetreten:\r\nFile too large");
}

}  // namespace
