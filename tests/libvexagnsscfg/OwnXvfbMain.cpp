// main() of the tool's screen tests, on an Xvfb of this process's own (PrivateXvfb.h). Without Xvfb
// every case skips (ownDisplay() is false). A case named for an in-cab screen ("/800x600" at the end
// of its name), run alone as ctest runs each case, gets an Xvfb of that size; the others 1280 x 1024.
#include "OwnXvfb.h"

#include "PrivateXvfb.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

namespace {

bool displayStarted = false;

// The screen asked for by the one case a "--gtest_filter" names.
std::string screenOf(int argc, char** argv) {
    static const char kFilter[] = "--gtest_filter=";
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], kFilter, sizeof kFilter - 1) != 0) continue;
        const std::string filter = argv[i] + sizeof kFilter - 1;
        const std::size_t slash = filter.rfind('/');
        if (slash == std::string::npos) break;
        const std::string size = filter.substr(slash + 1);
        const std::size_t cross = size.find('x');
        const auto digits = [](const std::string& t) {
            return !t.empty() && t.size() <= 4 && std::all_of(t.begin(), t.end(), [](unsigned char c) { return std::isdigit(c); });
        };
        if (cross != std::string::npos && digits(size.substr(0, cross)) && digits(size.substr(cross + 1))) return size + "x24";
    }
    return kDefaultXvfbScreen;
}

}  // namespace

bool ownDisplay() { return displayStarted; }

int main(int argc, char** argv) {
    const std::string screen = screenOf(argc, argv);
    return RunTestsOnPrivateXvfb(argc, argv, displayStarted, {}, {}, screen);
}
