// The chat screen's side of the service: arrivals, sent and read reports, attachments, calls, its room or group.

#include "chat/ChatViewController.h"

#include "chat/ChatMessageQueue.h"
#include "chat/ChatViewControllerParts.h"
#include "chat/DXMessageToolBar.h"
#include "chat/EMChatViewCell.h"
#include "core/ScreenDirectory.h"
#include "core/Screens.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/messaging/MessagingClient.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"

#include <algorithm>

// --- the service's reports

void ChatViewController::messageReceived(const Message &message)
{
    // Only arrivals for this chat's own conversation are shown here; any other conversation's
    // message returns at once.
    if (message.conversationId != chatter())
        return;
    // The message is added before any acknowledgement is queued, so the queued flag update below
    // can find its loaded copy by id.
    addMessage(message);
    // Called with read false, so only single-chat messages from someone else get a receipt on
    // arrival, and only while the app is in the foreground and visible. Pictures, movies and voice
    // notes are acknowledged later, when they are opened.
    if (shouldAckMessage(message, false)) {
        MessagingClient::shared()->sendReadAck(message);
        // Only the id is captured, and the flag is set on the main message queue, so it runs in
        // order with the other queued changes to the loaded messages.
        _messageQueue->enqueueMain([this, id = message.messageId] {
            updateLoaded(id, [](Message &loaded) { loaded.isReadAcked = true; });
        });
    }
    // Marking read is separate from the receipt. It needs only the foreground and visibility, so a
    // voice note is marked read on arrival even though its receipt waits until it is played.
    if (shouldMarkMessageAsRead())
        markMessagesAsRead({message});
}

// Offline messages are not inserted one by one; the visible history is reloaded with room for the
// batch.
void ChatViewController::offlineMessagesReceived(const QList<Message> &batch)
{
    // An empty batch changes nothing and marks nothing read.
    if (batch.isEmpty())
        return;
    // The whole conversation is marked read in one call rather than message by message.
    if (shouldMarkMessageAsRead())
        MessagingClient::shared()->markAllRead(chatter());
    // For example, with 20 loaded messages and a batch of 5, the newest 25 are loaded again.
    // Clearing m_chatTagDate first lets the time separators be rebuilt for the new list.
    _messageQueue->enqueueMain([this, size = int(batch.size())] {
        m_chatTagDate.reset();
        loadMoreMessagesFrom(nowMs() + 1, int(m_messages.size()) + size, false);
    });
}

// Reports whether a send went through; the row shows either the new state or the failure.
void ChatViewController::messageSent(const Message &message, const MessagingStatus &error)
{
    _messageQueue->enqueueMain([this, message, error] {
        // The message may have no row, for example after the chat was cleared; then the whole
        // table is reloaded and no loaded copy is touched.
        const int row = rowOfMessage(message.messageId);
        if (row < 0) {
            m_tableView->reloadData();
            return;
        }
        // The message as sent: its state and its files as the service now holds them.
        const bool failed = error && message.conversationId == chatter();
        // A failure overrides the reported state. Bodies are copied only when the report carries
        // some, so a report without bodies keeps the loaded copy's files.
        updateLoaded(message.messageId, [&message, failed](Message &loaded) {
            loaded.deliveryState = failed ? DeliveryState::Failed : message.deliveryState;
            if (!message.bodies.isEmpty())
                loaded.bodies = message.bodies;
        });
        // An error counts as a failure only for this chat's conversation; otherwise the row shows
        // the reported state through a plain reload.
        if (!failed) {
            m_tableView->reloadData();
            return;
        }
        // On failure the row gets a fresh model built from its current message, so it is redrawn
        // as failed.
        replaceRow(row, namedModel(modelIn(m_dataSource.at(row))->message()));
        // Only forbidden words and a too-long text get a hint of their own; any other failure
        // shows only in the row.
        if (error->code == MessagingErrorCode::ForbiddenWords)
            showHint(Localization::text("message.forbiddenWords"), 50 - m_chatToolBar->height());
        else if (error->code == MessagingErrorCode::TooLong)
            showHint(Localization::text("message.tooLong"), 50 - m_chatToolBar->height());
    });
}

// Sends a failed or pending message again when its cell's resend button is tapped.
void ChatViewController::resend(QObject *cellObject)
{
    // The router hands the cell over as a QObject; anything that is not a chat cell, or a cell
    // without a model, is ignored.
    auto *cell = qobject_cast<EMChatViewBaseCell *>(cellObject);
    const MessageModelPtr model = cell ? cell->messageModel() : nullptr;
    if (!model)
        return;
    const DeliveryState state = model->message().deliveryState;
    // Messages that were delivered or are still being delivered are never resent.
    if (state != DeliveryState::Failed && state != DeliveryState::Pending)
        return;
    // The service returns the message as resent, and its delivery state is what the row shows
    // next.
    const Message resent = MessagingClient::shared()->resend(model->message());
    _messageQueue->enqueueMain([this, resent] {
        // By the time the queue runs, the row may have been deleted or cleared; then nothing is
        // updated.
        const int row = rowOfMessage(resent.messageId);
        if (row < 0)
            return;
        updateLoaded(resent.messageId, [&resent](Message &loaded) { loaded.deliveryState = resent.deliveryState; });
        m_tableView->reloadRows({row});
    });
}

// The conversation argument is ignored; the message id alone finds the loaded copy to flag.
void ChatViewController::readAckReceived(const QString &, const QString &messageId)
{
    _messageQueue->enqueueMain([this, messageId] {
        updateLoaded(messageId, [](Message &loaded) { loaded.isReadAcked = true; });
        m_tableView->reloadData();
    });
}

void ChatViewController::attachmentStateChanged(const Message &message, const MessagingStatus &error)
{
    // Failed transfers and messages without bodies never trigger a reload.
    if (error || message.bodies.isEmpty())
        return;
    const MessageBody &body = message.bodies.first();
    DownloadState state = DownloadState::NotStarted;
    // Pictures and movies are watched by their thumbnail's state and voice notes by the file's own
    // state. Every other kind stays NotStarted, so it never reloads.
    if (body.kind == BodyKind::Image || body.kind == BodyKind::Video)
        state = body.thumbnailState;
    else if (body.kind == BodyKind::Voice)
        state = body.state;
    if (state == DownloadState::Succeeded)
        reloadTableViewDataWithMessage(message);
}

void ChatViewController::insertCallMessage(const Notification &notification)
{
    // The app stores the record once; each chat only shows its own partner's.
    if (notification.object.metaType() != QMetaType::fromType<Message>())
        return;
    const Message record = notification.object.value<Message>();
    // The partner is the conversation id when the record has one. Otherwise it is the other end:
    // the recipient for an outgoing call and the sender for an incoming one. For example, an
    // outgoing record to bob without a conversation id shows in bob's chat.
    const QString partner = !record.conversationId.isEmpty() ? record.conversationId
                            : record.isOutgoing                ? record.to
                                                               : record.from;
    if (partner == chatter())
        addMessage(record);
}

// --- rooms and groups

void ChatViewController::showRoomContact()
{
    // The keyboard is closed before the detail screen is pushed; a single chat pushes nothing.
    endEditing();
    if (m_conversation.type == ChatType::Group)
        ScreenDirectory::push(navigationController(), Screen::GroupDetailOf{chatter()});
    else if (m_conversation.type == ChatType::Chatroom)
        ScreenDirectory::push(navigationController(), Screen::ChatroomDetailOf{chatter()});
}

void ChatViewController::joinChatroom(const QString &chatroomId)
{
    // The progress indicator stays up until the service answers.
    showHudInView(view(), Localization::text("chatroom.joining"));
    MessagingClient *service = MessagingClient::shared();
    // The weak pointer lets the answer tell whether the screen still exists, since the service,
    // not the screen, is the callback's context.
    QPointer<ChatViewController> self = this;
    // The service is the context: a join answered after the screen closed is undone.
    service->joinChatroom(chatroomId, service, [self, service, chatroomId](const MessagingResult<MessagingChatroom> &result) {
        // Being in the room already counts as joined. The error is read only when the result is
        // not ok.
        const bool joined = result.ok() || result.error->code == MessagingErrorCode::AlreadyInChatroom;
        // A screen that still exists but is closed counts as gone, so its join is undone just as
        // if it had been destroyed.
        if (!self || self->m_closed) {
            if (joined) {
                service->leaveChatroom(chatroomId, service, [service, chatroomId](const MessagingStatus &) {
                    service->removeConversations({chatroomId}, true);
                });
            }
            return;
        }
        self->hideHud();
        if (joined) {
            MessagingChatroom room = result.value;
            // A room answered without an id is saved under the id that was asked for.
            if (room.chatroomId.isEmpty())
                room.chatroomId = chatroomId;
            self->saveChatroom(room);
        } else {
            self->showHint(Format::string(Localization::text("chatroom.joinFailed"), chatroomId));
        }
    });
}

void ChatViewController::saveChatroom(const MessagingChatroom &chatroom)
{
    UserDefaults *defaults = UserDefaults::standardUserDefaults();
    // The key includes the login name, so each account keeps its own map of room ids to subjects.
    const QString key = Format::string(QStringLiteral("OnceJoinedChatrooms_%@"), loginName());
    QVariantMap rooms = defaults->dictionaryForKey(key);
    // A room already in the map is neither overwritten nor written again, so the first subject
    // saved is kept.
    if (rooms.contains(chatroom.chatroomId))
        return;
    rooms.insert(chatroom.chatroomId, chatroom.subject);
    defaults->setObject(rooms, key);
    // The map is written out at once rather than left to a later save.
    defaults->synchronize();
}

void ChatViewController::chatroomLeft(const MessagingChatroom &chatroom, int)
{
    // Only this chat's room matters; the reason argument is ignored.
    if (chatroom.chatroomId != chatter())
        return;
    // m_isKicked is set before the screen leaves, so code that runs as it closes can see the
    // removal.
    m_isKicked = true;
    showHint(Format::string(Localization::text("chatroom.remove"), chatroom.chatroomId), 50 - m_chatToolBar->height());
    if (NavigationController *navigation = navigationController()) {
        // Popping back to this screen first drops any screens pushed above it; the second pop then
        // closes the chat itself.
        navigation->popToViewController(this, false);
        navigation->popViewControllerAnimated(true);
    }
}

void ChatViewController::chatroomMemberChanged(const MessagingChatroom &chatroom, const QString &username, bool joined)
{
    // Only this room's comings and goings.
    if (chatroom.chatroomId != chatter())
        return;
    // The hint names both the member and the room.
    showHint(Format::string(Localization::text(joined ? "chatroom.join" : "chatroom.leave"), username, chatroom.chatroomId),
             50 - m_chatToolBar->height());
}

void ChatViewController::groupLeft(const QString &groupId)
{
    // Only a group chat whose group is the one left closes, and it closes without animation.
    if (!isChatGroup() || groupId != chatter())
        return;
    if (NavigationController *navigation = navigationController()) {
        navigation->popToViewController(this, false);
        navigation->popViewControllerAnimated(false);
    }
}

void ChatViewController::exitGroup()
{
    // Only the chat of a group the member is no longer in closes; other chats stay open.
    NavigationController *navigation = navigationController();
    if (!navigation || m_conversation.type != ChatType::Group)
        return;
    // The service's current group list decides: while this group is still in it, the chat stays
    // open.
    const QList<MessagingGroup> groups = MessagingClient::shared()->groups();
    if (std::any_of(groups.cbegin(), groups.cend(), [this](const MessagingGroup &group) { return group.groupId == chatter(); }))
        return;
    navigation->popToViewController(this, false);
    navigation->popViewControllerAnimated(true);
}

void ChatViewController::groupUpdated(const QString &groupId, const QString &subject)
{
    // The title follows the group's new subject, and only in this group's chat.
    if (isChatGroup() && groupId == chatter())
        setTitle(subject);
}
