// The embedded server's messages: attachment files, sending, delivery, read receipts and holding deliveries.

#include "platform/messaging/EmbeddedServer.h"

#include "platform/foundation/Timer.h"
#include "platform/messaging/EmbeddedServerParts.h"
#include "platform/messaging/RemotePeer.h"

#include <QFile>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QUuid>

#include <utility>

namespace {
// The prefix marks a remote path stored by putBlob(); blob() refuses any path without it.
const QString kBlobScheme = QStringLiteral("embedded-blob:");

// Gives the shape of the "error" field inside a "sent" answer.
QJsonObject errorJson(const MessagingError &error)
{
    return QJsonObject{{QStringLiteral("code"), int(error.code)}, {QStringLiteral("description"), error.description}};
}

bool isSafeId(const QString &id)
{
    // Anchored match of 1 to 64 letters, digits, underscores or hyphens. The message id becomes
    // the route table's key once it passes this check.
    static const QRegularExpression safe(QStringLiteral("^[A-Za-z0-9_-]{1,64}$"));
    return safe.match(id).hasMatch();
}
} // namespace

// --- messages

MessagingStatus EmbeddedServer::upload(MessageBody &body)
{
    // Reads the whole file into memory. remote is written only after a successful open.
    const auto store = [this](const QString &path, QString &remote) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        remote = putBlob(file.readAll());
        return true;
    };
    // The main file goes first. If the thumbnail then fails, the main blob is already stored and
    // remotePath is already set on the body.
    if (!body.localPath.isEmpty() && !store(body.localPath, body.remotePath))
        return fail(MessagingErrorCode::FileUnavailable, "attachment file unavailable");
    if (!body.thumbnailLocalPath.isEmpty() && !store(body.thumbnailLocalPath, body.thumbnailRemotePath))
        return fail(MessagingErrorCode::FileUnavailable, "thumbnail file unavailable");
    return {};
}

QString EmbeddedServer::putBlob(const QByteArray &data)
{
    // A fresh random id per call, so storing the same bytes twice makes two blobs. The insert
    // result is ignored, so a path is returned even when nothing was stored.
    const QString id = QUuid::createUuid().toString(QUuid::Id128);
    QSqlQuery insert = prepared(QStringLiteral("INSERT INTO blob(id, data) VALUES(?, ?)"));
    insert.addBindValue(id);
    insert.addBindValue(data);
    run(insert);
    return kBlobScheme + id;
}

std::optional<QByteArray> EmbeddedServer::blob(const QString &remotePath) const
{
    if (!remotePath.startsWith(kBlobScheme))
        return std::nullopt;
    QSqlQuery query = prepared(QStringLiteral("SELECT data FROM blob WHERE id = ?"));
    // The scheme prefix is stripped to get the row id. A missing row or a failed query gives
    // nullopt, just as a foreign path does.
    query.addBindValue(remotePath.mid(kBlobScheme.size()));
    if (!run(query) || !query.next())
        return std::nullopt;
    return query.value(0).toByteArray();
}

void EmbeddedServer::send(const QString &actor, const Message &message)
{
    // Every outcome, success included, reaches the sender as a "sent" envelope carrying the
    // message id. Failures add an "error" object; nothing is returned.
    const auto answer = [this, &actor, &message](const MessagingStatus &error) {
        QJsonObject fields{{QStringLiteral("id"), message.messageId}};
        if (error)
            fields.insert(QStringLiteral("error"), errorJson(*error));
        post(actor, envelope("sent", fields));
    };
    if (MessagingStatus failure = injectedFailure(QStringLiteral("send")))
        return answer(failure);
    if (!isSafeId(message.messageId) || message.bodies.isEmpty())
        return answer(fail(MessagingErrorCode::InvalidArgument, "malformed message"));
    switch (message.chatType) {
    case ChatType::Single:
        if (!hasAccount(message.to))
            return answer(fail(MessagingErrorCode::NotFound, "user not found"));
        break;
    case ChatType::Group:
        if (!groupFor(message.to, actor).occupants.contains(actor))
            return answer(fail(MessagingErrorCode::NotAllowed, "not a member of the group"));
        break;
    case ChatType::Chatroom:
        if (!m_roomMembers.value(message.to).contains(actor))
            return answer(fail(MessagingErrorCode::NotAllowed, "not in the chatroom"));
        break;
    }
    // Only text bodies are scanned. A match is a case-insensitive substring test, so the word
    // "bad" also rejects "Badge".
    for (const MessageBody &body : message.bodies) {
        if (body.kind != BodyKind::Text)
            continue;
        for (const QString &word : std::as_const(m_forbiddenWords)) {
            if (body.text.contains(word, Qt::CaseInsensitive))
                return answer(fail(MessagingErrorCode::ForbiddenWords, "message contains forbidden words"));
        }
    }
    // Ids are unique across all senders. The same sender's resend is confirmed without delivering
    // again, while another sender's use of the id gets AlreadyExists.
    QSqlQuery seen = prepared(QStringLiteral("SELECT sender FROM route WHERE id = ?"));
    seen.addBindValue(message.messageId);
    if (run(seen) && seen.next()) {
        // A resend of what already went out: confirm, do not repeat.
        if (seen.value(0).toString() == actor)
            return answer({});
        return answer(fail(MessagingErrorCode::AlreadyExists, "message id in use"));
    }
    // While deliveries are held, the message is queued without a route row and without a "sent"
    // answer; both come when deliverPending() dispatches it.
    if (m_holding) {
        m_held.append(Held{actor, message});
        return;
    }
    dispatch(Held{actor, message});
}

void EmbeddedServer::dispatch(const Held &held)
{
    const Message &message = held.message;
    QSqlQuery route =
        prepared(QStringLiteral("INSERT OR IGNORE INTO route(id, sender, receiver, chat_type) VALUES(?, ?, ?, ?)"));
    route.addBindValue(message.messageId);
    route.addBindValue(held.actor);
    route.addBindValue(message.to);
    route.addBindValue(int(message.chatType));
    run(route);

    // The receiver's copy starts unread and delivered, whatever flags the sender's copy carried.
    Message out = message;
    out.from = held.actor;
    out.isOutgoing = false;
    out.isRead = false;
    out.isReadAcked = false;
    out.deliveryState = DeliveryState::Delivered;
    for (MessageBody &body : out.bodies) {
        // The sender's file paths mean nothing to the receiver.
        body.localPath.clear();
        body.thumbnailLocalPath.clear();
        body.state = DownloadState::NotStarted;
        body.thumbnailState = DownloadState::NotStarted;
    }
    QStringList recipients;
    switch (message.chatType) {
    case ChatType::Single:
        // From the receiver's side, a one-to-one conversation is named after the sender. A
        // receiver who blocked the sender gets nothing, yet the sender still gets "sent" below.
        out.conversationId = held.actor;
        out.groupSender.clear();
        if (!isBlockedBy(message.to, held.actor))
            recipients = {message.to};
        break;
    case ChatType::Group:
        out.conversationId = message.to;
        out.groupSender = held.actor;
        // The sender and every occupant who blocked the group are left out.
        for (const QString &occupant : groupFor(message.to, held.actor).occupants) {
            if (occupant != held.actor && !isGroupBlockedBy(message.to, occupant))
                recipients.append(occupant);
        }
        break;
    case ChatType::Chatroom:
        out.conversationId = message.to;
        out.groupSender = held.actor;
        recipients = m_roomMembers.value(message.to);
        recipients.removeAll(held.actor);
        break;
    }
    const QJsonObject item = envelope("message", {{QStringLiteral("message"), out.toJson()}});
    for (const QString &recipient : std::as_const(recipients))
        post(recipient, item, message.chatType == ChatType::Chatroom);
    // This success answer goes out even when no recipient received the message.
    post(held.actor, envelope("sent", {{QStringLiteral("id"), message.messageId}}));
    const auto responder = m_responders.constFind(message.to);
    // A scripted reply is scheduled only for a one-to-one message that was actually delivered to a
    // user with a responder. A message from a sender who is itself a responder never triggers one.
    if (message.chatType == ChatType::Single && recipients.contains(message.to) && responder != m_responders.cend() &&
        !m_responders.contains(held.actor)) {
        Timer::singleShot(responder->delayMs, this, [this, self = message.to, out] {
            // The responder is looked up again when the timer fires, so the answer registered at
            // that moment is used. The copy of the message is captured by value.
            if (const auto current = m_responders.constFind(self); current != m_responders.cend()) {
                RemotePeer peer(this, self);
                current->answer(peer, out);
            }
        });
    }
}

void EmbeddedServer::answerMessagesAfter(const QString &username, int delayMs, Answer answer)
{
    // A second registration for the same user replaces the first.
    m_responders.insert(username, Responder{delayMs, std::move(answer)});
}

void EmbeddedServer::holdDeliveries(bool hold)
{
    // Turning the hold on only queues later sends. Turning it off flushes the queue at once.
    m_holding = hold;
    if (!hold)
        deliverPending();
}

void EmbeddedServer::deliverPending()
{
    // The queue is emptied before dispatching, and messages go out in the order they were sent.
    const QList<Held> held = std::exchange(m_held, {});
    for (const Held &item : held)
        dispatch(item);
}

void EmbeddedServer::setForbiddenWords(const QStringList &words)
{
    m_forbiddenWords = words;
}

void EmbeddedServer::readAck(const QString &actor, const QString &messageId)
{
    QSqlQuery query = prepared(QStringLiteral("SELECT sender, receiver, chat_type FROM route WHERE id = ?"));
    query.addBindValue(messageId);
    // Only the receiver of a one-to-one message may acknowledge it.
    if (!run(query) || !query.next() || query.value(1).toString() != actor ||
        ChatType(query.value(2).toInt()) != ChatType::Single)
        return;
    post(query.value(0).toString(),
         envelope("readAck", {{QStringLiteral("id"), messageId}, {QStringLiteral("conversation"), actor}}));
}
