// The FTP download window "FTP": the project folders on the organisation's server and the download
// of one of them into the machine's road folder. Every transfer runs with libcurl's time-outs, so a
// silent server ends it with an error text in the window.
#pragma once
#include "FtpTransfer.h"

#include <QDialog>

#include <string>
#include <vector>

class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;

class TFormcurlFTP : public QDialog {
    Q_OBJECT
public:
    explicit TFormcurlFTP(QWidget* parent = nullptr);

    // The server and the folder the projects go into; read when the window is shown.
    TFtpParams Server;
    std::string RoadFolder;

    void ButtonConnectClick();
    void ButtonDownloadProjectClick();

    QListWidget* ListBox1;
    QLabel* Label1;
    QProgressBar* ProgressBar1;
    QPushButton* ButtonConnect;
    QPushButton* ButtonDownloadProject;
    QPushButton* ButtonDisconnect;
    QPushButton* ButtonClose;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void Status(const std::string& text);
    void Progress(int64_t total, int64_t done);
    bool utf8_ = false, mlst_ = false;
    std::vector<std::string> folders_;   // the server's names, in the list's order
};
