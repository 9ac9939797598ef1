// The machine link against the stand-in machine program over real record sockets: records in,
// bad records reported, records out byte for byte, the peer's user checked, reconnection after
// the machine program went away, and whole-record publication while the main thread reads.
#include "MachineLink.h"

#include "FakeMachine.h"
#include "../support/TempFolder.h"
#include "WaitFor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

using Bytes = std::vector<std::uint8_t>;

using testwait::scaled;
using testwait::waitFor;

// Bno defaults to 100, the lowest value at which system 3 opens the write side. A slew of 90 and a
// tilt of 30 decode to 100 and 240.
fakemachine::MachineValues excavator(std::uint8_t bno = 100) {
    fakemachine::MachineValues v;
    v.bno = bno;
    v.slew = 90;
    v.bucketTilt = 30;
    v.tipDist = 7.5f;
    v.tipHeight = -3.25f;
    v.bucketName = "Std";
    return v;
}

class MachineLinkTest : public ::testing::Test {
protected:
    // Declared first, so the folder exists before the machine and the link put their sockets in
    // it, and it is removed after both.
    TempFolder folder;
    // The link takes its ticks from this clock, which starts at 5000, so tests can set exact tick
    // values.
    platform::FakeClock clock{5'000};
    fakemachine::FakeMachine machine{folder.path().string()};
    // OwnUid is our effective user id, the same user the machine program runs as, so the peer
    // check passes.
    TMachineLink link{{.Folder = folder.path().string(), .OwnUid = ::geteuid(), .Clock = &clock}};

    // Opens the read side and waits until the machine program has taken the connection.
    void connectReader(int exaSyst = 3, std::size_t connections = 1) {
        link.OpenPipes(exaSyst);
        ASSERT_TRUE(link.ReadPipeOpen()) << link.LastError();
        // connections counts every reader the machine has accepted so far, so after a reconnect
        // the test waits for 2.
        ASSERT_TRUE(machine.waitForReaders(connections, scaled(5s)));
    }
    // Sends a machine record and waits until it is published.
    TMachineData deliver(const fakemachine::MachineValues& v) {
        EXPECT_TRUE(machine.send(fakemachine::machineRecord(v)));
        TMachineData d;
        // TakeNewMachineData returns false until a record is published. When it returns true, it
        // copies the block out and clears the new-data flag.
        EXPECT_TRUE(waitFor([&] { return link.TakeNewMachineData(d); }));
        return d;
    }
};

TEST_F(MachineLinkTest, MachineRecordIsPublishedWholeWithItsFlagsAndTick) {
    // Before any connection the link holds the start block, whose BucketChangeClass is -1.
    EXPECT_EQ(link.MachineData().BucketChangeClass, -1);
    EXPECT_FALSE(link.NewMachineData());
    connectReader();
    EXPECT_TRUE(link.TakeGeometryChanged());  // a new reader asks for the model to be rescaled

    // The clock reading of 7000 when the record arrives becomes LastMachineDataTick.
    clock.set(7'000);
    const TMachineData d = deliver(excavator());
    EXPECT_EQ(d.Bno, 100);
    EXPECT_EQ(d.Slew, 100.0f);
    EXPECT_EQ(d.BucketTilt, 240.0f);
    EXPECT_EQ(d.TipDist, 7.5f);
    EXPECT_EQ(d.TipHeight, -3.25f);
    EXPECT_EQ(BucketNameText(d), "Std");
    EXPECT_EQ(d.BucketChangeClass, 0);  // the receive buffer's tail is zero
    EXPECT_EQ(d.ProtocolVersion, 0.0);
    const TMachineData published = link.MachineData();
    // Comparing every byte shows that MachineData returns the same block that TakeNewMachineData
    // handed out.
    EXPECT_EQ(std::memcmp(&d, &published, sizeof d), 0);
    EXPECT_FALSE(link.NewMachineData());  // taken
    EXPECT_EQ(link.LastMachineDataTick(), 7'000);
    EXPECT_EQ(link.BadRecordCount(), 0u);
}

TEST_F(MachineLinkTest, JoystickCopyIntoTheReceiveBufferKeepsTheTail) {
    connectReader();
    TMachineData pose = StartMachineData();
    pose.ProtocolVersion = 2.5;
    pose.Slew = 333;  // only the bytes after the record count: the record overwrites the rest
    link.CopyToReceiveBuffer(pose);
    // The record's own fields win (Slew becomes 100 from 90 degrees), while the pose's
    // BucketChangeClass -1 and ProtocolVersion 2.5, which lie beyond the record, remain.
    const TMachineData d = deliver(excavator());
    EXPECT_EQ(d.BucketChangeClass, -1);
    EXPECT_EQ(d.ProtocolVersion, 2.5);
    EXPECT_EQ(d.Slew, 100.0f);
}

TEST_F(MachineLinkTest, SimulatedPositionGoesToTheHandlerAndNeverToTheMachineData) {
    // The mutex guards got because the handler may run while the test thread reads it.
    std::mutex m;
    std::vector<TSimulatedPosition> got;
    link.SetSimulatedPositionHandler([&](const TSimulatedPosition& p) {
        std::lock_guard lock(m);
        got.push_back(p);
    });
    connectReader();
    clock.set(9'000);
    ASSERT_TRUE(machine.send(fakemachine::simulatedPosition(4, 1000.5, 2000.25, 30.125, 12.5f)));
    // LastSimTick takes the clock's value when a simulated position is handled, so reaching 9000
    // means this record was processed.
    ASSERT_TRUE(waitFor([&] { return link.LastSimTick() == 9'000; }));
    EXPECT_TRUE(link.SimulationMode());
    {
        std::lock_guard lock(m);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].Quality, 4);
        EXPECT_EQ(got[0].X, 1000.5);
        EXPECT_EQ(got[0].Y, 2000.25);
        EXPECT_EQ(got[0].Z, 30.125);
        EXPECT_EQ(got[0].Heading, 12.5f);
    }
    // A simulated position leaves the machine data's flag, block and tick as they were.
    EXPECT_FALSE(link.NewMachineData());
    EXPECT_EQ(link.MachineData().BucketChangeClass, -1);  // untouched start block
    EXPECT_EQ(link.LastMachineDataTick(), 0);
}

TEST_F(MachineLinkTest, BadRecordsAreCountedAndReportedNotPublished) {
    connectReader();
    auto nanRecord = fakemachine::machineRecord(excavator());
    fakemachine::putFloat(nanRecord, 36, std::numeric_limits<float>::quiet_NaN());
    auto hugeRecord = fakemachine::machineRecord(excavator());
    fakemachine::putFloat(hugeRecord, 88, 5.0e9f);
    // The four bad records are of four kinds: a NaN slew at offset 36, 5.0e9 at offset 88, a
    // 60-byte record, and a simulated position with an infinite X.
    const Bytes shortRecord(60, 0);
    const auto badSim = fakemachine::simulatedPosition(1, std::numeric_limits<double>::infinity(), 0, 0, 0);
    ASSERT_TRUE(machine.send(nanRecord));
    ASSERT_TRUE(machine.send(hugeRecord));
    ASSERT_TRUE(machine.send(shortRecord));
    ASSERT_TRUE(machine.send(badSim));
    // Each refusal adds one to BadRecordCount. LastError holds the latest refusal, which is the
    // simulated position's.
    ASSERT_TRUE(waitFor([&] { return link.BadRecordCount() == 4; }));
    EXPECT_FALSE(link.NewMachineData());
    EXPECT_FALSE(link.SimulationMode());
    EXPECT_EQ(link.MachineData().Bno, 0);
    EXPECT_NE(link.LastError().find("simulated position"), std::string::npos) << link.LastError();

    // The link stays up: the next good record is taken.
    auto v = excavator();
    v.dipperStick = 2.5f;
    EXPECT_EQ(deliver(v).DipperStick, 2.5f);
    EXPECT_TRUE(link.ReadPipeOpen());
}

TEST_F(MachineLinkTest, WriteSideOpensOnlyForSendingSystemsAboveBno99) {
    connectReader(3);
    // Bno 99 is one short of the write threshold, so system 3 does not open the write side, and
    // sending reports NotOpen without writing.
    deliver(excavator(99));
    link.OpenPipes(3);
    EXPECT_FALSE(link.WritePipeOpen());
    EXPECT_EQ(link.SendMachineRecord(101, {}), TSendResult::NotOpen);

    deliver(excavator(100));
    link.OpenPipes(4);  // joystick system: nothing to send to the machine program
    EXPECT_FALSE(link.WritePipeOpen());
    // Each call to OpenPipes decides from the last Bno seen, here 100.
    link.OpenPipes(3);
    EXPECT_TRUE(link.WritePipeOpen()) << link.LastError();
    EXPECT_TRUE(machine.waitForWriters(1, scaled(5s)));
}

TEST_F(MachineLinkTest, RecordsOutArriveByteForByte) {
    connectReader(3);
    deliver(excavator(100));
    link.OpenPipes(3);
    ASSERT_TRUE(link.WritePipeOpen()) << link.LastError();

    TMachineSendValues v;
    v.BucketZ = 10.0;
    // BucketZ 10 minus 10.0125 is -0.0125 m, so the type 1 record again carries -12. CrossSlope
    // -1.5f is 0xBFC00000 (00 00 C0 BF), and the flag byte is 0 because SideFlipped is left false.
    v.AlignmentHeight = 10.0125;
    v.CrossSlope = -1.5f;
    v.CurrentDZ = 0.042;
    v.Gps1 = {6543210.5, 123456.25, 45.75};
    v.Quality1 = 1;
    v.CentreDirectionGon = 50;
    v.GroundSpeed = 1.25;
    EXPECT_EQ(link.SendMachineRecord(101, v), TSendResult::Sent);
    EXPECT_EQ(link.SendMachineRecord(1, v), TSendResult::Sent);
    EXPECT_EQ(link.SendMachineRecord(2, v), TSendResult::Sent);
    // Type 3 is not a known record, so nothing is written and only three records arrive, in the
    // order sent.
    EXPECT_EQ(link.SendMachineRecord(3, v), TSendResult::UnknownType);
    ASSERT_TRUE(machine.waitForReceived(3, scaled(5s)));

    const auto got = machine.received();
    ASSERT_EQ(got.size(), 3u);
    for (const auto& r : got) EXPECT_TRUE(r.valid) << r.problem;
    const auto r101 = EncodeMachineRecord101(v);
    EXPECT_EQ(got[0].bytes, Bytes(r101.begin(), r101.end()));
    EXPECT_EQ(got[1].bytes, (Bytes{0x00, 0x00, 0x01, 0x00, 0x14, 0x00, 0x00, 0x00, 0xF4, 0xFF, 0xFF, 0xFF,
                                   0x00, 0x00, 0xC0, 0xBF, 0x00, 0x00, 0x00, 0x00}));
    EXPECT_EQ(got[2].bytes, (Bytes{0x00, 0x00, 0x02, 0x00, 0x0A, 0x00, 0x00, 0x00, 0x01, 0x00}));
}

TEST_F(MachineLinkTest, PerTickSenderSendsTheTypeOfTheSystemOncePerTick) {
    connectReader(9);
    deliver(excavator(100));
    link.OpenPipes(9);  // the pipe-laying system opens its write side from the start
    ASSERT_TRUE(link.WritePipeOpen()) << link.LastError();

    TMachineSendValues v;
    v.BucketZ = 1.0;
    platform::Millis next = 0;
    // The record type follows the system: type 1 for system 9 and type 101 for system 3. This
    // first call at 1000 sends a type 1 and leaves next at 1000, and the second call at the same
    // 1000 sends nothing.
    CheckSendHalvoric(link, 9, 1'000, 200, next, v);
    EXPECT_EQ(next, 1'000);
    CheckSendHalvoric(link, 9, 1'000, 200, next, v);  // the same tick: nothing more
    CheckSendHalvoric(link, 3, 1'200, 200, next, v);
    // System 0 sends nothing at 1400 but still moves next to 1600.
    CheckSendHalvoric(link, 0, 1'400, 200, next, v);  // other systems only move the schedule
    EXPECT_EQ(next, 1'600);
    // At 1600 a type 101 goes out, and 1601 sends nothing more, so three records arrive: type 1 at
    // 1000, type 101 at 1200 and type 101 at 1600.
    CheckSendHalvoric(link, 3, 1'600, 200, next, v);
    CheckSendHalvoric(link, 3, 1'601, 200, next, v);
    ASSERT_TRUE(machine.waitForReceived(3, scaled(5s)));
    const auto got = machine.received();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].type, 1u);
    EXPECT_EQ(got[1].type, 101u);
    EXPECT_EQ(got[2].type, 101u);
}

TEST_F(MachineLinkTest, FailedWriteClosesTheWriteSideAndHousekeepingReopensIt) {
    connectReader(3);
    deliver(excavator(100));
    link.OpenPipes(3);
    ASSERT_TRUE(link.WritePipeOpen());
    ASSERT_TRUE(machine.waitForWriters(1, scaled(5s)));

    machine.goAway();
    // Once the machine program is gone the write fails. The link then closes its write side, so
    // the next send reports NotOpen rather than failing again.
    EXPECT_EQ(link.SendMachineRecord(2, {}), TSendResult::WriteFailed);
    EXPECT_FALSE(link.WritePipeOpen());
    EXPECT_EQ(link.SendMachineRecord(2, {}), TSendResult::NotOpen);

    ASSERT_TRUE(machine.comeBack());
    link.OpenPipes(3);  // the last Bno seen still allows it
    EXPECT_TRUE(link.WritePipeOpen()) << link.LastError();
    EXPECT_EQ(link.SendMachineRecord(2, {}), TSendResult::Sent);
    EXPECT_TRUE(machine.waitForReceived(1, scaled(5s)));
}

TEST_F(MachineLinkTest, ReaderEndsWhenTheMachineProgramGoesAndReconnectsWhenItReturns) {
    connectReader();
    ASSERT_TRUE(link.TakeGeometryChanged());
    deliver(excavator());

    machine.goAway();
    ASSERT_TRUE(waitFor([&] { return !link.ReadPipeOpen(); }));
    link.OpenPipes(3);  // nothing listens: stays closed, quietly
    EXPECT_FALSE(link.ReadPipeOpen());
    // An attempt that finds nothing listening does not raise GeometryChanged; only a new reader
    // does, as after the reconnect below.
    EXPECT_FALSE(link.GeometryChanged());

    ASSERT_TRUE(machine.comeBack());
    // The machine counts every reader it has accepted, so the second connection makes 2.
    connectReader(3, 2);
    EXPECT_TRUE(waitFor([&] { return link.GeometryChanged(); }));
    auto v = excavator();
    v.slew = 180;
    // 180 degrees × 400 / 360 = 200 gon.
    EXPECT_EQ(deliver(v).Slew, 200.0f);
}

TEST_F(MachineLinkTest, CloseEndsTheReaderAndTheMachineProgramSeesIt) {
    connectReader();
    // Close ends the reader at once, and the machine program afterwards sees the connection gone.
    link.Close();
    EXPECT_FALSE(link.ReadPipeOpen());
    EXPECT_TRUE(machine.waitForReaderGone(scaled(5s)));
}

TEST_F(MachineLinkTest, PeerOfAnotherUserIsRefused) {
    // The machine program runs as us; pretending to be another user makes it the stranger.
    TMachineLink strict({.Folder = folder.path().string(), .OwnUid = ::geteuid() + 1, .Clock = &clock});
    strict.OpenPipes(3);
    EXPECT_FALSE(strict.ReadPipeOpen());
    // The peer's user id does not match OwnUid, so the connection is dropped, the error says
    // "refused", and no geometry change is raised.
    EXPECT_NE(strict.LastError().find("refused"), std::string::npos) << strict.LastError();
    EXPECT_FALSE(strict.GeometryChanged());
}

TEST(MachineLinkPeer, ServerRunningAsAnotherUserIsRefused) {
    // Switching to another user needs root, so other runs skip this test.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a server as another user";
    TempFolder folder;
    ::chmod(folder.path().c_str(), 0777);  // the other user must be able to create its socket
    const std::string path = folder.file(std::string(kReadPipeName));
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size());
    // ready carries one byte from the child once it listens, and hold keeps the child alive until
    // the parent closes its write end.
    int ready[2], hold[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(hold), 0);
    // This is the id of the user named nobody, as the expected error text shows.
    const uid_t nobody = 65534;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        char c = 0;
        ::close(hold[1]);  // so that the parent's close ends the read below
        ::close(ready[0]);
        // setgid comes before setuid because after giving up root the process can no longer change
        // its group. Exit codes 1, 2 and 3 tell which step failed, and the assertion below reports
        // them.
        if (::setgid(nobody) != 0 || ::setuid(nobody) != 0) ::_exit(1);
        const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 4) != 0)
            ::_exit(2);
        if (::write(ready[1], "r", 1) != 1) ::_exit(3);
        [[maybe_unused]] auto n = ::read(hold[0], &c, 1);  // until the parent closes its end
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(hold[0]);
    char c = 0;
    // The parent closed its copy of ready's write end, so if the child exits before writing, read
    // returns 0 and listening is false instead of blocking.
    const bool listening = ::read(ready[0], &c, 1) == 1;

    TMachineLink link({.Folder = folder.path().string(), .OwnUid = ::geteuid(), .Clock = nullptr});
    // The error and the open state are read before Close, and before hold is closed, while the
    // child is still listening.
    if (listening) link.OpenPipes(3);
    const std::string error = link.LastError();
    const bool open = link.ReadPipeOpen();
    link.Close();
    ::close(hold[1]);
    ::close(ready[0]);
    // Closing hold's write end ends the child's read; waitpid then collects it, and its status
    // supplies the exit code for the message below.
    int status = 0;
    ::waitpid(child, &status, 0);

    ASSERT_TRUE(listening) << "the other user's server did not start, exit " << WEXITSTATUS(status);
    EXPECT_FALSE(open);
    // The error must name the server's user id.
    EXPECT_NE(error.find("runs as user 65534"), std::string::npos) << error;
}

TEST_F(MachineLinkTest, MainThreadCopiesAreNeverTorn) {
    // Every record carries one number k in all of its singles, so a copy that mixes two records
    // shows different numbers.
    connectReader();
    // Two thousand records give many chances for a copy to overlap a publication.
    constexpr int kRecords = 2000;
    std::atomic<bool> sending{true};
    std::thread sender([&] {
        for (int k = 1; k <= kRecords; ++k) {
            fakemachine::MachineValues v;
            const float f = float(k);
            v.centreAngle = v.centreDist = v.centreHeight = v.tipAngle = v.tipDist = v.tipHeight = f;
            // Slew and BucketTilt also carry k, but they are decoded, so the check below expects
            // them converted.
            v.slew = v.pitch = v.roll = v.boomAngle = v.armAngle = v.bucketAngle = v.bucketTilt = f;
            v.gpsOff = v.centerOffset = v.centDistOffset = v.mainBoom = v.boom2 = v.dipperStick = f;
            v.bucketLength = v.bucketWidthLeft = v.bucketWidthRight = f;
            if (!machine.send(fakemachine::machineRecord(v))) break;
        }
        sending = false;
    });
    int copies = 0, torn = 0;
    float last = 0;
    const auto end = std::chrono::steady_clock::now() + scaled(20s);
    // The loop runs until the sender has finished and the last record (k = 2000) has been seen, or
    // until the scaled 20-second deadline passes.
    while ((sending || last < kRecords) && std::chrono::steady_clock::now() < end) {
        const TMachineData d = link.MachineData();
        ++copies;
        const float k = d.CentreAngle;
        // The start block's CentreAngle is 0.
        if (k == 0) continue;  // nothing published yet
        const float plain[] = {d.CentreDist, d.CentreHeight, d.TipAngle, d.TipDist, d.TipHeight, d.Pitch, d.Roll,
                               d.BoomAngle, d.ArmAngle, d.BucketAngle, d.GpsOff, d.CenterOffset, d.CentDistOffset,
                               d.MainBoom, d.Boom2, d.DipperStick, d.CurrentBucketLength,
                               d.CurrentBucketWidthLeft, d.CurrentBucketWidthRight};
        // The expected Slew and BucketTilt are computed in double and rounded to float; k = 90
        // gives 100 and 180. The other fields must equal k exactly.
        bool whole = d.Slew == float(double(k) * 400.0 / 360.0) && d.BucketTilt == float(270.0 - double(k));
        for (const float f : plain) whole = whole && f == k;
        if (!whole) ++torn;
        last = k;
    }
    sender.join();
    // Seeing k = 2000 shows that the final record was published, not only earlier ones.
    EXPECT_EQ(last, float(kRecords));
    // copies is reported only to show how many reads the count covers.
    EXPECT_EQ(torn, 0) << "of " << copies << " copies";
}

}  // namespace
