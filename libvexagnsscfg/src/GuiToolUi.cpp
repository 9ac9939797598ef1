/*
 * Lets a worker thread drive a Qt window. GuiLink::Post queues a function onto the application's
 * thread, and Run also waits for it; once SetGone has been called no queued function starts.
 * GuiToolUi's setters and getters find a component by object name and touch it through onGui,
 * doing nothing when it is absent. Its dialogs open window-modal without a nested event loop, and
 * the worker blocks on a promise that the dialog's finished or destroyed signal fulfils, whichever
 * comes first.
 */
#include "GuiToolUi.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QThread>

#include "Reciversettingsform.h"
#include "SerialConf.h"
#include "ToolPlacement.h"
#include <QCoreApplication>
#include <condition_variable>
#include <future>
#include <memory>

namespace vexacfg {

namespace {

// Texts are set on labels, edits, buttons, actions and windows, whichever the component is.
void setTextOf(QObject* o, const QString& text) {
    // Labels, edits and buttons are all widgets, so they are tried before the plain widget case,
    // which would otherwise set their window title.
    if (auto* l = qobject_cast<QLabel*>(o)) l->setText(text);
    else if (auto* e = qobject_cast<QLineEdit*>(o)) e->setText(text);
    else if (auto* b = qobject_cast<QAbstractButton*>(o)) b->setText(text);
    else if (auto* a = qobject_cast<QAction*>(o)) a->setText(text);
    else if (auto* w = qobject_cast<QWidget*>(o)) w->setWindowTitle(text);
}

QString textOf(QObject* o) {
    if (auto* l = qobject_cast<QLabel*>(o)) return l->text();
    if (auto* e = qobject_cast<QLineEdit*>(o)) return e->text();
    if (auto* b = qobject_cast<QAbstractButton*>(o)) return b->text();
    if (auto* a = qobject_cast<QAction*>(o)) return a->text();
    if (auto* w = qobject_cast<QWidget*>(o)) return w->windowTitle();
    return {};
}

}  // namespace

bool GuiLink::Run(std::function<void()> f) {
    struct Call {
        std::mutex m;
        std::condition_variable cv;
        bool done = false;
    };
    // Shared with the queued function, so this state outlives the call when it returns early on a
    // gone link.
    auto call = std::make_shared<Call>();
    Post([f = std::move(f), call] {
        f();
        std::lock_guard lock(call->m);
        call->done = true;
        call->cv.notify_all();
    });
    std::unique_lock lock(call->m);
    // Waits in 50 ms slices so that a SetGone, which notifies nobody, is seen within that time. If
    // Post dropped the call, done never turns true and this returns false only once the link is
    // gone.
    while (!call->done) {
        if (gone_.load()) return false;
        call->cv.wait_for(lock, std::chrono::milliseconds(50));
    }
    return true;
}

void GuiLink::Post(std::function<void()> f) {
    std::lock_guard lock(mutex_);
    QCoreApplication* app = QCoreApplication::instance();
    if (gone_.load() || !app) return;
    // shared_from_this keeps the link alive until the queued call runs, so the link must be owned
    // by a shared_ptr. f runs with mutex_ held and only on a link not gone, so once SetGone
    // returns no f is running or will start.
    QMetaObject::invokeMethod(app, [self = shared_from_this(), f = std::move(f)] {
        std::lock_guard lock(self->mutex_);
        if (!self->gone_.load()) f();
    }, Qt::QueuedConnection);
}

void GuiLink::SetGone() {
    std::lock_guard lock(mutex_);
    gone_.store(true);
}

template <class F>
void GuiToolUi::onGui(F&& f) {
    // On the GUI thread f runs at once, because queuing it and waiting would block the loop that
    // must run it. Elsewhere Run returns only when f has finished or can no longer start, so
    // lambdas that capture the caller's locals by reference stay valid.
    if (link_->Gone()) return;
    QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread()) f();
    else link_->Run(std::function<void()>(std::forward<F>(f)));
}

template <class Make>
int GuiToolUi::dialogResult(Make&& make) {
    // The dialog runs without a nested loop on the GUI thread; this thread waits for its answer.
    auto result = std::make_shared<std::promise<int>>();
    // Both finished and destroyed may fire for one dialog. This flag is read and set only on the
    // GUI thread, and it lets the first signal set the promise, since a second set_value would
    // throw.
    auto answered = std::make_shared<bool>(false);
    std::future<int> answer = result->get_future();
    link_->Post([this, make = std::forward<Make>(make), result, answered] {
        QDialog* d = make(window_);
        d->setAttribute(Qt::WA_DeleteOnClose);
        d->setWindowModality(Qt::WindowModal);
        KeepKeyboard(d);
        auto give = [result, answered](int r) {
            if (*answered) return;
            *answered = true;
            result->set_value(r);
        };
        QObject::connect(d, &QDialog::finished, d, give);
        // A dialog destroyed without finishing, such as together with its parent window, answers
        // Rejected.
        QObject::connect(d, &QObject::destroyed, [give] { give(QDialog::Rejected); });
        d->open();
    });
    return link_->Wait(answer, static_cast<int>(QDialog::Rejected));
}

void GuiToolUi::SetText(const QString& component, const QString& text) {
    onGui([&] {
        if (window_->objectName() == component) window_->setWindowTitle(text);
        else if (QObject* o = window_->findChild<QObject*>(component)) setTextOf(o, text);
    });
}

QString GuiToolUi::Text(const QString& component) {
    // Stays empty when the link is gone or no component has that name.
    QString text;
    onGui([&] {
        if (window_->objectName() == component) text = window_->windowTitle();
        else if (QObject* o = window_->findChild<QObject*>(component)) text = textOf(o);
    });
    return text;
}

void GuiToolUi::SetVisible(const QString& component, bool visible) {
    // Unlike SetText and SetEnabled, the window itself is not matched by name here; a widget is
    // looked for before an action.
    onGui([&] {
        if (auto* w = window_->findChild<QWidget*>(component)) w->setVisible(visible);
        else if (auto* a = window_->findChild<QAction*>(component)) a->setVisible(visible);
    });
}

void GuiToolUi::SetEnabled(const QString& component, bool enabled) {
    onGui([&] {
        if (window_->objectName() == component) window_->setEnabled(enabled);
        else if (auto* w = window_->findChild<QWidget*>(component)) w->setEnabled(enabled);
        else if (auto* a = window_->findChild<QAction*>(component)) a->setEnabled(enabled);
    });
}

bool GuiToolUi::EditReceiverSettings(std::array<bool, 6>& on, QString& elevation) {
    struct Choice {
        bool ok = false;
        std::array<bool, 6> on{};
        QString elevation;
    };
    auto result = std::make_shared<std::promise<Choice>>();
    auto answered = std::make_shared<bool>(false);
    auto answer = result->get_future();
    // Captures copies of the window pointer and the current settings, so the queued call does not
    // use this object.
    link_->Post([window = window_, on, elevation, result, answered] {
        auto* d = new TReceiverSettings(window);
        d->SetSignals(on);
        d->SetElevation(elevation);
        d->setAttribute(Qt::WA_DeleteOnClose);
        d->setWindowModality(Qt::WindowModal);
        auto give = [result, answered](Choice c) {
            if (*answered) return;
            *answered = true;
            result->set_value(std::move(c));
        };
        QObject::connect(d, &QDialog::finished, d, [d, give](int r) {
            // Signals and elevation are read in the finished handler, while the dialog still
            // exists; only an accepted dialog gives ok.
            give(Choice{r == QDialog::Accepted, d->Signals(), d->Elevation()});
        });
        QObject::connect(d, &QObject::destroyed, [give] { give(Choice{}); });
        d->open();
    });
    const Choice c = link_->Wait(answer, Choice{});
    // A rejected, destroyed or unanswered dialog leaves `on` and `elevation` as they were.
    if (!c.ok) return false;
    on = c.on;
    elevation = c.elevation;
    return true;
}

void GuiToolUi::SetItems(const QString& component, const QStringList& items) {
    onGui([&] {
        if (auto* c = window_->findChild<QComboBox*>(component)) {
            c->clear();
            c->addItems(items);
        }
    });
}

void GuiToolUi::SetItemIndex(const QString& component, int index) {
    onGui([&] {
        if (auto* c = window_->findChild<QComboBox*>(component)) c->setCurrentIndex(index);
    });
}

int GuiToolUi::ItemIndex(const QString& component) {
    // Stays -1 when the link is gone or no combo box has that name.
    int index = -1;
    onGui([&] {
        if (auto* c = window_->findChild<QComboBox*>(component)) index = c->currentIndex();
    });
    return index;
}

void GuiToolUi::SetProgress(const QString& component, int value) {
    onGui([&] {
        if (auto* p = window_->findChild<QProgressBar*>(component)) p->setValue(value);
    });
}

void GuiToolUi::Message(const QString& title, const QString& text) {
    // The answer is not used; the call only waits for it.
    dialogResult([title, text](QWidget* parent) -> QDialog* {
        return new QMessageBox(QMessageBox::Information, title, text, QMessageBox::Ok, parent);
    });
}

bool GuiToolUi::Question(const QString& title, const QString& text) {
    const int r = dialogResult([title, text](QWidget* parent) -> QDialog* {
        return new QMessageBox(QMessageBox::Question, title, text, QMessageBox::Ok | QMessageBox::Cancel, parent);
    });
    // True only for the Ok button; Cancel, closing the box or its destruction give false.
    return r == QMessageBox::Ok;
}

namespace {
QString chooseFile(GuiLink& link, QWidget* window, const QString& title, const QString& filter,
                   QFileDialog::AcceptMode mode, const QString& name) {
    auto result = std::make_shared<std::promise<QString>>();
    auto answered = std::make_shared<bool>(false);
    auto answer = result->get_future();
    link.Post([=] {
        auto* d = new QFileDialog(window, title, QString(), filter);
        d->setAcceptMode(mode);
        // An open dialog answers with a file that is there, never with its folder.
        if (mode == QFileDialog::AcceptOpen) d->setFileMode(QFileDialog::ExistingFile);
        // A given name preselects that file in the dialog.
        if (!name.isEmpty()) d->selectFile(name);
        d->setAttribute(Qt::WA_DeleteOnClose);
        d->setWindowModality(Qt::WindowModal);
        KeepKeyboard(d);
        auto give = [result, answered](const QString& file) {
            if (*answered) return;
            *answered = true;
            result->set_value(file);
        };
        QObject::connect(d, &QFileDialog::finished, d, [d, give](int r) {
            // An empty string stands for a cancelled or destroyed dialog, and for an accepted one
            // with no selection.
            give(r == QDialog::Accepted && !d->selectedFiles().isEmpty() ? d->selectedFiles().first() : QString());
        });
        QObject::connect(d, &QObject::destroyed, [give] { give(QString()); });
        d->open();
    });
    return link.Wait(answer, QString());
}
}  // namespace

QString GuiToolUi::OpenFile(const QString& title, const QString& filter, const QString& name) {
    return chooseFile(*link_, window_, title, filter, QFileDialog::AcceptOpen, name);
}

QString GuiToolUi::SaveFile(const QString& title, const QString& filter, const QString& name) {
    return chooseFile(*link_, window_, title, filter, QFileDialog::AcceptSave, name);
}

QString GuiToolUi::ChooseSerialPort(const QStringList& lines) {
    auto result = std::make_shared<std::promise<QString>>();
    auto answered = std::make_shared<bool>(false);
    auto answer = result->get_future();
    link_->Post([window = window_, lines, result, answered] {
        auto* d = new TSerialSetup(window);
        d->SetLines(lines);
        d->setAttribute(Qt::WA_DeleteOnClose);
        d->setWindowModality(Qt::WindowModal);
        auto give = [result, answered](const QString& line) {
            if (*answered) return;
            *answered = true;
            result->set_value(line);
        };
        // No line to use (an empty list) reads as a cancelled choice.
        QObject::connect(d, &QDialog::finished, d, [d, give](int r) {
            give(r == QDialog::Accepted ? d->SelectedLine() : QString());
        });
        // An empty string, from a rejected or destroyed dialog, means no port was chosen.
        QObject::connect(d, &QObject::destroyed, [give] { give(QString()); });
        d->open();
    });
    return link_->Wait(answer, QString());
}

}  // namespace vexacfg
