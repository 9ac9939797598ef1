// The receiver console's texts: the command sentences it sends to Leica, GRIL and NavCom receivers,
// the tables that turn the operator's choices into command fields, the readers of the receivers'
// replies, and the blocks of a file upload. Plain functions without I/O; the console window
// (shell/LeicaSetup) sends and waits, these say what and what it means.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The XOR of every character after the first (the "$") as two upper-case hexadecimal digits; a text
// of one character or none gives "00".
std::string NmeaChecksum(std::string_view sentence);
// A Leica command as it goes on the line: body, "*", checksum, CR LF.
std::string LeicaSentence(std::string_view body);

// Time-outs of the console's waits, in milliseconds (counted in 55 ms ticks by the receivers'
// own tools: 50, 70, 100, 200 and 500 ticks).
inline constexpr int kWait50Ticks = 2750;
inline constexpr int kWait70Ticks = 3850;
inline constexpr int kWait100Ticks = 5500;
inline constexpr int kWait200Ticks = 11000;
inline constexpr int kWait500Ticks = 27500;
// What a reply's tail is read as at most, once the awaited text has come.
inline constexpr std::size_t kReplyTailBytes = 128;
// The text after "$PLEIR,INF," (coordinate systems, firmware version) is collected until a "*"
// stands at its 25th character or later; at most this many characters, and at most 5.5 s.
inline constexpr std::size_t kInfoCollectMaxBytes = 1024;

// Whether a Leica acknowledgement's tail reports success for `code`: it begins with code + ",0".
bool LeicaTailOk(std::string_view tail, std::string_view code);
// Whether the text collected after "$PLEIR,INF," is complete: it holds a "*" at index 24 or later.
bool InfoCollectionComplete(std::string_view collected);
// The same for a line of the data-port reader: a "*" at index 4 or later.
bool DataLineComplete(std::string_view line);

// The output rate entries "0 Hz" ... "100 Hz" (index 0 to 9; -1: none chosen) in each family's terms.
struct TNmeaRateCodes {
    const char* Gril;     // output period, s
    const char* Leica;    // rate code
    const char* Navcom;   // output period, s, or "OFF"
};
TNmeaRateCodes NmeaRateCodes(int rateIndex);
// The GRIL message name of a sentence-type entry ("GGA" -> "/msg/nmea/GGA"); empty when it has none.
std::string GrilMessageName(std::string_view type);
// The NavCom output command of a sentence-type entry ("GGA" -> "[OUTPUT]NMEAGGA,ONTIME,"); empty when
// it has none.
std::string NavcomOutputCommand(std::string_view type);
// The Leica sentence body that sets output `type` at `rateCode`.
std::string LeicaNmeaBody(std::string_view type, std::string_view rateCode);

// The coordinate-system list of a receiver, read from the text after "$PLEIR,INF,".
struct TCoordinateSystemList {
    std::vector<std::string> Names;   // fields 5, 7, ... 23 when field 3 begins with "2"
    std::string Rest;                 // what the data memo shows: from field 24 on, else from field 3 on
    bool Complete = false;            // the text holds a "*"
};
TCoordinateSystemList ParseCoordinateSystemList(std::string_view collected);
// The firmware version in the text after "$PLEIR,INF,": up to the first comma dropped twice, and
// once more when what remains begins with "5".
std::string ParseFirmwareVersion(std::string_view collected);
// The elevation mask in a NavCom reply to "[NAVELEVMASK]": its first two characters, or the first
// alone when the second is "." ("5.0" -> "5").
std::string NavcomMaskValue(std::string_view reply);
// The elevation mask in a GRIL reply to "print,/par/lock/elm": the leading whole number of the
// reply's first line from its 4th character on.
int GrilMaskValue(std::string_view reply);

// File upload to a Leica receiver, in blocks of 256 data bytes.
inline constexpr std::size_t kUploadBlockBytes = 256;
inline constexpr int kMaxUploadBlocks = 99999;   // the numeric fields hold five digits
struct TUploadPlan {
    int Blocks = 0;            // N
    std::size_t LastLength = 0;
};
// N and the last block's length for a file of `size` bytes (0 bytes: no blocks). Blocks above
// kMaxUploadBlocks are counted as they are; the caller refuses them.
TUploadPlan PlanUpload(std::uint64_t size);
// 118 when the name contains ".fw" (as written), else 106.
int UploadFileKind(std::string_view fileName);
// Writes 0 ... 99999 as decimal digits without leading zeros into `out` (room for 5) and returns how
// many; any other value writes nothing and returns 0.
int WriteDecimalDigits(char* out, int value);
// One upload block: "$PLEIS,ULF,<device>,<N>,<i>,<kind>,<name>,<len>,<data>*hh" CR LF and a 0x00
// byte, the checksum over every byte after "$" up to the last data byte. Empty when a number is out
// of range or the data is empty or longer than a block.
std::vector<std::uint8_t> BuildUploadBlock(char device, int blocks, int number, int kind, std::string_view fileName,
                                           std::span<const std::uint8_t> data);
// The progress text of block index i (from 0) of N: "Writing block # i of N-1".
std::string UploadProgressText(int index, int blocks);

// Case-insensitive search for `needle` in `text` (ASCII letters); npos when absent.
std::size_t FindNoCase(std::string_view text, std::string_view needle);
