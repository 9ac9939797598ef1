/*
 * Keeps a log in two files that take turns. The constructor derives both names, picks the file to
 * go on with from which of them exist and their write times, opens it and takes its size from its
 * end. Each write goes through Put, which writes and flushes, and then CheckSize, which moves to
 * the other, emptied file once the size reaches the limit. A failed write or turn leaves File
 * null, and every write after it fails.
 */
#include "LoggFil.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// A name shorter than four characters is all extension and has an empty base: "ab" gives "1ab" and
// "2ab".
constexpr size_t kExtensionLength = 4;

bool IsFile(const std::string& name) {
    std::error_code ec;
    return fs::is_regular_file(name, ec);
}

}  // namespace

TLoggFil::TLoggFil(const std::string& Name, int32_t MaxSize) {
    if (MaxSize == 0) throw std::invalid_argument("TLoggFil: a size limit of 0 would turn the files after every byte");
    // Widened to long long first, so that INT32_MIN also has an absolute value.
    Limit = std::llabs(static_cast<long long>(MaxSize));
    const size_t cut = Name.size() >= kExtensionLength ? Name.size() - kExtensionLength : 0;
    const std::string base = Name.substr(0, cut), extension = Name.substr(cut);
    if (MaxSize > 0) {
        Name1 = base + "1" + extension;
        Name2 = base + "2" + extension;
    } else {
        Name1 = Name;
        Name2 = base + "_" + extension;
    }
    const bool have1 = IsFile(Name1), have2 = IsFile(Name2);
    const char* mode = "ab";
    if (!have1 && !have2) {
        CurrentFile = 1;
        mode = "wb";
    } else if (have1 && have2) {
        std::error_code ec1, ec2;
        const auto date1 = fs::last_write_time(Name1, ec1), date2 = fs::last_write_time(Name2, ec2);
        // File 1 goes on only when it is strictly newer; equal times, or a time that cannot be
        // read, pick file 2.
        CurrentFile = !ec1 && !ec2 && date2 < date1 ? 1 : 2;
    } else {
        CurrentFile = have1 ? 1 : 2;
    }
    File = std::fopen(CurrentName().c_str(), mode);
    if (!File) throw std::runtime_error("TLoggFil: cannot open " + CurrentName());
    // Seeking to the end before ftell makes Size the bytes already in the file, whatever position
    // the open mode started at.
    if (std::fseek(File, 0, SEEK_END) != 0 || (Size = std::ftell(File)) < 0) {
        Close();
        throw std::runtime_error("TLoggFil: cannot find the end of " + CurrentName());
    }
}

TLoggFil::~TLoggFil() { Close(); }

void TLoggFil::Close() {
    if (File) std::fclose(File);
    File = nullptr;
}

bool TLoggFil::Put(std::string_view bytes) {
    if (!File) return false;
    const size_t written = std::fwrite(bytes.data(), 1, bytes.size(), File);
    Size += static_cast<int64_t>(written);
    // On disk at once: what a log holds must not wait in a buffer for the next write.
    if (written == bytes.size() && std::fflush(File) == 0) return true;
    Close();
    return false;
}

bool TLoggFil::CheckSize() {
    // The turn comes after the write that reaches the limit, so a file can end past it: with a
    // limit of 1000 and 998 bytes, a 5-byte write leaves 1003 bytes and then turns.
    if (!File || Size < Limit) return false;
    Close();
    CurrentFile = CurrentFile == 1 ? 2 : 1;
    File = std::fopen(CurrentName().c_str(), "wb");
    Size = 0;
    return true;
}

int64_t TLoggFil::WriteString(std::string_view Text) {
    if (!Put(Text)) return -1;
    if (CheckSize()) return File ? 0 : -1;
    return Size;
}

int64_t TLoggFil::WriteLine(std::string_view Text) {
    // The size is checked only after both parts are written, so a line and its CR LF always stay
    // in one file.
    if (!Put(Text) || !Put("\r\n")) return -1;
    if (CheckSize()) return File ? 0 : -1;
    return Size;
}

bool TLoggFil::WriteChar(uint8_t C) {
    if (!File) return false;
    if (C == 0) return true;
    const char c = static_cast<char>(C);
    if (!Put(std::string_view(&c, 1))) return false;
    CheckSize();
    return File != nullptr;
}
