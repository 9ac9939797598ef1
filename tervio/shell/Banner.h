// The main window's banner picture, which the full-window choosers show at their top.
#pragma once
#include <QPixmap>

// 400 by 88 pixels: the program's name and line of work on black.
QPixmap MainBannerPicture();
