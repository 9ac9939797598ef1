// The operator's own pointer and keyboard on the X display: events made by the X server itself
// (XTest), which reach whatever window is on top at that point of the screen, as a real click or
// key press does; a window hidden under another one gets nothing.
#pragma once
#include <QPoint>

#include <string>

namespace xpointer {

// False when the display or its XTest extension cannot be had.
bool available();
// Moves the pointer to `global` (screen coordinates) and clicks the left button there.
bool click(QPoint global);
// Presses and releases the key named as X names it ("Return", "Escape").
bool key(const std::string& keysym);
// The window the X server gives the keyboard to now (0 when none).
unsigned long keyboardWindow();
// Takes away the marks a window manager leaves on the root window (_NET_SUPPORTING_WM_CHECK,
// _NET_SUPPORTED and the like), for one that ended without taking them away itself.
void forgetWindowManager();

}  // namespace xpointer
