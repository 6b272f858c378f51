#pragma once

#include "tests/platform/messaging/MessagingHarness.h"
#include "tests/platform/messaging/xmpp/XmppFixture.h"

#include <QObject>

#include <memory>

// What the group programs share: a real Prosody started for the program, members signed in on
// devices of their own, the groups they make, and the other clients (a second device of a
// member's, another XMPP client) that make, configure and invite into rooms as the app never
// does. Each program is a test class derived from it; its slots start and stop the server around
// the class's own cases.
class GroupTestCase : public QObject {
    Q_OBJECT
protected:
    // The lines logged while it lives, passed on as ever: what the member's device met that
    // nothing else shows.
    class LogLines {
    public:
        LogLines();
        ~LogLines();
        LogLines(const LogLines &) = delete;
        LogLines &operator=(const LogLines &) = delete;

        int count(const QString &text) const;

    private:
        static void keep(QtMsgType type, const QMessageLogContext &context, const QString &message);

        static QStringList s_lines;
        static QtMessageHandler s_previous;
    };

    struct Member {
        QString name;
        std::unique_ptr<XmppClient> client;
        std::unique_ptr<EventLog> log;
    };
    Member signedIn(const QString &prefix);
    // The member's app starts on the member's device, signed in; quit() closes it.
    void start(Member &member);
    static void quit(Member &member);
    static MessagingResult<MessagingGroup> create(Member &owner, const QStringList &invitees, GroupStyle style,
                                                  const QString &subject = QStringLiteral("周末掼蛋"));
    static bool inGroup(const Member &member, const QString &groupId);
    // A new member signed in on a client of his own (another XMPP client, as `resource`); his
    // name in `name` when given.
    std::unique_ptr<XmppConnection> otherClient(const QString &prefix, const QString &resource, QString *name = nullptr);
    // A second connection of the member `username`, signed in with the fixture's password.
    std::unique_ptr<XmppConnection> connectionOf(const QString &username, const QString &resource);
    // `maker` enters the group room `id`, making it (locked until configured); true once in.
    bool enterRoom(XmppConnection &maker, const QString &id);
    // `inviter` has the group room `id` pass an invitation on to `username`.
    void invite(XmppConnection &inviter, const QString &id, const QString &username);
    // Submits the room configuration `fields` (var, value) of `roomJid`; true when it was taken.
    static bool configureRoom(XmppConnection &admin, const QString &roomJid,
                              const QList<std::pair<QString, QString>> &fields);

    std::unique_ptr<ProsodyServer> m_server;
    std::unique_ptr<XmppFixture> m_fixture;

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
};
