// A one-line label that never asks its window for the width of its text: the layout gives it the
// room there is, and a longer text is drawn cut at the right with an ellipsis. text() stays whole
// (its readers, the tool tip and the log keep all of it); only the drawing is shortened.
#pragma once
#include <QLabel>

class TElidedLabel : public QLabel {
public:
    explicit TElidedLabel(QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The text as it is drawn in the label's present width.
    QString ShownText() const;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QRect textRect() const;
};
