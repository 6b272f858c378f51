// The chat screen's message menu (copy, delete) and the clearing of the conversation.

#include "chat/ChatViewController.h"

#include "chat/ChatMessageQueue.h"
#include "chat/ChatViewControllerParts.h"
#include "chat/EMChatBaseBubbleView.h"
#include "chat/EMChatViewCell.h"
#include "core/EMAlertView.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/messaging/MessagingClient.h"
#include "platform/ui/LongPressRecognizer.h"
#include "platform/ui/MenuController.h"
#include "platform/ui/TableView.h"

#include <QClipboard>
#include <QGuiApplication>

#include <algorithm>

// --- menu and clearing

void ChatViewController::handleLongPress()
{
    // With no rows there is nothing to press.
    if (m_dataSource.isEmpty())
        return;
    // The press point is global, so it is mapped into the viewport before the row is looked up.
    const int row = m_tableView->rowAtPoint(m_tableView->viewport()->mapFromGlobal(m_longPress->pressedAt()));
    // A press outside any row gives row -1; value then returns an empty variant, the model is null
    // and nothing happens. Time rows have no model either.
    const MessageModelPtr model = modelIn(m_dataSource.value(row));
    auto *cell = qobject_cast<EMChatViewBaseCell *>(m_tableView->cellForRow(row));
    if (!model || !cell || !cell->bubbleView())
        return;
    // Kept for the menu actions, which run later and clear it.
    m_longPressed = model;
    showMenu(cell->bubbleView(), model);
}

void ChatViewController::showMenu(QWidget *bubble, const MessageModelPtr &model)
{
    QList<MenuController::Item> items;
    // Copy is offered only for text; delete is always offered.
    if (model->type == int(BodyKind::Text))
        items << MenuController::Item{Localization::text("copy"), [this] { copyMenuAction(); }};
    items << MenuController::Item{Localization::text("delete"), [this] { deleteMenuAction(); }};
    MenuController *menu = menuController();
    menu->setMenuItems(items);
    // The menu is anchored to the bubble's geometry in its parent's coordinates.
    menu->setTargetRect(bubble->geometry(), bubble->parentWidget());
    menu->setMenuVisible(true);
}

void ChatViewController::copyMenuAction()
{
    // Copies only while the pressed message still has a row past 0. The pressed model is dropped
    // either way, so a later action cannot reuse it.
    if (m_longPressed && rowOfMessage(m_longPressed->messageId()) > 0)
        QGuiApplication::clipboard()->setText(m_longPressed->content);
    m_longPressed.reset();
}

void ChatViewController::deleteMenuAction()
{
    // Taking and clearing in one step means a second delete finds nothing.
    const MessageModelPtr pressed = std::exchange(m_longPressed, nullptr);
    if (!pressed)
        return;
    _messageQueue->enqueueMain([this, pressed] {
        // The row is looked up when the queue runs; a message that is gone, or at row 0, is
        // skipped.
        const int row = rowOfMessage(pressed->messageId());
        if (row <= 0)
            return;
        MessagingClient::shared()->deleteMessage(chatter(), pressed->messageId());
        m_messages.erase(std::remove_if(m_messages.begin(), m_messages.end(),
                                        [&pressed](const Message &m) { return m.messageId == pressed->messageId(); }),
                         m_messages.end());
        // Rows without a model are time separators. For example, in [time, A, time, B], deleting A
        // at row 1 finds a separator on both sides, so row 0 goes too and [time, B] is left. Row 1
        // is removed first, so row 0 is still in place.
        const bool timeBefore = !modelIn(m_dataSource.at(row - 1));
        const bool timeOrEndAfter = row + 1 >= m_dataSource.size() || !modelIn(m_dataSource.at(row + 1));
        m_dataSource.removeAt(row);
        if (timeBefore && timeOrEndAfter)
            m_dataSource.removeAt(row - 1);
        m_tableView->reloadData();
    });
}

void ChatViewController::removeAllMessages(const Notification *notification)
{
    // Cleared by notification only in a group chat, and only when the notification names this
    // group.
    if (notification) {
        if (!isChatGroup() || notification->object.toString() != chatter())
            return;
    }
    if (m_dataSource.isEmpty()) {
        showHint(Localization::text("message.noMessage"));
        return;
    }
    // A notification clears at once, without asking.
    if (notification) {
        clearConversation();
        showHint(Localization::text("message.noMessage"));
        return;
    }
    QPointer<ChatViewController> self = this;
    EMAlertView::showAlertWithTitle(
        Localization::text("prompt"), QStringLiteral("是否清除所有聊天记录？"),
        [self](int buttonIndex, EMAlertView *) {
            // Only button 1 clears, and only while the screen still exists.
            if (self && buttonIndex == 1)
                self->clearConversation();
        },
        Localization::text("cancel"), {Localization::text("ok")});
}

void ChatViewController::clearConversation()
{
    // Queued, so it runs after pending queued updates. The service, the loaded messages, the time
    // tag and the rows are all emptied together.
    _messageQueue->enqueueMain([this] {
        MessagingClient::shared()->deleteAllMessages(chatter());
        m_messages.clear();
        m_chatTagDate.reset();
        m_dataSource.clear();
        m_tableView->reloadData();
    });
}
