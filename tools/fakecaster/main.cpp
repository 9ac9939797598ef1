// The fake NTRIP caster as a program, for the demo and for trying a client by hand:
//   fakecaster [--port N] [--mount NAME] [--user U --password P] [--gga] [--capture FILE]
//              [--period MS] [--failure none|refuse|stall|drop] [--drop-after BYTES]
// Listens on 127.0.0.1 until SIGINT or SIGTERM; prints the port, and on exit the GGA lines received.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "FakeCaster.h"

namespace {
int usage() {
    std::fprintf(stderr,
                 "usage: fakecaster [--port N] [--mount NAME] [--user U --password P] [--gga] [--capture FILE]\n"
                 "                  [--period MS] [--failure none|refuse|stall|drop] [--drop-after BYTES]\n");
    return 2;
}
}  // namespace

int main(int argc, char** argv) {
    fakecaster::CasterConfig config;
    config.replayPeriodMs = 1000;
    try {
        for (int i = 1; i < argc; ++i) {
            const std::string arg = argv[i];
            auto value = [&]() -> std::string {
                if (i + 1 >= argc) throw std::invalid_argument(arg + " needs a value");
                return argv[++i];
            };
            if (arg == "--port") config.port = static_cast<std::uint16_t>(std::stoi(value()));
            else if (arg == "--mount") config.mountpoint = value();
            else if (arg == "--user") config.user = value();
            else if (arg == "--password") config.password = value();
            else if (arg == "--gga") config.wantsGga = true;
            else if (arg == "--capture") config.replay = fakecaster::FakeCaster::loadCapture(value());
            else if (arg == "--period") config.replayPeriodMs = std::stoi(value());
            else if (arg == "--drop-after") config.dropAfterBytes = std::stoul(value());
            else if (arg == "--failure") {
                if (!fakecaster::parseFailure(value(), config.failure)) return usage();
            } else return usage();
        }
        sigset_t signals;
        sigemptyset(&signals);
        sigaddset(&signals, SIGINT);
        sigaddset(&signals, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &signals, nullptr);  // before the caster's thread starts

        fakecaster::FakeCaster caster(config);
        std::printf("fakecaster listening on 127.0.0.1:%u, mountpoint %s\n", caster.port(), config.mountpoint.c_str());
        std::fflush(stdout);
        int received;
        sigwait(&signals, &received);
        for (const std::string& line : caster.ggaLines()) std::printf("GGA %s\n", line.c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "fakecaster: %s\n", e.what());
        return 1;
    }
    return 0;
}
