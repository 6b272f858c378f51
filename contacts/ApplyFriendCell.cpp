/*
 * Builds one request row whose children are placed in resizeEvent, and forwards its two button
 * taps, together with the row's persistent index, to a delegate. The row height comes from
 * heightWithContent, and resizeEvent puts the message in the space that height reserves below the
 * title.
 */
#include "contacts/ApplyFriendCell.h"

#include "core/AppColours.h"
#include "core/DimmingView.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/PlainLabel.h"
#include "platform/ui/TextLayout.h"
#include "platform/ui/Window.h"

#include <QLabel>
#include <QPushButton>

namespace {
constexpr int kMinimumHeight = 60;
constexpr int kTextInsets = 180;  // avatar and margin on the left, the two buttons on the right
constexpr int kSingleLine = 20;

QFont systemFont(int pixels, bool bold = false)
{
    return TextLayout::systemFont(pixels, bold);
}

int screenWidth()
{
    return Window::mainScreenSize().width();
}

// `key` is a Localization key; each button shows white text on a flat coloured background and
// never takes focus.
QPushButton *makeButton(const char *key, const QString &background, QWidget *parent)
{
    auto *button = new QPushButton(Localization::text(key), parent);
    button->setFont(systemFont(14));
    button->setFocusPolicy(Qt::NoFocus);
    button->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: white; border: none; }").arg(background));
    return button;
}
} // namespace

ApplyFriendCell::ApplyFriendCell(QWidget *parent)
    : QWidget(parent)
    , m_headerImageView(new PlainLabel(this))
    , m_titleLabel(new PlainLabel(this))
    , m_contentLabel(new WrapAnywhereLabel(this))
    , m_addButton(makeButton("accept", QStringLiteral("#009e6f"), this))
    , m_refuseButton(makeButton("reject", AppColours::tealButton().name(), this))
    , m_bottomLineView(new QWidget(this))
{
    setObjectName(QStringLiteral("ApplyFriendCell"));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    m_headerImageView->setScaledContents(true);
    m_titleLabel->setFont(systemFont(15, true));
    m_titleLabel->setStyleSheet(QStringLiteral("color: black; background: transparent;"));
    m_titleLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_contentLabel->setFont(systemFont(14));
    m_contentLabel->setStyleSheet(QStringLiteral("color: grey; background: transparent;"));
    m_bottomLineView->setStyleSheet(QStringLiteral("background: rgba(207, 210, 213, 0.7);"));
    connect(m_addButton, &QPushButton::clicked, this, &ApplyFriendCell::addFriend);
    connect(m_refuseButton, &QPushButton::clicked, this, &ApplyFriendCell::refuseFriend);
}

// Wraps the message in the 14-pixel font across the screen width less kTextInsets. A message that
// fits one line (20 pixels or less) keeps the 60-pixel minimum; a wrapped height of 36 gives 76,
// which leaves 30 pixels above for the title and 10 below.
int ApplyFriendCell::heightWithContent(const QString &content)
{
    if (content.isEmpty())
        return kMinimumHeight;
    const int height = TextLayout::wrappedHeight(content, systemFont(14), screenWidth() - kTextInsets);
    return height > kSingleLine ? height + 40 : kMinimumHeight;
}

void ApplyFriendCell::addFriend()
{
    // The QPointer becomes null when the delegate object is destroyed, so a tap that comes after
    // that is dropped.
    if (m_delegateLifetime)
        m_delegate->applyCellAddFriendAtIndexPath(m_indexPath);
}

void ApplyFriendCell::refuseFriend()
{
    if (m_delegateLifetime)
        m_delegate->applyCellRefuseFriendAtIndexPath(m_indexPath);
}

void ApplyFriendCell::resizeEvent(QResizeEvent *)
{
    const int w = width();
    const int h = height();
    m_headerImageView->setGeometry(10, 10, 40, 40);
    DimmingView::roundCorners(m_headerImageView, 5);
    // Both buttons are centred vertically, so in a 60-pixel row they start at y 15: accept at the
    // right edge and refuse 60 pixels further left.
    m_addButton->setGeometry(w - 60, (h - 30) / 2, 50, 30);
    m_refuseButton->setGeometry(w - 120, (h - 30) / 2, 50, 30);
    m_bottomLineView->setGeometry(0, h - 1, w, 1);
    // Without a message the title takes the row's whole height, centred. With one, the title takes
    // a 20-pixel line at the top and the message fills the rest, from y 30 down to 10 pixels above
    // the bottom.
    if (m_contentLabel->text().isEmpty()) {
        m_titleLabel->setGeometry(60, 10, w - kTextInsets, h - 20);
        m_contentLabel->setGeometry(QRect());
    } else {
        m_titleLabel->setGeometry(60, 10, w - kTextInsets, 20);
        m_contentLabel->setGeometry(60, 30, w - kTextInsets, h - 40);
    }
}
