#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

// The first drawn frame of `widget`: it counts once `widget` or a widget inside it has been
// painted (a widget its opaque children cover whole gets no paint of its own), and what waits
// for it runs on the event loop's next turn, when the frame has been painted whole and
// flushed. Start-up timing hands over the milliseconds on `clock` then; FirstFrame::then()
// starts work the first frame does not show, after every other event then waiting (the
// timing's among them, whichever widget each watches). Header only, so that a bare program
// timed beside the app measures the same way without linking the app's libraries.
class FirstFrame : public QObject {
public:
    FirstFrame(QWidget *widget, const QElapsedTimer &clock, std::function<void(qint64 ms)> drawn)
        : FirstFrame(widget, [&clock, drawn = std::move(drawn)] { drawn(clock.elapsed()); }, nullptr)
    {
    }

    // Runs `work` after the first frame of `widget`, unless `context` is gone by then.
    static void then(QWidget *widget, QObject *context, std::function<void()> work)
    {
        auto *frame = new FirstFrame(widget, {}, context);
        frame->m_priority = Qt::LowEventPriority;
        frame->m_drawn = [frame, work = std::move(work)] {
            work();
            frame->deleteLater();
        };
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Paint || m_painted || !m_widget || !watched->isWidgetType())
            return false;
        auto *painted = static_cast<QWidget *>(watched);
        if (painted == m_widget || m_widget->isAncestorOf(painted)) {
            m_painted = true;
            QCoreApplication::instance()->removeEventFilter(this);
            QCoreApplication::postEvent(this, new QEvent(kDrawn), m_priority);
        }
        return false;
    }

protected:
    void customEvent(QEvent *event) override
    {
        if (event->type() == kDrawn)
            m_drawn();
    }

private:
    FirstFrame(QWidget *widget, std::function<void()> drawn, QObject *parent)
        : QObject(parent)
        , m_widget(widget)
        , m_drawn(std::move(drawn))
    {
        QCoreApplication::instance()->installEventFilter(this);
    }

    static constexpr QEvent::Type kDrawn = QEvent::User;

    QPointer<QWidget> m_widget;
    std::function<void()> m_drawn;
    int m_priority = Qt::NormalEventPriority;
    bool m_painted = false;
};
