// Receiver input over the main window's serial ports (QSerialPort, taken as the QIODevice it is):
// readyRead is the trigger event of a receiver port, and the port's own buffer is the input buffer
// the readers take characters from. QSerialPort reads everything the driver holds into that
// buffer before it signals, so emptying it is the input flush. Qt side of ReceiverInput.h;
// everything it calls is plain C++ with its own tests.
#pragma once
#include "ReceiverInput.h"

#include <QObject>
#include <QIODevice>

#include <functional>
#include <string_view>

// The four port operations over a serial port.
class TQtReceiverPort final : public TReceiverPort {
public:
    explicit TQtReceiverPort(QIODevice& port) : port_(port) {}
    std::optional<uint8_t> ReadChar() override;
    size_t InCount() const override;
    void FlushInput() override;

private:
    QIODevice& port_;
};

// Binds the receiver ports' readyRead signals to the trigger handlers for as long as it lives.
// The ports belong to the main window; this object must not outlive them.
class TSerialReceiverInput final {
public:
    using GateFn = std::function<TTriggerGate()>;
    using ContextFn = std::function<TReceiverContext()>;

    explicit TSerialReceiverInput(GateFn gate, ContextFn context = MainReceiverContext);
    TSerialReceiverInput(const TSerialReceiverInput&) = delete;
    TSerialReceiverInput& operator=(const TSerialReceiverInput&) = delete;

    // GNSS1 on the GPS port into `record` (GpsData[0]).
    void AttachGpsPort(QIODevice& port, aGPS& record);
    // While set, every byte that arrives on the GPS port is handed to `tap` once, before the
    // position reader takes it (or leaves it, while its gate is shut); an exchange of the main
    // window waits on it without a second reader on the port. An empty function ends the tap.
    void SetGpsTap(std::function<void(std::string_view)> tap);
    // The machine ports: the receiver/heading port into `directionRecord` (GpsData[1]); the
    // correction output port, whose input is dropped.
    void AttachMachinePorts(QIODevice& receiverPort, QIODevice* correctionPort, aGPS& directionRecord);

private:
    GateFn gate_;
    ContextFn context_;
    std::function<void(std::string_view)> gpsTap_;
    qint64 gpsTapSeen_ = 0;   // bytes at the front of the port's buffer the tap has had
    QObject connections_;   // the connections end with this object
};
