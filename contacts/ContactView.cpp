#include "contacts/ContactView.h"

#include "platform/ui/ImageLibrary.h"

#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

ContactView::ContactView(QWidget *parent)
    : EMRemarkImageView(parent)
    , m_deleteButton(new QPushButton(this))
{
    setObjectName(QStringLiteral("ContactView"));
    m_deleteButton->setObjectName(QStringLiteral("deleteButton"));
    m_deleteButton->setIcon(QIcon(ImageLibrary::named(QStringLiteral("group_invitee_delete"))));
    m_deleteButton->setIconSize(QSize(20, 20));
    m_deleteButton->setFlat(true);
    m_deleteButton->setFocusPolicy(Qt::NoFocus);
    m_deleteButton->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    m_deleteButton->hide();
    connect(m_deleteButton, &QPushButton::clicked, this, &ContactView::deleteAction);
}

void ContactView::setEditing(bool editing)
{
    if (editing == isEditing())
        return;
    EMRemarkImageView::setEditing(editing);
    m_deleteButton->setVisible(editing);
    m_deleteButton->raise();
}

void ContactView::deleteAction()
{
    if (m_deleteContact)
        m_deleteContact(index());
}

void ContactView::mousePressEvent(QMouseEvent *event)
{
    // Taken here so that the release comes back; the tap is told on release.
    event->accept();
}

// On release, not on press: a press held into a long press (the owner's sheet) must not open
// the profile too; its recogniser keeps that release from reaching here.
void ContactView::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
        return;
    if (ContactViewDelegate *target = contactViewDelegate())
        target->callBackContactViewDelegateClick(remark());
}

void ContactView::resizeEvent(QResizeEvent *event)
{
    EMRemarkImageView::resizeEvent(event);
    m_deleteButton->setGeometry(imageView()->geometry().right() + 1 - 20, 3, 30, 30);
}
