// Record 101 after an outage, through the real main window: every record the machine-control peer
// receives must carry the dZ of the very position it carries (and of the machine data the peer
// sent), or say that there is no fix. The receiver sits on a pseudo-terminal behind a stable link
// and the peer is the fake machine program; the design is a tilted plane, so that the expected dZ
// is worked out from each record's own antenna position: its height plus the bucket tip's
// (straight under the antenna) less the plane's height there.
//
//   - the receiver is unplugged and plugged in again at another height (the bucket moved while it
//     was away);
//   - the peer goes away, the machine moves (the antenna and the bucket tip), and the peer comes
//     back;
//   - the machine stands, drives past the plane's edge, stands off it and drives back: off the
//     plane a step has no dZ and its record says no fix, back on it the records carry their own dZ
//     again; and each record carries the ground speed of its own position, 0 while standing.
#include "GPS.h"
#include "Main.h"
#include "MachineLink.h"
#include "MainState.h"
#include "StatusGuidance.h"

#include "../../support/LinkPeerFolder.h"
#include "FakeMachine.h"
#include "LinkedReceiver.h"
#include "PlaneProject.h"
#include "Record101.h"
#include "WaitFor.h"

#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using planeproject::Local;
using record101::recordDz;
using record101::recordGps1;
using record101::recordGroundSpeed;
using record101::recordQuality1;
using record101::records101;

// The design: a plane through the first position at 30.000 m, rising 1 % north, falling 4 % east.
constexpr double kPlaneZ = 30.0, kSlopeNorth = 0.01, kSlopeEast = -0.04, kHalfSizeM = 60.0;

struct Epoch {
    double latMinutes;   // 59 degrees north and these minutes (five decimals, as sent)
    double lonMinutes;   // 15 degrees east and these minutes
    double height;       // antenna height, geoid separation 0
};

Local localOf(const Epoch& e) { return planeproject::localOf(59 + e.latMinutes / 60.0, 15 + e.lonMinutes / 60.0); }

std::string sentenceFor(const Epoch& e) {
    char body[160];
    std::snprintf(body, sizeof body, "$PNCTGGA,120000.00,59%08.5f,N,015%08.5f,E,4,12,0.9,%.3f,M,0.000,M,1.0,0000,0132",
                  e.latMinutes, e.lonMinutes, e.height);
    return planeproject::withChecksum(body);
}

std::string describe(const Epoch& e) {
    char text[96];
    std::snprintf(text, sizeof text, "%.5f' N %.5f' E %.3f m", e.latMinutes, e.lonMinutes, e.height);
    return text;
}

// A record that claims a position: not "no fix" and not "not positioned".
bool claimsAFix(const fakemachine::Received& r) {
    const std::int32_t q = recordQuality1(r);
    return q != kQualityNoFix && q != kQualityUnknown;
}

class RecordAfterOutage : public planeproject::ReceiverWindowTest {
protected:
    void SetUp() override {
        ReceiverWindowTest::SetUp();
        // Receiver records as the program starts with them, whatever a test before in this
        // process left there (its last position would be the one before this test's first).
        InitReceiverRecords();
        anchor = localOf(kStart);
        plane = {anchor, kPlaneZ, kSlopeNorth, kSlopeEast, kHalfSizeM};
        receiver.emplace((home.path() / "dev" / "serial" / "by-id" /
                          "usb-Halvoric_GNSS_Receiver_0123456789ABCDEF-if00-port0").string(),
                         rx.slavePath());
        writePlaneProject(plane, receiver->link());
        folder.emplace();
        machine.emplace(folder->path());
    }
    void TearDown() override {
        machine.reset();
        folder.reset();
        receiver.reset();
        ReceiverWindowTest::TearDown();
    }

    // The window up, guiding on the plane, and the link reading the peer's records.
    void start(TMainForm& form) {
        form.show();
        ASSERT_TRUE(QTest::qWaitFor([] { return MainState().StartingUp == 0; }, testwait::scaledMs(15000)));
        ASSERT_TRUE(form.Status && form.StatusWindow);
        ASSERT_GE(form.Status->Design.ActiveSurface, 1) << "the plane is the active design";
        ASSERT_TRUE(machine->waitForReaders(1, testwait::scaled(10s))) << "the link reads the machine records";
    }

    // One period: the position (while the receiver is plugged in and `at` is given) and, every
    // third period, the machine record with the bucket tip `tipHeight` below the antenna. The
    // machine program reports more slowly than the receiver, so positions arrive between its
    // records: a record must not pair the newest position with the step before it.
    void feed(const Epoch* at, float tipHeight) {
        if (at && receiver->receiver()) receiver->receiver()->send(sentenceFor(*at));
        if (periods++ % 3 == 0) {
            fakemachine::MachineValues bucket;
            bucket.tipHeight = tipHeight;
            bucket.bucketName = "Std";
            machine->send(fakemachine::machineRecord(bucket));
        }
        QTest::qWait(100);
    }

    // Feeds until the peer has received `count` records, from record `from` on, that claim a fix
    // at the epoch's antenna position.
    bool feedUntilFixesAt(const Epoch& e, float tipHeight, size_t from, int count) {
        const Local at = localOf(e);
        return QTest::qWaitFor([&] {
            feed(&e, tipHeight);
            const std::vector<fakemachine::Received> got = records101(*machine);
            int n = 0;
            for (size_t i = from; i < got.size(); ++i) {
                const auto p = recordGps1(got[i]);
                if (claimsAFix(got[i]) && std::fabs(p[0] - at.X) < 1e-3 && std::fabs(p[1] - at.Y) < 1e-3 &&
                    std::fabs(p[2] - e.height) < 1e-6)
                    ++n;
            }
            return n >= count;
        }, testwait::scaledMs(20000));
    }

    // Every record from `from` to `to` that claims a fix carries the dZ of its own antenna
    // position with the bucket tip `tipHeight` below it.
    void expectOwnDz(size_t from, size_t to, float tipHeight, const char* when) {
        const std::vector<fakemachine::Received> got = records101(*machine);
        int claimed = 0;
        for (size_t i = from; i < to && i < got.size(); ++i) {
            if (!claimsAFix(got[i])) continue;
            ++claimed;
            const auto p = recordGps1(got[i]);
            const double expected = p[2] + double(tipHeight) - plane.zAt(p[0], p[1]);
            EXPECT_NEAR(recordDz(got[i]), expected, 1e-3)
                << when << ": record " << i << " of " << got.size() << " at X " << p[0] << " Y " << p[1] << " Z "
                << p[2] << " quality " << recordQuality1(got[i]);
        }
        EXPECT_GT(claimed, 0) << when << ": no record claimed a fix";
    }

    static constexpr Epoch kStart{20.0, 10.0, 33.000};
    Local anchor;
    planeproject::Plane plane;
    std::optional<LinkedReceiver> receiver;
    std::optional<LinkPeerFolder> folder;               // made once the test's runtime folder is set
    std::optional<fakemachine::FakeMachine> machine;   // goes before its folder
    int periods = 0;
};

// Unplugged for 3 s and more, and plugged in again at another height and place: the first record
// at the new position must not carry the dZ of the old one. During the outage the records say
// that the receiver has no position.
TEST_F(RecordAfterOutage, ReceiverPluggedInAgainAtAnotherHeight) {
    constexpr float kTip = -2.5f;
    constexpr Epoch kAfter[] = {
        {20.0, 10.0, 33.500},      // half a metre higher
        {20.0, 10.0, 32.500},      // a metre lower
        {20.003, 10.004, 33.000},  // and some 6 m north and 4 m east
    };
    TMainForm form;
    ASSERT_NO_FATAL_FAILURE(start(form));
    ASSERT_TRUE(feedUntilFixesAt(kStart, kTip, 0, 3)) << "records with a fix before the first unplug";

    for (const Epoch& e : kAfter) {
        SCOPED_TRACE("plugged in at " + describe(e));
        receiver->unplug();
        const auto out = std::chrono::steady_clock::now();
        // The machine goes on reporting; the records say there is no position.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            feed(nullptr, kTip);
            const std::vector<fakemachine::Received> got = records101(*machine);
            return !got.empty() && !claimsAFix(got.back()) && std::chrono::steady_clock::now() - out >= 3s;
        }, testwait::scaledMs(20000))) << "the records say no fix while the receiver is unplugged";
        const size_t plugged = records101(*machine).size();
        receiver->plugIn();
        ASSERT_TRUE(feedUntilFixesAt(e, kTip, plugged, 3)) << "records with a fix at the new position";
    }
    expectOwnDz(0, records101(*machine).size(), kTip, "across the re-plugs");
}

// The machine-control program goes away; meanwhile the machine moves (the antenna is carried 6 m
// and the bucket tip is lifted 201 mm). Back, it reports the new bucket: no record on the new
// connection may carry a dZ of the bucket it reported before it went away.
TEST_F(RecordAfterOutage, PeerComesBackAfterTheMachineMoved) {
    constexpr float kTipBefore = -2.5f, kTipAfter = -2.299f;
    constexpr Epoch kMoved{20.003, 10.0, 33.200};
    TMainForm form;
    ASSERT_NO_FATAL_FAILURE(start(form));
    ASSERT_TRUE(feedUntilFixesAt(kStart, kTipBefore, 0, 3)) << "records with a fix before the peer goes";

    machine->goAway();
    // Counted after it went: every record from here on came on the new connection.
    const size_t back = records101(*machine).size();
    const Local moved = localOf(kMoved);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        receiver->receiver()->send(sentenceFor(kMoved));
        QTest::qWait(100);
        return !MachineLink().ReadPipeOpen() && std::fabs(GuidanceState().AntennaPos.X - moved.X) < 1e-3;
    }, testwait::scaledMs(10000))) << "the link has seen the peer go and the antenna has moved";

    ASSERT_TRUE(machine->comeBack());
    ASSERT_TRUE(feedUntilFixesAt(kMoved, kTipAfter, back, 5)) << "records with a fix on the new connection";
    expectOwnDz(0, back, kTipBefore, "before the peer went");
    expectOwnDz(back, records101(*machine).size(), kTipAfter, "after the peer came back");
}

// The antenna `northM` metres north and `eastM` east of the start (near enough: the test judges
// each record by the local position PROJ gives for what was sent), at the start's height.
Epoch epochAt(double northM, double eastM) {
    const auto five = [](double minutes) { return std::round(minutes * 1e5) / 1e5; };
    constexpr double kMetresPerMinuteNorth = 1852.0;
    const double metresPerMinuteEast = kMetresPerMinuteNorth * std::cos((59 + 20.0 / 60.0) * std::acos(-1.0) / 180.0);
    return {five(20.0 + northM / kMetresPerMinuteNorth), five(10.0 + eastM / metresPerMinuteEast), 33.000};
}

// The machine stands on the plane, drives north 18 m past its edge, stands there, drives back on a
// line 2 m further east and stands again; one position every period, 1 m apart while driving.
// Judged by its own antenna position, every record on the plane claims a fix with its own dZ,
// every record off it says no fix; every record carries the speed of its own position: above 0
// where the antenna had just moved, 0 once it stood.
TEST_F(RecordAfterOutage, DrivenOffTheDesignsEdgeAndBack) {
    constexpr float kTip = -2.5f;
    struct Leg {
        const char* what;
        double fromNorthM, toNorthM, eastM;
    };
    const Leg legs[] = {
        {"standing on the plane", 42, 42, 0},
        {"driving north past the edge", 43, 78, 0},
        {"standing off the plane", 78, 78, 0},
        {"driving back onto the plane", 78, 42, 2},
        {"standing back on the plane", 42, 42, 2},
    };
    constexpr int kStandingSends = 8;
    TMainForm form;
    ASSERT_NO_FATAL_FAILURE(start(form));

    // Before the receiver's first position: no fix, no speed.
    // The first position then goes with a machine record, so that a step is made on it at once.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        feed(nullptr, kTip);
        return records101(*machine).size() >= 3 && periods % 3 == 0;
    }, testwait::scaledMs(10000))) << "records before the first position";
    for (const fakemachine::Received& r : records101(*machine)) {
        EXPECT_FALSE(claimsAFix(r)) << "no position yet";
        EXPECT_EQ(recordGroundSpeed(r), 0.0) << "no position yet";
    }
    ASSERT_TRUE(feedUntilFixesAt(kStart, kTip, 0, 3)) << "records with a fix at the start";
    const size_t from = records101(*machine).size();
    // Standing at the start: the first position had none before it, the others were the same.
    for (const fakemachine::Received& r : records101(*machine))
        EXPECT_EQ(recordGroundSpeed(r), 0.0) << "at the start";

    // Each distinct position sent, with the last leg that sent it (a standing leg goes on from
    // where the leg before it ended) and how often: the antenna had moved to it at its first
    // sending and stood there at every further one.
    struct Spot {
        Epoch epoch;
        Local at;
        size_t leg = 0;
        int sends = 0;
    };
    std::vector<Spot> spots;
    const auto send = [&](const Epoch& e, size_t leg) {
        if (spots.empty() || std::fabs(spots.back().epoch.latMinutes - e.latMinutes) > 1e-9 ||
            std::fabs(spots.back().epoch.lonMinutes - e.lonMinutes) > 1e-9)
            spots.push_back({e, localOf(e)});
        spots.back().leg = leg;
        ++spots.back().sends;
        feed(&e, kTip);
    };
    const auto spotOf = [&](const fakemachine::Received& r) -> const Spot* {
        const auto p = recordGps1(r);
        for (const Spot& s : spots)
            if (std::fabs(p[0] - s.at.X) < 1e-3 && std::fabs(p[1] - s.at.Y) < 1e-3 &&
                std::fabs(p[2] - s.epoch.height) < 1e-6)
                return &s;
        return nullptr;
    };
    for (size_t leg = 0; leg < std::size(legs); ++leg) {
        const Leg& l = legs[leg];
        SCOPED_TRACE(l.what);
        if (l.fromNorthM == l.toNorthM) {
            // Standing: until a record of this position says the antenna stands.
            const Epoch e = epochAt(l.fromNorthM, l.eastM);
            ASSERT_TRUE(QTest::qWaitFor([&] {
                send(e, leg);
                const std::vector<fakemachine::Received> got = records101(*machine);
                return spots.back().sends >= kStandingSends &&
                       std::any_of(got.begin() + from, got.end(), [&](const fakemachine::Received& r) {
                           return spotOf(r) == &spots.back() && recordGroundSpeed(r) == 0.0;
                       });
            }, testwait::scaledMs(20000))) << "a record of the standing antenna with speed 0";
            continue;
        }
        const double step = l.toNorthM > l.fromNorthM ? 1.0 : -1.0;
        for (double n = l.fromNorthM; step * (l.toNorthM - n) >= 0; n += step) send(epochAt(n, l.eastM), leg);
    }

    // Judged from the records.
    const std::vector<fakemachine::Received> got = records101(*machine);
    std::vector<int> perLeg(std::size(legs));
    std::vector<bool> stoodAt(spots.size());
    // The step's bucket point is under the antenna; records this close to the edge are not judged.
    constexpr double kMarginM = 0.5;
    for (size_t i = from; i < got.size(); ++i) {
        const fakemachine::Received& r = got[i];
        const Spot* s = spotOf(r);
        const auto p = recordGps1(r);
        if (!s) {
            // Only a step still made on the start position may come before the drive's own.
            EXPECT_TRUE(std::fabs(p[0] - anchor.X) < 1e-3 && std::fabs(p[1] - anchor.Y) < 1e-3 && perLeg[0] == 0)
                << "record " << i << " at X " << p[0] << " Y " << p[1] << " is no position that was sent";
            continue;
        }
        SCOPED_TRACE(std::string(legs[s->leg].what) + ", record " + std::to_string(i) + " at " + describe(s->epoch));
        ++perLeg[s->leg];
        const double north = p[0] - anchor.X, east = p[1] - anchor.Y;
        const double beyond = std::max(std::fabs(north), std::fabs(east)) - plane.HalfSizeM;
        if (beyond < -kMarginM) {
            ASSERT_TRUE(claimsAFix(r)) << "on the plane: quality " << recordQuality1(r);
            EXPECT_NEAR(recordDz(r), p[2] + double(kTip) - plane.zAt(p[0], p[1]), 1e-3) << "its own dZ";
        } else if (beyond > kMarginM) {
            EXPECT_EQ(recordQuality1(r), kQualityNoFix) << beyond << " m off the plane, dZ " << recordDz(r);
        }
        const double speed = recordGroundSpeed(r);
        const size_t at = static_cast<size_t>(s - spots.data());
        ASSERT_TRUE(std::isfinite(speed));
        if (speed == 0.0) stoodAt[at] = true;
        if (s->sends == 1) EXPECT_GT(speed, 0.0) << "the antenna had just moved here";
        else if (stoodAt[at]) EXPECT_EQ(speed, 0.0) << "the antenna stood here";
    }
    for (size_t leg = 0; leg < std::size(legs); ++leg)
        EXPECT_GT(perLeg[leg], 0) << legs[leg].what << ": no record carried one of its positions";
}

}  // namespace
