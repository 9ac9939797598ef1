/*
 * Adapts a QIODevice to TReceiverPort and connects the ports' readyRead signals to the trigger
 * handlers. Each signal builds a fresh port wrapper and context, asks gate_ for the current gate
 * and passes the number of waiting bytes. Because connections_ is the context object, the
 * connections end with this object.
 */
#include "SerialReceiverPort.h"

std::optional<uint8_t> TQtReceiverPort::ReadChar() {
    char c = 0;
    // Reading fails, and gives no value, when no byte is waiting or the read fails.
    if (port_.read(&c, 1) != 1) return std::nullopt;
    return static_cast<uint8_t>(c);
}

size_t TQtReceiverPort::InCount() const {
    const qint64 n = port_.bytesAvailable();
    // A negative count from the device reads as 0.
    return n > 0 ? static_cast<size_t>(n) : 0;
}

void TQtReceiverPort::FlushInput() {
    port_.readAll();
}

TSerialReceiverInput::TSerialReceiverInput(GateFn gate, ContextFn context)
    : gate_(std::move(gate)), context_(std::move(context)) {}

void TSerialReceiverInput::AttachGpsPort(QIODevice& port, aGPS& record) {
    QObject::connect(&port, &QIODevice::readyRead, &connections_, [this, &port, &record] {
        if (gpsTap_) {
            const qint64 waiting = port.bytesAvailable();
            if (waiting > gpsTapSeen_) {
                // peek does not consume the bytes, and mid skips the ones the tap already had:
                // with 10 bytes waiting and 4 seen, the tap gets the last 6.
                const QByteArray fresh = port.peek(waiting).mid(gpsTapSeen_);
                gpsTap_(std::string_view(fresh.constData(), static_cast<size_t>(fresh.size())));
            }
        }
        TQtReceiverPort p(port);
        TReceiverContext ctx = context_();
        GpsPortTriggerAvail(ctx, gate_(), p, p.InCount(), record);
        // Bytes the reader left in the buffer (for example while its gate is shut) count as seen,
        // so the next signal hands the tap only new bytes.
        gpsTapSeen_ = port.bytesAvailable();
    });
}

void TSerialReceiverInput::SetGpsTap(std::function<void(std::string_view)> tap) {
    gpsTap_ = std::move(tap);
    // After the reset, the next signal hands the tap everything then in the buffer.
    gpsTapSeen_ = 0;
}

void TSerialReceiverInput::AttachMachinePorts(QIODevice& receiverPort, QIODevice* correctionPort,
                                              aGPS& directionRecord) {
    auto bind = [this, &directionRecord](QIODevice& port, bool isReceiverPort) {
        QObject::connect(&port, &QIODevice::readyRead, &connections_, [this, &port, isReceiverPort, &directionRecord] {
            TQtReceiverPort p(port);
            TReceiverContext ctx = context_();
            MachinePortTriggerAvail(ctx, gate_(), p, p.InCount(), isReceiverPort, directionRecord);
        });
    };
    bind(receiverPort, true);
    if (correctionPort) bind(*correctionPort, false);
}
