#pragma once
// Whether the operator comes to read a widget's text on the screen, for the screen tests.
#include "ScreenImages.h"
#include "ScreenText.h"
#include "WaitFor.h"

#include <QStringList>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

// Whether the operator comes to read `pieces` on the screen where `w` is, in reading order, drawn
// in `w`'s text colour.
inline testing::AssertionResult readsOnScreen(QWidget* w, const QStringList& pieces) {
    QString missing;
    const bool read = QTest::qWaitFor([&] {
        const screentext::Reader reader(screenimages::screenAt(screenimages::onScreenRect(w)),
                                        w->palette().color(w->foregroundRole()), w->logicalDpiY());
        return reader.reads(pieces, w->font(), &missing);
    }, testwait::scaledMs(5000));
    if (read) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "\"" << missing.toStdString() << "\" of \"" << pieces.join(' ').toStdString()
                                       << "\" is not seen";
}
