#include "chat/ChatListCell.h"

#include "core/HeadImage.h"
#include "platform/ui/PlainLabel.h"
#include "platform/ui/TextLayout.h"

#include <QLabel>

namespace {
constexpr int kTimeWidth = 80;
// Room after a time wider than the usual label, so it does not touch the row's edge.
constexpr int kTimeInset = 6;
const QString kBadgeStyle = QStringLiteral("QLabel { background: red; color: white; border-radius: 10px; }");
} // namespace

ChatListCell::ChatListCell(QWidget *parent)
    : QWidget(parent)
    , m_imageView(new PlainLabel(this))
    , m_textLabel(new ElidingLabel(this))
    , m_timeLabel(new PlainLabel(this))
    , m_unreadLabel(new PlainLabel(this))
    , m_detailLabel(new ElidingLabel(this))
    , m_lineView(new QWidget(this))
{
    setObjectName(QStringLiteral("ChatListCell"));
    setAttribute(Qt::WA_StyledBackground, true);
    m_imageView->setScaledContents(true);
    // The platform's default font, a row's text; names and digests show their faces in colour.
    m_textLabel->setFont(TextLayout::rowFont());
    m_textLabel->setStyleSheet(QStringLiteral("background: transparent; color: black;"));
    m_timeLabel->setFont(TextLayout::systemFont(13));
    m_timeLabel->setStyleSheet(QStringLiteral("background: transparent; color: black;"));
    m_timeLabel->setGeometry(240, 7, 80, 16);
    m_unreadLabel->setObjectName(QStringLiteral("unreadLabel"));
    m_unreadLabel->setAlignment(Qt::AlignCenter);
    m_unreadLabel->setFont(TextLayout::systemFont(11));
    m_unreadLabel->setGeometry(45, 0, 20, 20);
    m_unreadLabel->hide();
    m_detailLabel->setFont(TextLayout::withColourEmoji(TextLayout::systemFont(15)));
    // A digest longer than the row ends in "…", never cut through a character.
    m_detailLabel->setElideMode(Qt::ElideRight);
    // A quiet grey that still reads on the white and the highlighted rows (3.6 : 1 at least).
    m_detailLabel->setStyleSheet(QStringLiteral("background: transparent; color: #6e6e6e;"));
    m_detailLabel->setGeometry(65, 30, 175, 20);
    m_lineView->setStyleSheet(QStringLiteral("background: rgba(207, 210, 213, 0.7);"));
    m_lineView->setGeometry(0, 0, 320, 1);
    paintBadge();
    paintBackground();
}

void ChatListCell::setContentBackground(const QColor &color)
{
    m_background = color;
    paintBackground();
}

// A style sheet set again re-polishes the cell and its labels, even when unchanged; rows are
// refilled on every new message, so only a change is applied.
void ChatListCell::paintBackground()
{
    const QColor shown = m_highlighted ? QColor(217, 217, 217) : m_background;
    const QString style = QStringLiteral("#ChatListCell { background: %1; }").arg(shown.name());
    if (styleSheet() != style)
        setStyleSheet(style);
}

void ChatListCell::paintBadge()
{
    if (m_unreadLabel->styleSheet() != kBadgeStyle)
        m_unreadLabel->setStyleSheet(kBadgeStyle);
}

void ChatListCell::setHighlighted(bool highlighted)
{
    m_highlighted = highlighted;
    paintBackground();
    if (!m_unreadLabel->isHidden())
        paintBadge();
}

void ChatListCell::layoutSubviews(int width)
{
    placeSubviews(width);
    HeadImage::imageWithUsername(m_imageView, m_name, m_placeholderImage);
    HeadImage::setTextWithUsername(m_textLabel, m_name);
    m_detailLabel->setText(m_detailMsg);
    m_timeLabel->setText(m_time);

    if (m_unreadCount < 1) {
        m_unreadLabel->hide();
    } else {
        m_unreadLabel->setFont(TextLayout::systemFont(m_unreadCount < 10 ? 13 : m_unreadCount < 99 ? 12 : 10));
        // The full number, however long.
        m_unreadLabel->setText(QString::number(m_unreadCount));
        paintBadge();
        m_unreadLabel->show();
        m_unreadLabel->raise();
    }
}

void ChatListCell::placeSubviews(int width)
{
    // The time shows whole ("2023-05-04 18:30" is wider than the usual 80 points); the name and
    // the digest give way to it.
    const int timeWidth = qMax(kTimeWidth, m_timeLabel->fontMetrics().horizontalAdvance(m_time) + kTimeInset);
    m_timeLabel->setGeometry(width - timeWidth, 7, timeWidth, 16);
    m_detailLabel->setGeometry(65, 30, width - 65 - timeWidth, 20);
    m_lineView->setGeometry(0, height() - 1, width, 1);
    m_imageView->setGeometry(10, 7, 45, 45);
    m_textLabel->setGeometry(65, 7, width - 65 - timeWidth, 20);
}

// A row is filled before its table gives it its width, and a search's results follow the
// window's size: the row lays out again at every width it gets.
void ChatListCell::resizeEvent(QResizeEvent *)
{
    placeSubviews(width());
}
