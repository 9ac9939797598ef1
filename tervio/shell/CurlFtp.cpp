/*
 * Lists the project folders on the FTP server and downloads the chosen one into RoadFolder. Each
 * button click builds a fresh TFtpProjectDownload from Server, with callbacks that write status
 * texts into Label1 and kilobyte progress into ProgressBar1. A refresh probes the server's UTF8
 * and MLST support, keeps the answers in utf8_ and mlst_, and fills folders_. A download hands
 * those flags back through SetFeatures instead of probing again. A download needs a listed folder,
 * and only the refresh fills folders_; showing the window starts that refresh.
 */
#include "CurlFtp.h"

#include "CurlFtpDownload.h"
#include "IniUtils.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

TFormcurlFTP::TFormcurlFTP(QWidget* parent) : QDialog(parent) {
    setObjectName("FormcurlFTP");
    setWindowTitle("FTP");
    resize(500, 420);
    auto* layout = new QVBoxLayout(this);
    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName("ListBox1");
    layout->addWidget(ListBox1);
    Label1 = new QLabel(this);
    Label1->setObjectName("Label1");
    Label1->setTextFormat(Qt::PlainText);
    Label1->setWordWrap(true);
    layout->addWidget(Label1);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName("ProgressBar1");
    ProgressBar1->setValue(0);
    layout->addWidget(ProgressBar1);
    auto* row = new QHBoxLayout;
    ButtonConnect = new QPushButton("Refresh dir list", this);
    ButtonConnect->setObjectName("ButtonConnect");
    ButtonDownloadProject = new QPushButton("Download Project", this);
    ButtonDownloadProject->setObjectName("ButtonDownloadProject");
    ButtonDisconnect = new QPushButton("Disconnect", this);
    ButtonDisconnect->setObjectName("ButtonDisconnect");
    ButtonDisconnect->setEnabled(false);
    ButtonClose = new QPushButton("Close", this);
    ButtonClose->setObjectName("ButtonClose");
    // With auto-default off, no button takes the Enter key when it gets focus.
    for (QPushButton* b : {ButtonConnect, ButtonDownloadProject, ButtonDisconnect, ButtonClose}) {
        b->setAutoDefault(false);
        row->addWidget(b);
    }
    layout->addLayout(row);
    connect(ButtonConnect, &QPushButton::clicked, this, [this] { ButtonConnectClick(); });
    connect(ButtonDownloadProject, &QPushButton::clicked, this, [this] { ButtonDownloadProjectClick(); });
    connect(ButtonClose, &QPushButton::clicked, this, &QDialog::accept);
    FtpGlobalInit();
}

void TFormcurlFTP::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // The list is read once the window is on the screen.
    if (!e->spontaneous()) QTimer::singleShot(0, this, [this] { ButtonConnectClick(); });
}

void TFormcurlFTP::Status(const std::string& text) {
    Label1->setText(QString::fromStdString(text));
    // The transfers block the event loop, so waiting paint events are run here to update the label
    // and the bar. User input is held back, so no click starts a second transfer in the meantime.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TFormcurlFTP::Progress(int64_t total, int64_t done) {
    // The bar counts kilobytes, so that large files stay within its range.
    if (total <= 0) return;   // nothing to show until the size is known
    // The +1 keeps the maximum at least 1 for files under 1 KB. A total of 5000 bytes gives a
    // maximum of 5, and 5000 bytes done gives a value of 4.
    ProgressBar1->setMaximum(static_cast<int>(std::min<int64_t>(total / 1024 + 1, INT32_MAX)));
    ProgressBar1->setValue(static_cast<int>(std::min<int64_t>(done / 1024, INT32_MAX)));
}

void TFormcurlFTP::ButtonConnectClick() {
    ListBox1->clear();
    TFtpProjectDownload d(Server, [this](const std::string& s) { Status(s); },
                          [this](int64_t total, int64_t done) { Progress(total, done); });
    d.Probe();
    utf8_ = d.Utf8();
    mlst_ = d.Mlst();
    // ListFolders clears folders_ before listing, so on failure the list stays empty and a
    // download click finds no row.
    if (d.ListFolders(folders_))
        for (const std::string& f : folders_) ListBox1->addItem(QString::fromStdString(LocalName(f)));
    ProgressBar1->setValue(0);
}

void TFormcurlFTP::ButtonDownloadProjectClick() {
    const int row = ListBox1->currentRow();
    // currentRow is -1 when nothing is selected.
    if (row < 0 || row >= static_cast<int>(folders_.size())) return;
    TFtpProjectDownload d(Server, [this](const std::string& s) { Status(s); },
                          [this](int64_t total, int64_t done) { Progress(total, done); });
    d.SetFeatures(utf8_, mlst_);
    d.Download(folders_[static_cast<size_t>(row)], RoadFolder);
    ProgressBar1->setValue(0);
}
