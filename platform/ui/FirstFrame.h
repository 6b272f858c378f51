#pragma once

#include <QElapsedTimer>
#include <QEvent>
#include <QMetaObject>
#include <QObject>
#include <QWidget>

#include <functional>

// Start-up timing: hands over the milliseconds on `clock` once `widget` has been drawn for the
// first time, that is, on the event loop's next turn after its first paint, when the frame
// it belongs to has been painted whole and flushed. Header only, so that a bare program
// timed beside the app measures the same way without linking the app's libraries.
class FirstFrame : public QObject {
public:
    FirstFrame(QWidget *widget, const QElapsedTimer &clock, std::function<void(qint64 ms)> drawn)
        : m_clock(clock)
        , m_drawn(std::move(drawn))
    {
        widget->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !m_painted) {
            m_painted = true;
            watched->removeEventFilter(this);
            QMetaObject::invokeMethod(this, [this] { m_drawn(m_clock.elapsed()); }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    const QElapsedTimer &m_clock;
    std::function<void(qint64)> m_drawn;
    bool m_painted = false;
};
