// The GUI-thread end of the device binding (Satio.h): PVT1B frames and $PNCTGGA sentences that
// the device threads hand over arrive here as queued calls carrying their own copy, and are decoded
// into the receiver record on the GUI thread. The device thread never waits for the GUI thread: a
// busy GUI thread decodes the copies later, in order.
#pragma once
#include "Satio.h"

#include <QObject>

#include <functional>

class TGnssMessageReceiver final {
public:
    using ContextFn = std::function<TReceiverContext()>;

    // Installs the hand-over into GnssBinding(); create it on the GUI thread.
    explicit TGnssMessageReceiver(ContextFn context = MainReceiverContext);
    // Removes the hand-over; queued frames not yet decoded are dropped with this object.
    ~TGnssMessageReceiver();
    TGnssMessageReceiver(const TGnssMessageReceiver&) = delete;
    TGnssMessageReceiver& operator=(const TGnssMessageReceiver&) = delete;

    void PVT1BMessageReceiver(const std::vector<uint8_t>& frame, aGPS& record);
    void PNCTGGAMessageReceiver(const std::vector<uint8_t>& text, aGPS& record);

    uint64_t FramesDecoded() const { return decoded_; }

private:
    ContextFn context_;
    QObject target_;   // lives on the GUI thread; queued calls run in its thread
    uint64_t decoded_ = 0;
};
