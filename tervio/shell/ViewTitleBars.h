// The child windows of the main window keep their own title bar, with its minimise, restore and
// close buttons, when they are maximised. Left to itself the view area hands those buttons to the
// menu bar's right corner and hides what stands there: the level button, which the operator must
// find at the right end of the menu bar whatever the state of the views.
#pragma once

class QMdiArea;

// For every child window the area holds now; called before any of them is maximised.
void KeepTitleBarsWhenMaximised(QMdiArea& area);
