// Any bytes as a record from the machine-control program: decoded or refused, never read past.
#include "MachineLink.h"

#include <cstdint>
#include <span>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const std::uint8_t> record(data, size);
    TMachineData machine{};
    TSimulatedPosition position{};
    std::string error;
    (void)DecodeMachineRecord(record, machine, error);
    (void)DecodeSimulatedPosition(record, position, error);
    return 0;
}
