// Any bytes on a receiver port, through every serial receiver family in both coordinate styles,
// the heading reader, and the NavCom device decoders and the device callback. Whatever the bytes,
// nothing but a whole GGA is handed to the NTRIP caster.
#include "MachineKinds.h"
#include "ReceiverInput.h"
#include "Satio.h"
#include "SentenceForm.h"
#include "satio.h"

#include <cstdint>
#include <cstdlib>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const platform::FakeClock clock;
    const std::span<const uint8_t> bytes(data, size);
    TReceiverHooks hooks;
    hooks.WGS84ToLocal = [](double lat, double lon, double h, double g, TLocalXYZ& out) {
        out = {lat, lon, h + g};
        return TransformResult::Done;
    };
    hooks.SetNtripGGA = [](std::string_view sentence) {
        if (!IsWholeGga(sentence)) std::abort();
    };
    ReceiverHooks().SetNtripGGA = hooks.SetNtripGGA;
    using namespace ReceiverType;
    for (int32_t gpsType : {Trimble, GenericGga, Leica, AshtechGga, AshtechPashr, NovatelSokkia, DataGridGga, NavComText,
                            SirfStar}) {
        for (int32_t style : {1, 2}) {
            TReceiverInputState state;
            aGPS record, direction;
            TReceiverSettings settings;
            settings.GpsType = gpsType;
            settings.GpsJavadStyle = style;
            TReceiverContext ctx{settings, state, hooks, clock, direction};
            TBytePort port(std::vector<uint8_t>(bytes.begin(), bytes.end()));
            ReadReceiverPort(ctx, port.InCount(), port, record);
            if (gpsType == GenericGga) {
                TBytePort again(std::vector<uint8_t>(bytes.begin(), bytes.end()));
                ReadHeadingPort(ctx, again.InCount(), again, record);
            }
        }
    }
    TReceiverInputState state;
    aGPS record, direction;
    TReceiverContext ctx{TReceiverSettings{}, state, hooks, clock, direction};
    DecodePVT1B(ctx, bytes, record);
    DecodeRTKStatus1B(bytes, record);
    DecodePNCTGGA(ctx, std::string_view(reinterpret_cast<const char*>(data), size), record);
    std::vector<uint8_t> frame(bytes.begin(), bytes.end());
    GnssDataCallback(1, MsgNmea, frame.data(), static_cast<int>(frame.size()), &record);
    return 0;
}
