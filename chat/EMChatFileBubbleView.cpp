/*
 * Shows a file message as an icon, an elided name and a size line in a fixed 190 by 44 content
 * area. setModel stores the full name as the name label's tooltip and sets the size text, then
 * lays out. layoutSubviews derives the visible name from that tooltip, so the tooltip keeps the
 * whole name while the text is shortened to the width. A tap routes the file bubble event.
 */
#include "chat/EMChatFileBubbleView.h"

#include "chat/ChatRouterEvents.h"
#include "platform/ui/ImageLibrary.h"
#include "platform/ui/PlainLabel.h"
#include "platform/ui/TextLayout.h"

#include <QFontMetrics>
#include <QLabel>

namespace {
constexpr int kContentWidth = 190;
constexpr int kContentHeight = 44;
constexpr QSize kIconSize(32, 40);
constexpr int kGap = 8;
} // namespace

EMChatFileBubbleView::EMChatFileBubbleView(QWidget *parent)
    : EMChatBaseBubbleView(parent)
    , m_iconView(new PlainLabel(this))
    , m_nameLabel(new PlainLabel(this))
    , m_sizeLabel(new PlainLabel(this))
{
    m_iconView->setPixmap(ImageLibrary::named(QStringLiteral("chat_file.svg"), kIconSize));
    m_nameLabel->setFont(TextLayout::systemFont(14));
    m_sizeLabel->setFont(TextLayout::systemFont(12));
    QPalette palette = m_sizeLabel->palette();
    palette.setColor(QPalette::WindowText, QColor(0x45, 0x45, 0x45));
    m_sizeLabel->setPalette(palette);
    for (QLabel *label : {m_iconView, m_nameLabel, m_sizeLabel})
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
}

QString EMChatFileBubbleView::sizeText(qint64 bytes)
{
    // Zero or a negative length gives empty text, which layoutSubviews treats as having no size
    // line.
    if (bytes <= 0)
        return {};
    if (bytes < 1024)
        return QStringLiteral("%1 B").arg(bytes);
    // Uses 1024-based units with one decimal: 1536 bytes gives 1536 / 1024 = "1.5 KB", and 1023
    // stays "1023 B".
    if (bytes < 1024 * 1024)
        return QStringLiteral("%1 KB").arg(double(bytes) / 1024, 0, 'f', 1);
    return QStringLiteral("%1 MB").arg(double(bytes) / (1024 * 1024), 0, 'f', 1);
}

void EMChatFileBubbleView::setModel(const MessageModelPtr &model)
{
    EMChatBaseBubbleView::setModel(model);
    m_nameLabel->setToolTip(model ? model->messageBody.displayName : QString());
    m_sizeLabel->setText(model ? sizeText(model->messageBody.fileLength) : QString());
    layoutSubviews();
}

QSize EMChatFileBubbleView::sizeThatFits(const QSize &) const
{
    // The width adds the arrow and both insets, 190 + 5 + 16 = 211, and the height is 44 + 16 =
    // 60.
    return QSize(kContentWidth + kArrowWidth + 2 * kContentInset, kContentHeight + 2 * kContentInset);
}

double EMChatFileBubbleView::heightForBubbleWithObject(const MessageModel &)
{
    return kContentHeight + 2 * kContentInset;
}

void EMChatFileBubbleView::layoutSubviews()
{
    const QRect frame = contentFrame();
    // The 40-high icon is centred in the 44-high frame, which leaves 2 points above it.
    m_iconView->setGeometry(QRect(QPoint(frame.left(), frame.top() + (frame.height() - kIconSize.height()) / 2), kIconSize));
    const int left = frame.left() + kIconSize.width() + kGap;
    // frame.right() is the last pixel column, hence the + 1 to get the room left after the icon
    // and the gap.
    const int width = qMax(0, frame.right() + 1 - left);
    const int nameHeight = QFontMetrics(m_nameLabel->font()).height();
    // Before the file is fetched its size may be unknown: the name alone, centred.
    const int sizeHeight = m_sizeLabel->text().isEmpty() ? -2 : QFontMetrics(m_sizeLabel->font()).height();
    // The name line, the 2-point gap and the size line are centred as one block. With no size, -2
    // cancels the gap. For a 17-high name: (44 - 17 + 2 - 2) / 2 = 13 down.
    const int top = frame.top() + (frame.height() - nameHeight - sizeHeight - 2) / 2;
    m_nameLabel->setGeometry(left, top, width, nameHeight);
    // A long name keeps its start and its extension.
    m_nameLabel->setText(QFontMetrics(m_nameLabel->font()).elidedText(m_nameLabel->toolTip(), Qt::ElideMiddle, width));
    // The negative height of the no-size case is clamped to zero.
    m_sizeLabel->setGeometry(left, top + nameHeight + 2, width, qMax(0, sizeHeight));
}

void EMChatFileBubbleView::bubbleViewPressed(const QPoint &)
{
    routeEvent(kRouterEventFileBubbleTapEventName);
}
