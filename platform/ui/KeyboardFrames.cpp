/*
 * Turns focus moves between widgets into keyboard-frame reports for `willChangeFrame` listeners.
 * The constructor subscribes to the application's focus changes. `m_shown` remembers whether the
 * last focused widget took text, so a report is posted only when that answer flips.
 */
#include "platform/ui/KeyboardFrames.h"

#include "platform/foundation/SharedInstance.h"
#include "platform/ui/Window.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace {
// Editable text edits, plain text edits and line edits count, and spin boxes count even when
// read-only. A null widget, meaning focus left every widget, counts as no text.
bool takesText(const QWidget *widget)
{
    if (!widget)
        return false;
    if (const auto *edit = qobject_cast<const QTextEdit *>(widget))
        return !edit->isReadOnly();
    if (const auto *edit = qobject_cast<const QPlainTextEdit *>(widget))
        return !edit->isReadOnly();
    if (const auto *edit = qobject_cast<const QLineEdit *>(widget))
        return !edit->isReadOnly();
    return qobject_cast<const QAbstractSpinBox *>(widget) != nullptr;
}
} // namespace

KeyboardFrames::KeyboardFrames(QObject *parent)
    : QObject(parent)
{
    // Only a widget application reports focus. Under a core-only application nothing is hooked up,
    // and only post() ever emits.
    if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance()))
        connect(app, &QApplication::focusChanged, this, &KeyboardFrames::focusChanged);
}

KeyboardFrames *KeyboardFrames::shared()
{
    return SharedInstance<KeyboardFrames>::holder().get();
}

int KeyboardFrames::screenHeight()
{
    return Window::mainScreenSize().height();
}

void KeyboardFrames::post(const Change &change)
{
    Q_EMIT willChangeFrame(change);
}

void KeyboardFrames::focusChanged(QWidget *, QWidget *now)
{
    const bool show = takesText(now);
    // Moving focus from one text field to another posts nothing. Only entering or leaving text
    // input does.
    if (show == m_shown)
        return;
    m_shown = show;
    // Rising and leaving post the same frame: on a 375 x 667 screen, QRect(0, 667, 375, 0) both
    // times, with duration 0.
    const int h = screenHeight();
    const int w = Window::mainScreenSize().width();
    // A keyboard of no height: it starts and ends at the bottom edge.
    post({QRect(0, h, w, 0), QRect(0, h, w, 0), 0, QEasingCurve::Linear});
}
