#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

// Start-up timing: hands over the milliseconds on `clock` once `widget` has been drawn for the
// first time, that is, on the event loop's next turn after the first paint of it or of a
// widget inside it (a widget its opaque children cover whole gets no paint of its own), when
// the frame it belongs to has been painted whole and flushed. Header only, so that a bare
// program timed beside the app measures the same way without linking the app's libraries.
class FirstFrame : public QObject {
public:
    FirstFrame(QWidget *widget, const QElapsedTimer &clock, std::function<void(qint64 ms)> drawn)
        : m_widget(widget)
        , m_clock(clock)
        , m_drawn(std::move(drawn))
    {
        QCoreApplication::instance()->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Paint || m_painted || !m_widget || !watched->isWidgetType())
            return false;
        auto *painted = static_cast<QWidget *>(watched);
        if (painted == m_widget || m_widget->isAncestorOf(painted)) {
            m_painted = true;
            QCoreApplication::instance()->removeEventFilter(this);
            QMetaObject::invokeMethod(this, [this] { m_drawn(m_clock.elapsed()); }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    QPointer<QWidget> m_widget;
    const QElapsedTimer &m_clock;
    std::function<void(qint64)> m_drawn;
    bool m_painted = false;
};
