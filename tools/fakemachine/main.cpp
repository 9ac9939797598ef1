// fakemachine: serves the machine link for the demo. Sends a machine record of an excavator that
// slowly slews back and forth (and, with --simulate, simulated positions driving east from a start
// point) at a fixed period, and prints once a second what the main program sent back.
//
//   fakemachine [--folder DIR] [--period-ms N] [--count N] [--simulate X Y Z]
#include "FakeMachine.h"

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

namespace {

// Set from the SIGINT and SIGTERM handlers; the send loop checks it before each record, so a
// signal ends the run after the current period with exit code 0.
std::atomic<bool> gStop{false};
void onSignal(int) { gStop = true; }

int usage() {
    std::fprintf(stderr, "usage: fakemachine [--folder DIR] [--period-ms N] [--count N] [--simulate X Y Z]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string folder = platform::seqPacketFolder();
    long periodMs = 200, count = 0;
    bool simulate = false;
    double simX = 0, simY = 0, simZ = 0;
    // An option whose value is missing, such as a trailing --count, falls to the else branch and
    // prints usage, as does any unknown word.
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--folder" && i + 1 < argc) {
            folder = argv[++i];
        } else if (a == "--period-ms" && i + 1 < argc) {
            periodMs = std::strtol(argv[++i], nullptr, 10);
        } else if (a == "--count" && i + 1 < argc) {
            count = std::strtol(argv[++i], nullptr, 10);
        } else if (a == "--simulate" && i + 3 < argc) {
            // All three coordinates must follow; strtod turns an unparsable one into 0 rather than
            // failing.
            simulate = true;
            simX = std::strtod(argv[++i], nullptr);
            simY = std::strtod(argv[++i], nullptr);
            simZ = std::strtod(argv[++i], nullptr);
        } else {
            return usage();
        }
    }
    // A non-numeric period parses as 0 and is rejected here. A count of 0 runs until a signal; a
    // positive count stops after that many machine records.
    if (periodMs < 10 || periodMs > 60000 || count < 0) return usage();
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);

    fakemachine::FakeMachine machine(folder);
    if (!machine.listening()) {
        std::fprintf(stderr, "fakemachine: cannot serve %s\n", machine.outPath().c_str());
        return 1;
    }
    std::printf("fakemachine: serving %s and %s\n", machine.outPath().c_str(), machine.inPath().c_str());
    std::fflush(stdout);

    // Only slew changes from record to record; these lengths and angles stay fixed for the whole
    // run.
    fakemachine::MachineValues v;
    v.tipDist = 7.5f;
    v.tipHeight = -3.2f;
    v.centreDist = 6.9f;
    v.centreHeight = -2.9f;
    v.mainBoom = 5.7f;
    v.dipperStick = 2.9f;
    v.bucketLength = 1.4f;
    v.bucketWidthLeft = 0.6f;
    v.bucketWidthRight = 0.6f;
    v.boomAngle = 35;
    v.armAngle = 110;
    v.bucketAngle = 90;
    v.bucketTilt = 30;  // level
    v.bucketName = "Demo bucket";

    std::size_t reported = 0;
    auto nextReport = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    for (long n = 0; !gStop && (count == 0 || n < count); ++n) {
        // Time is counted from the record number, not the clock. At 200 ms a record, record 25
        // gives t = 5 and slew = 30·sin(1) ≈ 25.2. The swing spans ±30 and repeats about every
        // 31.4 s of t.
        const double t = double(n) * double(periodMs) / 1000.0;
        v.slew = static_cast<float>(30.0 * std::sin(t / 5.0));
        machine.send(fakemachine::machineRecord(v));
        // The simulated position moves 0.2 per second of t along X only; e.g. it is 2.0 from the
        // start after t = 10.
        if (simulate) machine.send(fakemachine::simulatedPosition(1, simX + 0.2 * t, simY, simZ, 100.0f));
        std::this_thread::sleep_for(std::chrono::milliseconds(periodMs));  // the pace of a real machine program

        if (std::chrono::steady_clock::now() >= nextReport) {
            // Advancing from the previous deadline rather than from now keeps reports on a fixed
            // one-second grid instead of drifting by the loop's lateness.
            nextReport += std::chrono::seconds(1);
            const auto received = machine.received();
            std::map<unsigned, std::size_t> byType;
            std::size_t bad = 0;
            // Only records that arrived since the last report are counted, starting from the index
            // `reported` saved below.
            for (std::size_t i = reported; i < received.size(); ++i) {
                ++byType[received[i].type];
                if (!received[i].valid) {
                    ++bad;
                    std::printf("fakemachine: bad record: %s\n", received[i].problem.c_str());
                }
            }
            reported = received.size();
            // std::map keeps the per-type lines in ascending type order.
            for (const auto& [type, k] : byType) std::printf("fakemachine: %zu record(s) of type %u\n", k, type);
            if (bad) std::printf("fakemachine: %zu bad record(s)\n", bad);
            std::fflush(stdout);
        }
    }
    return 0;
}
