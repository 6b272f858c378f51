#include "platform/ui/PullRefreshView.h"

#include <QAbstractScrollArea>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

PullRefreshView::PullRefreshView(QAbstractScrollArea *list)
    : QWidget(list->viewport())
    , m_list(list)
{
    setObjectName(QStringLiteral("PullRefreshView"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    list->viewport()->installEventFilter(this);
    hide();
}

void PullRefreshView::beginRefresh()
{
    if (m_refreshing)
        return;
    m_refreshing = true;
    setPull(triggerDistance);
    Q_EMIT refreshRequested();
}

void PullRefreshView::endRefresh()
{
    m_refreshing = false;
    setPull(0);
}

bool PullRefreshView::eventFilter(QObject *watched, QEvent *event)
{
    // Only touches are looked at: other events also come while the list is being destroyed.
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
        return false;
    if (!m_list || watched != m_list->viewport())
        return false;
    switch (type) {
    case QEvent::MouseButtonPress: {
        // Only a drag that starts with the list at its top pulls.
        const QScrollBar *bar = m_list->verticalScrollBar();
        m_pressY = bar->value() == bar->minimum() ? int(static_cast<QMouseEvent *>(event)->position().y()) : -1;
        break;
    }
    case QEvent::MouseMove:
        if (m_pressY >= 0)
            setPull(qMax(0, int(static_cast<QMouseEvent *>(event)->position().y()) - m_pressY));
        break;
    case QEvent::MouseButtonRelease: {
        const bool pulled = m_pull > 0;
        const bool fire = m_pull >= triggerDistance && !m_refreshing;
        m_pressY = -1;
        setPull(0);
        if (fire) {
            m_refreshing = true;
            Q_EMIT refreshRequested();
        }
        // A pull is not a tap on the row it ends on.
        return pulled;
    }
    default:
        break;
    }
    return false;
}

void PullRefreshView::setPull(int pull)
{
    m_pull = pull;
    setVisible(pull > 0);
    if (pull > 0) {
        setGeometry(0, 0, parentWidget()->width(), pull);
        raise();
        update();
    }
}

void PullRefreshView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal radius = qBound(4.0, m_pull / 4.0, 15.0);
    const QPointF centre(width() / 2.0, height() / 2.0);
    // A soft shadow under the drop, then the drop with its one-point outline.
    painter.setPen(Qt::NoPen);
    for (int blur = 4; blur > 0; --blur) {
        painter.setBrush(QColor(0, 0, 0, 12));
        painter.drawEllipse(centre + QPointF(0, 1), radius + blur, radius + blur);
    }
    painter.setBrush(Qt::gray);
    painter.setPen(QPen(Qt::darkGray, 1));
    painter.drawEllipse(centre, radius, radius);
}
