// The main window's export of collected points: Project > "Export Collected Points" shows the
// export form over the window while the main timer stands still.
#include "Main.h"

#include "ExportLogPoints.h"
#include "IniUtils.h"
#include "MainState.h"
#include "SplashForm.h"

#include <QMenu>
#include <QMenuBar>

// The export form gets its folder, context, point number and upload through callbacks, then two
// items go into each top-level menu captioned exactly "&Project"; if there is none, no item is
// added.
void TMainForm::CreateExportForm() {
    ExportLogPoints = new TExportLogPoints(this);
    ExportLogPoints->ProjectFolder = [this] { return PointLogFolder(); };
    ExportLogPoints->ExportContext = [this] { return ExportContext(); };
    ExportLogPoints->PointNo = [] { return MainState().PointNo; };
    ExportLogPoints->StartUpload = [this](const TFtpParams& p, std::function<void(const TFtpUploadResult&)> done) {
        StartFtpUpload(p, std::move(done));
    };
    ExportLogPoints->MainTimer = TimerMain;
    for (QAction* a : menuBar()->actions())
        if (a->menu() && a->text() == "&Project") {
            SaveCollectedPoints1 = a->menu()->addAction("Export Collected Points");
            SaveCollectedPoints1->setObjectName("SaveCollectedPoints1");
            connect(SaveCollectedPoints1, &QAction::triggered, this, [this] { SaveCollectedPoints1Click(); });
            ExportCollectedPoints21 = a->menu()->addAction("Export Collected Points 2");
            ExportCollectedPoints21->setObjectName("ExportCollectedPoints21");
            // The second item is hidden, so it cannot be clicked from the menu.
            ExportCollectedPoints21->setVisible(false);
            connect(ExportCollectedPoints21, &QAction::triggered, this, [this] { ExportCollectedPoints21Click(); });
        }
}

void TMainForm::SaveCollectedPoints1Click() {
    // The timer stays stopped for the whole modal run and starts again after it; the splash
    // screen, when present, is shown only during that run.
    TimerMain->stop();
    if (SplashScreen) SplashScreen->show();
    ExportLogPoints->exec();
    TimerMain->start();
    if (SplashScreen) SplashScreen->hide();
}

// A non-modal show: the main timer keeps running.
void TMainForm::ExportCollectedPoints21Click() { ExportLogPoints->show(); }
