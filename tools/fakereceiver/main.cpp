// fakereceiver: plays a capture into a pseudo-terminal at a line's pace, for demos and manual runs.
//   fakereceiver <capture> [--link PATH] [--chunk BYTES] [--pause MS] [--loop] [--answer CMD=REPLY]...
// It prints the slave path (and makes PATH a symbolic link to it), then streams until interrupted.
//   fakereceiver --navcom [--link PATH] [--gga MS] [--ack-polls] [--late-polls ANSWER_MS,ACK_MS]
//                [--polls-behind LAG_MS,ACK_MS,LAST_MS] [--silent TAG]... [--base]
// A NavCom receiver for the configuration tool: prints the slave path (to be listed in
// SATIO_EXTRA_PORTS), answers its commands at 57600 baud and, with --gga, sends a GGA sentence
// every MS milliseconds, until interrupted. With --ack-polls, once acknowledgements are on it
// acknowledges the one-shot polls with "[OK]" too. --late-polls answers the one-shot polls
// ANSWER_MS after the request and acknowledges them ACK_MS after it; --polls-behind answers each
// one LAG_MS after the next poll of its message came (in that poll's wait), acknowledges it ACK_MS
// after its answer, and answers a poll no other follows LAST_MS after it; --silent leaves the commands
// of a tag unanswered ("--silent PROFILE": a profile save never answered); --base makes it an RTK
// base station sending CMR (a rover otherwise).
//   fakereceiver --family leica|gril [--link PATH]     (--family navcom: as --navcom)
// A receiver of that family for the receiver console: prints the slave path and answers until
// interrupted. Leica acknowledges every sentence "$PLEIR,ACK,<code>,0"; GRIL answers the
// elevation-mask query "RE00210" and every other command "RE002%%".
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>
#include <unistd.h>

#include "FakeGril.h"
#include "FakeLeica.h"
#include "FakeNavcom.h"
#include "FakeReceiver.h"

namespace {
volatile std::sig_atomic_t stopRequested = 0;
void onSignal(int) { stopRequested = 1; }
}  // namespace

namespace {

// Links PATH to the slave, prints the slave path, and waits for SIGINT or SIGTERM.
void serve(const std::string& slavePath, const std::string& link) {
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    if (!link.empty()) {
        ::unlink(link.c_str());
        if (::symlink(slavePath.c_str(), link.c_str()) != 0) std::perror("symlink");
    }
    std::cout << slavePath << std::endl;
    while (!stopRequested) ::usleep(100 * 1000);
    if (!link.empty()) ::unlink(link.c_str());
}

int runNavcom(int argc, char** argv, int first) {
    std::string link;
    int ggaMs = 0;
    bool ackPolls = false;
    int lateAnswerMs = 0, lateAckMs = 0;
    int behind[3] = {0, 0, 0};
    std::vector<std::string> silent;
    bool base = false;
    for (int i = first; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--link" && i + 1 < argc) link = argv[++i];
        else if (a == "--ack-polls") ackPolls = true;
        else if (a == "--late-polls" && i + 1 < argc) {
            const std::string times = argv[++i];
            lateAnswerMs = std::max(0, std::atoi(times.c_str()));
            const auto comma = times.find(',');
            lateAckMs = comma == std::string::npos ? lateAnswerMs : std::max(0, std::atoi(times.c_str() + comma + 1));
        } else if (a == "--polls-behind" && i + 1 < argc) {
            const std::string times = argv[++i];
            std::size_t at = 0;
            for (int& t : behind) {
                t = std::max(0, std::atoi(times.c_str() + at));
                at = times.find(',', at);
                if (at == std::string::npos) break;
                ++at;
            }
        } else if (a == "--silent" && i + 1 < argc) silent.push_back(argv[++i]);
        else if (a == "--base") base = true;
        else if (a == "--gga" && i + 1 < argc) ggaMs = std::max(0, std::atoi(argv[++i]));
        else {
            std::cerr << "unknown argument " << a << "\n";
            return 2;
        }
    }
    fakereceiver::FakeNavcom rx;
    if (ggaMs > 0) rx.startPeriodicGga(std::chrono::milliseconds(ggaMs));
    rx.setAcknowledgingPolls(ackPolls);
    rx.setPollTiming(std::chrono::milliseconds(lateAnswerMs), std::chrono::milliseconds(lateAckMs));
    rx.setPollsOneBehind(std::chrono::milliseconds(behind[0]), std::chrono::milliseconds(behind[1]),
                         std::chrono::milliseconds(behind[2]));
    for (const std::string& tag : silent) rx.setSilent(tag, true);
    if (base) {
        fakereceiver::FakeNavcom::BaseStation station = rx.baseStation();
        station.rtkMode = "BASECMR,0,1,3,57600,8";
        rx.setBaseStation(station);
    }
    serve(rx.slavePath(), link);
    return 0;
}

int runFamily(int argc, char** argv) {
    const std::string family = argc > 2 ? argv[2] : "";
    if (family == "navcom") return runNavcom(argc, argv, 3);
    if (family != "leica" && family != "gril") {
        std::cerr << "unknown receiver family \"" << family << "\" (leica, gril or navcom)\n";
        return 2;
    }
    std::string link;
    for (int i = 3; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--link" && i + 1 < argc) link = argv[++i];
        else {
            std::cerr << "unknown argument " << a << "\n";
            return 2;
        }
    }
    if (family == "leica") {
        fakereceiver::FakeLeica rx;
        rx.acknowledgeEveryCommand();
        serve(rx.slavePath(), link);
    } else {
        fakereceiver::FakeGril rx;
        rx.reply("print,/par/lock/elm", "RE00210\n");
        rx.reply("", "RE002%%\n");
        serve(rx.slavePath(), link);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::string(argv[1]) == "--navcom") return runNavcom(argc, argv, 2);
    if (argc >= 2 && std::string(argv[1]) == "--family") return runFamily(argc, argv);
    if (argc < 2) {
        std::cerr << "usage: fakereceiver <capture> [--link PATH] [--chunk BYTES] [--pause MS] [--loop] [--answer CMD=REPLY]\n"
                     "       fakereceiver --navcom [--link PATH] [--gga MS] [--ack-polls]\n"
                     "                             [--late-polls ANSWER_MS,ACK_MS] [--silent TAG]...\n"
                     "       fakereceiver --family leica|gril [--link PATH]\n"
                     "       fakereceiver --family navcom [--link PATH] [--gga MS] [--ack-polls]\n"
                     "                                    [--late-polls ANSWER_MS,ACK_MS] [--silent TAG]...\n";
        return 2;
    }
    std::string capture = argv[1];
    std::string link;
    std::size_t chunk = 64;
    int pauseMs = 50;
    bool loop = false;
    fakereceiver::FakeReceiver rx;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--link" && i + 1 < argc) link = argv[++i];
        else if (a == "--chunk" && i + 1 < argc) chunk = static_cast<std::size_t>(std::max(1, std::atoi(argv[++i])));
        else if (a == "--pause" && i + 1 < argc) pauseMs = std::max(0, std::atoi(argv[++i]));
        else if (a == "--loop") loop = true;
        else if (a == "--answer" && i + 1 < argc) {
            const std::string reply = argv[++i];
            const auto eq = reply.find('=');
            if (eq != std::string::npos) rx.answer(reply.substr(0, eq), reply.substr(eq + 1) + "\r\n");
        } else {
            std::cerr << "unknown argument " << a << "\n";
            return 2;
        }
    }
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    const auto bytes = fakereceiver::loadCapture(capture);
    if (!link.empty()) {
        ::unlink(link.c_str());
        if (::symlink(rx.slavePath().c_str(), link.c_str()) != 0) std::perror("symlink");
    }
    std::cout << rx.slavePath() << std::endl;
    do {
        for (std::size_t at = 0; at < bytes.size() && !stopRequested; at += chunk) {
            const std::size_t n = std::min(chunk, bytes.size() - at);
            rx.send(std::vector<std::uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin() + static_cast<std::ptrdiff_t>(at + n)));
            ::usleep(static_cast<useconds_t>(pauseMs) * 1000);
        }
    } while (loop && !stopRequested);
    if (!link.empty()) ::unlink(link.c_str());
    return 0;
}
