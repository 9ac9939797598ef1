#include "ToolSession.h"

#include <QApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QSocketNotifier>
#include <QThread>
#include <cerrno>
#include <poll.h>
#include <atomic>
#include <cstdint>
#include <memory>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>

#include "AboutDialog.h"
#include "GuiToolUi.h"
#include "MultiStreamConfig.h"
#include "NtripServerForm.h"
#include "Log.h"
#include "Progressbar.h"
#include "Satiohelper.h"
#include "ToolPlacement.h"
#include "ToolWindows.h"
#include "rtkstatus.h"
#include "terminal.h"
#include "VexaBaseConfig.h"

namespace vexacfg {

namespace {

constexpr const char* kModule = "vexagnsscfg";

// One tool at a time: a second run would take the first one's windows and receiver.
std::atomic<bool> g_open{false};

QApplication* guiApplication() { return qobject_cast<QApplication*>(QCoreApplication::instance()); }

// The tool thread's whole life.
void runTool(bool hooked, int device, int doneFd) {
    {
        QEventLoop loop;   // gives this thread its event dispatcher before any timer is made
        auto helper = std::make_unique<SatioHelper>();
        if (hooked) helper->HookDevice(device);

        auto link = std::make_shared<GuiLink>();
        MainView* view = nullptr;
        TMPNtripServerView* streamsView = nullptr;
        // Hidden until its controller listens. When the host quits while the tool is open, the
        // windows go at once on the GUI thread and the run ends without calling there again.
        link->Run([&view, &streamsView, &loop, link] {
            view = new MainView;
            streamsView = new TMPNtripServerView(view);   // hidden until its menu item; goes with the window
            QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, view, [view, &loop, link] {
                link->SetGone();
                delete view;
                QMetaObject::invokeMethod(&loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
            });
        });
        if (view) {
            GuiToolUi ui(view, link);
            {
                auto controller = std::make_unique<MainController>(*helper, ui, hooked, [&loop] { loop.quit(); });
                // The other windows, made with the main window and hidden until they are used. Their
                // views belong to the main view and go with it.
                ToolWindows windows;
                std::unique_ptr<ProgressController> progress;
                windows.Provide(ToolWindow::Progressor, {[&] {
                    ProgressView* pv = nullptr;
                    link->Run([&pv, view] { pv = new ProgressView(view); });
                    if (!pv) return;
                    progress = std::make_unique<ProgressController>(
                        [link, pv](ProgressState state) { link->Post([pv, state] { pv->Apply(state); }); },
                        [link, pv](bool visible) { link->Post([pv, visible] { pv->setVisible(visible); }); });
                    controller->SetProgress(progress.get());
                }, [&] {
                    controller->SetProgress(nullptr);
                    progress.reset();
                }});
                std::unique_ptr<TerminalController> terminal;
                windows.Provide(ToolWindow::Terminal, {[&] {
                    TerminalView* tv = nullptr;
                    link->Run([&tv, view] { tv = new TerminalView(view); });
                    if (!tv) return;
                    terminal = std::make_unique<TerminalController>(*helper, [link, tv](int type, QByteArray bytes) {
                        link->Post([tv, type, bytes] { tv->ShowMessage(type, bytes); });
                    });
                    terminal->Attach(tv);
                    controller->SetWindowOpener(QStringLiteral("erminaali1"), [link, tv] {
                        link->Post([tv] { BringUp(tv); });
                    });
                }, [&] { terminal.reset(); }});
                std::unique_ptr<TRtkStatusForm> rtk;
                windows.Provide(ToolWindow::RtkStatus, {[&] {
                    TRtkStatusView* rv = nullptr;
                    link->Run([&rv, view] { rv = new TRtkStatusView(view); });
                    if (!rv) return;
                    rtk = std::make_unique<TRtkStatusForm>(*helper, [link, rv](RtkTexts texts) {
                        link->Post([rv, texts = std::move(texts)] { rv->Apply(texts); });
                    });
                    rtk->Attach(rv);
                    controller->SetWindowOpener(QStringLiteral("RTKstatus1"), [link, rv] {
                        link->Post([rv] { BringUp(rv); });
                    });
                }, [&] { rtk.reset(); }});
                // The output streams: modal, and the position poller rests while the window is open,
                // so that its acknowledgements cannot answer the window's commands.
                std::unique_ptr<GuiToolUi> outputUi;
                std::unique_ptr<TMultiStreamConfigform> outputs;
                windows.Provide(ToolWindow::MultiStreamConfig, {[&] {
                    TMultiStreamConfigView* ov = nullptr;
                    link->Run([&ov, view] { ov = new TMultiStreamConfigView(view); });
                    if (!ov) return;
                    outputUi = std::make_unique<GuiToolUi>(ov, link);
                    auto resume = std::make_shared<bool>(false);
                    MainController* c = controller.get();
                    outputs = std::make_unique<TMultiStreamConfigform>(*helper, *outputUi, link, ov, [c, resume] {
                        if (*resume) c->StartPoller();
                        *resume = false;
                    });
                    outputs->Attach();
                    controller->SetWindowOpener(QStringLiteral("Muokkaalhteviviestej1"), [c, resume, o = outputs.get()] {
                        *resume = *resume || c->PollerRunning();
                        c->StopPoller();
                        o->Show();
                    });
                }, [&] {
                    outputs.reset();
                    outputUi.reset();
                }});
                std::unique_ptr<GuiToolUi> aboutUi;
                std::unique_ptr<TAboutForm> about;
                windows.Provide(ToolWindow::About, {[&] {
                    TAboutView* av = nullptr;
                    link->Run([&av, view] { av = new TAboutView(view); });
                    if (!av) return;
                    aboutUi = std::make_unique<GuiToolUi>(av, link);
                    about = std::make_unique<TAboutForm>(*helper, *aboutUi, [link, av] {
                        link->Post([av] {
                            av->setWindowModality(Qt::WindowModal);
                            av->show();
                            av->raise();
                        });
                    });
                    controller->SetWindowOpener(QStringLiteral("ietoja1"), [f = about.get()] { f->FormShow(); });
                }, [&] {
                    about.reset();
                    aboutUi.reset();
                }});
                windows.MakeAll();
                GuiToolUi streamsUi(streamsView, link);
                auto streams = std::make_unique<TMPNtripServerForm>(*helper, streamsUi, link, streamsView);
                link->Run([view, c = controller.get(), st = streams.get()] {
                    c->Attach(view);
                    QObject::connect(view, &MainView::menuCommand, st, [st](const QString& item) {
                        if (item == QLatin1String("VexaNetpalvelin1")) st->Show();
                    }, Qt::QueuedConnection);
                    view->show();
                });
                controller->Shown();
                streams->Attach();
                loop.exec();
                streams.reset();   // the streams stop while the receiver is still there
                // Close handler, then the other windows and the controllers: the hook goes (or the
                // port closes) and every thread of the tool stops before the wrapper is destroyed.
                controller->CloseHandler();
                windows.DestroyAll();
            }
            helper.reset();
            // The windows go last, with whatever they still had queued.
            link->Run([view, link] {
                link->SetGone();
                delete view;
            });
        }
    }
    platform::debugLog(kModule, "tool run ended");
    g_open.store(false);
    const std::uint64_t one = 1;
    if (::write(doneFd, &one, sizeof one) != static_cast<ssize_t>(sizeof one))
        platform::warnLog(kModule, "the end of the tool run could not be signalled");
}

}  // namespace

void ToolSession::Run() {
    std::thread run;
    const int fd = start(false, 0, &run);
    if (fd < 0) return;
    if (QThread::currentThread() == QCoreApplication::instance()->thread()) {
        // The caller is the GUI thread: it goes on serving the windows until the run has ended.
        QEventLoop wait;
        QSocketNotifier ended(fd, QSocketNotifier::Read);
        QObject::connect(&ended, &QSocketNotifier::activated, &wait, &QEventLoop::quit);
        wait.exec();
    } else {
        pollfd p{fd, POLLIN, 0};
        while (::poll(&p, 1, -1) < 0 && errno == EINTR) {}
    }
    run.join();
    ::close(fd);
}

bool ToolSession::IsOpen() { return g_open.load(); }

int ToolSession::Start(bool hooked, int device) { return start(hooked, device, nullptr); }

int ToolSession::start(bool hooked, int device, std::thread* keep) {
    if (!guiApplication()) return -1;
    if (g_open.exchange(true)) {
        platform::debugLog(kModule, "the tool is already open; no second run");
        return -1;
    }
    const int fd = ::eventfd(0, EFD_CLOEXEC);
    if (fd < 0) {
        g_open.store(false);
        return -1;
    }
    try {
        std::thread run(runTool, hooked, device, fd);
        if (keep) *keep = std::move(run);
        else run.detach();
    } catch (const std::exception&) {
        ::close(fd);
        g_open.store(false);
        return -1;
    }
    return fd;
}

}  // namespace vexacfg
