#pragma once
// Whether this test process runs on an Xvfb of its own (OwnXvfbMain.cpp).
bool ownDisplay();
