/*
 * Builds the picked-point window: a frameless, stay-on-top black tool window holding five labels
 * in a group box, a size grip and an auto-close timer. The constructor registers the window in the
 * global FormPointPopUp. PopUp restarts the timer, moves the window and shows it. Either the
 * timer's timeout or a mouse release on the group box or a label runs CloseAndFocusMap.
 */
#include "PointPopUp.h"

#include "VyKartaForm.h"

#include <QEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QSizeGrip>
#include <QTimer>
#include <QVBoxLayout>

// The constructor sets this pointer, and the destructor clears it only while it still points at
// that instance.
TFormPointPopUp* FormPointPopUp = nullptr;

TFormPointPopUp::TFormPointPopUp(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName("FormPointPopUp");
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    pal.setColor(QPalette::WindowText, Qt::white);
    setPalette(pal);
    setAutoFillBackground(true);
    setMinimumSize(185, 156);
    setMaximumSize(420, 300);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(2, 2, 2, 2);
    GroupBoxPopUpInfo = new QGroupBox(this);
    GroupBoxPopUpInfo->setObjectName("GroupBoxPopUpInfo");
    outer->addWidget(GroupBoxPopUpInfo);
    // The frameless window keeps a sizing grip.
    outer->addWidget(new QSizeGrip(this), 0, Qt::AlignBottom | Qt::AlignRight);
    auto* rows = new QVBoxLayout(GroupBoxPopUpInfo);
    rows->setAlignment(Qt::AlignTop);
    QFont font = this->font();
    font.setPixelSize(16);
    // The filter is installed on the group box and on each label, so a release over any of them
    // closes the window.
    GroupBoxPopUpInfo->installEventFilter(this);
    for (auto [label, name] : {std::pair{&LabelX, "LabelX"}, {&LabelY, "LabelY"}, {&LabelZ, "LabelZ"},
                               {&LabelCode, "LabelCode"}, {&LabelFile, "LabelFile"}}) {
        *label = new QLabel(GroupBoxPopUpInfo);
        (*label)->setObjectName(name);
        (*label)->setFont(font);
        (*label)->setPalette(pal);
        (*label)->setMinimumWidth(180);
        (*label)->setMaximumWidth(290);
        (*label)->installEventFilter(this);
        rows->addWidget(*label);
    }

    TimerAutoClose = new QTimer(this);
    TimerAutoClose->setObjectName("TimerAutoClose");
    TimerAutoClose->setInterval(30000);
    connect(TimerAutoClose, &QTimer::timeout, this, [this] { CloseAndFocusMap(); });
    FormPointPopUp = this;
}

TFormPointPopUp::~TFormPointPopUp() {
    // A newer pop-up that has taken over the pointer stays registered.
    if (FormPointPopUp == this) FormPointPopUp = nullptr;
}

void TFormPointPopUp::PopUp() {
    TimerAutoClose->stop();
    // The timer is stopped first so the new interval counts from this call. The interval comes
    // from whether the window is already up and from the current interval.
    TimerAutoClose->setInterval(PopUpIntervalOnShow(isVisible(), TimerAutoClose->interval()));
    TimerAutoClose->start();
    // When there is no primary screen, the window keeps its position.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) move(screen->geometry().topLeft());
    show();
    raise();
}

bool TFormPointPopUp::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease) {
        CloseAndFocusMap();
        // Returning true consumes the release, so the label or group box never receives it.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TFormPointPopUp::CloseAndFocusMap() {
    hide();
    // VyKarta may be null; the focus is then left where it is.
    if (VyKarta) VyKarta->Viewer->setFocus();
    TimerAutoClose->stop();
}
