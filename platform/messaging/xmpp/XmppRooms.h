#pragma once

#include "platform/messaging/MessagingError.h"
#include "platform/messaging/xmpp/XmppStanza.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>

class XmppClient;

// The multi-user chat rooms (XEP-0045) the member is in, for groups and chatrooms alike:
// joining under the member's user name (without the room's history: the archive has it),
// leaving, and who is in each room as the room's own presence says. Only that presence names
// the real account behind a nickname in what the room says live; in its archive, only the
// address the room itself added.
//
// A join ends within JoinTimeoutMs, one room at a time: a room that does not answer fails alone.
// A nickname taken by someone else is not the member's end: the join is tried once more under
// another, and fails with the room's refusal after that.
class XmppRooms : public QObject {
    Q_OBJECT
public:
    static constexpr int JoinTimeoutMs = 10000;

    struct Occupant {
        QString username;
        QString affiliation;
        QString role;
    };
    // What one presence from a room meant.
    struct Change {
        enum class Kind {
            None,
            Removed, // the member was sent away or banned
            Destroyed, // the room is gone
            Joined, // someone came in
            Left, // someone went
            Expelled, // someone was sent away, banned, or lost the membership
        };
        Kind kind = Kind::None;
        QString roomJid;
        QString username;
    };
    using Joined = std::function<void(const MessagingStatus &error, bool created)>;

    explicit XmppRooms(XmppClient *client);

    void sessionEnded();
    // `done` gets whether the room let the member in and whether joining made the room.
    void join(const QString &roomJid, Joined done);
    // Messages to a room wait while it is being joined (or about to be, once expected).
    bool isJoining(const QString &roomJid) const { return m_rooms.contains(roomJid) && !isJoined(roomJid); }
    void expect(const QString &roomJid);
    void leave(const QString &roomJid);
    // Forgets a room the member is out of already.
    void forget(const QString &roomJid);
    void info(const QString &roomJid, std::function<void(const XmppStanza &query, const MessagingStatus &)> done);
    bool isJoined(const QString &roomJid) const { return m_rooms.value(roomJid).joined; }
    // Whether `nick` is the member's own in the room.
    bool isOwnNick(const QString &roomJid, const QString &nick) const;
    QList<Occupant> occupants(const QString &roomJid) const { return m_rooms.value(roomJid).occupants.values(); }
    // The nicknames `username` is in the room under.
    QStringList nicksOf(const QString &roomJid, const QString &username) const;
    // The account behind a message: for a live one, whom the room's presence names behind the
    // nickname; for an archived one, the address the room added after anything the sender put
    // in. Empty when the room names nobody.
    QString senderOf(const QString &roomJid, const QString &nick, const XmppStanza &stanza, bool archived) const;
    Change onPresence(const XmppStanza &presence);

private:
    struct Room {
        bool joined = false;
        QString nick;
        int attempts = 0;
        QList<Joined> waiting;
        QPointer<QTimer> deadline;
        QHash<QString, Occupant> occupants; // by nickname
    };

    void enter(const QString &roomJid, Room &room);
    void finishJoin(const QString &roomJid, const MessagingStatus &error, bool created);
    void sendUnavailable(const QString &roomJid, const QString &nick);

    XmppClient *m_client;
    QHash<QString, Room> m_rooms; // by room address
};
