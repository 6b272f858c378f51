#pragma once

#include <QEasingCurve>
#include <QObject>
#include <QPointer>
#include <QRect>

class QWidget;

// Where the on-screen keyboard is going: each change carries its begin and end frames in
// window coordinates (a keyboard off screen lies at y = the screen height), the animation's
// duration and its curve. A desktop has no on-screen keyboard: a zero-height one rises when a
// text field takes focus and leaves when it loses it, reported at once. Tests post any change.
class KeyboardFrames : public QObject {
    Q_OBJECT
public:
    struct Change {
        QRect begin;
        QRect end;
        int durationMs = 0;
        QEasingCurve::Type curve = QEasingCurve::Linear;
    };

    explicit KeyboardFrames(QObject *parent = nullptr);

    static KeyboardFrames *shared();
    // The height of the screen the keyboard comes from.
    static int screenHeight();

    // Reports `change` to every listener.
    void post(const Change &change);

Q_SIGNALS:
    void willChangeFrame(const KeyboardFrames::Change &change);

private:
    void focusChanged(QWidget *old, QWidget *now);

    bool m_shown = false;
};
