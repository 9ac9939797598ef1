// The tool's windows as its screen tests open and close them: the menu entry, or the window and
// button, that opens each, where it comes up and the control that closes it. Shared by the tests
// of the tool on its own and of the tool lent a receiver by the program.
#pragma once
#include <QAbstractButton>
#include <QApplication>
#include <QString>
#include <QWidget>

#include <algorithm>
#include <iterator>
#include <string>

namespace toolscreen {

// Centred on the desktop (the progress window too: the tool takes no input while it is shown); clear
// of the tool's menus that it leaves usable, and of the controls of the tool's windows where the
// screen has the room, nearest the desktop's middle; or on the window that opened it.
enum class Place { Desktop, OffMenus, Owner };
enum class Close { Control, Itself };   // by its own control and Escape, or when its work is done

struct Row {
    const char* what;
    const char* item;     // the tool's menu entry
    const char* owner;    // the window whose `via` button opens it; nullptr: the entry opens it
    const char* via;      // "file": the profile typed into the file dialog, then its "Open"
    const char* window;   // its object name
    Place place;
    Close close;
    const char* control;  // its close control
};

inline constexpr Row kRows[] = {
    {"terminal", "erminaali1", nullptr, nullptr, "TerminalForm", Place::OffMenus, Close::Control, "CloseButton"},
    {"NTRIP output streams", "VexaNetpalvelin1", nullptr, nullptr, "MPNtripServerForm", Place::OffMenus, Close::Control,
     "CloseButton"},
    {"NTRIP server settings", "VexaNetpalvelin1", "MPNtripServerForm", "Button1", "ServerInputForm", Place::Desktop,
     Close::Control, "Button2"},
    {"RTK diagnostics", "RTKstatus1", nullptr, nullptr, "RtkStatusForm", Place::OffMenus, Close::Control, "CloseButton"},
    {"version", "ietoja1", nullptr, nullptr, "AboutForm", Place::Desktop, Close::Control, "CloseButton"},
    {"output streams", "Muokkaalhteviviestej1", nullptr, nullptr, "MultiStreamConfigform", Place::Desktop,
     Close::Control, "CloseButton"},
    {"message configurator", "Muokkaalhteviviestej1", "MultiStreamConfigform", "Button1", "MsgInputForm", Place::Owner,
     Close::Control, "Button2"},
    {"navigation settings", "Muokkaaasetuksia1", nullptr, nullptr, "ReceiverSettings", Place::Owner, Close::Control,
     "Button2"},
    {"profile file", "Siirralustustiedosto1", nullptr, nullptr, "QFileDialog", Place::Owner, Close::Control, "Cancel"},
    {"progress", "Siirralustustiedosto1", "QFileDialog", "file", "Progressor", Place::Desktop, Close::Itself, nullptr},
    {"serial port", "Sarjaporttiasetukset1", nullptr, nullptr, "SerialSetup", Place::Desktop, Close::Control, "BitBtn2"},
};

// The row of the window named `window` that the tool's menus open themselves.
inline const Row& menuRow(const char* window) {
    return *std::find_if(std::begin(kRows), std::end(kRows), [&](const Row& r) { return std::string(r.window) == window && !r.owner; });
}
// The row of the window named `window`, however it is opened.
inline const Row& rowOf(const std::string& window) {
    return *std::find_if(std::begin(kRows), std::end(kRows), [&](const Row& r) { return r.window == window; });
}

// The window named `name` while it is shown.
inline QWidget* shownWindow(const char* name) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String(name) && w->isVisible()) return w;
    return nullptr;
}

// The button of `w` named `name`, or captioned so (standard buttons carry no name).
inline QAbstractButton* button(QWidget* w, const char* name) {
    if (auto* b = w->findChild<QAbstractButton*>(QString::fromLatin1(name))) return b;
    for (auto* b : w->findChildren<QAbstractButton*>())
        if (b->isVisible() && b->text().remove(QLatin1Char('&')) == QLatin1String(name)) return b;
    return nullptr;
}

}  // namespace toolscreen
