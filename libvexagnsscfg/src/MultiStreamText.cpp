/*
 * Turns the receiver's "[OUTPUT]" replies into grid rows and builds output commands from the
 * dialog's texts. ReadOutputStreams asks every port in kOutputPorts in turn and collects the
 * replies through eight waiters. Each waiter is re-armed once its reply is read, and a port is
 * finished when no reply comes for silenceMs. Each reply becomes a row through StreamGroup,
 * StreamName and StreamInterval.
 */
#include "MultiStreamText.h"

#include <algorithm>
#include <memory>

#include "Satiohelper.h"

namespace vexacfg {

namespace {

constexpr int kWaiters = 8;
constexpr int kReplyBytes = 512;

bool contains(std::string_view s, std::string_view what) { return s.find(what) != std::string_view::npos; }

}  // namespace

std::string StreamName(std::string_view reply) {
    // The name runs from after the first ']' to the next comma: "[OUTPUT]PVT1B,ONTIME,1,..." gives
    // PVT1B.
    if (!contains(reply, "[OUTPUT]")) return "unknown";
    const std::size_t start = reply.find(']') + 1;
    const std::size_t comma = reply.find(',', start);
    if (comma == std::string_view::npos) return {};
    return std::string(reply.substr(start, comma - start));
}

std::string StreamInterval(std::string_view reply) {
    // A reply without ONTIME counts as sent on change; "...ONTIME,0.5,..." gives 0.5, and ONTIME
    // with no comma after its value gives an empty string.
    if (!contains(reply, "ONTIME")) return "ONCHG";
    const std::size_t at = reply.find("ONTIME,");
    if (at == std::string_view::npos) return {};
    const std::size_t start = at + 7;
    const std::size_t comma = reply.find(',', start);
    if (comma == std::string_view::npos) return {};
    return std::string(reply.substr(start, comma - start));
}

std::string StreamGroup(std::string_view reply) {
    const std::string name = StreamName(reply);
    // First rule that applies: "CMR" before the RTCM rules, "RTCM3_" before "RTCM".
    static const std::pair<const char*, const char*> rules[] = {
        {"CMR", "CMR/CMR+"}, {"RTCM3_", "RTCM 3.x"}, {"RTCM", "RTCM 2.x"}, {"NCT5", "NCT base"},
        {"NMEA", "NMEA"},    {"NONE", "NONE"},
    };
    // Names are matched as substrings in rule order: GLNS_CMROBSERVATIONS contains CMR and so
    // falls into CMR/CMR+, and RTCM3_1004 matches RTCM 3.x before RTCM can; NCT5B gives NCT base.
    for (const auto& [text, group] : rules)
        if (contains(name, text)) return group;
    return "NCT A/B";
}

std::string OutputPortNumber(std::string_view label) {
    for (const OutputPort& p : kOutputPorts)
        if (label == p.label) return p.number;
    // A label not in the table is passed on as it is.
    return std::string(label);
}

std::string OutputCommand(std::string_view name, std::string_view interval, std::string_view portLabel) {
    std::string command = "[OUTPUT]" + std::string(name);
    // OFF and ON CHANGE become keywords with an empty interval field; any other text is sent as
    // the ONTIME interval: ("PVT1B", "0.5", "RADIO") gives "[OUTPUT]PVT1B,ONTIME,0.5," followed by
    // RADIO's number.
    if (interval == "OFF") command += ",OFF,,";
    else if (interval == "ON CHANGE") command += ",ONCHANGE,,";
    else command += ",ONTIME," + std::string(interval) + ",";
    return command + OutputPortNumber(portLabel);
}

std::vector<StreamRow> ReadOutputStreams(SatioHelper& device, int silenceMs) {
    struct Slot {
        char buffer[kReplyBytes] = {};
        WaitableRcv* waiter = nullptr;
    };
    // The slots sit on the heap and do not move, so each waiter's buffer stays put while replies
    // are written into it.
    auto slots = std::make_unique<Slot[]>(kWaiters);
    std::array<platform::Event*, kWaiters> events{};
    for (int i = 0; i < kWaiters; ++i) {
        slots[i].waiter = device.AddWaiter("[OUTPUT]", MsgNctAscii, nullptr, slots[i].buffer, kReplyBytes, true, slots.get());
        events[static_cast<std::size_t>(i)] = &slots[i].waiter->event;
    }
    std::vector<StreamRow> rows;
    for (const OutputPort& port : kOutputPorts) {
        device.Send((std::string("[OUTPUT],,,") + port.number).c_str());
        // Waiting goes on while any waiter fires within silenceMs; a port's replies end once that
        // long passes with none.
        while (platform::waitAny(events, silenceMs) >= 0) {
            // Every reply that is in, in the order it came: a freed waiter may take a later reply
            // while an earlier one still waits in another.
            std::vector<Slot*> filled;
            for (int i = 0; i < kWaiters; ++i)
                if (slots[i].waiter->done.load(std::memory_order_acquire)) filled.push_back(&slots[i]);
            std::sort(filled.begin(), filled.end(),
                      [](const Slot* a, const Slot* b) { return a->waiter->fillNumber < b->waiter->fillNumber; });
            for (Slot* s : filled) {
                const std::string_view reply(s->buffer, static_cast<std::size_t>(std::clamp(s->waiter->size, 0, kReplyBytes - 1)));
                // Replies whose name falls into the NONE group add no row.
                if (const std::string group = StreamGroup(reply); group != "NONE")
                    rows.push_back({group, StreamName(reply), StreamInterval(reply), port.label});
                // Re-armed so the waiter can take the next reply for this port or the next one.
                s->waiter->Rearm(kReplyBytes, MsgNctAscii);
            }
        }
    }
    // The waiters are removed before the slots, which hold their buffers, are freed when the
    // function returns.
    for (int i = 0; i < kWaiters; ++i) device.RemoveWaiter(slots[i].waiter);
    return rows;
}

}  // namespace vexacfg
