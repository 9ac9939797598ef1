// The project's messages: the watcher's "Project file(s) updated" dialog with its reload offer,
// and Project > "Project changelog" with every message of the project.
#include "Main.h"

#include "IniUtils.h"
#include "KartF.h"
#include "MainState.h"
#include "SettingsRecord.h"
#include "TerrainForm.h"
#include "WindowStacking.h"

#include <QAction>
#include <QDialog>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// A dialog frame on top of the main window, centred on it: the text (always plain) and its buttons.
QDialog* MessageDialog(QWidget* parent, const QString& title, const std::vector<std::string>& lines) {
    auto* d = new QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint);
    d->setWindowTitle(title);
    d->resize(600, 400);
    CentreWhenShown(d, TCentreOn::MainWindow);
    auto* layout = new QVBoxLayout(d);
    auto* memo = new QPlainTextEdit(d);
    memo->setObjectName("Memo1");
    memo->setReadOnly(true);
    QString text;
    for (const std::string& l : lines) text += QString::fromStdString(l).replace("\r\n", "\n") + "\n";
    memo->setPlainText(text);
    layout->addWidget(memo);
    return d;
}

QPushButton* AddButton(QDialog* d, const QString& caption, const char* name) {
    auto* b = new QPushButton(caption, d);
    b->setObjectName(name);
    d->layout()->addWidget(b);
    return b;
}

}  // namespace

void TMainForm::CreateProjectMessages() {
    MessagesWatcher = std::make_unique<TMessagesLogWatcher>(
        MessagesPeriodMs,
        [this](TMessageOffer offer) {
            // The watcher does not wait here: it waits for Done, which the dialog's end calls.
            QMetaObject::invokeMethod(this, [this, offer = std::move(offer)]() mutable { ShowProjectMessages(std::move(offer)); },
                                      Qt::QueuedConnection);
        },
        MessagesFirstDelayMs);
    for (QAction* a : menuBar()->actions())
        if (a->menu() && a->text() == "&Project") {
            ProjectChangelog1 = a->menu()->addAction("Project changelog");
            ProjectChangelog1->setObjectName("ProjectChangelog1");
            connect(ProjectChangelog1, &QAction::triggered, this, [this] { ProjectChangelog1Click(); });
        }
}

void TMainForm::ShowProjectMessages(TMessageOffer offer) {
    QDialog* d = MessageDialog(this, "Project file(s) updated", offer.Scan.Lines);
    d->setObjectName("TProjectMessageDlg");
    QPushButton* ok = AddButton(d, "OK, reload project files", "ButtonOK");
    QPushButton* later = AddButton(d, "Remaind later", "ButtonLater");
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, d, &QDialog::accept);
    connect(later, &QPushButton::clicked, d, &QDialog::reject);
    const bool confirmed = d->exec() == QDialog::Accepted;
    delete d;
    if (confirmed && MainState().Closing == 0) {
        if (!offer.FirstScan && KartaForm) {
            // The drawings of the old files go with them.
            if (Terrain) Terrain->ClearDXFDrawings();
            KartaForm->ReadFiles();
            DesignLoaded();
        }
        if (offer.Scan.Newest != 0) WriteLastTimeStamp(offer.Folder, offer.Scan.Newest);
    }
    if (offer.Done) offer.Done();
}

void TMainForm::ProjectChangelog1Click() {
    KeyClick();
    std::string folder = KartaForm ? KartaForm->ProjectFolderPath() : std::string();
    if (folder.empty()) folder = MainSettings().LastFilePath;
    QDialog* d = MessageDialog(this, "Project changelog", LoadHistory(folder));
    d->setObjectName("TProjHistory");
    QPushButton* close = AddButton(d, "Close", "ButtonClose");
    connect(close, &QPushButton::clicked, d, &QDialog::accept);
    d->exec();
    delete d;
}
