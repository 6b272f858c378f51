/*
 * Tracks the rooms the member joins: for each, the nick in use, the join attempts, the callbacks
 * waiting, a join deadline, and the occupants by nick. join sends presence to the room and starts
 * the deadline; onPresence finishes the join on the member's own presence, retries once under
 * another nick when the name is taken, fails on other errors, and turns others' presences into
 * joined, left or expelled changes. finishJoin and forget have the client pump its outgoing queue
 * on a later turn. sessionEnded drops every room without calling the callbacks still waiting.
 */
#include "platform/messaging/xmpp/XmppRooms.h"

#include "platform/messaging/xmpp/XmppClient.h"
#include "platform/messaging/xmpp/XmppConnection.h"
#include "platform/messaging/xmpp/XmppDiscovery.h"
#include "platform/messaging/xmpp/XmppMessageCodec.h"

#include <QLoggingCategory>
#include <QRandomGenerator>

Q_DECLARE_LOGGING_CATEGORY(lcXmpp)

namespace {
// The join under the member's own name, then one under another when that one is taken.
constexpr int kJoinAttempts = 2;

QStringList statusCodes(const XmppStanza &x)
{
    QStringList codes;
    for (const XmppStanza &status : x.childrenNamed(QStringLiteral("status")))
        codes.append(status.attribute(QStringLiteral("code")));
    return codes;
}

bool sentAway(const QStringList &codes)
{
    // Any of these codes on the member's own unavailable presence is reported as Removed, and on
    // another occupant's as Expelled.
    return codes.contains(QStringLiteral("301")) || codes.contains(QStringLiteral("307")) ||
        codes.contains(QStringLiteral("321")) || codes.contains(QStringLiteral("322"));
}
} // namespace

XmppRooms::XmppRooms(XmppClient *client)
    : QObject(client)
    , m_client(client)
{
}

void XmppRooms::sessionEnded()
{
    for (const Room &room : std::as_const(m_rooms)) {
        if (room.deadline)
            room.deadline->deleteLater();
    }
    m_rooms.clear();
}

void XmppRooms::join(const QString &roomJid, Joined done)
{
    // operator[] creates the entry on the first join.
    Room &room = m_rooms[roomJid];
    if (room.joined) {
        // Already in the room: answered at once with no error and not created.
        done({}, false);
        return;
    }
    room.waiting.append(std::move(done));
    // A join is already under way: this callback waits for its answer, and only the first caller
    // sends presence.
    if (room.waiting.size() > 1)
        return;
    room.nick = m_client->username();
    room.attempts = 0;
    room.deadline = new QTimer(this);
    room.deadline->setSingleShot(true);
    connect(room.deadline, &QTimer::timeout, this, [this, roomJid] {
        qCWarning(lcXmpp) << "a room did not answer the join in time";
        // The nick read here may be the retried one, which is the one the member would be in
        // under.
        const Room timedOut = m_rooms.value(roomJid);
        // Should the room let the member in after all, it leaves again.
        sendUnavailable(roomJid, timedOut.nick);
        // An error result erases the room and calls every waiting callback with it.
        finishJoin(roomJid, messagingFailure(MessagingErrorCode::Timeout, "the room did not answer"), false);
    });
    room.deadline->start(JoinTimeoutMs);
    enter(roomJid, room);
}

void XmppRooms::enter(const QString &roomJid, Room &room)
{
    ++room.attempts;
    XmppStanza presence(QStringLiteral("presence"));
    presence.setAttribute(QStringLiteral("to"), Jid::make(Jid::node(roomJid), Jid::domain(roomJid), room.nick));
    presence.addChild(XmppStanza(QStringLiteral("x"), XmppNs::Muc))
        .addChild(XmppStanza(QStringLiteral("history")))
        .setAttribute(QStringLiteral("maxstanzas"), QStringLiteral("0"));
    presence.addChild(XmppDiscovery::caps());
    m_client->connection()->send(presence);
}

void XmppRooms::expect(const QString &roomJid)
{
    // Creates an empty, unjoined entry so onPresence does not ignore the room's presences; an
    // existing entry is left as it is.
    if (!m_rooms.contains(roomJid))
        m_rooms.insert(roomJid, Room());
}

void XmppRooms::finishJoin(const QString &roomJid, const MessagingStatus &error, bool created)
{
    const auto it = m_rooms.find(roomJid);
    if (it == m_rooms.end())
        return;
    if (it->deadline)
        it->deadline->deleteLater();
    it->deadline = nullptr;
    const QList<Joined> waiting = std::exchange(it->waiting, {});
    // Only a failed join drops the room; on success it stays, marked joined.
    if (error)
        m_rooms.erase(it);
    const QPointer<XmppRooms> self(this);
    for (const Joined &done : waiting) {
        done(error, created);
        // A callback may destroy this object, and the loop then stops without touching its
        // members.
        if (!self)
            return;
    }
    // What waited for the room goes now (or fails at the room).
    m_client->later([client = QPointer<XmppClient>(m_client)] {
        if (client)
            client->pumpOutgoing();
    });
}

void XmppRooms::sendUnavailable(const QString &roomJid, const QString &nick)
{
    if (!m_client->connection()->isOnline())
        return;
    m_client->connection()->send(
        XmppStanza(QStringLiteral("presence"))
            .setAttribute(QStringLiteral("to"), Jid::make(Jid::node(roomJid), Jid::domain(roomJid),
                                                         nick.isEmpty() ? m_client->username() : nick))
            .setAttribute(QStringLiteral("type"), QStringLiteral("unavailable")));
}

void XmppRooms::leave(const QString &roomJid)
{
    const QString nick = m_rooms.value(roomJid).nick;
    forget(roomJid);
    sendUnavailable(roomJid, nick);
}

void XmppRooms::forget(const QString &roomJid)
{
    const auto it = m_rooms.constFind(roomJid);
    if (it == m_rooms.cend())
        return;
    if (it->deadline)
        it->deadline->deleteLater();
    // Unlike finishJoin, erasing here drops any waiting callbacks without calling them.
    const bool joining = !it->joined;
    m_rooms.erase(it);
    if (joining) {
        m_client->later([client = QPointer<XmppClient>(m_client)] {
            if (client)
                client->pumpOutgoing();
        });
    }
}

void XmppRooms::info(const QString &roomJid, std::function<void(const XmppStanza &, const MessagingStatus &)> done)
{
    m_client->sendIq(QStringLiteral("get"), roomJid, XmppStanza(QStringLiteral("query"), XmppNs::DiscoInfo), this,
                     [done](const XmppStanza &reply, const MessagingStatus &error) {
                         // Passes on only the reply's info query child, together with the error.
                         done(reply.child(QStringLiteral("query"), XmppNs::DiscoInfo), error);
                     });
}

QStringList XmppRooms::nicksOf(const QString &roomJid, const QString &username) const
{
    QStringList nicks;
    // Occupants are keyed by nick, so one username can hold several nicks.
    const Room room = m_rooms.value(roomJid);
    for (auto it = room.occupants.cbegin(); it != room.occupants.cend(); ++it) {
        if (it->username == username)
            nicks.append(it.key());
    }
    return nicks;
}

bool XmppRooms::isOwnNick(const QString &roomJid, const QString &nick) const
{
    const auto room = m_rooms.constFind(roomJid);
    return room != m_rooms.cend() && !nick.isEmpty() && room->nick == nick;
}

QString XmppRooms::senderOf(const QString &roomJid, const QString &nick, const XmppStanza &stanza,
                            bool archived) const
{
    if (archived) {
        const std::vector<XmppStanza> marks = stanza.childrenNamed(QStringLiteral("x"), XmppNs::MucUser);
        // For an archived message the live occupants do not apply, so the last user mark's item
        // jid is read instead, giving empty when there is none.
        return marks.empty()
            ? QString()
            : m_client->usernameOf(marks.back().child(QStringLiteral("item")).attribute(QStringLiteral("jid")));
    }
    const auto room = m_rooms.constFind(roomJid);
    return room == m_rooms.cend() ? QString() : room->occupants.value(nick).username;
}

XmppRooms::Change XmppRooms::onPresence(const XmppStanza &presence)
{
    const QString roomJid = Jid::bare(presence.from());
    const QString nick = Jid::resource(presence.from());
    const auto roomIt = m_rooms.find(roomJid);
    // A presence from the room itself, which has no nick, or from a room not tracked is ignored.
    if (nick.isEmpty() || roomIt == m_rooms.end())
        return {};
    Room &room = *roomIt;
    const bool self = nick == room.nick;
    if (presence.type() == QLatin1String("error")) {
        // An error counts only for the member's own nick, during a join that still has callbacks
        // waiting.
        if (!self || room.joined || room.waiting.isEmpty())
            return {};
        const MessagingStatus error = XmppConnection::stanzaError(presence);
        if (error && error->code == MessagingErrorCode::AlreadyExists && room.attempts < kJoinAttempts) {
            // Someone else holds the member's name in the room: the member goes by another.
            room.nick = m_client->username() + QLatin1Char('~') +
                QString::number(QRandomGenerator::global()->bounded(0x10000), 16);
            enter(roomJid, room);
            return {};
        }
        qCWarning(lcXmpp) << "a room refused the join:" << (error ? error->description : QString());
        finishJoin(roomJid, error, false);
        return {};
    }
    const XmppStanza &x = presence.child(QStringLiteral("x"), XmppNs::MucUser);
    const XmppStanza &item = x.child(QStringLiteral("item"));
    const QStringList codes = statusCodes(x);
    const bool gone = presence.type() == QLatin1String("unavailable");
    const QString affiliation = item.attribute(QStringLiteral("affiliation"));
    const QString role = item.attribute(QStringLiteral("role"));
    // ejabberd marks the presence that tells of the room's end with no status of its own.
    const bool destroyed = gone && !x.child(QStringLiteral("destroy")).isNull();
    // The member's own presence is known by its nick together with status 110, or by a destroy
    // element.
    if (self && (codes.contains(QStringLiteral("110")) || destroyed)) {
        if (!gone) {
            room.occupants.insert(nick, Occupant{m_client->username(), affiliation, role});
            if (!room.joined) {
                room.joined = true;
                // A 201 in the first own presence is passed on as created.
                finishJoin(roomJid, {}, codes.contains(QStringLiteral("201")));
            }
            return {};
        }
        // On the member's own unavailable presence the room is forgotten, then reported as
        // destroyed, as removed, or not at all.
        forget(roomJid);
        if (destroyed)
            return Change{Change::Kind::Destroyed, roomJid, {}};
        if (sentAway(codes))
            return Change{Change::Kind::Removed, roomJid, {}};
        return {};
    }
    const QString username = m_client->usernameOf(item.attribute(QStringLiteral("jid")));
    const bool known = room.occupants.contains(nick);
    if (gone)
        room.occupants.remove(nick);
    else
        room.occupants.insert(nick, Occupant{username, affiliation, role});
    // Until the member is in, presences only fill the occupant list, and occupants with no
    // username are never reported.
    if (!room.joined || username.isEmpty())
        return {};
    if (gone)
        return Change{sentAway(codes) ? Change::Kind::Expelled : Change::Kind::Left, roomJid, username};
    // A presence for a nick already present is an update, not a join.
    return known ? Change{} : Change{Change::Kind::Joined, roomJid, username};
}
