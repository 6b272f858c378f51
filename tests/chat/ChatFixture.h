#pragma once

#include "tests/support/MessagingFixture.h"

#include <QString>

class ChatViewController;

// The chat screen's test bench: the member signed in to an embedded messaging service with a
// partner befriended (or what `seed` puts there), whose profile the fake app server answers.
class ChatFixture : public MessagingFixture {
public:
    static inline const QString kPartner = QStringLiteral("13800000001");

    explicit ChatFixture(const Seed &seed = {}, const QString &password = kPassword);

    RemotePeer peer(const QString &username = kPartner) { return MessagingFixture::peer(username); }

    // A message of the partner's (or the member's, `own`) stored as if it had come, at `timestamp`.
    Message store(qint64 timestamp, const MessageBody &body, bool own = false, const QString &chatter = kPartner,
                  ChatType type = ChatType::Single);
    // `count` texts 1 s apart, the last at `last`.
    QList<Message> storeTexts(int count, qint64 last, const QString &chatter = kPartner);

    // Pushes the screen and lets it load.
    ChatViewController *open(ChatViewController *chat);
    ChatViewController *open(const QString &chatter = kPartner, ChatType type = ChatType::Single);

    // Runs queued answers and events until every chat screen's message queue is idle.
    void settle();

    // Message ids and "T" for time rows, in row order.
    static QStringList rowKinds(const ChatViewController *chat);
    static QStringList messageIds(const QList<Message> &messages);
};
