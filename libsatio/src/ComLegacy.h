// Serial port through termios: 8N1, raw, no flow control, DTR/RTS off. Exclusive: TIOCEXCL plus an
// flock on the descriptor, since Linux by itself lets a second open (and root) through.
// Reads emulate the serial timing the engine was tuned for: up to (perByte * n + constant) ms for
// the first byte, then further bytes while they keep coming within the interval. Every wait is
// bounded, so the reader thread always sees its stop flag.
#pragma once
#include <shared_mutex>

#include "ComBase.h"

namespace satio {

struct ReadTimeouts {
    int intervalMs = 20;
    int perByteMs = 10;
    int constantMs = 10;
};

class ComLegacy final : public ComBase {
public:
    explicit ComLegacy(ReadTimeouts timeouts = {}) : timeouts_(timeouts) {}
    ~ComLegacy() override { Com_Close(); }

    int Com_Open(const _TComChannelDetails* record) override;
    int Com_Close() override;
    int Com_SetBaud(unsigned baud) override;
    int Com_Read(void* buf, unsigned n) override;
    int Com_Write(const void* buf, unsigned n) override;
    int Com_PurgeRxBuf() override;
    int Com_PurgeTxBuf() override;
    int Com_Reset() override;

    // The path a record opens by: devicePath, else "/dev/" + portName; empty when both are empty.
    static std::string openPath(const _TComChannelDetails& record);

private:
    int failAndClose();
    mutable std::shared_mutex fdMutex_;   // shared: read/write in flight; exclusive: open/close
    int fd_ = -1;
    ReadTimeouts timeouts_;
};

}  // namespace satio
