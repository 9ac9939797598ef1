// The window "VexaNet output streams (ntrip)": the NTRIP output streams of "ntripserver.ini", each
// startable and stoppable, with the selected stream's status and message statistics once a second.
// A view on the GUI thread (widgets only) and a controller on the tool thread, which owns the
// streams. Closing the window only hides it; the streams run until the tool ends.
#pragma once
#include <QListWidget>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ServerInfo.h"
#include "ToolUi.h"

namespace vexacfg {

class GuiLink;
class SatioHelper;

class TMPNtripServerView : public QWidget {
    Q_OBJECT
public:
    explicit TMPNtripServerView(QWidget* owner);

    // GUI thread only.
    void SetNames(const QStringList& names);   // the first one highlighted
    void AddName(const QString& name);         // at the end, the highlight unchanged
    void RemoveHighlighted();
    QString Highlighted() const;               // empty when nothing is highlighted
    void SetMessages(const QStringList& lines);

signals:
    void buttonClicked(int button);   // 1 "Add new" ... 5 "Disconnect"
    void shown();
    void hidden();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QListWidget* list_;
    QListWidget* messages_;
};

// What the server settings dialog shows and gives back.
struct ServerDialogFields {
    QString name;
    bool nameEnabled = true;
    QString host;
    QString port;
    QString mountpoint;
    QString password;
    int correction = 0;   // combo box index
    bool autoConnect = false;
};

class TMPNtripServerForm : public QObject {
    Q_OBJECT
public:
    TMPNtripServerForm(SatioHelper& device, ToolUi& ui, std::shared_ptr<GuiLink> link, TMPNtripServerView* view,
                       std::string iniPath = NtripServerIniPath());
    // Stops every stream.
    ~TMPNtripServerForm() override;

    // Connects to the view (queued) and starts waiting for the receiver.
    void Attach();
    // The menu command: shows the window.
    void Show();

    // Format of a combo box index and back.
    static std::uint16_t FormatOfIndex(int index);
    static int IndexOfFormat(std::uint16_t format);
    static QString FormatCaption(std::uint16_t format);
    // The identity sent as Receiver-Info.
    std::string QueryReceiverInfo();
    bool IsNameUnused(const std::string& name) const;
    void LoadServers();

    void Timer1Timer();
    void Timer2Timer();
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void Button5Click();
    void FormShow();
    void FormClose();

private:
    ServerInfo* select();
    std::unique_ptr<NtripServerThread> startStream(const ServerInfo& entry);
    std::optional<ServerDialogFields> runDialog(const ServerDialogFields& in);
    // Checks the dialog's fields; shows why they cannot be stored.
    bool acceptable(const ServerDialogFields& f, bool newName);
    void take(ServerInfo& entry, const ServerDialogFields& f);
    void save(const ServerInfo& entry);

    SatioHelper& device_;
    ToolUi& ui_;
    std::shared_ptr<GuiLink> link_;
    TMPNtripServerView* const view_;
    std::string iniPath_;
    std::string ReceiverInfo;
    NtripServerThread* SelectedThread = nullptr;
    ServerInfo* SelectedServer = nullptr;
    std::vector<std::unique_ptr<ServerInfo>> Servers;
    QTimer timer1_;
    QTimer timer2_;
};

}  // namespace vexacfg
