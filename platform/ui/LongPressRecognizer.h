#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>

#include <functional>

class QWidget;
class Timer;

// Reports a press held still on a widget (its children included) for half a second, once,
// when the hold is reached; moving more than 10 points or releasing first reports nothing. The
// release that ends a reported hold goes no further (it is no tap).
// Timed on the current Scheduler, so tests step it.
class LongPressRecognizer : public QObject {
    Q_OBJECT
public:
    static constexpr int kMinimumPressDuration = 500;
    static constexpr int kAllowableMovement = 10;

    // Watches `widget` for its lifetime (the recogniser is its child).
    LongPressRecognizer(QWidget *widget, std::function<void()> began);
    // Where the last press was, in global coordinates.
    QPoint pressedAt() const { return m_pressedAt; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> m_widget;
    std::function<void()> m_began;
    Timer *m_timer;
    QPoint m_pressedAt;
    bool m_recognized = false;
};
