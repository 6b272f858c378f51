/*
 * Base class for message bubbles: it holds the model, paints a stretchable background for the
 * sender's side, and turns a left-button press and release into a tap. setModel swaps the
 * background. resizeEvent hands over to the subclass's layoutSubviews. A release inside the bubble
 * and near the press calls bubbleViewPressed, which by default routes the cell tap event.
 * routeEvent always adds the model under "message".
 */
#include "chat/EMChatBaseBubbleView.h"

#include "chat/ChatRouterEvents.h"
#include "platform/ui/Router.h"

#include <QMouseEvent>
#include <QPainter>

namespace {
// Beyond this a press that moved is a drag (the list scrolling), not a tap.
constexpr int kTapSlop = 10;
} // namespace

EMChatBaseBubbleView::EMChatBaseBubbleView(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

void EMChatBaseBubbleView::setModel(const MessageModelPtr &model)
{
    m_model = model;
    const bool sender = model && model->isSender;
    m_backgroundName = model ? QString::fromLatin1(sender ? "chat_sender_bg" : "chat_receiver_bg") : QString();
    // The first stretch argument is 5 for sent bubbles and 35 for received ones; the second is 35
    // for both. With no model the background is null.
    m_background = model ? StretchableImage::named(m_backgroundName, sender ? 5 : 35, 35) : StretchableImage();
    update();
}

QSize EMChatBaseBubbleView::sizeThatFits(const QSize &size) const
{
    return size;
}

double EMChatBaseBubbleView::heightForBubbleWithObject(const MessageModel &)
{
    return 30;
}

QRect EMChatBaseBubbleView::contentFrame() const
{
    const bool sender = m_model && m_model->isSender;
    // The width loses the arrow and both insets, so a 100-wide bubble gives content 100 - 5 - 16 =
    // 79 wide. Both width and height clamp at zero for tiny bubbles.
    const int x = sender ? kContentInset : kContentInset + kArrowWidth;
    return QRect(x, kContentInset, qMax(0, width() - kArrowWidth - 2 * kContentInset),
                 qMax(0, height() - 2 * kContentInset));
}

void EMChatBaseBubbleView::bubbleViewPressed(const QPoint &)
{
    routeEvent(kRouterEventChatCellBubbleTapEventName);
}

void EMChatBaseBubbleView::routeEvent(const char *name, const QVariantMap &extra)
{
    QVariantMap userInfo = extra;
    // Inserted after the extras, so the model replaces any "message" key given in extra.
    userInfo.insert(QStringLiteral("message"), QVariant::fromValue(m_model));
    Router::routerEventWithName(this, QString::fromLatin1(name), userInfo);
}

void EMChatBaseBubbleView::paintEvent(QPaintEvent *)
{
    // A bubble without a model has a null background and paints nothing.
    if (m_background.isNull())
        return;
    QPainter painter(this);
    m_background.draw(painter, rect());
}

void EMChatBaseBubbleView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Runs on every resize, so each subclass's children follow the bubble's new size.
    layoutSubviews();
}

void EMChatBaseBubbleView::mousePressEvent(QMouseEvent *event)
{
    // Other buttons go to QWidget and are never recorded as a press.
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_pressed = true;
    m_pressPoint = event->position().toPoint();
}

void EMChatBaseBubbleView::mouseReleaseEvent(QMouseEvent *event)
{
    const QPoint point = event->position().toPoint();
    // A tap needs a left press recorded here, a release inside the bubble, and at most 10 points
    // of Manhattan movement. For example, moving 6 right and 3 down (9) is a tap, while 6 and 5
    // (11) is not.
    const bool tap = m_pressed && event->button() == Qt::LeftButton && rect().contains(point)
        && (point - m_pressPoint).manhattanLength() <= kTapSlop;
    // Cleared on every release, so a later release with no press is never a tap.
    m_pressed = false;
    if (tap && m_model)
        bubbleViewPressed(point);
}
