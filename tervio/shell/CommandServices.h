// What the main window's commands need of the desktop: starting a program, opening a file with
// its application, raising a running program's window by its title, playing a sound and sending
// the window-switch keys. The window tests put fakes in their place.
#pragma once
#include "CommandRules.h"

#include <memory>
#include <string>
#include <vector>

class QWidget;

class IProgramStarter {
public:
    virtual ~IProgramStarter() = default;
    // Starts a program with an argument list, detached and without a shell.
    virtual bool Start(const std::string& program, const std::vector<std::string>& args) = 0;
    // Opens a file with the desktop's application for it.
    virtual bool Open(const std::string& path) = 0;
    // Opens a text file in a text editor that shows a window of its own. False when none could be
    // started; `failed` then names the editor that was found but did not start (empty when none
    // was found).
    virtual bool Edit(const std::string& path, std::string& failed) = 0;
};

class IWindowRaiser {
public:
    virtual ~IWindowRaiser() = default;
    // Brings the top-level window with this exact title to the front; false when there is none.
    virtual bool Raise(const std::string& title) = 0;
};

class ISoundPlayer {
public:
    virtual ~ISoundPlayer() = default;
    // Plays a wave file; a missing or unplayable file, or no audio device, is ignored.
    virtual void Play(const std::string& file) = 0;
};

class ISwitchKeys {
public:
    virtual ~ISwitchKeys() = default;
    virtual void Send(const std::vector<TSwitchKey>& keys) = 0;
};

struct TCommandServices {
    std::unique_ptr<IProgramStarter> Programs;
    std::unique_ptr<IWindowRaiser> Windows;
    std::unique_ptr<ISoundPlayer> Sounds;
    std::unique_ptr<ISwitchKeys> Keys;
};

// The desktop's own: QProcess and QDesktopServices (a text file to edit goes to the desktop's
// application for it where a desktop session runs, else to the first graphical text editor on
// PATH), the X11 active-window request (nothing found where there is no X display), QSoundEffect,
// and key sending that only logs (there is no portable way to drive the desktop's window switcher).
TCommandServices DesktopCommandServices();

// Whether a window manager runs on the X display: an EWMH manager names its check window on the
// root window. False where there is no X display.
bool X11WindowManagerRunning();

// Maximises a top-level window, shown or not yet shown. Where the program runs alone on its X
// display (in-cab terminals often run it kiosk-style, without a window manager), nobody acts on
// the request, so the window then takes the whole screen itself.
void ShowMaximizedOnScreen(QWidget* window);
