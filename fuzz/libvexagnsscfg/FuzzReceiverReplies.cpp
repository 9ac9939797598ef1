// Receiver replies in, panel texts out: the configuration tool's reply readers take any bytes the
// receiver line may bring, and what they give back is always a part of the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ReceiverReplies.h"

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
    return 0;
}
