/*
 * Installs a hand-over into GnssBinding() that packs each frame into a queued call on target_, so
 * decoding runs on the thread that owns target_, never on the caller's thread; the destructor
 * empties the hand-over. Each decode fetches a fresh receiver context and adds one to decoded_.
 */
#include "GnssHandOver.h"

TGnssMessageReceiver::TGnssMessageReceiver(ContextFn context) : context_(std::move(context)) {
    GnssBinding().SetHandOver([this](int message, std::vector<uint8_t> frame, aGPS* record) {
        QMetaObject::invokeMethod(
            &target_,
            [this, message, frame = std::move(frame), record] {
                // Only these two message ids are decoded and counted; any other id is queued and
                // then dropped.
                if (message == WM_GNSS_PVT1B)
                    PVT1BMessageReceiver(frame, *record);
                else if (message == WM_GNSS_PNCTGGA)
                    PNCTGGAMessageReceiver(frame, *record);
            },
            Qt::QueuedConnection);
    });
}

TGnssMessageReceiver::~TGnssMessageReceiver() { GnssBinding().SetHandOver({}); }

void TGnssMessageReceiver::PVT1BMessageReceiver(const std::vector<uint8_t>& frame, aGPS& record) {
    TReceiverContext ctx = context_();
    DecodePVT1B(ctx, frame, record);
    ++decoded_;
}

void TGnssMessageReceiver::PNCTGGAMessageReceiver(const std::vector<uint8_t>& text, aGPS& record) {
    TReceiverContext ctx = context_();
    DecodePNCTGGA(ctx, std::string_view(reinterpret_cast<const char*>(text.data()), text.size()), record);
    ++decoded_;
}
