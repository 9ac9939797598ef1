// The firmware updater's reading of S-record files into its image, and its version check.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "NavComBoot.h"
#include "SRecordFiles.h"
#include "InertSatioApi.h"
#include "Satiohelper.h"
#include "ToolEnv.h"

using namespace vexacfg;
using namespace vexatest;
namespace fs = std::filesystem;

namespace {

using Report = std::tuple<std::string, std::int32_t, std::int32_t>;

// Zeroes only loadPause so loads in these tests do not wait on it; every other limit keeps its
// default.
NavComBoot::Timeouts quick() {
    NavComBoot::Timeouts t;
    t.loadPause = 0;
    return t;
}

// Counts this process's open descriptors through /proc/self/fd. The iterator doing the listing
// holds one descriptor itself, but it does so in every count, so comparing two counts still shows
// whether a load leaked one.
std::size_t openFiles() {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

// Gives each test its own folder, removed with all its contents when the object goes out of scope.
class TempDir {
public:
    TempDir() {
        // mkdtemp replaces the Xs in place, so the template must be a writable array, not a
        // literal.
        char tmpl[] = "/tmp/navcomboot_XXXXXX";
        if (const char* dir = ::mkdtemp(tmpl)) root_ = dir;
    }
    ~TempDir() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    fs::path operator/(const std::string& name) const { return root_ / name; }

private:
    fs::path root_;
};

// Copies the image from ImageStart up to, but not including, ImageEnd. When nothing was loaded,
// start 0xFFFFFFFF exceeds end 0, so the result is empty, as the rows without data records expect.
std::vector<std::uint8_t> imageBytes(NavComBoot& boot) {
    std::vector<std::uint8_t> bytes;
    for (std::uint32_t a = boot.ImageStart(); a < boot.ImageEnd(); ++a)
        bytes.push_back(static_cast<std::uint8_t>((*boot.Image())[a]));
    return bytes;
}

// a is taken by value, so the caller's vector stays untouched and the result is a followed by b.
std::vector<std::uint8_t> cat(std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace

// HexDigitValue returns 255 for any character that is not a hex digit, NUL included. HexFieldValue
// reads a field most significant digit first: "00801A" gives 0x00801A, and an empty field gives 0.
TEST(SRecordParse, HexDigitsOfEitherCase) {
    EXPECT_EQ(HexDigitValue('0'), 0);
    EXPECT_EQ(HexDigitValue('9'), 9);
    EXPECT_EQ(HexDigitValue('A'), 10);
    EXPECT_EQ(HexDigitValue('f'), 15);
    EXPECT_EQ(HexDigitValue('G'), 255);
    EXPECT_EQ(HexDigitValue('\0'), 255);
    EXPECT_EQ(HexFieldValue("00801A"), 0x00801Au);
    EXPECT_EQ(HexFieldValue("ffffffff"), 0xFFFFFFFFu);
    EXPECT_EQ(HexFieldValue(""), 0u);
}

// Every line lands in one of three kinds. Record covers data and count records whose length and
// checksum agree. Refused covers a malformed S1, S2, S3, S5 or S9 line. Skipped covers headers,
// S4, S6, unknown types, other text and empty lines. The address check is exact: 0xFFFFFFEF + 16
// ends at 0xFFFFFFFF and passes, but 0xFFFFFFF0 + 16 reaches 2^32 and is refused.
TEST(SRecordParse, RecordsAndRefusals) {
    struct Case {
        std::string line;
        SRecordParse::Kind kind;
        int count;
        std::uint32_t address;
    };
    // As the row notes show, the fourth field of the sRecordText argument shifts the byte count
    // and the fifth shifts the checksum; the sixth selects lower-case hex.
    const Case cases[] = {
        {sRecordText({1, 0x1234, patternBytes(16, 1)}), SRecordParse::Record, 16, 0x1234},
        {sRecordText({3, 0x12345678, patternBytes(32, 1)}), SRecordParse::Record, 32, 0x12345678},
        {sRecordText({3, 0x100, patternBytes(33, 1)}), SRecordParse::Refused, 0, 0},      // above 32 data bytes
        {sRecordText({5, 3, {}}), SRecordParse::Record, 0, 3},
        {sRecordText({9, 0, {}, 0, 1}), SRecordParse::Refused, 0, 0},                    // checksum of any record
        {sRecordText({2, 0x10000, patternBytes(4, 1), 0, 0, true}), SRecordParse::Record, 4, 0x10000},
        {sRecordText({1, 0, patternBytes(4, 1), -4}), SRecordParse::Refused, 0, 0},      // count shorter than its address
        {sRecordText({1, 0, patternBytes(4, 1), 2}), SRecordParse::Refused, 0, 0},       // count beyond the line
        {"S1130000000102030405060708090A0B0C0D0E0F\r\n", SRecordParse::Refused, 0, 0},  // no checksum pair
        {"S1130000000102030405060708090A0B0C0D0E0G74\r\n", SRecordParse::Refused, 0, 0},
        {"S3250000000" "1" + std::string(64, 'Z') + "00\r\n", SRecordParse::Refused, 0, 0},
        {sRecordText({0, 0, std::vector<std::uint8_t>(40, 'x')}), SRecordParse::Skipped, 0, 0},   // header too long
        {"S4030000FC\r\n", SRecordParse::Skipped, 0, 0},
        {"S6030000FC\r\n", SRecordParse::Skipped, 0, 0},
        {"SX030000FC\r\n", SRecordParse::Skipped, 0, 0},
        {"; comment\r\n", SRecordParse::Skipped, 0, 0},
        {"S", SRecordParse::Skipped, 0, 0},
        {"", SRecordParse::Skipped, 0, 0},
        {sRecordText({3, 0xFFFFFFEF, patternBytes(16, 1)}), SRecordParse::Record, 16, 0xFFFFFFEF},
        {sRecordText({3, 0xFFFFFFF0, patternBytes(16, 1)}), SRecordParse::Refused, 0, 0},   // ends at 2^32
    };
    for (const Case& c : cases) {
        const SRecordParse p = ParseSRecord(c.line);
        EXPECT_EQ(p.kind, c.kind) << c.line;
        if (p.kind == SRecordParse::Record) {
            EXPECT_EQ(p.record.count, c.count) << c.line;
            EXPECT_EQ(p.record.address, c.address) << c.line;
            // With data present, the second data byte must equal the pattern's second byte, which
            // shows the data was read right after the address field.
            if (c.count) {
                EXPECT_EQ(p.record.data[1], patternBytes(2, 1)[1]) << c.line;
            }
        }
    }
}

// Each case writes one file, loads it into a fresh NavComBoot with no device, and checks several
// things. The returned state must equal State(), with 3 for loaded, 1 for a refused or unreadable
// file and 2 for a wrong software type. The status text and the descriptor count must match. For a
// loaded file, the name, span and bytes are also checked.
TEST(NavComBootImage, LoadTable) {
    TempDir dir;
    struct Case {
        const char* what;
        std::string file;
        std::uint8_t state;
        std::string status;
        std::uint32_t start;
        std::uint32_t end;
        std::vector<std::uint8_t> bytes;   // the image from start to end, when loaded
    };
    // The default headers give the name NAVFW and header bytes 4 and 7 of 1 and 2, as checked for
    // every loaded row.
    const std::string h = sRecordHeaders();
    // Different seeds keep the three patterns apart, so an overwrite row shows whose bytes landed.
    const auto b16 = patternBytes(16, 1), b32 = patternBytes(32, 9), b4 = patternBytes(4, 50);
    // The span runs from the lowest data address to one past the highest. S2 at 0x10000 and S1 at
    // 0x8000 give 0x8000 to 0x10004, and the 0x7FFC bytes between 0x8004 and 0x10000 read as zero.
    // Four bytes at 0x104 replace bytes 4 to 7 of the sixteen at 0x100. Records at 0 and 0x1000000
    // exceed the image store and fail with the range message.
    const std::vector<Case> cases = {
        {"S1 byte count 0x13", h + sRecordText({1, 0x1000, b16}), 3, "File succesfully loaded...", 0x1000, 0x1010, b16},
        {"S3 byte count 0x25", h + sRecordText({3, 0x20000000, b32}), 3, "File succesfully loaded...", 0x20000000,
         0x20000020, b32},
        {"S3 with 33 bytes", h + sRecordText({3, 0x200, patternBytes(33, 0)}), 1, "Invalid file format", 0, 0, {}},
        {"S2 then S1 below it", h + sRecordText({2, 0x010000, b4}) + sRecordText({1, 0x8000, b4}), 3,
         "File succesfully loaded...", 0x8000, 0x010004,
         cat(cat(b4, std::vector<std::uint8_t>(0x010000 - 0x8004, 0)), b4)},
        {"later record overwrites", h + sRecordText({1, 0x100, b16}) + sRecordText({1, 0x104, b4}), 3,
         "File succesfully loaded...", 0x100, 0x110,
         cat(cat(std::vector<std::uint8_t>(b16.begin(), b16.begin() + 4), b4),
             std::vector<std::uint8_t>(b16.begin() + 8, b16.end()))},
        {"no data records", h + sRecordText({5, 0, {}}) + sRecordText({9, 0, {}}), 3, "File succesfully loaded...",
         0xFFFFFFFF, 0, {}},
        {"data records without data bytes", h + sRecordText({1, 0x8000, {}}) + sRecordText({3, 0, {}}), 3,
         "File succesfully loaded...", 0xFFFFFFFF, 0, {}},
        {"a data record without data bytes beside one with", h + sRecordText({1, 0x8000, {}}) + sRecordText({1, 0x10, b4}),
         3, "File succesfully loaded...", 0x10, 0x14, b4},
        {"other lines skipped",
         h + "garbage\r\n" + sRecordText({5, 1, {}}) + "S4030000FC\r\n" + sRecordText({1, 0x10, b4}) + "\r\n", 3,
         "File succesfully loaded...", 0x10, 0x14, b4},
        {"lower-case hex", h + sRecordText({2, 0xABCDE0, b16, 0, 0, true}), 3, "File succesfully loaded...", 0xABCDE0,
         0xABCDF0, b16},
        {"LF line ends", [] {
             std::string s;
             // Builds header and data records ending in a bare LF; the row expects the whole file
             // to be refused as an invalid format.
             for (int n = 0; n < 4; ++n) s += sRecordText({0, 0, patternBytes(16, 1), 0, 0, false, "\n"});
             return s + sRecordText({1, 0, patternBytes(4, 1), 0, 0, false, "\n"});
         }(), 1, "Invalid file format", 0, 0, {}},
        {"three header records", sRecordText({0, 0, b4}) + sRecordText({0, 0, b16}) + sRecordText({0, 0, b16}), 1,
         "Invalid file format", 0, 0, {}},
        {"data checksum wrong", h + sRecordText({1, 0x10, b4}) + sRecordText({1, 0x14, b4, 0, 1}), 1,
         "Invalid file format", 0, 0, {}},
        {"header checksum wrong", sRecordText({0, 0, b4, 0, -1}) + h.substr(h.find('\n') + 1) + sRecordText({1, 0, b4}),
         1, "Invalid file format", 0, 0, {}},
        {"data record cut short", h + "S1130000000102030405\r\n", 1, "Invalid file format", 0, 0, {}},
        {"span beyond the store", h + sRecordText({3, 0, b4}) + sRecordText({3, 0x1000000, b4}), 1,
         "DataBuffer index out of range", 0, 0, {}},
        {"headers of 96 bytes", sRecordHeaders({}, "N", 32) + sRecordText({1, 0, b4}), 3, "File succesfully loaded...",
         0, 4, b4},
        {"software type 3", sRecordHeaders({1, 2, 3, 3}) + sRecordText({1, 0, b4}), 2, "Wrong swtype, skipping file...",
         0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(dir / "fw.s19", c.file);
        // Taken after writeFile, so only descriptors the loader opens and keeps would change the
        // count.
        const std::size_t filesBefore = openFiles();
        // No device and no report callback: loading needs neither.
        NavComBoot boot(nullptr, nullptr, quick());
        EXPECT_EQ(boot.LoadImage((dir / "fw.s19").string()), c.state);
        EXPECT_EQ(boot.State(), c.state);
        EXPECT_EQ(boot.Status(), c.status);
        EXPECT_EQ(openFiles(), filesBefore);   // closed on every path
        if (c.state == BootFileLoaded) {
            // Only the row with 96-byte headers sets another name, "N".
            EXPECT_EQ(boot.ImageName(), std::string(c.what) == "headers of 96 bytes" ? "N" : "NAVFW");
            EXPECT_EQ(boot.ImageStart(), c.start);
            EXPECT_EQ(boot.ImageEnd(), c.end);
            EXPECT_EQ(imageBytes(boot), c.bytes);
            EXPECT_EQ(boot.Header()[4], 1);
            EXPECT_EQ(boot.Header()[7], 2);
        }
    }
}

// Three 32-byte header records carry 96 bytes, but only the first 64 are kept. Bytes 4 to 7 hold
// the version fields given to sRecordHeaders, so byte 6 is the third of {4, 5, 6, 1}.
TEST(NavComBootImage, HeaderKeepsItsFirst64Bytes) {
    TempDir dir;
    writeFile(dir / "fw.s19", sRecordHeaders({4, 5, 6, 1}, "BOOT2", 32));
    NavComBoot boot(nullptr, nullptr, quick());
    ASSERT_EQ(boot.LoadImage((dir / "fw.s19").string()), BootFileLoaded);
    EXPECT_EQ(boot.ImageName(), "BOOT2");
    EXPECT_EQ(boot.Header()[6], 6);
    EXPECT_EQ(boot.Header()[15], 0xA0);
    EXPECT_EQ(boot.Header()[16], 0xB0);
    EXPECT_EQ(boot.Header()[63], 0xB1);   // the third record's 16th byte; its other 16 are dropped
}

// The number of data lines decides the progress reports. The loader reads the file in two passes,
// first resolving the range and then reading data. With 100 lines neither pass reports, 101 gives
// one report per pass, and 202 gives two per pass. The second report field counts up across both
// passes: 1, 2, then 3, 4.
TEST(NavComBootImage, ReportsAndMissingFile) {
    TempDir dir;
    struct Case {
        int dataLines;
        std::vector<Report> reports;
    };
    const std::string path = (dir / "fw.s19").string();
    const Case cases[] = {
        {100, {{"Loading FW-image:" + path, 0, 0}, {"File succesfully loaded...", 0, 0}}},
        {101,
         {{"Loading FW-image:" + path, 0, 0},
          {"Resolving image address range...", 1, 0},
          {"Reading image data...", 2, 0},
          {"File succesfully loaded...", 0, 0}}},
        {202,
         {{"Loading FW-image:" + path, 0, 0},
          {"Resolving image address range...", 1, 0},
          {"Resolving image address range...", 2, 0},
          {"Reading image data...", 3, 0},
          {"Reading image data...", 4, 0},
          {"File succesfully loaded...", 0, 0}}},
    };
    for (const Case& c : cases) {
        std::string text = sRecordHeaders();
        for (int n = 0; n < c.dataLines; ++n) text += sRecordText({1, static_cast<std::uint32_t>(n * 4), patternBytes(4, 1)});
        writeFile(dir / "fw.s19", text);
        std::vector<Report> reports;
        NavComBoot boot(nullptr, [&](std::string s, std::int32_t p, std::int32_t t) { reports.emplace_back(s, p, t); },
                        quick());
        // Before any load, Status holds the constructor's text.
        EXPECT_EQ(boot.Status(), "Bootloader object created");
        EXPECT_EQ(boot.LoadImage(path), BootFileLoaded);
        EXPECT_EQ(reports, c.reports) << c.dataLines;
    }
    std::vector<Report> reports;
    NavComBoot boot(nullptr, [&](std::string s, std::int32_t p, std::int32_t t) { reports.emplace_back(s, p, t); },
                    quick());
    // A missing file ends after the start report with the open-failure report and BootFileError.
    EXPECT_EQ(boot.LoadImage((dir / "none.s19").string()), BootFileError);
    const std::vector<Report> expected{{"Loading FW-image:" + (dir / "none.s19").string(), 0, 0},
                                       {"Can't open file for reading!", 0, 0}};
    EXPECT_EQ(reports, expected);
    // A folder opens on this system but is no file: it is refused as one that cannot be read.
    reports.clear();
    // Appending an empty name gives the folder path with a trailing separator.
    EXPECT_EQ(boot.LoadImage((dir / "").string()), BootFileError);
    EXPECT_EQ(boot.Status(), "Can't open file for reading!");
    EXPECT_EQ(reports.back(), Report("Can't open file for reading!", 0, 0));
}

// srec_cat, an independent reader of the format, agrees with ours both ways.
TEST(NavComBootImage, AgreesWithSrecCat) {
    TempDir dir;
    // Discards srec_cat's error output and returns the status from std::system, where 0 means the
    // command succeeded.
    const auto run = [](const std::string& command) { return std::system((command + " 2>/dev/null").c_str()); };
    const auto readBin = [](const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
    };
    // Our file, srec_cat's binary.
    const std::string file = sRecordHeaders() + sRecordText({2, 0x010000, patternBytes(32, 3)}) +
                             sRecordText({1, 0x8000, patternBytes(16, 5), 0, 0, true}) +
                             sRecordText({3, 0x010040, patternBytes(7, 9)}) + sRecordText({9, 0x8000, {}});
    writeFile(dir / "fw.s19", file);
    NavComBoot ours(nullptr, nullptr, quick());
    ASSERT_EQ(ours.LoadImage((dir / "fw.s19").string()), BootFileLoaded);
    // "-offset -0x8000" moves the lowest address, 0x8000, to byte 0 of the binary, matching
    // imageBytes, which starts at ImageStart.
    ASSERT_EQ(run("srec_cat " + (dir / "fw.s19").string() + " -offset -0x8000 -o " + (dir / "fw.bin").string() +
                  " -binary"),
              0);
    EXPECT_EQ(imageBytes(ours), readBin(dir / "fw.bin"));

    // srec_cat's records behind our headers.
    const auto data = patternBytes(1000, 11);
    writeFile(dir / "data.bin", std::string(data.begin(), data.end()));
    // Address lengths 2, 3 and 4 make srec_cat write S1, S2 and S3 records. CRLF line ends are
    // requested because the loader refuses bare LF lines, as in the LF row.
    for (int addressLength : {2, 3, 4}) {
        SCOPED_TRACE(addressLength);
        ASSERT_EQ(run("srec_cat " + (dir / "data.bin").string() + " -binary -offset 0x4000 -o " +
                      (dir / "data.s19").string() + " -Motorola -address-length=" + std::to_string(addressLength) +
                      " -line-termination=crlf"),
                  0);
        std::ifstream in(dir / "data.s19", std::ios::binary);
        const std::string records((std::istreambuf_iterator<char>(in)), {});
        writeFile(dir / "fw.s19", sRecordHeaders() + records);
        NavComBoot boot(nullptr, nullptr, quick());
        ASSERT_EQ(boot.LoadImage((dir / "fw.s19").string()), BootFileLoaded);
        EXPECT_EQ(boot.ImageStart(), 0x4000u);
        // The 1000 bytes placed at 0x4000 come back unchanged for every record type.
        EXPECT_EQ(imageBytes(boot), data);
    }

    // A checksum srec_cat refuses, we refuse.
    writeFile(dir / "bad.s19", sRecordHeaders() + sRecordText({1, 0x10, patternBytes(8, 1), 0, 3}));
    // A checksum off by 3 makes srec_cat exit with a nonzero status, and our loader returns
    // BootFileError for the same file.
    EXPECT_NE(run("srec_cat " + (dir / "bad.s19").string() + " -o " + (dir / "bad.bin").string() + " -binary"), 0);
    NavComBoot boot(nullptr, nullptr, quick());
    EXPECT_EQ(boot.LoadImage((dir / "bad.s19").string()), BootFileError);
    EXPECT_EQ(boot.Status(), "Invalid file format");
}

namespace {

// A receiver library that answers every exchange with one text and records what went out.
struct VersionPeer {
    // With no reply set, the exchange fails with -1, as a receiver that never answers would.
    std::optional<std::string> reply;
    std::vector<std::string> sent;
};
// The SatioApi hooks are captureless lambdas, so they reach the current peer through this pointer,
// which each case sets and then clears.
VersionPeer* peer = nullptr;

// Built once on first use, this is a copy of InertSatioApi with sendRcvMsg replaced. The
// replacement records the sent text and copies the reply into the buffer with snprintf, which cuts
// it to size and ends it with NUL. It returns the reply length plus one for that NUL.
const SatioApi& versionApi() {
    static const SatioApi api = [] {
        SatioApi a = vexatest::InertSatioApi();
        a.sendRcvMsg = [](DevHandle, const char* data, int len, const char*, SerMsgType, void* buf, int size, int) {
            peer->sent.emplace_back(data, static_cast<std::size_t>(len));
            if (!peer->reply) return -1;
            std::snprintf(static_cast<char*>(buf), static_cast<std::size_t>(size), "%s", peer->reply->c_str());
            return static_cast<int>(peer->reply->size() + 1);
        };
        return a;
    }();
    return api;
}

}  // namespace

// CompareVersion queries the receiver with a text chosen by the file's software type: 2 gives NAV,
// 1 gives BOOT2 and 0 gives BOOT1. It compares the reply's version after the second comma with the
// file's. It returns 1 when the file is newer, 2 when they are equal, 3 when the receiver is newer
// and 0 with no reply. Leading spaces and zeros are accepted, and the fields are whole numbers, so
// 1.2.300 beats 1.2.44.
TEST(NavComBootImage, CompareVersion) {
    ToolEnv env;
    TempDir dir;
    struct Case {
        FirmwareVersion file;
        std::optional<std::string> reply;
        int result;
        std::string query;
        std::string status;
    };
    const std::string newer = "Current fw version is newer than file, ask for user decision...";
    const std::string older = "File is newer than current version,starting upload...";
    const std::string same = "Current fw version is up to date...";
    const Case cases[] = {
        {{1, 2, 3, 2}, "[VERSION]NAV,SF3050,1.2.3", 2, "[VERSION]NAV\r\n", same},
        {{1, 3, 0, 2}, "[VERSION]NAV,SF3050,1.2.3", 1, "[VERSION]NAV\r\n", older},
        {{1, 1, 9, 2}, "[VERSION]NAV,SF3050,1.2.3", 3, "[VERSION]NAV\r\n", newer},
        {{1, 2, 3, 1}, "[VERSION]BOOT2,SF3050, 1.2.3", 2, "[VERSION]BOOT2\r\n", same},
        {{1, 3, 0, 0}, "[VERSION]BOOT1,SF3050, 1.2.3,2019", 1, "[VERSION]BOOT1\r\n", older},
        {{1, 1, 9, 2}, "[VERSION]NAV,SF3050, 1.2.3", 3, "[VERSION]NAV\r\n", newer},
        {{1, 2, 44, 2}, "[VERSION]NAV,X,1.2.300", 3, "[VERSION]NAV\r\n", newer},   // whole numbers, no 8-bit wrap
        {{2, 0, 0, 2}, "[VERSION]NAV,X,01.02.003", 1, "[VERSION]NAV\r\n", older},
        {{1, 2, 3, 2}, std::nullopt, 0, "[VERSION]NAV\r\n", "File version check failed..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply.value_or("no reply"));
        VersionPeer state{c.reply, {}};
        peer = &state;
        writeFile(dir / "fw.s19", sRecordHeaders(c.file));
        std::vector<Report> reports;
        {
            // The helper is hooked to device 5, so the query goes out through versionApi's
            // sendRcvMsg.
            SatioHelper helper(versionApi());
            helper.HookDevice(5);
            NavComBoot boot(&helper, [&](std::string s, std::int32_t p, std::int32_t t) { reports.emplace_back(s, p, t); },
                            quick());
            ASSERT_EQ(boot.LoadImage((dir / "fw.s19").string()), BootFileLoaded);
            // Drops the load reports so that only the comparison's reports are compared.
            reports.clear();
            EXPECT_EQ(boot.CompareVersion(), c.result);
            // A comparison leaves the state at BootFileLoaded whatever its result.
            EXPECT_EQ(boot.State(), BootFileLoaded);
            EXPECT_EQ(boot.Status(), c.status);
            if (c.reply) {
                const std::vector<Report> expected{{"Comparing file version...", 0, 0},
                                                   {"Comparing file version...", 1, 0},
                                                   {c.status, 0, 0}};
                EXPECT_EQ(reports, expected);
            }
        }
        // Checked after the helper and boot are gone: exactly one query went out per case, with or
        // without a reply.
        EXPECT_EQ(state.sent, std::vector<std::string>{c.query});
        peer = nullptr;
    }
}
