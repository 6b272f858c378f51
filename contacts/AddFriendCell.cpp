/*
 * Lays out a member row whose fixed add button reports taps to the screen holding the row.
 */
#include "contacts/AddFriendCell.h"

#include "contacts/AddFriendViewController.h"
#include "platform/ui/TextLayout.h"

#include <QPushButton>

AddFriendCell::AddFriendCell(QWidget *parent)
    : BaseTableViewCell(parent)
    , m_addButton(new QPushButton(QStringLiteral("添加"), this))
{
    setObjectName(QStringLiteral("AddFriendCell"));
    m_addButton->setFont(TextLayout::systemFont(14));
    m_addButton->setFocusPolicy(Qt::NoFocus);
    m_addButton->setStyleSheet(
        QStringLiteral("QPushButton { background: #009e6f; color: white; border: none; border-radius: 4px; }"));
    connect(m_addButton, &QPushButton::clicked, this, &AddFriendCell::addfriend);
}

void AddFriendCell::addfriend()
{
    // The screen is held through QPointer, so after it is destroyed a tap does nothing.
    if (m_delegate)
        m_delegate->friendCell(this);
}

void AddFriendCell::resizeEvent(QResizeEvent *event)
{
    BaseTableViewCell::resizeEvent(event);
    // Keeps the 60×35 button 10 from the right edge and vertically centred; the text inset of 80
    // keeps labels clear of it.
    m_addButton->setGeometry(width() - 70, (height() - 35) / 2, 60, 35);
}
