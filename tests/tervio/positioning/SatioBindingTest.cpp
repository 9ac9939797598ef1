// The device binding: PVT1B / RTKSTATUS1B / $PNCTGGA decoding, the device callback, the status
// texts, and a PVT1B stream read by the device library from a pseudo-terminal.
#include <gtest/gtest.h>

#include "ReceiverTestSupport.h"
#include "Satio.h"
#include "satio.h"
#include "WaitFor.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <thread>
#include <unistd.h>

using rxtest::Rig;
using rxtest::withChecksum;

namespace {

// Writes the low `bytes` bytes of v into f from offset `at`, lowest byte first; the caller keeps
// at + bytes within f.size(), since operator[] checks nothing. A negative value cast to uint32_t
// keeps its two's complement bytes.
void putLe(std::vector<uint8_t>& f, size_t at, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) f[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

// A PVT1B frame as the device library frames it: "[PVT1B]", a 9-byte header whose first two
// bytes are the length, the body, 5 tail bytes. Offsets count from the '['.
struct Pvt1b {
    // With 90 bytes the length field comes out as 90 - 7 - 5 = 78.
    std::vector<uint8_t> f = std::vector<uint8_t>(90, 0);
    Pvt1b() {
        std::memcpy(f.data(), "[PVT1B]", 7);
        // 78 is written as 0x4E, 0x00 at offsets 7 and 8.
        putLe(f, 7, static_cast<uint32_t>(f.size() - 7 - 5), 2);
        // The default status 0x01 with mode 0x74 (class 7 in the high nibble) decodes to quality
        // 1, as the stream test expects from frames that set neither.
        status(0x01).navMode(0x74);
    }
    Pvt1b& status(uint8_t s) { f[16] = s; return *this; }
    // One unit is 1/2048 arcsecond, and the 4-bit fraction adds sixteenths of a unit. Latitude's
    // fraction goes in the high nibble of byte 25 and longitude's in the low one, so each setter
    // keeps the other nibble.
    Pvt1b& lat(int32_t units, int fraction) { putLe(f, 17, static_cast<uint32_t>(units), 4); f[25] = static_cast<uint8_t>((f[25] & 0x0F) | (fraction << 4)); return *this; }
    // Fraction 8 adds 8/16 = 0.5 unit, so lon(2048 * 3600 * 15 + 1, 8) reads 15 + 1.5 / 2048 /
    // 3600 degrees. The fraction must lie in 0 to 15, or the OR reaches the latitude nibble.
    Pvt1b& lon(int32_t units, int fraction) { putLe(f, 21, static_cast<uint32_t>(units), 4); f[25] = static_cast<uint8_t>((f[25] & 0xF0) | fraction); return *this; }
    // The height is in millimetres: 123456 reads as 123.456 m.
    Pvt1b& height(int32_t mm) { putLe(f, 26, static_cast<uint32_t>(mm), 4); return *this; }
    // The geoid is a 24-bit field in 1/1024 m, masked so a negative value keeps its two's
    // complement in three bytes: -20 * 1024 - 512 = -20992 reads as -20.5 m.
    Pvt1b& geoid(int32_t units) { putLe(f, 30, static_cast<uint32_t>(units) & 0xFFFFFF, 3); return *this; }
    // The decoder divides both bytes by 10.8 and takes the root of the sum of squares: 27 gives
    // 2.5, so (27, 36) gives sqrt(2.5² + 3.33²).
    Pvt1b& dops(uint8_t a, uint8_t b) { f[39] = a; f[40] = b; return *this; }
    Pvt1b& navMode(uint8_t m) { f[52] = m; return *this; }
    // The age is in tenths of a second (25 gives 2.5 s), and the figure of merit byte is in
    // centimetres (150 gives 1.5 m).
    Pvt1b& corr(uint16_t age, uint16_t base, uint8_t fomCm) { putLe(f, 53, age, 2); putLe(f, 55, base, 2); f[57] = fomCm; return *this; }
    // In byte 65, bit 0 counts the GPS mask and bit 1 the GLONASS mask; higher bits are ignored.
    // Satellites are the set bits: 0xF0F0 gives 8 and 0x7 gives 3.
    Pvt1b& masks(uint8_t which, uint32_t gps, uint32_t glo) { f[65] = which; putLe(f, 66, gps, 4); putLe(f, 74, glo, 4); return *this; }
};

// Units per arcsecond. 2048 * 3600 * 55, the largest latitude used here, stays below the int32
// limit.
constexpr int32_t kArcSecondUnits = 2048;

}  // namespace

TEST(SatioBinding, Pvt1bFields) {
    Rig rig;
    // With this set, the decoder hands the new position to the NewPosition hook straight away, so
    // forwarded holds exactly one entry.
    rig.position.ForwardAtOnce = 1;
    // The value FixedX must show afterwards: the decoder copies the previous LastX before it
    // stores the new epoch.
    rig.position.LastX = 3.0;
    Pvt1b p;
    p.lat(-kArcSecondUnits * 3600 * 10, 0).lon(kArcSecondUnits * 3600 * 15 + 1, 8).height(123456).geoid(-20 * 1024 - 512)
        .dops(27, 36).corr(25, 812, 150).masks(3, 0xF0F0, 0x7).navMode(0x72);
    TReceiverContext ctx = rig.ctx();
    ASSERT_TRUE(DecodePVT1B(ctx, p.f, rig.position));
    const aGPS& r = rig.position;
    EXPECT_DOUBLE_EQ(r.Latitude, -10.0);
    EXPECT_DOUBLE_EQ(r.Longitude, 15.0 + 1.5 / 2048.0 / 3600.0);
    EXPECT_DOUBLE_EQ(r.Height, 123.456);
    EXPECT_DOUBLE_EQ(r.GeoidSep, -20.5);
    EXPECT_DOUBLE_EQ(r.Dop, std::sqrt(2.5 * 2.5 + (36 / 10.8) * (36 / 10.8)));
    EXPECT_DOUBLE_EQ(r.CorrectionAge, 2.5);
    EXPECT_EQ(r.BaseID, 812);
    EXPECT_DOUBLE_EQ(r.Fom, 1.5);
    EXPECT_EQ(r.GpsSVs, 8);
    EXPECT_EQ(r.GlonassSVs, 3);
    EXPECT_EQ(r.FixType, 0x72);
    EXPECT_EQ(r.NavMode, 1);
    EXPECT_EQ(r.Quality, 1);           // class 7
    EXPECT_DOUBLE_EQ(r.FixedX, 3.0);   // the previous epoch
    // Rig's transform multiplies latitude by 1000: -10 gives -10000.
    EXPECT_DOUBLE_EQ(r.X, -10000.0);
    EXPECT_EQ(r.NewPosition, 1);
    // The fake clock starts at 5'000'000, so a tick of 0 would show that no decode took place.
    EXPECT_EQ(r.LastPositionTick, rig.clock.nowMs());
    EXPECT_TRUE(rig.state.GlonassActive && rig.state.SatCountsSeparate);
    ASSERT_EQ(rig.forwarded.size(), 1u);
}

TEST(SatioBinding, Pvt1bQualityMasksAndLength) {
    struct Case {
        const char* name;
        uint8_t status, navMode, maskBits;
        int32_t quality, gps, glonass;
    };
    const Case cases[] = {
        {"class 3 float", 0x01, 0x34, 3, 2, 4, 2},
        {"status invalid", 0x00, 0x74, 3, 4, 4, 2},
        {"class 9 keeps", 0x01, 0x95, 3, 77, 4, 2},
        {"GLONASS mask only", 0x01, 0x00, 2, 5, 0, 2},
        {"GPS mask only, high bits ignored", 0x01, 0x10, 0xFD, 9, 4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        // Class 9 keeps the quality it finds, so 77 marks a quality the decoder left alone.
        rig.position.Quality = 77;
        Pvt1b p;
        // Four GPS bits and two GLONASS bits; byte 65 decides which of them count.
        p.status(c.status).navMode(c.navMode).masks(c.maskBits, 0x0F, 0x30000000);
        TReceiverContext ctx = rig.ctx();
        ASSERT_TRUE(DecodePVT1B(ctx, p.f, rig.position));
        EXPECT_EQ(rig.position.Quality, c.quality);
        EXPECT_EQ(rig.position.GpsSVs, c.gps);
        EXPECT_EQ(rig.position.GlonassSVs, c.glonass);
    }
    Rig rig;
    TReceiverContext ctx = rig.ctx();
    Pvt1b p;
    p.lat(kArcSecondUnits, 0);
    // One byte short of kPvt1bMinBytes, the frame is refused before any field is written, so
    // latitude and tick stay 0.
    EXPECT_FALSE(DecodePVT1B(ctx, std::span(p.f).first(kPvt1bMinBytes - 1), rig.position));
    EXPECT_EQ(rig.position.Latitude, 0.0);
    EXPECT_EQ(rig.position.LastPositionTick, 0);
    EXPECT_TRUE(DecodePVT1B(ctx, std::span(p.f).first(kPvt1bMinBytes), rig.position));
}

TEST(SatioBinding, RtkStatus) {
    // Byte 36 with two set bits: the vector at 37 + 12 * 2 = 61.
    std::vector<uint8_t> f(80, 0);
    std::memcpy(f.data(), "[RTKSTATUS1B]", 13);
    // Byte 26 is the base satellite count, and the two bytes at 30 hold the search state.
    f[26] = 11;
    putLe(f, 30, 6, 2);
    f[36] = 0x05;
    // The components are in 1/2048 m: 3000 m and -4000 m give a 5000 m vector, reported as 5.0
    // (kilometres).
    putLe(f, 61, static_cast<uint32_t>(3000 * 2048), 4);
    putLe(f, 65, static_cast<uint32_t>(-4000 * 2048), 4);
    putLe(f, 69, 0, 4);
    aGPS r;
    ASSERT_TRUE(DecodeRTKStatus1B(f, r));
    EXPECT_EQ(r.BaseSVs, 11);
    EXPECT_EQ(r.RtkSearchState, 6);
    EXPECT_DOUBLE_EQ(r.Baseline, 5.0);
    // A frame that ends before the selected vector is dropped whole.
    aGPS shortRecord;
    // The vector spans bytes 61 to 72 and needs 73 bytes. BaseSVs stays 0 even though byte 26 lies
    // inside the span.
    EXPECT_FALSE(DecodeRTKStatus1B(std::span(f).first(72), shortRecord));
    EXPECT_EQ(shortRecord.BaseSVs, 0);
    // Twenty bytes end before the header fields at 26 and 30.
    EXPECT_FALSE(DecodeRTKStatus1B(std::span(f).first(20), shortRecord));
}

TEST(SatioBinding, Pnctgga) {
    const std::string base = "$PNCTGGA,123519.00,5230.5000,S,01330.0000,W,";
    struct Case {
        const char* name;
        std::string text;
        int32_t quality, starFire, navMode;
        const char* navText;
        double dop;
    };
    const Case cases[] = {
        {"RTK extend", withChecksum(base + "5,12,1.3,45.000,M,40.000,M,2.0,0000,0326"), 1, 3, 26, "RTK extend active", 10.0},
        {"RTK fixed", withChecksum(base + "4,12,1.3,45.000,M,40.000,M,2.0,0000,0132"), 1, 1, 32, "RTK FIXED:RTCM3", 1.3},
        {"no fix", withChecksum(base + "0,00,1.3,45.000,M,40.000,M,2.0,0000,0000"), 0, 0, 0, "No satellites found", 1.3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        TReceiverContext ctx = rig.ctx();
        // The NUL mimics the device library's frames; LastSentence is compared without it.
        DecodePNCTGGA(ctx, c.text + std::string(1, '\0'), rig.position);
        EXPECT_EQ(rig.position.LastSentence, c.text);
        EXPECT_EQ(rig.position.Quality, c.quality);
        EXPECT_EQ(rig.position.StarFireCode, c.starFire);
        EXPECT_EQ(rig.position.NavMode, c.navMode);
        EXPECT_EQ(rig.state.NavModeText, c.navText);
        EXPECT_DOUBLE_EQ(rig.position.Dop, c.dop);
        // 5230.5000 S is -(52 + 30.5 / 60) degrees, and 01330.0000 W is -(13 + 30 / 60) = -13.5.
        EXPECT_NEAR(rig.position.Latitude, -52.508333333, 1e-8);
        EXPECT_NEAR(rig.position.Longitude, -13.5, 1e-12);
        if (c.quality == 0) {
            EXPECT_EQ(rig.state.StarFireText, "wait a moment or check cable and antenna");
            EXPECT_EQ(rig.position.NewPosition, 0);
        } else {
            EXPECT_EQ(rig.position.NewPosition, 1);
            // 45 + 40 through Rig's transform, which adds height and geoid.
            EXPECT_DOUBLE_EQ(rig.position.LastZ, 85.0);   // Z = height + geoid, no extra geoid here
        }
    }
    // Shorter than 50 characters: only LastSentence changes.
    Rig rig;
    TReceiverContext ctx = rig.ctx();
    // Thirty characters, below the 50 a position needs.
    DecodePNCTGGA(ctx, "$PNCTGGA,123519.00,5230.5000,S", rig.position);
    EXPECT_EQ(rig.position.LastSentence, "$PNCTGGA,123519.00,5230.5000,S");
    EXPECT_EQ(rig.position.Latitude, 0.0);
    // A satellite count that is no number leaves the sentence without its form: nothing of it is
    // read, as of one with a bad checksum.
    rig.position.Dop = 7.0;
    DecodePNCTGGA(ctx, withChecksum(base + "4,x2,1.3,45.000,M,40.000,M,2.0,0000,0120"), rig.position);
    EXPECT_DOUBLE_EQ(rig.position.Dop, 7.0);
    EXPECT_EQ(rig.position.Latitude, 0.0);
    EXPECT_EQ(rig.position.NavMode, 0);
    // A bad field counts as a form rejection, not a checksum rejection, so the two counters tell
    // the causes apart.
    EXPECT_EQ(rig.state.FormRejected, 1u);
    EXPECT_EQ(rig.state.ChecksumRejected, 0u);
}

TEST(SatioBinding, CallbackRoutes) {
    Rig rig;
    // ReceiverHooks() and GnssBinding() are shared by every test, so the test clears them again at
    // its end.
    ReceiverHooks().SetNtripGGA = [&](std::string_view s) { rig.ntrip.emplace_back(s); };
    std::vector<std::pair<int, size_t>> handed;
    GnssBinding().SetHandOver([&](int message, std::vector<uint8_t> frame, aGPS* record) {
        EXPECT_EQ(record, &rig.position);
        handed.emplace_back(message, frame.size());
    });
    aGPS& r = rig.position;
    // Sends a 4-byte port state through the same entry point the library calls.
    auto state = [&](int32_t s) { GnssDataCallback(1, MsgPortState, &s, 4, &r); };
    state(PortFatalError);
    state(PortTimeout);
    EXPECT_EQ(r.PortState, psFatalError);   // a fatal error sticks until connected or active
    state(PortActive);
    EXPECT_EQ(r.PortState, psActive);

    // Under type 14, GGA goes to the NTRIP hook, PVT1B is handed over, RTKSTATUS1B is decoded in
    // the callback, and PNCTGGA is not handed over.
    GnssBinding().GpsType = 14;
    const std::string gga = withChecksum("$GPGGA,123519,4807.038,N,01131.000,E,4,08,0.9,545.4,M,46.9,M,,");
    // The size counts the terminating NUL, as the library's frames do.
    GnssDataCallback(1, MsgNmea, const_cast<char*>(gga.c_str()), static_cast<int>(gga.size() + 1), &r);
    ASSERT_EQ(rig.ntrip.size(), 1u);
    EXPECT_EQ(rig.ntrip[0], gga);
    Pvt1b p;
    GnssDataCallback(1, MsgNctBinary, p.f.data(), static_cast<int>(p.f.size()), &r);
    std::vector<uint8_t> rtk(80, 0);
    std::memcpy(rtk.data(), "[RTKSTATUS1B]", 13);
    rtk[26] = 9;
    GnssDataCallback(1, MsgNctBinary, rtk.data(), static_cast<int>(rtk.size()), &r);
    EXPECT_EQ(r.BaseSVs, 9);   // decoded in place
    const std::string pnct = withChecksum("$PNCTGGA,123519.00,5230.5000,S,01330.0000,W,4,12,1.3,45.000,M,40.000,M,2.0,0000,0132");
    GnssDataCallback(1, MsgNmea, const_cast<char*>(pnct.c_str()), static_cast<int>(pnct.size() + 1), &r);
    GnssBinding().GpsType = 12;
    GnssDataCallback(1, MsgNmea, const_cast<char*>(pnct.c_str()), static_cast<int>(pnct.size() + 1), &r);
    GnssDataCallback(1, MsgNctBinary, p.f.data(), static_cast<int>(p.f.size()), &r);
    // Only PVT1B under type 14 and PNCTGGA under type 12 are handed over. PNCTGGA under 14 and
    // PVT1B under 12 are not.
    ASSERT_EQ(handed.size(), 2u);
    EXPECT_EQ(handed[0], std::make_pair(WM_GNSS_PVT1B, p.f.size()));
    EXPECT_EQ(handed[1], std::make_pair(WM_GNSS_PNCTGGA, pnct.size() + 1));
    // Restores the shared binding so later tests start without a hand-over or a type.
    GnssBinding().SetHandOver({});
    ReceiverHooks().SetNtripGGA = nullptr;
    GnssBinding().GpsType = 0;
}

TEST(SatioBinding, StatusTexts) {
    aGPS r;
    r.LastPositionTick = 10'000;
    r.NavMode = 1;
    r.FixType = 0x34;
    r.RtkSearchState = 4;
    r.CorrectionAge = 1.25;
    r.BaseID = 17;
    r.Baseline = 2.34;
    r.BaseSVs = 9;
    // 2000 ms or more since the last position reads as no data, while 1999 ms still shows the
    // status.
    EXPECT_EQ(FixStatusText(r, 12'000), "No data! Check GNSS receiver");
    EXPECT_EQ(FixStatusText(r, 11'999),
              "RTK Float[Too few sats search](CMR) CorrAge: 1.2s BaseID: 17 Baseline: 2.3km BaseSVs: 9");
    r.FixType = 0x13;
    // The high nibble of FixType selects the solution class and the low nibble the correction
    // format: 0x13 gives DGPS with RTCM1.
    EXPECT_EQ(FixStatusText(r, 10'000).substr(0, 11), "DGPS(RTCM1)");
    r.FixType = 0x7A;
    EXPECT_EQ(FixStatusText(r, 10'000).substr(0, 22), "RTK dual Fix(RTCM3.1) ");
    r.FixType = 0xA0;
    EXPECT_EQ(FixStatusText(r, 10'000).substr(0, 8), "Invalid ");
    r.NavMode = 26;
    // NavMode 26 replaces the whole text, whatever FixType holds.
    EXPECT_EQ(FixStatusText(r, 10'000), "No solution! Check antenna and cable!");
    r.FixType = 0x0F;
    EXPECT_EQ(CorrectionFormatText(r), "");
    EXPECT_EQ(DeviceStateText(0), "Invalid");
    EXPECT_EQ(DeviceStateText(-3), "Invalid");
    EXPECT_EQ(DeviceStateText(4711), "");   // a handle the library does not know
    r.Latitude = 52.5;
    r.Longitude = -13.25;
    r.GpsSVs = 8;
    r.GlonassSVs = 5;
    EXPECT_EQ(PositionInfoText(r), "Lat: 52.500000\u00B0 Lon: -13.250000\u00B0 Height: 0.00m GeoidH: 0.00m SVs: 8+5 Fom: 0.00m");
}

namespace {

// A receiver on a pseudo-terminal, opened through the device library as the program opens it.
// The library's one-process lock lives in the runtime folder: a folder of our own keeps the test
// apart from other test processes.
struct PtyReceiver {
    int master = -1;
    int handle = 0;
    explicit PtyReceiver(aGPS& record) {
        char tmpl[] = "/tmp/tervio_satio_XXXXXX";
        // On failure handle stays 0, and the test's ASSERT_GT stops it.
        if (::mkdtemp(tmpl) == nullptr) return;
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return;
        const std::string slave = ::ptsname(master);
        const char* oldRuntime = std::getenv("XDG_RUNTIME_DIR");
        const std::string savedRuntime = oldRuntime ? oldRuntime : "";
        ::setenv("XDG_RUNTIME_DIR", tmpl, 1);
        ::setenv("SATIO_EXTRA_PORTS", slave.c_str(), 1);
        handle = OpenGnssDevice(slave, 57600, record);
        // Only the runtime folder is restored after the open; the extra-ports variable stays set.
        if (oldRuntime) ::setenv("XDG_RUNTIME_DIR", savedRuntime.c_str(), 1); else ::unsetenv("XDG_RUNTIME_DIR");
    }
    ~PtyReceiver() {
        // The device is closed before the master end.
        Close();
        if (master >= 0) ::close(master);
    }
    // A copy would close the same handle and descriptor twice.
    PtyReceiver(const PtyReceiver&) = delete;
    PtyReceiver& operator=(const PtyReceiver&) = delete;
    // True only when one write call takes all n bytes.
    bool Write(const void* data, size_t n) const { return ::write(master, data, n) == static_cast<ssize_t>(n); }
    void Close() {
        if (handle > 0) GNSS_CloseDevice(handle);
        // Zeroing makes a second Close, as from the destructor after an explicit one, do nothing.
        handle = 0;
    }
};

}  // namespace

TEST(SatioBinding, Pvt1bStreamFromAPseudoTerminal) {
    Rig rig;
    std::mutex m;
    std::vector<std::vector<uint8_t>> frames;
    GnssBinding().GpsType = 14;
    // The hand-over runs on the library's thread, so the frames are guarded by the mutex.
    GnssBinding().SetHandOver([&](int message, std::vector<uint8_t> frame, aGPS*) {
        std::lock_guard lock(m);
        if (message == WM_GNSS_PVT1B) frames.push_back(std::move(frame));
    });
    PtyReceiver rx(rig.position);
    ASSERT_GT(rx.handle, 0);

    std::vector<uint8_t> stream;
    for (int i = 1; i <= 5; ++i) {
        Pvt1b p;
        // Frame i gives 50 + i degrees and i metres, so after all five the record must read 55 and
        // 5.0.
        p.lat(kArcSecondUnits * 3600 * (50 + i), 0).lon(kArcSecondUnits * 3600 * 10, 0).height(1000 * i);
        // GGA text between binary frames makes the framer separate the two kinds in one stream.
        const std::string gga = withChecksum("$GPGGA,123519,4807.038,N,01131.000,E,4,08,0.9,545.4,M,46.9,M,,") + "\r\n";
        stream.insert(stream.end(), p.f.begin(), p.f.end());
        stream.insert(stream.end(), gga.begin(), gga.end());
    }
    ASSERT_TRUE(rx.Write(stream.data(), stream.size()));
    ASSERT_TRUE(testwait::waitFor([&] {
        std::lock_guard lock(m);
        return frames.size() >= 5;
    }, std::chrono::seconds(5))) << "frames did not arrive";
    // Closing first means no callback can run while the frames are read or the binding is reset.
    rx.Close();
    GnssBinding().SetHandOver({});
    GnssBinding().GpsType = 0;
    // The "GUI thread" decodes the copies in order.
    TReceiverContext ctx = rig.ctx();
    // Each decode overwrites the record, so only the fifth frame's values remain.
    for (const auto& f : frames) ASSERT_TRUE(DecodePVT1B(ctx, f, rig.position));
    EXPECT_DOUBLE_EQ(rig.position.Latitude, 55.0);
    EXPECT_DOUBLE_EQ(rig.position.Height, 5.0);
    EXPECT_EQ(rig.position.Quality, 1);
}

// The device library and the program check a sentence's checksum by the same rule: written in
// lower case it is taken, wrong it never reaches the position. A cut sentence run into a whole one
// with a matching checksum passes the framer and is refused by its form.
TEST(SatioBinding, PnctggaChecksumsFromAPseudoTerminal) {
    Rig rig;
    std::mutex m;
    std::vector<std::string> sentences;
    GnssBinding().GpsType = 12;   // NavCom text: $PNCTGGA
    GnssBinding().SetHandOver([&](int message, std::vector<uint8_t> frame, aGPS*) {
        std::lock_guard lock(m);
        if (message == WM_GNSS_PNCTGGA) sentences.emplace_back(frame.begin(), frame.end());
    });
    PtyReceiver rx(rig.position);
    ASSERT_GT(rx.handle, 0);

    auto sentence = [](const char* minutes, bool lowerCase) {
        return withChecksum(std::string("$PNCTGGA,123520.00,") + minutes +
                                ",S,01330.0000,W,4,12,1.3,45.000,M,40.000,M,2.0,0000,0132",
                            lowerCase);
    };
    const std::string lower = sentence("5231.0000", true);   // checksum 4F
    ASSERT_EQ(lower.substr(lower.size() - 3), "*4f");
    std::string wrong = sentence("5232.0000", false);
    // Flipping the last digit between '0' and '1' guarantees a mismatch.
    wrong.back() = wrong.back() == '0' ? '1' : '0';
    const std::string last = sentence("5233.0000", false);
    // A sentence cut short in its longitude and run into the last one, its digits such that the
    // joined line's checksum matches: the framer keeps the inner '$' and hands the line over.
    std::string cut;
    for (int n = 0; n < 100000 && cut.empty(); ++n) {
        const std::string part = "$PNCTGGA,123521.00,5234.0000,S,0133" + std::to_string(n);
        unsigned x = 0;
        // If the part after '$' XORs to '$' (0x24), the joined line's XOR is 0x24 ^ '$' ^ the body
        // of last, which equals last's own, so last's "*hh" matches.
        for (size_t i = 1; i < part.size(); ++i) x ^= static_cast<unsigned char>(part[i]);
        if (x == '$') cut = part;
    }
    ASSERT_FALSE(cut.empty());
    const std::string joinedLine = cut + last;
    // Order: lower-case checksum, wrong checksum, joined line, last.
    const std::string stream = lower + "\r\n" + wrong + "\r\n" + joinedLine + "\r\n" + last + "\r\n";
    ASSERT_TRUE(rx.Write(stream.data(), stream.size()));
    ASSERT_TRUE(testwait::waitFor([&] {
        std::lock_guard lock(m);
        // A frame may carry a terminator after the text, so starts_with is used.
        return !sentences.empty() && sentences.back().starts_with(last);
    }, std::chrono::seconds(5))) << "the last sentence did not arrive";
    rx.Close();
    GnssBinding().SetHandOver({});
    GnssBinding().GpsType = 0;

    // Three arrive: lower, the joined line and last.
    ASSERT_EQ(sentences.size(), 3u) << "the sentence with the wrong checksum is dropped";
    TReceiverContext ctx = rig.ctx();
    DecodePNCTGGA(ctx, sentences[0], rig.position);
    EXPECT_EQ(rig.position.LastSentence, lower);
    EXPECT_NEAR(rig.position.Latitude, -(52 + 31.0 / 60), 1e-9);
    // The joined line is no position: its longitude reads "0133..$PNCTGGA".
    EXPECT_TRUE(sentences[1].starts_with(joinedLine));
    // Cleared so that a taken line would show up as 1.
    rig.position.NewPosition = 0;
    const double x = rig.position.X, longitude = rig.position.Longitude;
    DecodePNCTGGA(ctx, sentences[1], rig.position);
    EXPECT_EQ(rig.state.FormRejected, 1u);
    EXPECT_EQ(rig.position.X, x);
    EXPECT_EQ(rig.position.Longitude, longitude);
    EXPECT_EQ(rig.position.NewPosition, 0);
    DecodePNCTGGA(ctx, sentences[2], rig.position);
    EXPECT_NEAR(rig.position.Latitude, -(52 + 33.0 / 60), 1e-9);
    // The library dropped the wrong sentence before this check, so no checksum rejection has been
    // counted yet.
    EXPECT_EQ(rig.state.ChecksumRejected, 0u);
    // The program's own check, for a sentence handed over by other means.
    DecodePNCTGGA(ctx, wrong + std::string(1, '\0'), rig.position);
    EXPECT_EQ(rig.state.ChecksumRejected, 1u);
    EXPECT_NEAR(rig.position.Latitude, -(52 + 33.0 / 60), 1e-9);
}
