#pragma once

#include "platform/messaging/EmbeddedClient.h"
#include "platform/messaging/EmbeddedServer.h"
#include "platform/messaging/RemotePeer.h"
#include "platform/ui/NavigationController.h"
#include "tests/support/TestEnvironment.h"

#include <QString>

#include <memory>

class ChatViewController;

// The chat screen's test bench: a clean app, an embedded messaging server with the member
// signed in through the app's client and a partner befriended, and a navigation stack in the
// window.
class ChatFixture {
public:
    static inline const QString kMember = QStringLiteral("13800000000");
    static inline const QString kPartner = QStringLiteral("13800000001");
    static inline const QString kPassword = QStringLiteral("secret");

    ChatFixture();
    ~ChatFixture();

    TestEnvironment &env() { return *m_env; }
    EmbeddedServer &server() { return *m_server; }
    EmbeddedClient *client() const { return m_client; }
    NavigationController *navigation() const { return m_navigation.get(); }
    RemotePeer peer(const QString &username = kPartner);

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

private:
    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<EmbeddedServer> m_server;
    EmbeddedClient *m_client = nullptr;
    std::unique_ptr<NavigationController> m_navigation;
};
