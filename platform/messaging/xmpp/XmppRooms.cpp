#include "platform/messaging/xmpp/XmppRooms.h"

#include "platform/messaging/xmpp/XmppClient.h"
#include "platform/messaging/xmpp/XmppConnection.h"
#include "platform/messaging/xmpp/XmppMessageCodec.h"

namespace {
QStringList statusCodes(const XmppStanza &x)
{
    QStringList codes;
    for (const XmppStanza &status : x.childrenNamed(QStringLiteral("status")))
        codes.append(status.attribute(QStringLiteral("code")));
    return codes;
}

bool sentAway(const QStringList &codes)
{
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
    m_rooms.clear();
}

void XmppRooms::join(const QString &roomJid, Joined done)
{
    Room &room = m_rooms[roomJid];
    if (room.joined) {
        done({}, false);
        return;
    }
    room.onJoined = std::move(done);
    XmppStanza presence(QStringLiteral("presence"));
    presence.setAttribute(QStringLiteral("to"),
                          Jid::make(Jid::node(roomJid), Jid::domain(roomJid), m_client->username()));
    presence.addChild(XmppStanza(QStringLiteral("x"), XmppNs::Muc))
        .addChild(XmppStanza(QStringLiteral("history")))
        .setAttribute(QStringLiteral("maxstanzas"), QStringLiteral("0"));
    m_client->connection()->send(presence);
}

void XmppRooms::leave(const QString &roomJid)
{
    m_rooms.remove(roomJid);
    if (!m_client->connection()->isOnline())
        return;
    m_client->connection()->send(
        XmppStanza(QStringLiteral("presence"))
            .setAttribute(QStringLiteral("to"),
                          Jid::make(Jid::node(roomJid), Jid::domain(roomJid), m_client->username()))
            .setAttribute(QStringLiteral("type"), QStringLiteral("unavailable")));
}

void XmppRooms::info(const QString &roomJid, std::function<void(const XmppStanza &, const MessagingStatus &)> done)
{
    m_client->sendIq(QStringLiteral("get"), roomJid, XmppStanza(QStringLiteral("query"), XmppNs::DiscoInfo), this,
                     [done](const XmppStanza &reply, const MessagingStatus &error) {
                         done(reply.child(QStringLiteral("query"), XmppNs::DiscoInfo), error);
                     });
}

QString XmppRooms::senderOf(const QString &roomJid, const QString &nick, const XmppStanza &stanza) const
{
    const auto room = m_rooms.constFind(roomJid);
    if (room != m_rooms.cend() && room->occupants.contains(nick))
        return room->occupants.value(nick).username;
    // The room adds the account last, after anything the sender put in.
    const std::vector<XmppStanza> marks = stanza.childrenNamed(QStringLiteral("x"), XmppNs::MucUser);
    if (!marks.empty())
        return m_client->usernameOf(marks.back().child(QStringLiteral("item")).attribute(QStringLiteral("jid")));
    return {};
}

XmppRooms::Change XmppRooms::onPresence(const XmppStanza &presence)
{
    const QString roomJid = Jid::bare(presence.from());
    const QString nick = Jid::resource(presence.from());
    const auto roomIt = m_rooms.find(roomJid);
    if (nick.isEmpty() || roomIt == m_rooms.end())
        return {};
    Room &room = *roomIt;
    const bool self = nick == m_client->username();
    if (presence.type() == QLatin1String("error")) {
        if (self && room.onJoined) {
            const Joined done = std::exchange(room.onJoined, {});
            m_rooms.remove(roomJid);
            done(XmppConnection::stanzaError(presence), false);
        }
        return {};
    }
    const XmppStanza &x = presence.child(QStringLiteral("x"), XmppNs::MucUser);
    const XmppStanza &item = x.child(QStringLiteral("item"));
    const QStringList codes = statusCodes(x);
    const bool gone = presence.type() == QLatin1String("unavailable");
    const QString affiliation = item.attribute(QStringLiteral("affiliation"));
    const QString role = item.attribute(QStringLiteral("role"));
    if (self && codes.contains(QStringLiteral("110"))) {
        if (!gone) {
            room.joined = true;
            room.occupants.insert(nick, Occupant{m_client->username(), affiliation, role});
            if (room.onJoined) {
                const Joined done = std::exchange(room.onJoined, {});
                done({}, codes.contains(QStringLiteral("201")));
            }
            return {};
        }
        m_rooms.remove(roomJid);
        if (!x.child(QStringLiteral("destroy")).isNull())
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
    if (!room.joined || username.isEmpty())
        return {};
    if (gone)
        return Change{sentAway(codes) ? Change::Kind::Expelled : Change::Kind::Left, roomJid, username};
    return known ? Change{} : Change{Change::Kind::Joined, roomJid, username};
}
