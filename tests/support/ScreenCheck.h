#pragma once

#include <QColor>
#include <QImage>
#include <QStringList>
#include <QTest>

class QWidget;

// Whether a member could read a screen, judged from its widgets and the picture they draw:
// no visible text is a key of the app's translation table; every visible text's colour stands
// at least 3 : 1 against the commonest colour of the picture in its rectangle; the picture is
// not one flat colour. A text counts as visible when its widget is shown, part of it lies
// inside every parent, and nothing else is drawn over its middle.
class ScreenCheck {
public:
    // What a member could not read in `picture`, a grab of `root`; empty when it all reads.
    static QStringList faults(QWidget *root, const QImage &picture);
    // Writes `root`'s picture to "<test output>/<name>.png" and returns its faults.
    static QStringList screenshot(QWidget *root, const QString &name);
    // The contrast ratio of two opaque colours, from 1 (same luminance) to 21.
    static double contrast(const QColor &a, const QColor &b);
};

// Writes the picture of `root` for review and fails the test when a member could not read it.
#define VELMORA_VERIFY_SCREEN(root, name)                                                                              \
    do {                                                                                                               \
        const QStringList screenFaults_ = ScreenCheck::screenshot((root), (name));                                     \
        QVERIFY2(screenFaults_.isEmpty(), qPrintable(screenFaults_.join(QLatin1Char('\n'))));                          \
    } while (false)
