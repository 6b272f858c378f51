#include "platform/ui/PullRefreshView.h"

#include <QAbstractScrollArea>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QScrollEvent>
#include <QScroller>

PullRefreshView::PullRefreshView(QAbstractScrollArea *list)
    : QWidget(list)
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
    // Only touches and scrolls are looked at: other events also come while the list is being
    // destroyed.
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease
        && type != QEvent::ScrollPrepare && type != QEvent::Scroll && type != QEvent::Move)
        return false;
    if (!m_list || watched != m_list->viewport())
        return false;
    switch (type) {
    case QEvent::ScrollPrepare:
        // A list that scrolls by drag: a press on a row's own widget goes to the scroller, never
        // to the list, and so does the drag that follows; the pull is then read from how far
        // the scroller drags the rows past their top.
        if (!m_scroller) {
            m_scroller = QScroller::scroller(m_list->viewport());
            connect(m_scroller, &QScroller::stateChanged, this, &PullRefreshView::scrollerStateChanged);
            // Dragged past its top, the list follows the finger as far as it is pulled.
            QScrollerProperties properties = m_scroller->scrollerProperties();
            properties.setScrollMetric(QScrollerProperties::OvershootDragResistanceFactor, 1.0);
            m_scroller->setScrollerProperties(properties);
        }
        break;
    case QEvent::Scroll:
        if (m_pressY < 0 && m_scroller && m_scroller->state() == QScroller::Dragging)
            setPull(qMax(0, -qRound(static_cast<QScrollEvent *>(event)->overshootDistance().y())));
        break;
    case QEvent::MouseButtonPress: {
        // Only a drag that starts with the list at its top pulls. Measured on the screen: the
        // rows move with the pull.
        const QScrollBar *bar = m_list->verticalScrollBar();
        m_pressY = bar->value() == bar->minimum() ? int(static_cast<QMouseEvent *>(event)->globalPosition().y()) : -1;
        break;
    }
    case QEvent::MouseMove:
        if (m_pressY >= 0)
            setPull(qMax(0, int(static_cast<QMouseEvent *>(event)->globalPosition().y()) - m_pressY));
        break;
    case QEvent::Move:
        // The list laid its rows out again at their own place while they stood pulled down.
        if (m_rowsMoved != 0 && !m_placingRows) {
            m_rowsMoved = 0;
            setPull(m_pull);
        }
        break;
    case QEvent::MouseButtonRelease:
        if (m_pressY >= 0) {
            m_pressY = -1;
            // A pull is not a tap on the row it ends on.
            return letGo();
        }
        break;
    default:
        break;
    }
    return false;
}

// The finger let go of a drag the scroller had.
void PullRefreshView::scrollerStateChanged(QScroller::State state)
{
    if (state == QScroller::Dragging || m_pressY >= 0 || m_pull == 0)
        return;
    const bool fire = m_pull >= triggerDistance && !m_refreshing;
    setPull(0);
    if (!fire)
        return;
    m_refreshing = true;
    // Out of the scroller's own report: the rows stop bouncing back to where they were first,
    // so that they stay where the refresh puts them.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_scroller)
                m_scroller->stop();
            Q_EMIT refreshRequested();
        },
        Qt::QueuedConnection);
}

bool PullRefreshView::letGo()
{
    const bool pulled = m_pull > 0;
    const bool fire = m_pull >= triggerDistance && !m_refreshing;
    setPull(0);
    if (fire) {
        m_refreshing = true;
        Q_EMIT refreshRequested();
    }
    return pulled;
}

// The drop stands at the list's top, in the room the pull opens above the rows: a list its
// scroller drags moves its rows down itself; one it does not (too short to scroll) is moved
// here, as far as the finger pulls.
void PullRefreshView::setPull(int pull)
{
    if (m_pull == 0 && pull > 0 && !m_refreshing)
        Q_EMIT pullStarted();
    m_pull = pull;
    if (m_list) {
        const int moved = m_pressY >= 0 ? pull : 0;
        QWidget *rows = m_list->viewport();
        m_placingRows = true;
        rows->move(rows->pos() + QPoint(0, moved - m_rowsMoved));
        m_placingRows = false;
        m_rowsMoved = moved;
    }
    setVisible(pull > 0);
    if (pull > 0 && m_list) {
        const QRect rows = m_list->contentsRect();
        setGeometry(rows.x(), rows.y(), rows.width(), pull);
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
