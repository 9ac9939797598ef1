// Receiver replies in, panel texts out: the configuration tool's reply readers take any bytes the
// receiver line may bring, and what they give back is always a part of the input.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include <vector>

#include "BaseStationText.h"
#include "MultiStreamText.h"
#include "ProgressModel.h"
#include "ReceiverReplies.h"
#include "RtkStatusText.h"

namespace {

// The RTK decoders on every length of the frame, each in a buffer of exactly that length, so a
// read past the received bytes is caught; what they give is whole or nothing.
void rtkFrames(std::string_view reply) {
    const std::size_t longest = std::min<std::size_t>(reply.size(), 160);
    for (std::size_t n = 0; n <= longest; ++n) {
        const std::vector<char> frame(reply.begin(), reply.begin() + static_cast<std::ptrdiff_t>(n));
        const std::string_view f(frame.data(), frame.size());
        if (const auto t = vexacfg::DecodeRtkStatus(f)) {
            if (n < 51 || t->labels.size() < 10 || !t->searchShown) std::abort();
            if (t->Text("Label1")->rfind("Status: ", 0) != 0 || t->Text("Label2")->rfind("Solution: ", 0) != 0) std::abort();
        }
        if (const auto t = vexacfg::DecodePvt(f)) {
            if (n < 66 || t->labels.size() < 7 || t->searchShown) std::abort();
            if (t->Text("Label13")->rfind("Lat: ", 0) != 0) std::abort();
        }
        if (const auto t = vexacfg::DecodeMbRtk(f))
            if (n < 67 || t->labels.size() != 6) std::abort();
    }
}

// An "[OUTPUT]" reply taken apart: the name and the interval are parts of the reply.
void outputReply(std::string_view reply) {
    const std::string name = vexacfg::StreamName(reply);
    if (name != "unknown" && reply.find(name) == std::string_view::npos) std::abort();
    if (name.find(',') != std::string::npos) std::abort();
    const std::string interval = vexacfg::StreamInterval(reply);
    if (interval != "ONCHG" && (reply.find(interval) == std::string_view::npos || interval.find(',') != std::string::npos))
        std::abort();
    const std::string group = vexacfg::StreamGroup(reply);
    if (group.empty()) std::abort();
    const std::string command = vexacfg::OutputCommand(name, interval, reply.substr(0, 16));
    if (command.rfind("[OUTPUT]" + name + ",", 0) != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view reply(reinterpret_cast<const char*>(data), size);
    if (const auto gga = vexacfg::ParseGgaStatus(reply)) {
        if (reply.find(gga->satellites) == std::string_view::npos || reply.find(gga->hdop) == std::string_view::npos)
            std::abort();
        if (gga->satellites.find(',') != std::string::npos || gga->hdop.find(',') != std::string::npos) std::abort();
        (void)vexacfg::PositionPanelText(*gga);
    }
    if (const auto product = vexacfg::ParseProductText(reply)) {
        if (product->size() > 128 || product->find(',') != std::string::npos) std::abort();
        if (reply.find(*product) == std::string_view::npos) std::abort();
    }
    // The base-station replies: fields are parts of the reply, numbers stay in their ranges.
    for (const auto& field : vexacfg::ParseReferencePosition(reply))
        if (reply.find(field) == std::string_view::npos) std::abort();
    if (reply.find(vexacfg::QuotedText(reply)) == std::string_view::npos) std::abort();
    const vexacfg::RtkMode mode = vexacfg::ParseRtkMode(reply);
    const int station = vexacfg::StationNumber(mode.station);
    if (station < 1 || station > vexacfg::kStationNumberMax) std::abort();
    (void)vexacfg::FormatIndexOfMode(mode.mode);
    (void)vexacfg::CoordinatesText(reply);
    if (vexacfg::SentPositionForCompare(reply).size() > size || vexacfg::EchoedPositionForCompare(reply).size() > size)
        std::abort();
    if (const auto position = vexacfg::ParseGgaPosition(reply))
        if (position->at(6).find(',') != std::string::npos) std::abort();
    (void)vexacfg::SecondsText(std::string(reply.substr(0, 64)));
    rtkFrames(reply);
    outputReply(reply);
    // Progress reports: any position and total keep the bar within its range.
    if (size >= 8) {
        vexacfg::ProgressModel progress;
        for (std::size_t i = 0; i + 8 <= size && i < 64; i += 8) {
            std::int32_t position = 0, total = 0;
            std::memcpy(&position, data + i, 4);
            std::memcpy(&total, data + i + 4, 4);
            progress.Update("", position, total);
            const auto& s = progress.State();
            if (s.position < s.minimum || s.position > s.maximum) std::abort();
        }
    }
    return 0;
}
