// Any bytes as a correction message of any format and received length, as a caster's answer, and
// as the texts of ntripserver.ini: the readers stay inside what they were given and keep their rules.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "SplitInput.h"
#include "CorrectionClassifier.h"
#include "NtripServer.h"
#include "ServerInfo.h"
#include "satio.h"

namespace {

constexpr std::uint16_t kFormats[] = {MsgCmr, MsgRtcm2, MsgRtcm3, MsgNctRtk, 0xFFFF, 0};

std::size_t items(const std::string& list, const std::string& name) {
    const auto all = vexacfg::SplitServerList(list);
    return static_cast<std::size_t>(std::count(all.begin(), all.end(), name));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    const std::uint16_t format = kFormats[data[0] % std::size(kFormats)];
    const int claimed = data[1] | (data[2] & 0x07) << 8;
    const std::string_view rest(reinterpret_cast<const char*>(data + 3), size - 3);
    const auto parts = SplitAtNul<4>(rest);

    // The message sits in a buffer of exactly the received length, so any read past it is caught.
    const std::string_view message = parts[0].substr(0, static_cast<std::size_t>(claimed));
    std::vector<std::uint8_t> buffer(message.begin(), message.end());
    satio::ThirtyBitWord word;
    for (int round = 0; round < 2; ++round) {
        const auto h = vexacfg::ClassifyHeader(format, buffer.data(), static_cast<int>(buffer.size()), word);
        if (h && (h->length > buffer.size() + 6 || format == 0xFFFF || format == 0)) std::abort();
        if (h && format == MsgRtcm3 && (h->number < 1001 || h->number > 1033)) std::abort();
    }

    const std::string status = vexacfg::CasterAnswerStatus(parts[1]);
    if (status.size() > parts[1].size() || status.find("\r\n") != std::string::npos) std::abort();

    const std::string list(parts[2]);
    const std::string name(parts[3].substr(0, parts[3].find(';')));
    for (const std::string& item : vexacfg::SplitServerList(list))
        if (item.empty() || item.find(';') != std::string::npos) std::abort();
    const std::size_t before = items(list, name);
    const std::string added = vexacfg::AddToServerList(list, name);
    if (!name.empty() && items(added, name) != std::max<std::size_t>(before, 1)) std::abort();
    const std::string removed = vexacfg::RemoveFromServerList(list, name);
    if (!name.empty() && before > 0 && items(removed, name) != before - 1) std::abort();
    if (removed.size() > list.size()) std::abort();
    (void)vexacfg::ParseMessageNumbers(list);
    (void)vexacfg::ParseStreamFormat(list);
    if (vexacfg::IsValidStreamName(name, vexacfg::SplitServerList(list)) &&
        (name.find_first_of("[]=;") != std::string::npos || items(list, name) > 0))
        std::abort();
    return 0;
}
