/*
 * Connects the receiver records to the device library. GnssDataCallback runs on a device reader
 * thread and sorts each frame by kind: it updates PortState, gives whole GGA text to NTRIP,
 * decodes RTKSTATUS1B in place, and copies PVT1B frames and $PNCTGGA sentences through the single
 * TGnssBinding hand-over. On the GUI thread, DecodePVT1B and DecodePNCTGGA then decode those
 * copies, writing the position, quality and fixed/last copies and forwarding the position. Opening
 * keeps each handle and a file-system reason for any failure. The once-a-second status texts show
 * these together with the fix, correction and RTK search state decoded from the record.
 */
#include "Satio.h"

#include "Log.h"
#include "MachineKinds.h"
#include "NmeaChecksum.h"
#include "RxNavCom.h"
#include "SentenceForm.h"
#include "satio.h"

#include <bit>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

// A function-local static, so the binding exists before the first callback and is built only once,
// even when threads reach it together.
TGnssBinding& GnssBinding() {
    static TGnssBinding binding;
    return binding;
}

namespace {

// Little-endian reads at byte offset `at`; each caller checks that the frame is long enough before
// reading.
uint32_t le32(std::span<const uint8_t> b, size_t at) {
    return uint32_t{b[at]} | (uint32_t{b[at + 1]} << 8) | (uint32_t{b[at + 2]} << 16) | (uint32_t{b[at + 3]} << 24);
}
uint16_t le16(std::span<const uint8_t> b, size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }

// Text search up to the first zero byte, as the frames' tags are found.
bool holdsText(const uint8_t* data, int len, const char* text) {
    // The search stops at the first zero byte within len, so a tag after a zero is not found and
    // nothing past len is read.
    const size_t n = ::strnlen(reinterpret_cast<const char*>(data), static_cast<size_t>(len));
    return std::string_view(reinterpret_cast<const char*>(data), n).find(text) != std::string_view::npos;
}

// Copies len bytes into a vector that travels to the GUI thread; the result of HandOver is
// ignored, so with no hand-over installed the frame is dropped.
void handOver(int message, const uint8_t* data, int len, aGPS* record) {
    GnssBinding().HandOver(message, std::vector<uint8_t>(data, data + len), record);
}

}  // namespace

void TGnssBinding::SetHandOver(HandOverFn fn) {
    std::lock_guard lock(handOverMutex_);
    handOver_ = std::move(fn);
}

// The mutex is held across the call, so SetHandOver cannot swap or remove the function while a
// frame is being passed; FramesHandedOver counts only frames that reached one.
bool TGnssBinding::HandOver(int message, std::vector<uint8_t> frame, aGPS* record) {
    std::lock_guard lock(handOverMutex_);
    if (!handOver_) return false;
    handOver_(message, std::move(frame), record);
    ++FramesHandedOver;
    return true;
}

extern "C" void GnssDataCallback(int, int kind, void* data, int len, void* user) {
    auto* record = static_cast<aGPS*>(user);
    if (record == nullptr || data == nullptr || len < 0) return;
    const auto* bytes = static_cast<const uint8_t*>(data);
    try {
        if (kind == MsgPortState) {
            if (len < 4) return;
            int32_t state = 0;
            std::memcpy(&state, data, sizeof state);
            // A fatal error sticks: once PortState is psFatalError, only psConnected or psActive
            // replace it.
            if (record->PortState != psFatalError || state == psConnected || state == psActive) record->PortState = state;
            return;
        }
        // Read once per frame, so the whole frame is handled under one receiver type even if
        // GpsType changes meanwhile.
        const int32_t gpsType = GnssBinding().GpsType.load();
        if (kind == MsgNmea) {
            // The caster gets the position only from a whole GGA: a frame that merely holds one (a
            // cut sentence run into it) would give it a garbled position.
            if (ReceiverHooks().SetNtripGGA) {
                // The text ends at the first zero byte or at len, and trailing CR/LF is cut before
                // the whole-GGA test.
                std::string_view text(static_cast<const char*>(data),
                                      ::strnlen(static_cast<const char*>(data), static_cast<size_t>(len)));
                while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.remove_suffix(1);
                if (text.starts_with("$G") && IsWholeGga(text)) ReceiverHooks().SetNtripGGA(text);
            }
            if (gpsType == ReceiverType::NavComText && holdsText(bytes, len, "$PNCTGGA"))
                handOver(WM_GNSS_PNCTGGA, bytes, len, record);
            return;
        }
        // One NavCom binary frame may hold both tags; PVT1B goes to the GUI thread, while
        // RTKSTATUS1B is decoded here on the device thread.
        if (gpsType == ReceiverType::NavComBinary && kind == MsgNctBinary) {
            if (holdsText(bytes, len, "PVT1B")) handOver(WM_GNSS_PVT1B, bytes, len, record);
            if (holdsText(bytes, len, "RTKSTATUS1B"))
                DecodeRTKStatus1B(std::span<const uint8_t>(bytes, static_cast<size_t>(len)), *record);
        }
    } catch (const std::exception& e) {
        platform::warnLog("GnssDataCallback", e.what());   // nothing unwinds into the device library
    }
}

// Sign-extends 24 little-endian bits: bytes FF FF FF give -1, and 00 04 00 give 1024.
int32_t ReadInt24(const uint8_t* b) {
    uint32_t v = uint32_t{b[0]} | (uint32_t{b[1]} << 8) | (uint32_t{b[2]} << 16);
    if (v & 0x800000u) v |= 0xFF000000u;
    return static_cast<int32_t>(v);
}

int CountBits(uint32_t mask) { return std::popcount(mask); }

bool DecodePVT1B(TReceiverContext& ctx, std::span<const uint8_t> f, aGPS& r) {
    if (f.size() < kPvt1bMinBytes) return false;
    constexpr double kUnitsPerArcSecond = 2048.0;
    constexpr double kDopUnit = 10.8;
    const uint8_t status = f[16];
    const uint8_t fractions = f[25];
    // Angles are in 1/2048 arc-second units plus a 4-bit fraction in sixteenths of a unit, with
    // the high nibble of byte 25 for latitude and the low nibble for longitude; a raw 7372800 with
    // fraction 0 is 7372800/2048/3600 = 1.0 degree.
    const auto angle = [&](size_t at, int fraction) {
        const double v = static_cast<int32_t>(le32(f, at));
        return ((v + fraction / 16.0) / kUnitsPerArcSecond) / 3600.0;
    };
    r.Fom = f[57] / 100.0;
    r.Latitude = angle(17, fractions >> 4);
    r.Longitude = angle(21, fractions & 0x0F);
    r.Height = static_cast<int32_t>(le32(f, 26)) / 1000.0;
    r.GeoidSep = ReadInt24(&f[30]) / 1024.0;
    const uint8_t masks = f[65] & 0x03;
    // Bit 0 of byte 65 marks the GPS mask at 66 as valid and bit 1 the GLONASS mask at 74; the
    // count is the number of set bits in the mask.
    r.GpsSVs = (masks & 0x01) ? CountBits(le32(f, 66)) : 0;
    r.GlonassSVs = (masks & 0x02) ? CountBits(le32(f, 74)) : 0;
    // Two DOP bytes in units of 1/10.8 are combined as a root sum of squares: 54 and 54 give 5 and
    // 5, so sqrt(50) ≈ 7.07.
    r.Dop = std::sqrt(std::pow(f[39] / kDopUnit, 2) + std::pow(f[40] / kDopUnit, 2));
    r.TransformPending = 1;
    r.CorrectionAge = le16(f, 53) / 10.0;
    r.BaseID = le16(f, 55);
    r.FixType = f[52];
    r.NavMode = status;
    // The transform runs before the quality is set; an Invalid result overrides the mapped quality
    // with no fix and withholds NewPosition, while NotAvailable leaves TransformPending at 1.
    const TransformResult t = TransformRecord(ctx, r);
    r.Quality = MapQuality(QualitySource::Pvt1b, Pvt1bIndicator(status, f[52]), r.Quality);
    if (t == TransformResult::Invalid) r.Quality = kQualityNoFix;
    if (r.Quality == kQualityRtkFixed) CopyToFixed(r);
    CopyToLast(r);
    if (t != TransformResult::NotAvailable) r.TransformPending = 0;
    r.LastPositionTick = ctx.clock.nowMs();
    if (t != TransformResult::Invalid) r.NewPosition = 1;
    ctx.state.GlonassActive = true;
    ctx.state.SatCountsSeparate = true;
    ForwardPosition(ctx, r);
    return true;
}

bool DecodeRTKStatus1B(std::span<const uint8_t> f, aGPS& r) {
    if (f.size() < kRtkStatusVectorsAt) return false;
    // The vector follows one 12-byte block per set bit of byte 36: 0b101 has two bits, so the
    // vector starts at 37 + 24 = 61 and the frame needs 73 bytes.
    const size_t vectorAt = kRtkStatusVectorsAt + kRtkStatusVectorBytes * static_cast<size_t>(CountBits(f[36]));
    if (f.size() < vectorAt + kRtkStatusVectorBytes) return false;
    double sum = 0.0;
    for (size_t k = 0; k < 3; ++k) {
        const double c = static_cast<int32_t>(le32(f, vectorAt + 4 * k)) / 2048.0;
        sum += c * c;
    }
    r.BaseSVs = f[26];
    r.RtkSearchState = le16(f, 30);
    r.Baseline = std::sqrt(sum) / 1000.0;
    return true;
}

void DecodePNCTGGA(TReceiverContext& ctx, std::string_view text, aGPS& r) {
    // The hand-over carries the terminating zero of the sentence.
    if (const size_t zero = text.find('\0'); zero != std::string_view::npos) text = text.substr(0, zero);
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.remove_suffix(1);
    // LastSentence is replaced before any check, so a rejected sentence still shows as the last
    // one; a text under 50 characters is dropped without a count.
    r.PrevSentence = std::move(r.LastSentence);
    r.LastSentence.assign(text);
    if (text.size() < 50) return;
    if (!platform::PassesNmeaChecksum(text)) {
        ++ctx.state.ChecksumRejected;
        return;
    }
    // The device library hands over every frame that holds "$PNCTGGA"; only a whole one is read.
    if (!text.starts_with("$PNCTGGA") || !HasSentenceForm(text, false)) {
        ++ctx.state.FormRejected;
        return;
    }
    ReadNavComGga(ctx, r, text, NavComPath::Device);
}

// ---- Opening ---------------------------------------------------------------------------------------

int OpenGnssDevice(const std::string& fileName, int baud, aGPS& record) {
    if (fileName.empty()) return 0;
    return GNSS_OpenDevice(fileName.c_str(), baud, GnssDataCallback, kGnssMessageMask, &record);
}

std::string OpenFailureText(const std::string& deviceName) {
    const auto errorText = [](int code) { return std::error_code(code, std::generic_category()).message(); };
    std::string why;
    struct stat st {};
    if (deviceName.empty()) {
        why = "no device name";
    } else if (deviceName.front() != '/') {
        why = "no device by that name";   // an FTDI adapter's serial number
    } else if (deviceName.size() >= PATH_MAX) {
        why = "a name of " + std::to_string(deviceName.size()) + " characters, longer than the system takes";
    } else if (::lstat(deviceName.c_str(), &st) != 0) {
        why = errorText(errno);
    } else if (S_ISLNK(st.st_mode) && ::stat(deviceName.c_str(), &st) != 0) {
        const int code = errno;
        std::error_code ec;
        const std::filesystem::path target = std::filesystem::read_symlink(deviceName, ec);
        why = "link to " + (ec ? std::string("?") : target.string()) + ": " + errorText(code);
    } else if (::access(deviceName.c_str(), R_OK | W_OK) != 0) {
        why = errorText(errno);
    } else {
        why = "in use, or not a receiver port the device library lists";
    }
    return deviceName + " not opened (" + why + ")";
}

void NoteOpenResult(std::string& failure, const char* receiver, const std::string& deviceName, int handle) {
    if (handle > 0) {
        failure.clear();
        return;
    }
    std::string text = OpenFailureText(deviceName);
    // Logged only when the reason changes, so repeated failed opens with the same cause write one
    // line.
    if (text != failure) platform::warnLog("Tervio", std::string(receiver) + ": " + text);
    failure = std::move(text);
}

void CloseGnssDevices() {
    TGnssBinding& b = GnssBinding();
    for (std::atomic<int>* handle : {&b.GnssDevice1, &b.GnssDevice2}) {
        // exchange(0) takes each handle exactly once, so a second call or a concurrent close finds
        // 0 and closes nothing.
        if (const int h = handle->exchange(0); h > 0) GNSS_CloseDevice(h);
    }
}

// ---- Texts ---------------------------------------------------------------------------------------

namespace {

std::string format(const char* fmt, auto... args) {
    char text[256];
    std::snprintf(text, sizeof text, fmt, args...);
    return text;
}

constexpr const char* kCorrectionFormats[] = {
    "(NCT 5B)", "(NCT 5E)", "(RTCM1819)", "(RTCM2021)", "(CMR)", "(CMR+)",
    "(RTCM3-L1 compact)", "(RTCM3-L1 full)", "(RTCM3-dual compact)", "(RTCM3-dual full)", "(RTCM3.1)",
};
constexpr const char* kDgpsSources[] = {"(WAAS)", "(WAAS TM)", "(Starfire)", "(RTCM1)",
                                        "(RTCM9)", "(EGNOS)",   "(MSAS)",     "(GAGAN)"};
constexpr const char* kSearchStates[] = {
    "[Fix not ready]",       "[Too few sats]",   "[Bad rms]",
    "[Bad pdop]",            "[Too few sats search]", "[Nothing to fix]",
    "[Waiting for consistent winner]", "[Fix success]", "[Singular matrix]",
};

}  // namespace

std::string DeviceStateText(int handle) {
    if (handle <= 0) return "Invalid";
    switch (GNSS_GetDeviceState(handle)) {
    case PortClosed: return "[Closed]";
    case PortError: return "[Error]";
    case PortTimeout: return "[Timeout]";
    case PortFatalError: return "[Fatal error]";
    case PortConnected: return "[Connected]";
    case PortActive: return "[Active]";
    default: return {};
    }
}

std::string WholeSatioText(const std::function<int(char* dst, int len)>& get) {
    // A text that fills the buffer up to its last byte may have been cut: ask again with a
    // buffer twice as large.
    std::vector<char> text(512);
    for (;;) {
        const int n = get(text.data(), static_cast<int>(text.size()));
        if (n <= 0) return {};
        // A count that leaves the last byte unused means the text fit. With 512 bytes, a result of
        // 511 doubles the buffer to 1024 and asks again; once the buffer reaches 1 MiB the text is
        // taken as it is.
        if (static_cast<size_t>(n) + 1 < text.size() || text.size() >= (size_t{1} << 20))
            return std::string(text.data(), static_cast<size_t>(n));
        text.resize(text.size() * 2);
    }
}

std::string DeviceFileName(int handle) {
    return WholeSatioText([handle](char* dst, int len) { return GNSS_GetOpenDeviceFileName(handle, dst, len); });
}

std::string GnssDeviceStatusText(bool dualRtk) {
    const TGnssBinding& b = GnssBinding();
    const auto device = [](int handle, const std::string& failure) {
        // A failed open's reason is shown only while no handle is open; otherwise the text is the
        // file name and state, and the state gives "Invalid" for handle 0.
        if (handle <= 0 && !failure.empty()) return failure;
        return DeviceFileName(handle) + DeviceStateText(handle);
    };
    std::string text = "GNSS1: " + device(b.GnssDevice1, b.OpenFailure1);
    if (dualRtk) text += " GNSS2: " + device(b.GnssDevice2, b.OpenFailure2);
    return text;
}

std::string PositionInfoText(const aGPS& r) {
    return format("Lat: %.6f\u00B0 Lon: %.6f\u00B0 Height: %.2fm GeoidH: %.2fm SVs: %d+%d Fom: %.2fm", r.Latitude,
                  r.Longitude, r.Height, r.GeoidSep, r.GpsSVs, r.GlonassSVs, r.Fom);
}

std::string CorrectionFormatText(const aGPS& r) {
    // The low nibble of FixType indexes the format list; values 11 to 15 give no text.
    const int format = r.FixType & 0x0F;
    return format < static_cast<int>(std::size(kCorrectionFormats)) ? kCorrectionFormats[format] : "";
}

std::string FixStatusText(const aGPS& r, platform::Millis now) {
    // The checks run in order: data older than kNoDataMs, then bit 0 of NavMode, then the solution
    // class.
    if (now - r.LastPositionTick.load() >= kNoDataMs) return "No data! Check GNSS receiver";
    if ((r.NavMode & 0x01) == 0) return "No solution! Check antenna and cable!";
    // FixType 0x37 gives class 3, RTK Float, with correction 7, "(RTCM3-L1 full)", plus the search
    // state text when RtkSearchState is 0 to 8.
    const int solutionClass = (r.FixType >> 4) & 0x0F;
    const int correction = r.FixType & 0x0F;
    std::string text;
    switch (solutionClass) {
    case 0: text = "Standalone"; break;
    case 1:
        text = "DGPS";
        // For DGPS the low nibble names the source instead of a correction format; values 8 to 15
        // add nothing.
        if (correction < static_cast<int>(std::size(kDgpsSources))) text += kDgpsSources[correction];
        break;
    case 2: text = "Starfire"; break;
    case 3: {
        text = "RTK Float";
        const int32_t search = r.RtkSearchState;
        if (search >= 0 && search < static_cast<int32_t>(std::size(kSearchStates))) text += kSearchStates[search];
        text += CorrectionFormatText(r);
        break;
    }
    case 4: text = "RTK X" + CorrectionFormatText(r); break;
    case 5: text = "RTK WL Fix" + CorrectionFormatText(r); break;
    case 6: text = "RTK L1 Fix" + CorrectionFormatText(r); break;
    case 7: text = "RTK dual Fix" + CorrectionFormatText(r); break;
    case 8: text = "SF degrade"; break;
    default: text = "Invalid"; break;
    }
    return text + format(" CorrAge: %.1fs BaseID: %d Baseline: %.1fkm BaseSVs: %d", r.CorrectionAge, r.BaseID,
                         r.Baseline.load(), r.BaseSVs.load());
}
