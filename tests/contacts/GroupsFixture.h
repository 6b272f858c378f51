#pragma once

#include "platform/messaging/EmbeddedClient.h"
#include "platform/messaging/EmbeddedServer.h"
#include "platform/messaging/RemotePeer.h"
#include "platform/ui/NavigationController.h"
#include "tests/support/TestEnvironment.h"

#include <QPixmap>
#include <QString>
#include <QStringList>

#include <memory>

class QWidget;
class ViewController;

// The groups screens' test bench: a clean app, an embedded messaging server with the member
// signed in through the app's client, peers to act as other members, and a navigation stack
// in the window.
class GroupsFixture {
public:
    static inline const QString kMember = QStringLiteral("13800000000");
    static inline const QString kPassword = QStringLiteral("secret");

    // With `sampleData` the server holds what the app's sample run starts with, and the member
    // signs in with the sample password.
    explicit GroupsFixture(bool sampleData = false);
    ~GroupsFixture();

    TestEnvironment &env() { return *m_env; }
    EmbeddedServer &server() { return *m_server; }
    EmbeddedClient *client() const { return m_client; }
    NavigationController *navigation() const { return m_navigation.get(); }
    // An account acting through a peer (made on first use).
    RemotePeer peer(const QString &username);
    // Members "13800000101" onwards, made and befriended with the member; the client's buddy
    // list is fetched again.
    QStringList friends(int count);

    // A group made by `owner` (the member through the server itself) with `members` in it.
    MessagingGroup makeGroup(const QString &owner, const QStringList &members, GroupStyle style,
                             const QString &subject = QStringLiteral("牌友群"));
    // The member's groups fetched into the client, as the app does at sign-in.
    void fetchGroups();

    void push(ViewController *screen);
    ViewController *top() const;

    // Runs queued answers and events.
    static void settle();
    // The image a label shows, compared with an image of the library.
    static bool showsImage(const QWidget *label, const QString &name);

private:
    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<EmbeddedServer> m_server;
    EmbeddedClient *m_client = nullptr;
    std::unique_ptr<NavigationController> m_navigation;
    int m_nextFriend = 101;
};
