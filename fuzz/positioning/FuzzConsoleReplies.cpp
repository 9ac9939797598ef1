// Any bytes as a receiver's replies to the console: the coordinate-system list, the firmware
// version and the elevation masks, and GSV sentences read whole and in pieces.
#include "ReceiverConsole.h"
#include "Skyplot.h"

#include "SplitInput.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view all(reinterpret_cast<const char*>(data), size);
    const auto [reply, sentences] = SplitAtNul<2>(all);
    (void)ParseCoordinateSystemList(reply);
    (void)ParseFirmwareVersion(reply);
    (void)NavcomMaskValue(reply);
    (void)GrilMaskValue(reply);
    (void)InfoCollectionComplete(reply);
    (void)FindNoCase(reply, "$PLEIR,ACK,");
    if (const auto m = ParseGsv(reply)) (void)GsvColumnLines(*m);
    TGsvSplitter whole, pieces;
    for (const TGsvMessage& m : whole.Feed(sentences)) {
        (void)GsvColumnLines(m);
        for (const TGsvSatellite& s : m.Satellites) {
            (void)SkyplotDotBox(s.Elevation, s.Azimuth);
            (void)SkyplotDotColour(s.Prn, s.Snr);
        }
    }
    for (size_t at = 0; at < sentences.size(); at += 128) (void)pieces.Feed(sentences.substr(at, 128));
    return 0;
}
