#include "platform/ui/LongPressRecognizer.h"

#include "platform/foundation/Timer.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

#include <utility>

LongPressRecognizer::LongPressRecognizer(QWidget *widget, std::function<void()> began)
    : QObject(widget)
    , m_widget(widget)
    , m_began(std::move(began))
    , m_timer(new Timer(this))
{
    m_timer->setSingleShot(true);
    m_timer->setInterval(kMinimumPressDuration);
    connect(m_timer, &Timer::timeout, this, [this] {
        m_recognized = true;
        if (m_began)
            m_began();
    });
    // Presses on the widget's children (rows, bubbles) count too, and those that take the
    // press never pass it up: watch them all.
    qApp->installEventFilter(this);
}

bool LongPressRecognizer::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
    case QEvent::Hide:
    case QEvent::UngrabMouse:
        break;
    default:
        return false;
    }
    auto *target = qobject_cast<QWidget *>(watched);
    if (!target || !m_widget || (target != m_widget && !m_widget->isAncestorOf(target)))
        return false;
    // A press a child ignored comes again for its parent: only its first delivery counts.
    if (event->type() == QEvent::MouseButtonPress && m_timer->isActive()
        && static_cast<QMouseEvent *>(event)->globalPosition().toPoint() == m_pressedAt)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton) {
            m_recognized = false;
            m_pressedAt = mouse->globalPosition().toPoint();
            m_timer->start();
        }
        break;
    }
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if ((mouse->globalPosition().toPoint() - m_pressedAt).manhattanLength() > kAllowableMovement)
            m_timer->stop();
        break;
    }
    case QEvent::MouseButtonRelease:
        m_timer->stop();
        // The press was the long press: its release is no tap of the list below.
        if (std::exchange(m_recognized, false))
            return true;
        break;
    case QEvent::Hide:
    case QEvent::UngrabMouse:
        // The widget itself going, not a child of it (rows hide as they are reused).
        if (target == m_widget)
            m_timer->stop();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
