// Opening the fake receiver's pseudo-terminal in a test. The kernel hands out the lowest free
// pseudo-terminal number, and a receiver library in another test process whose own fake has gone
// keeps reopening its old path for a while; when it takes our new terminal of that number first,
// our open finds the port locked. The test then moves to a fresh pseudo-terminal.
#pragma once
#include <cstdlib>
#include <memory>

#include "FakeNavcom.h"

namespace vexatest {

// Calls open() (which gives a device handle, 0 on failure) until it opens, at most three times,
// with a new fake (listed in SATIO_EXTRA_PORTS) before each further try.
template <class Open>
int openFresh(std::unique_ptr<fakereceiver::FakeNavcom>& rx, Open&& open) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (const int device = open(); device > 0) return device;
        // The new one is made before the taken one is freed, so it gets another number.
        auto next = std::make_unique<fakereceiver::FakeNavcom>();
        rx.swap(next);
        ::setenv("SATIO_EXTRA_PORTS", rx->slavePath().c_str(), 1);
    }
    return 0;
}

}  // namespace vexatest
