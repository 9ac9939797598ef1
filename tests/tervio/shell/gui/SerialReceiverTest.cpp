// The Qt side of the receiver input: a receiver on a pseudo-terminal read through QSerialPort
// (readyRead as the trigger), and the queued hand-over of device frames to the GUI thread.
#include <gtest/gtest.h>

#include "../../positioning/ReceiverTestSupport.h"
#include "GnssHandOver.h"
#include "SerialReceiverPort.h"
#include "satio.h"
#include "WaitFor.h"

#include <QCoreApplication>
#include <QTest>

#include <cstring>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

#if __has_include(<QSerialPort>)
#include <QSerialPort>
#define TERVIO_HAVE_QSERIALPORT 1
#endif

using rxtest::Rig;
using rxtest::withChecksum;

namespace {

struct Pty {
    int master = -1;
    std::string slave;
    Pty() {
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master >= 0 && ::grantpt(master) == 0 && ::unlockpt(master) == 0) slave = ::ptsname(master);
    }
    ~Pty() {
        if (master >= 0) ::close(master);
    }
    bool write(const std::string& s) const { return ::write(master, s.data(), s.size()) == static_cast<ssize_t>(s.size()); }
};

}  // namespace

TEST(SerialReceiver, SentencesOnAPseudoTerminalBecomeAPosition) {
#ifndef TERVIO_HAVE_QSERIALPORT
    GTEST_SKIP() << "tervio_gui is built without Qt6::SerialPort";
#else
    Pty pty;
    ASSERT_FALSE(pty.slave.empty());
    QSerialPort port(QString::fromStdString(pty.slave));
    ASSERT_TRUE(port.open(QIODevice::ReadOnly)) << port.errorString().toStdString();
    Rig rig;
    rig.settings.GpsType = 2;
    rig.position.ForwardAtOnce = 1;
    TSerialReceiverInput input([] { return TTriggerGate{}; }, [&] { return rig.ctx(); });
    input.AttachGpsPort(port, rig.position);

    const std::string gga = withChecksum("$GPGGA,123519,5230.5000,N,01330.0000,E,4,08,0.9,545.4,M,46.9,M,1.5,0000");
    // A sentence in two writes, then a corrupted copy that must not replace it.
    ASSERT_TRUE(pty.write(gga.substr(0, 30)));
    ASSERT_TRUE(pty.write(gga.substr(30) + "\r\n"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.position.NewPosition == 1; }, testwait::scaledMs(5000)));
    EXPECT_NEAR(rig.position.X, 52508.333333, 1e-5);
    EXPECT_NEAR(rig.position.Y, 13500.0, 1e-9);
    EXPECT_EQ(rig.position.Quality, 1);
    ASSERT_EQ(rig.forwarded.size(), 1u);
    std::string corrupt = gga;
    corrupt[20] = '9';
    ASSERT_TRUE(pty.write(corrupt + "\r\n"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.state.ChecksumRejected == 1; }, testwait::scaledMs(5000)));
    EXPECT_NEAR(rig.position.Latitude, 52.508333333, 1e-8);

    // The checksum 6C written in lower case is the same number: the sentence is taken.
    const std::string lower = withChecksum("$GPGGA,123520,5231.0008,N,01330.0000,E,4,08,0.9,545.4,M,46.9,M,1.5,0000", true);
    ASSERT_EQ(lower.substr(lower.size() - 3), "*6c");
    ASSERT_TRUE(pty.write(lower + "\r\n"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.position.LastSentence == lower; }, testwait::scaledMs(5000)));
    EXPECT_NEAR(rig.position.Latitude, 52.516680, 1e-6);
    EXPECT_EQ(rig.state.ChecksumRejected, 1u);
#endif
}

TEST(SerialReceiver, DeviceFramesReachTheGuiThreadWithoutBlockingTheDeviceThread) {
    Rig rig;
    TGnssMessageReceiver receiver([&] { return rig.ctx(); });
    GnssBinding().GpsType = 14;
    constexpr int kFrames = 20;
    // The "device thread" delivers every frame while the GUI thread processes no events at all:
    // the callback must return on its own, and the frames wait as copies.
    std::thread device([&] {
        for (int i = 1; i <= kFrames; ++i) {
            std::vector<uint8_t> f(90, 0);
            std::memcpy(f.data(), "[PVT1B]", 7);
            f[16] = 0x01;
            f[52] = 0x74;
            const int32_t lat = 2048 * 3600 * i;
            std::memcpy(&f[17], &lat, 4);
            GnssDataCallback(1, MsgNctBinary, f.data(), static_cast<int>(f.size()), &rig.position);
            std::memset(f.data(), 0, f.size());   // the library's buffer is reused at once
        }
    });
    device.join();
    EXPECT_EQ(receiver.FramesDecoded(), 0u);
    ASSERT_TRUE(QTest::qWaitFor([&] { return receiver.FramesDecoded() == kFrames; }, testwait::scaledMs(5000)));
    EXPECT_DOUBLE_EQ(rig.position.Latitude, kFrames);   // decoded in order, from intact copies
    EXPECT_EQ(rig.position.Quality, 1);
    GnssBinding().GpsType = 0;
}
