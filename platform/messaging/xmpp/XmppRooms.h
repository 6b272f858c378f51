#pragma once

#include "platform/messaging/MessagingError.h"
#include "platform/messaging/xmpp/XmppStanza.h"

#include <QHash>
#include <QList>
#include <QObject>

#include <functional>

class XmppClient;

// The multi-user chat rooms (XEP-0045) the member is in, for groups and chatrooms alike:
// joining under the member's user name (without the room's history: the archive has it),
// leaving, and who is in each room as the room's own presence says. Only that presence names
// the real account behind a nickname.
class XmppRooms : public QObject {
    Q_OBJECT
public:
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
    void leave(const QString &roomJid);
    // Forgets a room the member is out of already.
    void forget(const QString &roomJid) { m_rooms.remove(roomJid); }
    void info(const QString &roomJid, std::function<void(const XmppStanza &query, const MessagingStatus &)> done);
    bool isJoined(const QString &roomJid) const { return m_rooms.value(roomJid).joined; }
    QList<Occupant> occupants(const QString &roomJid) const { return m_rooms.value(roomJid).occupants.values(); }
    // The account behind a nickname: the room's presence for live messages, the account the
    // room added to an archived one.
    QString senderOf(const QString &roomJid, const QString &nick, const XmppStanza &stanza) const;
    Change onPresence(const XmppStanza &presence);

private:
    struct Room {
        bool joined = false;
        Joined onJoined;
        QHash<QString, Occupant> occupants; // by nickname
    };

    XmppClient *m_client;
    QHash<QString, Room> m_rooms; // by room address
};
