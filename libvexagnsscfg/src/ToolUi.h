// How a controller reaches the user. Controllers run on the tool's own thread and never touch a
// widget; every call here runs on the GUI thread and returns when it is done there (a message box
// or question returns when the user has answered). Components are named by their objectName.
#pragma once
#include <QString>
#include <QStringList>
#include <array>

namespace vexacfg {

class ToolUi {
public:
    virtual ~ToolUi() = default;
    virtual void SetText(const QString& component, const QString& text) = 0;
    virtual QString Text(const QString& component) = 0;
    virtual void SetVisible(const QString& component, bool visible) = 0;
    virtual void SetEnabled(const QString& component, bool enabled) = 0;
    virtual void SetProgress(const QString& component, int value) = 0;
    virtual void Message(const QString& title, const QString& text) = 0;
    // true for OK
    virtual bool Question(const QString& title, const QString& text) = 0;
    // The chosen file, empty when cancelled; `name` is the file name the dialog proposes.
    virtual QString OpenFile(const QString& title, const QString& filter, const QString& name = QString()) = 0;
    virtual QString SaveFile(const QString& title, const QString& filter, const QString& name = QString()) = 0;
    // The port chooser over these lines; the chosen line, empty when cancelled or none was chosen.
    virtual QString ChooseSerialPort(const QStringList& lines) = 0;
    // The "Receiver settings" dialog over these signals (L1, L2, L2C, L5, GLONASS, SBAS) and
    // elevation mask; true for OK, and then both hold what the user chose.
    virtual bool EditReceiverSettings(std::array<bool, 6>& on, QString& elevation) { (void)on; (void)elevation; return false; }
    // Lists (combo boxes): their items, and the selected item's index (-1 for none). A window
    // without lists keeps these defaults.
    virtual void SetItems(const QString& component, const QStringList& items) { (void)component; (void)items; }
    virtual void SetItemIndex(const QString& component, int index) { (void)component; (void)index; }
    virtual int ItemIndex(const QString& component) { (void)component; return -1; }
};

}  // namespace vexacfg
