#pragma once

#include <QColor>
#include <QImage>
#include <QStringList>
#include <QTest>

class QWidget;

// Whether a member could read and use a screen, judged from its widgets and the picture they
// draw: no visible text is a key of the app's translation table; every visible text's colour
// stands at least 3 : 1 against the commonest colour of the picture in its rectangle; the
// picture is not one flat colour; every visible, enabled control (button, field, list row, menu
// row with an action) has its middle inside the screen, where a tap reaches it (unless a layer
// such as an alert's dimming covers it on purpose, or scrolling brings it); no desktop scroll bar
// shows (lists and text boxes scroll by drag); every visible text fits its label or button, or
// is elided. A text counts as visible when its widget is shown,
// part of it lies inside every parent, and nothing else is drawn over its middle.
class ScreenCheck {
public:
    // What a member could not read or tap in `picture`, a grab of `root`; empty when none.
    static QStringList faults(QWidget *root, const QImage &picture);
    // Writes `root`'s picture to "<test output>/<name>.png" and returns its faults.
    static QStringList screenshot(QWidget *root, const QString &name);
    // The contrast ratio of two opaque colours, from 1 (same luminance) to 21.
    static double contrast(const QColor &a, const QColor &b);
};

// Writes the picture of `root` for review and fails the test when a member could not read or
// use it.
#define VELMORA_VERIFY_SCREEN(root, name)                                                                              \
    do {                                                                                                               \
        const QStringList screenFaults_ = ScreenCheck::screenshot((root), (name));                                     \
        QVERIFY2(screenFaults_.isEmpty(), qPrintable(screenFaults_.join(QLatin1Char('\n'))));                          \
    } while (false)
