// main() of the tool's screen tests, on an Xvfb of this process's own (PrivateXvfb.h). Without Xvfb
// every case skips (ownDisplay() is false).
#include "OwnXvfb.h"

#include "PrivateXvfb.h"

namespace {

bool displayStarted = false;

}  // namespace

bool ownDisplay() { return displayStarted; }

int main(int argc, char** argv) { return RunTestsOnPrivateXvfb(argc, argv, displayStarted); }
