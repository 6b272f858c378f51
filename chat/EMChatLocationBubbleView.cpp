#include "chat/EMChatLocationBubbleView.h"

#include "chat/ChatRouterEvents.h"
#include "platform/ui/PlainLabel.h"
#include "platform/ui/StretchableImage.h"
#include "platform/ui/TextLayout.h"

#include <QFontMetrics>
#include <QLabel>

namespace {
constexpr int kPreviewSide = 95;
constexpr int kAddressBoxWidth = 130;
constexpr int kAddressBoxHeight = 25;

QFont addressFont()
{
    return TextLayout::systemFont(10);
}
} // namespace

EMChatLocationBubbleView::EMChatLocationBubbleView(QWidget *parent)
    : EMChatBaseBubbleView(parent)
    , m_locationImageView(new PlainLabel(this))
    , m_addressLabel(new WrapAnywhereLabel(m_locationImageView))
{
    m_locationImageView->resize(kPreviewSide, kPreviewSide);
    m_locationImageView->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_addressLabel->setFont(addressFont());
    QPalette palette = m_addressLabel->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    m_addressLabel->setPalette(palette);
}

void EMChatLocationBubbleView::setModel(const MessageModelPtr &model)
{
    EMChatBaseBubbleView::setModel(model);
    m_addressLabel->setText(model ? model->address : QString());
    layoutSubviews();
}

QSize EMChatLocationBubbleView::sizeThatFits(const QSize &) const
{
    const QString address = model() ? model()->address : QString();
    const int measured = QFontMetrics(addressFont())
                             .boundingRect(QRect(0, 0, kAddressBoxWidth, kAddressBoxHeight), Qt::TextWrapAnywhere, address)
                             .width();
    return QSize(qMax(qMin(measured, kAddressBoxWidth), kPreviewSide) + kArrowWidth + 2 * kContentInset,
                 int(heightForBubbleWithObject(MessageModel())));
}

double EMChatLocationBubbleView::heightForBubbleWithObject(const MessageModel &)
{
    return 111;
}

void EMChatLocationBubbleView::layoutSubviews()
{
    const QRect frame = contentFrame();
    m_locationImageView->setGeometry(frame);
    if (!frame.isEmpty() && m_locationImageView->pixmap().size() != frame.size())
        m_locationImageView->setPixmap(StretchableImage::named(QStringLiteral("chat_location_preview"), 10, 10).rendered(frame.size()));
    m_addressLabel->setGeometry(5, frame.height() - 30, qMax(0, frame.width() - 10), 25);
}

void EMChatLocationBubbleView::bubbleViewPressed(const QPoint &)
{
    routeEvent(kRouterEventLocationBubbleTapEventName);
}
