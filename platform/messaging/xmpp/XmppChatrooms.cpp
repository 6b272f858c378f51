/*
 * Handles the public rooms of the server's chatrooms service for m_client: listing them, reading
 * one room's details, joining and leaving, and turning room presence and messages into the
 * client's signals. Joined rooms are kept as ids in m_joined. sessionStarted joins each of them
 * again, and reportLeft drops an id and reports it left when that fails or the room goes. Before
 * any join, the room's info is asked for, because joining a missing room would create it. Every
 * signal is emitted through m_client->later, never from inside the handler that caused it.
 */
#include "platform/messaging/xmpp/XmppChatrooms.h"

#include "platform/foundation/Scheduler.h"
#include "platform/messaging/xmpp/XmppClient.h"
#include "platform/messaging/xmpp/XmppConnection.h"
#include "platform/messaging/xmpp/XmppMessageCodec.h"

#include <QLoggingCategory>

#include <memory>

Q_DECLARE_LOGGING_CATEGORY(lcXmpp)

namespace {
// The form type under which fetchChatroom reads a room's description and occupant count from its
// info reply.
const QString kRoomInfo = QStringLiteral("http://jabber.org/protocol/muc#roominfo");
} // namespace

XmppChatrooms::XmppChatrooms(XmppClient *client)
    : QObject(client)
    , m_client(client)
{
}

// The chatroom id becomes the node on the chatrooms domain, so the id "lobby" gives "lobby@"
// followed by that domain.
QString XmppChatrooms::roomJid(const QString &chatroomId) const
{
    return Jid::make(chatroomId, m_client->settings().chatrooms());
}

void XmppChatrooms::sessionStarted()
{
    // expect is called for each room as the loop reaches it, before any rejoin's info query can
    // answer.
    for (const QString &id : std::as_const(m_joined)) {
        m_client->m_rooms->expect(roomJid(id));
        rejoin(id);
    }
}

// Only a room that still exists: joining a missing one would make it.
void XmppChatrooms::rejoin(const QString &chatroomId)
{
    const QString jid = roomJid(chatroomId);
    m_client->m_rooms->info(jid, [this, chatroomId, jid](const XmppStanza &, const MessagingStatus &error) {
        // The stream ended while the query was out, so the id stays in m_joined and the next
        // sessionStarted tries again.
        if (!m_client->connection()->isOnline())
            return; // the next stream tries again
        // A NotFound error is reported as Destroyed. Any other error is reported as Removed.
        if (error) {
            m_client->m_rooms->forget(jid);
            reportLeft(chatroomId, error->code == MessagingErrorCode::NotFound ? LeaveReason::Destroyed
                                                                             : LeaveReason::Removed);
            return;
        }
        m_client->m_rooms->join(jid, [this, chatroomId, jid](const MessagingStatus &joinError, bool created) {
            if (!m_client->connection()->isOnline())
                return;
            // created means the room had vanished between the info query and the join, so the join
            // made a new one. That room is left at once and reported Destroyed. A join error
            // without creation is reported as Removed.
            if (created)
                m_client->m_rooms->leave(jid);
            if (joinError || created)
                reportLeft(chatroomId, created ? LeaveReason::Destroyed : LeaveReason::Removed);
        });
    });
}

void XmppChatrooms::reportLeft(const QString &chatroomId, LeaveReason reason)
{
    // This only acts once per joined room. A later report for an id no longer in m_joined,
    // including one the member left on purpose, emits nothing.
    if (!m_joined.remove(chatroomId))
        return;
    qCWarning(lcXmpp) << "a chatroom could not be joined again";
    m_client->later([this, room = MessagingChatroom::withId(chatroomId), reason] {
        Q_EMIT m_client->leftChatroom(room, reason);
    });
}

// Lists the service's items, then replaces each listed name with the name from that room's own
// info reply.
void XmppChatrooms::fetchChatrooms(QObject *context, MessagingClient::Then<QList<MessagingChatroom>> completion)
{
    if (MessagingStatus error = m_client->unavailable()) {
        m_client->complete(context, completion, MessagingResult<QList<MessagingChatroom>>{{}, error});
        return;
    }
    m_client->sendIq(
        QStringLiteral("get"), m_client->settings().chatrooms(),
        XmppStanza(QStringLiteral("query"), XmppNs::DiscoItems), this,
        [this, held = XmppClient::heldBy(context, std::move(completion))](const XmppStanza &reply,
                                                                          const MessagingStatus &error) {
            auto rooms = std::make_shared<QList<MessagingChatroom>>();
            for (const XmppStanza &item :
                 reply.child(QStringLiteral("query"), XmppNs::DiscoItems).childrenNamed(QStringLiteral("item"))) {
                const QString jid = item.attribute(QStringLiteral("jid"));
                const QString id = Jid::node(jid);
                // Only items on the chatrooms domain whose node is a safe id are kept, so other
                // services' entries never become rooms.
                if (Jid::domain(jid) != m_client->settings().chatrooms() || !XmppMessageCodec::isSafeId(id))
                    continue;
                MessagingChatroom room = MessagingChatroom::withId(id);
                room.subject = item.attribute(QStringLiteral("name"));
                rooms->append(room);
            }
            // On an error, or when no room passed the filter, the list completes at once and no
            // info queries go out.
            if (error || rooms->isEmpty()) {
                m_client->complete(nullptr, held, MessagingResult<QList<MessagingChatroom>>{*rooms, error});
                return;
            }
            // The listing's name may carry the server's additions (ejabberd appends the number of
            // occupants): each room's own name comes from the room.
            auto remaining = std::make_shared<qsizetype>(rooms->size());
            for (qsizetype index = 0; index < rooms->size(); ++index) {
                m_client->m_rooms->info(roomJid(rooms->at(index).chatroomId),
                                        [this, rooms, index, remaining,
                                         held](const XmppStanza &query, const MessagingStatus &infoError) {
                                            const QString name =
                                                query.child(QStringLiteral("identity")).attribute(QStringLiteral("name"));
                                            if (!infoError && !name.isEmpty())
                                                (*rooms)[index].subject = name;
                                            if (--*remaining > 0)
                                                return;
                                            m_client->complete(nullptr, held,
                                                               MessagingResult<QList<MessagingChatroom>>{*rooms, {}});
                                        });
            }
        });
}

void XmppChatrooms::fetchChatroom(const QString &chatroomId, QObject *context,
                                  MessagingClient::Then<MessagingChatroom> completion)
{
    if (MessagingStatus error = m_client->unavailable()) {
        // On error the room carries only its id.
        m_client->complete(context, completion,
                           MessagingResult<MessagingChatroom>{MessagingChatroom::withId(chatroomId), error});
        return;
    }
    const QString jid = roomJid(chatroomId);
    m_client->m_rooms->info(
        jid, [this, chatroomId, jid, held = XmppClient::heldBy(context, std::move(completion))](
                 const XmppStanza &query, const MessagingStatus &error) {
            MessagingChatroom room = MessagingChatroom::withId(chatroomId);
            if (!error) {
                room.subject = query.child(QStringLiteral("identity")).attribute(QStringLiteral("name"));
                room.description =
                    XmppMessageCodec::formValue(query, kRoomInfo, QStringLiteral("muc#roominfo_description"));
                // A missing occupants field reads as an empty string, which toInt turns into 0.
                room.occupantsCount =
                    XmppMessageCodec::formValue(query, kRoomInfo, QStringLiteral("muc#roominfo_occupants")).toInt();
                // Who is in it shows only from inside.
                for (const XmppRooms::Occupant &occupant : m_client->m_rooms->occupants(jid)) {
                    if (!occupant.username.isEmpty())
                        room.occupants.append(occupant.username);
                    // If several occupants are owners, the last one in the list becomes
                    // room.owner.
                    if (occupant.affiliation == QLatin1String("owner"))
                        room.owner = occupant.username;
                }
            }
            m_client->complete(nullptr, held, MessagingResult<MessagingChatroom>{room, error});
        });
}

void XmppChatrooms::joinChatroom(const QString &chatroomId, QObject *context,
                                 MessagingClient::Then<MessagingChatroom> completion)
{
    if (MessagingStatus error = m_client->unavailable()) {
        m_client->complete(context, completion,
                           MessagingResult<MessagingChatroom>{MessagingChatroom::withId(chatroomId), error});
        return;
    }
    const QString jid = roomJid(chatroomId);
    // An already-joined room is still completed with its fresh details, but carries
    // AlreadyInChatroom as its error.
    if (m_client->m_rooms->isJoined(jid)) {
        // fetchChatroom holds the completion against context itself, so it is passed on here
        // unwrapped.
        fetchChatroom(chatroomId, context, [completion](MessagingResult<MessagingChatroom> result) {
            result.error =
                MessagingError{MessagingErrorCode::AlreadyInChatroom, QStringLiteral("already in the chatroom")};
            if (completion)
                completion(result);
        });
        return;
    }
    const auto held = XmppClient::heldBy(context, std::move(completion));
    // A refusal completes with a room that carries only its id.
    const auto refuse = [this, chatroomId, held](const MessagingStatus &error) {
        m_client->complete(nullptr, held,
                           MessagingResult<MessagingChatroom>{MessagingChatroom::withId(chatroomId), error});
    };
    // Only a room that exists: joining a missing one would make it.
    m_client->m_rooms->info(
        jid, [this, chatroomId, jid, held, refuse](const XmppStanza &, const MessagingStatus &error) {
            if (error) {
                refuse(error);
                return;
            }
            m_client->m_rooms->join(
                jid,
                [this, chatroomId, jid, held, refuse](const MessagingStatus &joinError, bool created) {
                    if (joinError || created) {
                        if (created)
                            m_client->m_rooms->leave(jid);
                        // A join that created the room brings no error of its own, so value_or
                        // supplies NotFound.
                        refuse(joinError.value_or(
                            MessagingError{MessagingErrorCode::NotFound, QStringLiteral("chatroom not found")}));
                        return;
                    }
                    // The room counts as joined only after the join succeeds, and only then will
                    // sessionStarted rejoin it. The held completion already carries the context,
                    // so fetchChatroom gets nullptr.
                    m_joined.insert(chatroomId);
                    fetchChatroom(chatroomId, nullptr, held);
                });
        });
}

void XmppChatrooms::leaveChatroom(const QString &chatroomId, QObject *context, MessagingClient::Done completion)
{
    if (MessagingStatus error = m_client->unavailable()) {
        m_client->complete(context, completion, error);
        return;
    }
    const QString jid = roomJid(chatroomId);
    if (!m_client->m_rooms->isJoined(jid)) {
        m_client->complete(context, completion,
                           messagingFailure(MessagingErrorCode::NotFound, QStringLiteral("not in the chatroom")));
        return;
    }
    // The id leaves m_joined before the leave goes out, so any later report of leaving this room
    // emits nothing. The completion succeeds without waiting for the server.
    m_joined.remove(chatroomId);
    m_client->m_rooms->leave(jid);
    m_client->complete(context, completion, MessagingStatus());
}

void XmppChatrooms::onChange(const XmppRooms::Change &change)
{
    const MessagingChatroom room = MessagingChatroom::withId(Jid::node(change.roomJid));
    const QString username = change.username;
    switch (change.kind) {
    case XmppRooms::Change::Kind::Removed:
    case XmppRooms::Change::Kind::Destroyed: {
        // Removal and destruction go through reportLeft, so they are reported only for rooms in
        // m_joined.
        reportLeft(room.chatroomId, change.kind == XmppRooms::Change::Kind::Destroyed ? LeaveReason::Destroyed
                                                                                        : LeaveReason::Removed);
        break;
    }
    case XmppRooms::Change::Kind::Joined:
        m_client->later([this, room, username] { Q_EMIT m_client->chatroomMemberJoined(room, username); });
        break;
    case XmppRooms::Change::Kind::Left:
    // Leaving and being expelled are both reported to the client as the member having left.
    case XmppRooms::Change::Kind::Expelled:
        m_client->later([this, room, username] { Q_EMIT m_client->chatroomMemberLeft(room, username); });
        break;
    case XmppRooms::Change::Kind::None:
        break;
    }
}

void XmppChatrooms::onMessage(const XmppStanza &stanza)
{
    const QString jid = Jid::bare(stanza.from());
    const QString nick = Jid::resource(stanza.from());
    const QString id = Jid::node(jid);
    // Messages from a room whose node is not a safe id are dropped before anything else is read.
    if (!XmppMessageCodec::isSafeId(id))
        return;
    const XmppStanza &invite = stanza.child(QStringLiteral("x"), XmppNs::MucUser).child(QStringLiteral("invite"));
    // An invitation comes from the room's bare address, with no nick. It is reported only when the
    // inviter is a user of the member's own domain, and it is never acted on.
    if (nick.isEmpty() && !invite.isNull()) {
        const QString inviter = m_client->usernameOf(invite.attribute(QStringLiteral("from")));
        if (!inviter.isEmpty()) {
            m_client->later([this, id, inviter, reason = invite.child(QStringLiteral("reason")).text()] {
                Q_EMIT m_client->chatroomInvitationReceived(id, inviter, reason);
            });
        }
        return;
    }
    if (stanza.type() == QLatin1String("error")) {
        // A returned message is matched against the member's own messages in this room's
        // conversation.
        m_client->onBounce(stanza, id);
        return;
    }
    // What is said while the member is in: not its own words coming back, not the topic.
    if (stanza.type() != QLatin1String("groupchat") || nick.isEmpty() || m_client->m_rooms->isOwnNick(jid, nick) ||
        !m_client->m_rooms->isJoined(jid) || !stanza.child(QStringLiteral("subject")).isNull())
        return;
    // An empty sender means the message cannot be tied to a user, so it is dropped.
    const QString sender = m_client->m_rooms->senderOf(jid, nick, stanza, false);
    if (sender.isEmpty())
        return;
    std::optional<Message> message =
        XmppMessageCodec::decode(stanza, m_client->messageOrigin(jid, sender, Scheduler::current()->now()));
    if (!message)
        return;
    message->chatType = ChatType::Chatroom;
    message->from = sender;
    message->groupSender = sender;
    message->to = id;
    // The arrival time replaces any time the decoder took from the stanza, so room messages are
    // ordered by when this device got them.
    message->timestamp = Scheduler::current()->now();
    // Passed as live, not waited, so it is stored with the current burst of arrivals.
    m_client->arrive(*message, false);
}
