// The picked-point pop-up: a small stay-on-top window in which the main window shows the
// coordinates, code and file of a clicked point. It closes itself after 30 s (10 s more each
// time it is shown again while up) or on a click, and hands the focus back to the map view.
#pragma once
#include <QWidget>

class QGroupBox;
class QLabel;
class QTimer;

class TFormPointPopUp : public QWidget {
public:
    explicit TFormPointPopUp(QWidget* parent = nullptr);
    ~TFormPointPopUp() override;

    // Shows the pop-up at the screen's top-left corner and (re)starts its life.
    void PopUp();

    QGroupBox* GroupBoxPopUpInfo = nullptr;
    QLabel *LabelX = nullptr, *LabelY = nullptr, *LabelZ = nullptr, *LabelCode = nullptr, *LabelFile = nullptr;
    QTimer* TimerAutoClose = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CloseAndFocusMap();
};

extern TFormPointPopUp* FormPointPopUp;
