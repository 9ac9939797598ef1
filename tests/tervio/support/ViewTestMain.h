// Window tests that draw in real OpenGL views: they run under X (Xvfb in scripts/test) and skip
// without a display. ViewTestMain.cpp holds their main().
#pragma once

// True when an X display is named.
bool haveDisplay();
