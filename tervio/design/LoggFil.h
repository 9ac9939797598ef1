// A byte stream written into one of two files that take turns: when the current file reaches
// the size limit it is closed, the other file is emptied and writing goes on there, so that at
// most about twice the limit stays on disk.
//
// The two names come from the name given, whose last four characters are its extension
// ("log.txt": ".txt"):
//   limit > 0:  log1.txt and log2.txt
//   limit < 0:  log.txt and log_.txt     (the limit is its absolute value)
// A limit of 0 would turn the files after every byte: it is refused.
//
// On creation the newer of the two files goes on (at its end); with neither, file 1 is created.
// When the other file cannot be created at a turn, the stream closes: every later write reports
// failure (-1 or false) instead of vanishing. The size is kept in memory, not asked of the file
// system after every byte. One thread.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

class TLoggFil {
public:
    // Opens the current file. Throws std::invalid_argument for a limit of 0 and
    // std::runtime_error when the file to go on with cannot be opened.
    TLoggFil(const std::string& Name, int32_t MaxSize);
    ~TLoggFil();
    TLoggFil(const TLoggFil&) = delete;
    TLoggFil& operator=(const TLoggFil&) = delete;

    // Writes the bytes, then checks the size: the current file's size, 0 when the files just
    // turned, -1 when the stream is closed (this write or the turn after it failed, or an
    // earlier one did).
    int64_t WriteString(std::string_view Text);
    // WriteString of the text and CR LF.
    int64_t WriteLine(std::string_view Text);
    // Writes the byte unless it is 0, then checks the size. False when the stream is closed.
    bool WriteChar(uint8_t C);

    bool IsOpen() const { return File != nullptr; }
    // 1 or 2, and its name.
    int Current() const { return CurrentFile; }
    const std::string& CurrentName() const { return CurrentFile == 1 ? Name1 : Name2; }
    const std::string& FileName1() const { return Name1; }
    const std::string& FileName2() const { return Name2; }

private:
    bool Put(std::string_view bytes);
    // True when the files turned.
    bool CheckSize();
    void Close();

    std::string Name1, Name2;
    int64_t Limit = 0;
    std::FILE* File = nullptr;
    int64_t Size = 0;
    int CurrentFile = 1;
};
