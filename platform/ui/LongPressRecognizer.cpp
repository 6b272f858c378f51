#include "platform/ui/LongPressRecognizer.h"

#include "platform/foundation/Timer.h"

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
    widget->installEventFilter(this);
}

bool LongPressRecognizer::eventFilter(QObject *watched, QEvent *event)
{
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
        m_timer->stop();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
