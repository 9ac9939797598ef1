// main() of the tool's screen tests, on an Xvfb of this process's own (PrivateXvfb.h). Without Xvfb
// every case skips (ownDisplay() is false). A case named for an in-cab screen ("/800x600" at the end
// of its name), run alone as ctest runs each case, gets an Xvfb of that size (XvfbScreenOf); the
// others 1280 x 1024.
#include "OwnXvfb.h"

#include "PrivateXvfb.h"

#include <string>

namespace {

bool displayStarted = false;

}  // namespace

bool ownDisplay() { return displayStarted; }

int main(int argc, char** argv) {
    const std::string screen = XvfbScreenOf(argc, argv);
    return RunTestsOnPrivateXvfb(argc, argv, displayStarted, {}, {}, screen);
}
