// OpenGL drawing of the fast scene objects. Call RegisterFastObjectDrawers() once, before the
// first view draws.
#pragma once

void RegisterFastObjectDrawers();
