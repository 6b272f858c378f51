/*
 * Runs the member's groups as rooms of a multi-user chat service. A group's id is its owner's
 * name, a dash and a random hex number, and its record (name, style, owner, members, bans) is read
 * from the room's disco info, its affiliation lists and its presence, then kept through the
 * client. The group ids are stored as bookmarks in the account's private storage; each session
 * rejoins those rooms, reads their records and catches up their archives. Operations check
 * availability and ownership against the kept record, act on the room with IQs or room-passed
 * messages, then reread the record. Invitations, declines and the direct leave, apply and answer
 * messages go through XmppNotices so each is acted on once, and owners publish the groups they own
 * in their PEP node so that non-members can confirm ownership.
 */
#include "platform/messaging/xmpp/XmppGroups.h"

#include "platform/foundation/Scheduler.h"
#include "platform/messaging/MessageStore.h"
#include "platform/messaging/xmpp/XmppClient.h"
#include "platform/messaging/xmpp/XmppConnection.h"
#include "platform/messaging/xmpp/XmppMessageCodec.h"
#include "platform/messaging/xmpp/XmppNotices.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QSet>
#include <QTimer>

#include <memory>

Q_DECLARE_LOGGING_CATEGORY(lcXmpp)

namespace {
const QString kRoomConfig = QStringLiteral("http://jabber.org/protocol/muc#roomconfig");
const QString kGroupRoomInfo = QStringLiteral("http://jabber.org/protocol/muc#roominfo");
// The data-form field name a room answers with its member-invite setting. fetchRecord and
// confirmInviter read it, and configure submits it alongside the standard field.
const QString kAllowMemberInvites = QStringLiteral("{http://prosody.im/protocol/muc}roomconfig_allowmemberinvites");
// Prefix of the store setting holding a room's last archive id: the group id is appended, and
// catchUpRoom resumes from that id.
const QString kRoomArchivePrefix = QStringLiteral("xmpp.archive.group.");
// The inviters of a room whose invitations wait at once: a room's flood of others' is let go
// (its invitations come again with the next session's catch-up).
constexpr qsizetype kWaitingInviters = 20;
// When an invitation's room that refused the join is tried again: about a minute in all.
constexpr int kRoomOpensMs[] = {2000, 4000, 8000, 16000, 30000};

// One data-form field holding a single value child.
XmppStanza field(const QString &var, const QString &value)
{
    XmppStanza item(QStringLiteral("field"));
    item.setAttribute(QStringLiteral("var"), var);
    item.addTextChild(QStringLiteral("value"), value);
    return item;
}

// A room's owner query submitting `fields` (var, value) of its configuration.
XmppStanza configuration(const QList<std::pair<QString, QString>> &fields)
{
    // A submit form whose FORM_TYPE field comes first, followed by the given fields in order.
    XmppStanza query(QStringLiteral("query"), XmppNs::MucOwner);
    XmppStanza &form = query.addChild(XmppStanza(QStringLiteral("x"), XmppNs::DataForm));
    form.setAttribute(QStringLiteral("type"), QStringLiteral("submit"));
    form.addChild(field(QStringLiteral("FORM_TYPE"), kRoomConfig));
    for (const auto &[var, value] : fields)
        form.addChild(field(var, value));
    return query;
}

// Only "1" and "true" count: "True", "yes" or an empty value read as false.
bool isTrue(const QString &value)
{
    return value == QLatin1String("1") || value == QLatin1String("true");
}

// What a sender's notices held back beyond those told alone add to the last one told, in the
// member's words: it stands where the sender's own reason would.
QString heldBack(int held)
{
    return QCoreApplication::translate("MessagingError", "and %1 more from the same sender within a minute").arg(held);
}

// Why a room would not have the member, in his words, from its answer to the join.
MessagingStatus memberRefusal(const MessagingError &answer)
{
    // Keyed by the error condition name, which the join's error carries as its description. Any
    // other condition gets the generic phrase, and the code stays the room's own.
    static const QHash<QString, const char *> reasons{
        {QStringLiteral("item-not-found"), "the group is not open yet"},
        {QStringLiteral("registration-required"), "the group admits its members only"},
        {QStringLiteral("forbidden"), "you are banned from the group"},
        {QStringLiteral("service-unavailable"), "the group is full"},
    };
    return messagingFailure(answer.code, reasons.value(answer.description, "the group cannot be joined"));
}

} // namespace

// The notices reach the store and the username through the client each time they are used, so they
// follow a sign-out or a new sign-in.
XmppGroups::XmppGroups(XmppClient *client)
    : QObject(client)
    , m_client(client)
    , m_notices(new XmppNotices(
          this, [client] { return client->store(); }, [client] { return client->username(); }))
{
}

QString XmppGroups::ownerOf(const QString &groupId)
{
    // The text before the last dash: "ann-bob-3fa9" gives "ann-bob". "abc" or "-3fa9" give an
    // empty name, since a dash at position 0 counts as no owner part.
    const qsizetype dash = groupId.lastIndexOf(QLatin1Char('-'));
    return dash > 0 ? groupId.left(dash) : QString();
}

QString XmppGroups::groupJid(const QString &groupId) const
{
    return Jid::make(groupId, m_client->settings().groups());
}

bool XmppGroups::isGroupRoom(const QString &jid) const
{
    // Only addresses on the groups domain with a node count; the bare service domain is not a
    // room.
    return Jid::domain(jid) == m_client->settings().groups() && !Jid::node(jid).isEmpty();
}

QString XmppGroups::roomIdOf(const QString &jid) const
{
    return Jid::node(jid);
}

MessagingStatus XmppGroups::unavailable() const
{
    return m_client->unavailable();
}

bool XmppGroups::owns(const QString &groupId) const
{
    const std::optional<MessagingGroup> kept = m_client->keptGroup(groupId);
    // Decided from the kept record alone, so a group whose owner was never settled is owned by no
    // one.
    return kept && !kept->owner.isEmpty() && kept->owner == m_client->username();
}

template<typename T>
void XmppGroups::complete(QObject *context, const Then<T> &completion, const MessagingResult<T> &result)
{
    m_client->complete(context, completion, result);
}

void XmppGroups::complete(QObject *context, const Done &completion, const MessagingStatus &status)
{
    m_client->complete(context, completion, status);
}

void XmppGroups::emitLater(std::function<void()> fn)
{
    m_client->later(std::move(fn));
}

// --- rooms

void XmppGroups::affiliations(const QString &roomJid, const QStringList &kinds,
                              std::function<void(const QHash<QString, QStringList> &, const MessagingStatus &)> done)
{
    // One admin query goes out per kind, all at once, and `done` runs once, when the last answer
    // is in. A kind refused as NotAllowed is absent from the result, while one that answered with
    // no items is present and empty, since the lookup below inserts it. For example, with owner,
    // admin and member asked and admin refused as NotAllowed, the result holds owner and member
    // and no error. Only the first other error is kept.
    auto lists = std::make_shared<QHash<QString, QStringList>>();
    auto remaining = std::make_shared<int>(int(kinds.size()));
    auto failed = std::make_shared<MessagingStatus>();
    for (const QString &kind : kinds) {
        XmppStanza query(QStringLiteral("query"), XmppNs::MucAdmin);
        query.addChild(XmppStanza(QStringLiteral("item"))).setAttribute(QStringLiteral("affiliation"), kind);
        m_client->sendIq(
            QStringLiteral("get"), roomJid, query, this,
            [this, kind, lists, remaining, failed, done](const XmppStanza &reply, const MessagingStatus &error) {
                // A list the room shows only to others is left out; any other error fails them all.
                if (error && error->code != MessagingErrorCode::NotAllowed && !*failed)
                    *failed = error;
                if (error) {
                    if (--*remaining == 0)
                        done(*lists, *failed);
                    return;
                }
                // operator[] creates the entry even when the room lists no one, which tells
                // callers "answered, empty" apart from "hidden".
                QStringList &names = (*lists)[kind];
                for (const XmppStanza &item :
                     reply.child(QStringLiteral("query"), XmppNs::MucAdmin).childrenNamed(QStringLiteral("item"))) {
                    const QString name = m_client->usernameOf(item.attribute(QStringLiteral("jid")));
                    // Empty names are skipped, and a name listed twice is kept once.
                    if (!name.isEmpty() && !names.contains(name))
                        names.append(name);
                }
                if (--*remaining == 0)
                    done(*lists, *failed);
            });
    }
}

void XmppGroups::setAffiliations(const QString &roomJid, const QStringList &usernames, const QString &affiliation,
                                 std::function<void(const MessagingStatus &)> done)
{
    // All usernames go in one set request, so `done` gets that single answer's error. An empty
    // list sends a query with no items.
    XmppStanza query(QStringLiteral("query"), XmppNs::MucAdmin);
    for (const QString &name : usernames) {
        query.addChild(XmppStanza(QStringLiteral("item")))
            .setAttribute(QStringLiteral("affiliation"), affiliation)
            .setAttribute(QStringLiteral("jid"), m_client->jidOf(name));
    }
    m_client->sendIq(QStringLiteral("set"), roomJid, query, this,
                     [done](const XmppStanza &, const MessagingStatus &error) { done(error); });
}

// An invitation or its decline, which the room passes on.
XmppStanza XmppGroups::mediated(const QString &roomJid, const QString &kind, const QString &username,
                                const QString &reason) const
{
    XmppStanza message(QStringLiteral("message"));
    // A fresh id on each call, so two invitations to one person are distinct stanzas.
    message.setAttribute(QStringLiteral("to"), roomJid).setAttribute(QStringLiteral("id"), Message::makeId());
    XmppStanza &item = message.addChild(XmppStanza(QStringLiteral("x"), XmppNs::MucUser)).addChild(XmppStanza(kind));
    item.setAttribute(QStringLiteral("to"), m_client->jidOf(username));
    if (!reason.isEmpty())
        item.addTextChild(QStringLiteral("reason"), reason);
    return message;
}

void XmppGroups::configure(const QString &roomJid, const GroupDraft &draft,
                           std::function<void(const MessagingStatus &)> done)
{
    // The two Public styles are listed publicly, every style but PublicOpenJoin is members-only,
    // and member invites are on only for PrivateMemberCanInvite. whois "anyone" lets occupants see
    // each other's real addresses, which the presence reads elsewhere rely on. changesubject "0"
    // keeps members from renaming the room.
    const bool isPublic = draft.style == GroupStyle::PublicJoinNeedApproval ||
        draft.style == GroupStyle::PublicOpenJoin;
    const QList<std::pair<QString, QString>> wanted{
        {QStringLiteral("muc#roomconfig_roomname"), draft.subject},
        {QStringLiteral("muc#roomconfig_roomdesc"), draft.description},
        {QStringLiteral("muc#roomconfig_persistentroom"), QStringLiteral("1")},
        {QStringLiteral("muc#roomconfig_publicroom"), isPublic ? QStringLiteral("1") : QStringLiteral("0")},
        {QStringLiteral("muc#roomconfig_membersonly"),
         draft.style == GroupStyle::PublicOpenJoin ? QStringLiteral("0") : QStringLiteral("1")},
        // Prosody's field, else the standard one (ejabberd).
        {kAllowMemberInvites, draft.style == GroupStyle::PrivateMemberCanInvite ? QStringLiteral("1") : QStringLiteral("0")},
        {QStringLiteral("muc#roomconfig_allowinvites"),
         draft.style == GroupStyle::PrivateMemberCanInvite ? QStringLiteral("1") : QStringLiteral("0")},
        {QStringLiteral("muc#roomconfig_whois"), QStringLiteral("anyone")},
        {QStringLiteral("muc#roomconfig_changesubject"), QStringLiteral("0")},
    };
    // The room's own form says which fields it has: a server may refuse any other.
    m_client->sendIq(
        QStringLiteral("get"), roomJid, XmppStanza(QStringLiteral("query"), XmppNs::MucOwner), this,
        [this, roomJid, wanted, done](const XmppStanza &reply, const MessagingStatus &error) {
            if (error) {
                done(error);
                return;
            }
            // The var of every field the room's own configuration form offers.
            QSet<QString> offered;
            const XmppStanza &offeredForm =
                reply.child(QStringLiteral("query"), XmppNs::MucOwner).child(QStringLiteral("x"), XmppNs::DataForm);
            for (const XmppStanza &item : offeredForm.childrenNamed(QStringLiteral("field")))
                offered.insert(item.attribute(QStringLiteral("var")));
            QList<std::pair<QString, QString>> fields = wanted;
            // A field the form does not list is dropped: a form without the Prosody field, for
            // instance, gets only the standard allowinvites one.
            fields.removeIf([&offered](const std::pair<QString, QString> &item) { return !offered.contains(item.first); });
            // `done` gets the set's own error. A failed get never sends the set at all.
            m_client->sendIq(QStringLiteral("set"), roomJid, configuration(fields), this,
                             [done](const XmppStanza &, const MessagingStatus &failed) { done(failed); });
        });
}

// --- bookmarks: the member's groups, on the server for every device

void XmppGroups::readBookmarks(std::function<void(const QStringList &)> done)
{
    // The private XML storage of the account. Its answer's error is ignored: an error reply has no
    // storage child, so `done` gets no ids.
    XmppStanza query(QStringLiteral("query"), XmppNs::Private);
    query.addChild(XmppStanza(QStringLiteral("storage"), XmppNs::Bookmarks));
    m_client->sendIq(
        QStringLiteral("get"), {}, query, this, [this, done](const XmppStanza &reply, const MessagingStatus &) {
            QStringList ids;
            for (const XmppStanza &conference : reply.child(QStringLiteral("query"), XmppNs::Private)
                                                    .child(QStringLiteral("storage"), XmppNs::Bookmarks)
                                                    .childrenNamed(QStringLiteral("conference"))) {
                const QString jid = conference.attribute(QStringLiteral("jid"));
                // Only ids of group rooms that pass isSafeId are kept, each once, in the stored
                // order.
                if (isGroupRoom(jid) && XmppMessageCodec::isSafeId(roomIdOf(jid)) && !ids.contains(roomIdOf(jid)))
                    ids.append(roomIdOf(jid));
            }
            done(ids);
        });
}

// The whole list is rewritten on each change and no answer is awaited, so a failed write stays
// until the next change or session writes again.
void XmppGroups::writeBookmarks()
{
    XmppStanza query(QStringLiteral("query"), XmppNs::Private);
    XmppStanza &storage = query.addChild(XmppStanza(QStringLiteral("storage"), XmppNs::Bookmarks));
    for (const QString &id : std::as_const(m_bookmarks))
        storage.addChild(XmppStanza(QStringLiteral("conference"))).setAttribute(QStringLiteral("jid"), groupJid(id));
    m_client->sendIq(QStringLiteral("set"), {}, query, this, {});
}

void XmppGroups::setBookmark(const QString &groupId, bool keep)
{
    // A request that changes nothing writes nothing.
    if (keep == m_bookmarks.contains(groupId))
        return;
    if (keep)
        m_bookmarks.append(groupId);
    else
        m_bookmarks.removeAll(groupId);
    writeBookmarks();
}

// --- session

void XmppGroups::sessionStarted(std::function<void()> done)
{
    // State left from the previous session goes: which groups were published, who was leaving, and
    // waiting invitations.
    m_published.clear();
    m_leaving.clear();
    dropInvitations();
    // What is sent to the groups waits for their rooms, not for the bookmarks.
    for (const MessagingGroup &group : m_client->groups())
        m_client->m_rooms->expect(groupJid(group.groupId));
    readBookmarks([this, done](const QStringList &bookmarked) {
        // Bookmarks come first, in their stored order, followed by kept groups they lacked; the
        // storage is rewritten only when something was added.
        QStringList ids = bookmarked;
        for (const MessagingGroup &group : m_client->groups()) {
            if (!ids.contains(group.groupId))
                ids.append(group.groupId);
        }
        m_bookmarks = ids;
        if (ids != bookmarked)
            writeBookmarks();
        // With no groups, `done` runs at once. Otherwise it runs after every joinKnownGroup has
        // finished, whether the join worked or not.
        if (ids.isEmpty()) {
            done();
            return;
        }
        // Every room is expected before any join starts, so sends to any of them wait for its
        // room.
        auto remaining = std::make_shared<int>(int(ids.size()));
        for (const QString &id : std::as_const(ids))
            m_client->m_rooms->expect(groupJid(id));
        for (const QString &id : std::as_const(ids)) {
            joinKnownGroup(id, [remaining, done] {
                if (--*remaining == 0)
                    done();
            });
        }
    });
}

// Rejoins a group of the member: a room that is gone was dissolved, one that turns the member
// away removed it. Joining a missing room would make it again, so the room is looked up first.
void XmppGroups::joinKnownGroup(const QString &groupId, std::function<void()> done)
{
    m_client->m_rooms->info(groupJid(groupId), [this, groupId, done](const XmppStanza &, const MessagingStatus &error) {
        // Any answer from the room other than a network failure or timeout means the room is gone,
        // so the group is dropped as dissolved and the loss is reported.
        if (error && error->code != MessagingErrorCode::Network && error->code != MessagingErrorCode::Timeout) {
            forget(groupId, LeaveReason::Destroyed, true);
            done();
            return;
        }
        // Without an answer, only the room's expectation is dropped: the group stays kept and its
        // bookmark stays, for the next session to try again.
        if (error) {
            m_client->m_rooms->forget(groupJid(groupId));
            done();
            return;
        }
        m_client->m_rooms->join(
            groupJid(groupId), [this, groupId, done](const MessagingStatus &joinError, bool created) {
                // `created` means the join made a room that did not exist. The destroy is sent
                // without awaiting its answer.
                if (created) {
                    // Dissolved a moment ago: the join made it anew; it goes again.
                    XmppStanza destroy(QStringLiteral("query"), XmppNs::MucOwner);
                    destroy.addChild(XmppStanza(QStringLiteral("destroy")));
                    m_client->sendIq(QStringLiteral("set"), groupJid(groupId), destroy, this, {});
                    forget(groupId, LeaveReason::Destroyed, true);
                    done();
                    return;
                }
                // NotAllowed means the room turned the member away, so the group is dropped as a
                // removal. Any other join error leaves the group kept but not joined.
                if (joinError) {
                    if (joinError->code == MessagingErrorCode::NotAllowed)
                        forget(groupId, LeaveReason::Removed, true);
                    done();
                    return;
                }
                // The record is read before the catch-up, so archived messages are judged against
                // the room's current owner.
                fetchRecord(groupId, [this, groupId, done](const MessagingResult<MessagingGroup> &record) {
                    if (record.ok())
                        keep(record.value);
                    catchUpRoom(groupId, done);
                });
            });
    });
}

void XmppGroups::catchUpRoom(const QString &groupId, std::function<void()> done)
{
    // The member signed out while the room's record was being read: no store to catch up into.
    if (!m_client->store()) {
        done();
        return;
    }
    // The room's last seen archive id is kept per group, and the query resumes after it; an empty
    // setting reads the archive from its start.
    const QString roomJid = groupJid(groupId);
    const QString key = kRoomArchivePrefix + groupId;
    auto batch = std::make_shared<QList<Message>>();
    m_client->queryArchive(
        roomJid, m_client->store()->setting(key).toString(),
        [this, groupId, batch](const XmppStanza &forwarded) {
            const XmppStanza &stanza = forwarded.child(QStringLiteral("message"));
            // Only groupchat messages whose sender is the room itself are taken, so a forwarded
            // stanza naming another room is ignored.
            if (Jid::bare(stanza.from()) != groupJid(groupId) || stanza.type() != QLatin1String("groupchat"))
                return;
            onGroupMessage(groupId, Jid::resource(stanza.from()), stanza, true, batch.get());
            // An archived message without its own time gets the archive's delay stamp.
            if (!batch->isEmpty() && batch->last().timestamp <= 0)
                batch->last().timestamp = XmppMessageCodec::delayStamp(forwarded);
            m_client->keepArchivedPage(*batch);
        },
        [this, key, batch, done](const QString &lastId, const MessagingStatus &) {
            // The last id is stored only when the store is still there and the query returned one,
            // and the page's messages go out in one call. The query's error is ignored and `done`
            // runs either way.
            if (m_client->store()) {
                if (!lastId.isEmpty())
                    m_client->store()->setSetting(key, lastId);
                m_client->receiveMessages(*batch, true);
            }
            done();
        });
}

void XmppGroups::forget(const QString &groupId, LeaveReason reason, bool report)
{
    // A group not kept is still forgotten under a bare record, so its bookmark and any published
    // ownership go too.
    const MessagingGroup group = m_client->keptGroup(groupId).value_or(MessagingGroup::withId(groupId));
    m_client->m_rooms->forget(groupJid(groupId));
    setBookmark(groupId, false);
    // Ownership is retracted when it was published this session, or when the kept record names the
    // member as owner.
    if (m_published.contains(groupId) || (!group.owner.isEmpty() && group.owner == m_client->username()))
        publishOwnership(groupId, false);
    // Nothing is reported for a group that was not kept.
    if (!m_client->keepsGroup(groupId))
        return;
    m_client->dropGroup(groupId);
    if (report) {
        // The list is taken now, after the drop, so the signal carries the groups without this
        // one.
        emitLater([this, group, reason, list = m_client->groups()] {
            Q_EMIT m_client->leftGroup(group, reason, {});
            Q_EMIT m_client->groupListChanged(list, {});
        });
    }
}

// --- the group record

void XmppGroups::fetchRecord(const QString &groupId, Record done)
{
    // The record is built from the room's disco info, then its affiliation lists, then
    // settleRecord; an info error ends the read with a bare record and that error.
    const QString roomJid = groupJid(groupId);
    m_client->m_rooms->info(
        roomJid, [this, groupId, roomJid, done](const XmppStanza &query, const MessagingStatus &error) {
            if (error) {
                done({MessagingGroup::withId(groupId), error});
                return;
            }
            MessagingGroup group = MessagingGroup::withId(groupId);
            group.subject = query.child(QStringLiteral("identity")).attribute(QStringLiteral("name"));
            group.description =
                XmppMessageCodec::formValue(query, kGroupRoomInfo, QStringLiteral("muc#roominfo_description"));
            group.isPublic = XmppMessageCodec::hasFeature(query, QStringLiteral("muc_public"));
            const bool membersOnly = XmppMessageCodec::hasFeature(query, QStringLiteral("muc_membersonly"));
            // Not members-only gives PublicOpenJoin. Members-only and public gives
            // PublicJoinNeedApproval. Members-only and unlisted gives PrivateMemberCanInvite when
            // the room's info says members may invite, and PrivateOnlyOwnerInvite otherwise.
            if (!membersOnly)
                group.style = GroupStyle::PublicOpenJoin;
            else if (group.isPublic)
                group.style = GroupStyle::PublicJoinNeedApproval;
            else if (isTrue(XmppMessageCodec::formValue(query, kGroupRoomInfo, kAllowMemberInvites)))
                group.style = GroupStyle::PrivateMemberCanInvite;
            else
                group.style = GroupStyle::PrivateOnlyOwnerInvite;
            // The occupant count the room advertises; a missing value reads as 0. It is used only
            // when the member can see neither the member list nor the room from inside.
            const int listed = XmppMessageCodec::formValue(query, kGroupRoomInfo, QStringLiteral("muc#roominfo_occupants")).toInt();
            // The room lists its affiliations to its members (members-only rooms) and to its
            // managers; to anyone else its presence shows who is in it, and in what role.
            affiliations(roomJid, {QStringLiteral("owner"), QStringLiteral("admin"), QStringLiteral("member")},
                         [this, group, roomJid, listed, done](const QHash<QString, QStringList> &lists,
                                                              const MessagingStatus &failed) mutable {
                             // NotAllowed lists were already left out and carry no error, so only
                             // another failure ends the record here.
                             if (failed) {
                                 done({group, failed});
                                 return;
                             }
                             settleRecord(group, roomJid, lists, listed, done);
                         });
        });
}

// Fills the group's people from what the room answered (`lists`, by affiliation) and what its
// presence shows, then its bans when the member manages it.
void XmppGroups::settleRecord(MessagingGroup group, const QString &roomJid, const QHash<QString, QStringList> &lists,
                              int listed, Record done)
{
    const QString self = m_client->username();
    const QList<XmppRooms::Occupant> present = m_client->m_rooms->occupants(roomJid);
    // The occupants of the room's presence with the given affiliation, each once. It stands in for
    // a list the room did not answer with.
    const auto inRole = [&present](const char *affiliation) {
        QStringList names;
        for (const XmppRooms::Occupant &occupant : present) {
            if (!occupant.username.isEmpty() && occupant.affiliation == QLatin1String(affiliation) &&
                !names.contains(occupant.username))
                names.append(occupant.username);
        }
        return names;
    };
    // A list the room hid falls back to what presence shows for that affiliation, while an
    // answered empty list is used as it is.
    const QStringList owners = lists.value(QStringLiteral("owner"), inRole("owner"));
    const QStringList admins = lists.value(QStringLiteral("admin"), inRole("admin"));
    // Only when the room hid its owner list and presence shows no owner. The inserted owner list,
    // even an empty one, makes the second pass skip this branch.
    if (owners.isEmpty() && !lists.contains(QStringLiteral("owner"))) {
        // Neither the room's lists nor its presence show the owner to this member: the account
        // the id names is taken only when it says itself that it owns the group.
        const QString maker = ownerOf(group.groupId);
        confirmOwnership(maker, group.groupId, [this, group, roomJid, lists, listed, maker, done](bool owns) mutable {
            QHash<QString, QStringList> confirmed = lists;
            confirmed.insert(QStringLiteral("owner"), owns ? QStringList{maker} : QStringList());
            settleRecord(group, roomJid, confirmed, listed, done);
        });
        return;
    }
    // Several owners: the one the member knew stays, else the first by name.
    const std::optional<MessagingGroup> kept = m_client->keptGroup(group.groupId);
    // With owners "carol" and "bob" and a kept owner of "carol", "carol" stays. With no kept owner
    // among them, "bob", the first by name, is taken.
    if (kept && owners.contains(kept->owner))
        group.owner = kept->owner;
    else if (!owners.isEmpty())
        group.owner = *std::min_element(owners.cbegin(), owners.cend());
    // Other owners, admins and members, in that order and each once; the chosen owner is left out.
    QStringList found;
    const bool listedMembers = lists.contains(QStringLiteral("member"));
    for (const QStringList &names :
         {owners, admins, listedMembers ? lists.value(QStringLiteral("member")) : QStringList()}) {
        for (const QString &name : names) {
            if (name != group.owner && !found.contains(name))
                found.append(name);
        }
    }
    // Without a member list (an open room, or one that hid it), everyone present except the owner
    // counts as a member.
    if (!listedMembers) {
        // An open room has no members to list: who is in it counts.
        for (const XmppRooms::Occupant &occupant : present) {
            if (!occupant.username.isEmpty() && occupant.username != group.owner && !found.contains(occupant.username))
                found.append(occupant.username);
        }
    }
    group.members = inKeptOrder(group.groupId, found);
    // The owner first, then the members; with no known owner, the members alone.
    group.occupants = group.owner.isEmpty() ? group.members : QStringList{group.owner} + group.members;
    // The real count when the member list was answered or the member is in the room. Otherwise the
    // room's advertised number is used, which may differ from the names found.
    group.occupantsCount = listedMembers || m_client->m_rooms->isJoined(roomJid) ? int(group.occupants.size()) : listed;
    // Bans are read only by an owner or admin. A failed ban read still returns the group, with
    // that error.
    if (!owners.contains(self) && !admins.contains(self)) {
        done({group, {}});
        return;
    }
    affiliations(roomJid, {QStringLiteral("outcast")},
                 [group, done](const QHash<QString, QStringList> &bans, const MessagingStatus &failed) mutable {
                     group.bans = bans.value(QStringLiteral("outcast"));
                     done({group, failed});
                 });
}

// The server lists members in no particular order: those the member knew keep their places,
// newcomers follow by name.
QStringList XmppGroups::inKeptOrder(const QString &groupId, QStringList members) const
{
    // With kept members [carl, amy] and found [bob, amy, carl], the result is [carl, amy, bob].
    // Kept names no longer found are dropped.
    std::sort(members.begin(), members.end());
    QStringList ordered;
    for (const QString &name : m_client->keptGroup(groupId).value_or(MessagingGroup()).members) {
        if (members.contains(name))
            ordered.append(name);
    }
    for (const QString &name : std::as_const(members)) {
        if (!ordered.contains(name))
            ordered.append(name);
    }
    return ordered;
}

// Each member publishes, in its own account's storage (PEP) that only it writes and anyone
// reads, the groups the room says it owns: a non-member, whom the room shows no owner, asks there.
void XmppGroups::publishOwnership(const QString &groupId, bool owned, std::function<void()> done, bool unlimited)
{
    // With unlimited on, ownership already published this session is not published again, and
    // `done` still runs.
    if (owned && unlimited && m_published.contains(groupId)) {
        if (done)
            done();
        return;
    }
    XmppStanza pubsub(QStringLiteral("pubsub"), XmppNs::PubSub);
    if (owned) {
        // Marked published before the server answers, so a concurrent call skips a second publish.
        m_published.insert(groupId);
        // The item's id is the group id, so the node holds one item per group, which is what
        // confirmOwnership asks for.
        pubsub.addChild(XmppStanza(QStringLiteral("publish")))
            .setAttribute(QStringLiteral("node"), XmppNs::OwnedGroups)
            .addChild(XmppStanza(QStringLiteral("item")))
            .setAttribute(QStringLiteral("id"), groupId)
            .addChild(XmppStanza(QStringLiteral("group"), XmppNs::Group));
        XmppStanza &form = pubsub.addChild(XmppStanza(QStringLiteral("publish-options")))
                               .addChild(XmppStanza(QStringLiteral("x"), XmppNs::DataForm));
        form.setAttribute(QStringLiteral("type"), QStringLiteral("submit"));
        form.addChild(field(QStringLiteral("FORM_TYPE"), QStringLiteral("http://jabber.org/protocol/pubsub#publish-options")));
        // The open access model lets any account read the node, non-members included.
        form.addChild(field(QStringLiteral("pubsub#access_model"), QStringLiteral("open")));
        if (unlimited)
            form.addChild(field(QStringLiteral("pubsub#max_items"), QStringLiteral("max")));
    } else {
        // Retracting drops the mark at once, whatever the server answers.
        m_published.remove(groupId);
        pubsub.addChild(XmppStanza(QStringLiteral("retract")))
            .setAttribute(QStringLiteral("node"), XmppNs::OwnedGroups)
            .addChild(XmppStanza(QStringLiteral("item")))
            .setAttribute(QStringLiteral("id"), groupId);
    }
    m_client->sendIq(QStringLiteral("set"), {}, pubsub, this,
                     [this, groupId, owned, unlimited, done](const XmppStanza &, const MessagingStatus &error) {
                         // ejabberd takes no item count among the publish options; its configuration
                         // keeps enough items in this node.
                         if (error && owned && unlimited && m_published.contains(groupId) &&
                             (error->code == MessagingErrorCode::Busy || error->code == MessagingErrorCode::InvalidArgument)) {
                             // The same publish without the item-count option; it runs only while
                             // the group is still marked published.
                             publishOwnership(groupId, true, done, false);
                             return;
                         }
                         // A final failure is only logged, and `done` runs anyway, so group setup
                         // goes on.
                         if (error)
                             qCWarning(lcXmpp) << "the groups the member owns were not published:" << error->description;
                         if (done)
                             done();
                     });
}

void XmppGroups::confirmOwnership(const QString &username, const QString &groupId, std::function<void(bool)> done)
{
    // A name that does not come back unchanged through jidOf and usernameOf is refused without
    // asking anyone.
    if (username.isEmpty() || m_client->usernameOf(m_client->jidOf(username)) != username) {
        done(false);
        return;
    }
    // Asks the named account's node for the one item whose id is the group id.
    XmppStanza pubsub(QStringLiteral("pubsub"), XmppNs::PubSub);
    pubsub.addChild(XmppStanza(QStringLiteral("items")))
        .setAttribute(QStringLiteral("node"), XmppNs::OwnedGroups)
        .addChild(XmppStanza(QStringLiteral("item")))
        .setAttribute(QStringLiteral("id"), groupId);
    m_client->sendIq(QStringLiteral("get"), m_client->jidOf(username), pubsub, this,
                     [groupId, done](const XmppStanza &reply, const MessagingStatus &error) {
                         const std::vector<XmppStanza> items = reply.child(QStringLiteral("pubsub"), XmppNs::PubSub)
                                                                   .child(QStringLiteral("items"))
                                                                   .childrenNamed(QStringLiteral("item"));
                         // Any error, or an answer without that item, reads as not owning the
                         // group.
                         done(!error && std::any_of(items.cbegin(), items.cend(), [&groupId](const XmppStanza &item) {
                             return item.attribute(QStringLiteral("id")) == groupId;
                         }));
                     });
}

MessagingGroup XmppGroups::keep(MessagingGroup group)
{
    // Ownership is published for an owned group and retracted when it was published but the record
    // no longer makes the member its owner.
    const bool owned = !group.owner.isEmpty() && group.owner == m_client->username();
    if (owned || m_published.contains(group.groupId))
        publishOwnership(group.groupId, owned);
    const std::optional<MessagingGroup> kept = m_client->keptGroup(group.groupId);
    // The room does not hold the user limit or the blocked flag, so both carry over from the kept
    // record. A group first kept takes DefaultMaxUsers.
    group.maxUsers = kept && kept->maxUsers > 0 ? kept->maxUsers : DefaultMaxUsers;
    group.isBlocked = kept && kept->isBlocked;
    // Notifications are on unless the group is in the client's ignored list.
    group.isPushNotificationEnabled = !m_client->ignoredGroupIds().contains(group.groupId);
    m_client->keepGroup(group);
    return group;
}

// --- operations on groups

void XmppGroups::fetchMyGroups(QObject *context, Then<QList<MessagingGroup>> completion)
{
    // When the client is unavailable, the kept groups come back with the error.
    if (MessagingStatus error = unavailable()) {
        complete(context, completion, MessagingResult<QList<MessagingGroup>>{m_client->groups(), error});
        return;
    }
    // The bookmarks read this session, not the kept groups, choose which records are read.
    const QStringList ids = m_bookmarks;
    if (ids.isEmpty()) {
        complete(context, completion, MessagingResult<QList<MessagingGroup>>{m_client->groups(), {}});
        emitLater([this, list = m_client->groups()] { Q_EMIT m_client->groupListChanged(list, {}); });
        return;
    }
    auto remaining = std::make_shared<int>(int(ids.size()));
    for (const QString &id : ids) {
        fetchRecord(id, [this, remaining, held = XmppClient::heldBy(context, completion)](
                            const MessagingResult<MessagingGroup> &record) {
            // A failed record leaves that group's kept version as it was. The completion always
            // reports success with the kept list.
            if (record.ok())
                keep(record.value);
            // Only the last record to arrive completes and signals.
            if (--*remaining > 0)
                return;
            const QList<MessagingGroup> list = m_client->groups();
            complete(nullptr, held, MessagingResult<QList<MessagingGroup>>{list, {}});
            emitLater([this, list] { Q_EMIT m_client->groupListChanged(list, {}); });
        });
    }
}

void XmppGroups::fetchGroup(const QString &groupId, QObject *context, Then<MessagingGroup> completion)
{
    if (MessagingStatus error = unavailable()) {
        complete(context, completion, MessagingResult<MessagingGroup>{MessagingGroup::withId(groupId), error});
        return;
    }
    fetchRecord(groupId, [this, groupId, held = XmppClient::heldBy(context, std::move(completion))](
                             MessagingResult<MessagingGroup> record) {
        // Kept only for a group already kept and with the member among its occupants; a group
        // merely looked at comes back without being stored, with its notification flag filled.
        if (record.ok() && record.value.occupants.contains(m_client->username()) && m_client->keepsGroup(groupId))
            record.value = keep(record.value);
        else if (record.ok())
            record.value.isPushNotificationEnabled = !m_client->ignoredGroupIds().contains(groupId);
        complete(nullptr, held, record);
    });
}

void XmppGroups::createGroup(const GroupDraft &draft, QObject *context, Then<MessagingGroup> completion)
{
    if (MessagingStatus error = unavailable()) {
        complete(context, completion, MessagingResult<MessagingGroup>{{}, error});
        return;
    }
    const QString self = m_client->username();
    QStringList invitees;
    // Invitees are filtered: not the member, not empty, each once, and only names that survive the
    // jidOf and usernameOf round trip.
    for (const QString &name : draft.invitees) {
        if (name != self && !invitees.contains(name) && !name.isEmpty() &&
            m_client->usernameOf(m_client->jidOf(name)) == name)
            invitees.append(name);
    }
    // A limit of zero or less takes DefaultMaxUsers.
    const int maxUsers = draft.maxUsers > 0 ? draft.maxUsers : DefaultMaxUsers;
    // The creator counts too: with a limit of 3, three valid invitees make 4 and are refused.
    if (invitees.size() + 1 > maxUsers) {
        complete(context, completion,
                 MessagingResult<MessagingGroup>{{}, messagingFailure(MessagingErrorCode::NotAllowed, "too many members")});
        return;
    }
    // The lowercased name, a dash, and at most ten hex digits from 40 random bits, such as
    // "ann-3fa9c01b2e", so ownerOf gives back "ann".
    const QString groupId = self.toLower() + QLatin1Char('-') +
        QString::number(QRandomGenerator::global()->generate64() & 0xffffffffffULL, 16);
    const QString roomJid = groupJid(groupId);
    // reserve's answer is ignored, so the join follows whether or not the configuration was taken.
    reserve(roomJid, [this, groupId, roomJid, draft, invitees, maxUsers,
                      held = XmppClient::heldBy(context, std::move(completion))] {
        m_client->m_rooms->join(
            roomJid,
            [this, groupId, roomJid, draft, invitees, maxUsers, held](const MessagingStatus &error, bool created) {
                // A join that made no new room found one already there. The member leaves it, and
                // the completion reports the id as taken.
                if (error || !created) {
                    if (!error)
                        m_client->m_rooms->leave(roomJid);
                    complete(nullptr, held,
                             MessagingResult<MessagingGroup>{
                                 {},
                                 error.value_or(MessagingError{MessagingErrorCode::AlreadyExists,
                                                               QStringLiteral("the group id is taken")})});
                    return;
                }
                setUpGroup(groupId, draft, invitees, maxUsers, held);
            });
    });
}

// A room the first join makes stays locked, listed and entered by no one, until its owner
// configures it (Prosody). ejabberd's takes the service's defaults at once, listed where they say
// so: there the room is made by its owner's configuration instead, unlisted and members-only until
// the group is set up. A service that makes no room this way refuses, and the join makes it.
void XmppGroups::reserve(const QString &roomJid, std::function<void()> done)
{
    const XmppStanza query = configuration({
        // Else the empty room would close again at once.
        {QStringLiteral("muc#roomconfig_persistentroom"), QStringLiteral("1")},
        {QStringLiteral("muc#roomconfig_publicroom"), QStringLiteral("0")},
        {QStringLiteral("muc#roomconfig_membersonly"), QStringLiteral("1")},
    });
    // The error is ignored: where this makes no room, the join that follows does.
    m_client->sendIq(QStringLiteral("set"), roomJid, query, this,
                     [done](const XmppStanza &, const MessagingStatus &) { done(); });
}

// The room is listed once configured: by then whoever lists it can read who owns it.
void XmppGroups::setUpGroup(const QString &groupId, const GroupDraft &draft, const QStringList &invitees, int maxUsers,
                            Then<MessagingGroup> completion)
{
    // Ownership is published before the room is configured, and configure is what lists it.
    const QString roomJid = groupJid(groupId);
    publishOwnership(groupId, true, [this, groupId, roomJid, draft, invitees, maxUsers, completion] {
        configure(roomJid, draft, [this, groupId, roomJid, draft, invitees, maxUsers,
                                   completion](const MessagingStatus &failed) {
            // A failed configuration retracts the ownership just published and fails the creation.
            if (failed) {
                publishOwnership(groupId, false);
                complete(nullptr, completion, MessagingResult<MessagingGroup>{{}, failed});
                return;
            }
            XmppStanza subject(QStringLiteral("message"));
            subject.setAttribute(QStringLiteral("to"), roomJid).setAttribute(QStringLiteral("type"), QStringLiteral("groupchat"));
            subject.addTextChild(QStringLiteral("subject"), draft.subject);
            // The room's subject is sent as a groupchat message so members see the name. Each
            // invitation goes through the room with the welcome message as its reason.
            m_client->connection()->send(subject);
            for (const QString &name : invitees)
                m_client->connection()->send(mediated(roomJid, QStringLiteral("invite"), name, draft.welcomeMessage));
            setBookmark(groupId, true);
            // Kept before the record comes back, with what only the creator knows.
            MessagingGroup pending = MessagingGroup::withId(groupId);
            pending.maxUsers = maxUsers;
            pending.owner = m_client->username();
            pending.occupants = {pending.owner};
            // A provisional record naming the member as owner, so owns() and later reads treat him
            // as owner before the room's record arrives.
            m_client->keepGroup(pending);
            // After the record is read the group list changes; a failed read still completes, with
            // its error.
            fetchRecord(groupId, [this, completion](MessagingResult<MessagingGroup> record) {
                if (record.ok())
                    record.value = keep(record.value);
                complete(nullptr, completion, record);
                if (record.ok())
                    emitLater([this, list = m_client->groups()] { Q_EMIT m_client->groupListChanged(list, {}); });
            });
        });
    });
}

void XmppGroups::changeOccupants(const QString &groupId, MessagingClient::OccupantChange change,
                                 const QStringList &usernames, const QString &welcomeMessage, QObject *context,
                                 Then<MessagingGroup> completion)
{
    if (MessagingStatus error = unavailable()) {
        complete(context, completion, MessagingResult<MessagingGroup>{MessagingGroup::withId(groupId), error});
        return;
    }
    const std::optional<MessagingGroup> group = m_client->keptGroup(groupId);
    const QString self = m_client->username();
    QStringList names;
    // Names are filtered as at creation: not the member, not empty, each once, round-trip valid.
    for (const QString &name : usernames) {
        if (!name.isEmpty() && name != self && !names.contains(name) &&
            m_client->usernameOf(m_client->jidOf(name)) == name)
            names.append(name);
    }
    MessagingStatus refused;
    // A non-owner may add members only in PrivateMemberCanInvite and PublicOpenJoin groups, and
    // removing, banning or unbanning is the owner's alone.
    if (!group)
        refused = messagingFailure(MessagingErrorCode::NotFound, "group not found");
    else if (change == MessagingClient::OccupantChange::Add && group->owner != self &&
             group->style != GroupStyle::PrivateMemberCanInvite && group->style != GroupStyle::PublicOpenJoin)
        refused = messagingFailure(MessagingErrorCode::NotAllowed, "only the owner may invite");
    else if (change != MessagingClient::OccupantChange::Add && group->owner != self)
        refused = messagingFailure(MessagingErrorCode::NotAllowed, "only the owner may remove members");
    else if (change == MessagingClient::OccupantChange::Add && group->occupants.size() + names.size() > group->maxUsers)
        refused = messagingFailure(MessagingErrorCode::NotAllowed, "too many members");
    if (refused) {
        complete(context, completion, MessagingResult<MessagingGroup>{MessagingGroup::withId(groupId), refused});
        return;
    }
    const QString roomJid = groupJid(groupId);
    // Every change ends the same way: on success the record is read again and kept; on failure the
    // group's bare id comes back with the error.
    const auto answer = [this, groupId, held = XmppClient::heldBy(context, std::move(completion))](
                            const MessagingStatus &error) {
        if (error) {
            complete(nullptr, held, MessagingResult<MessagingGroup>{MessagingGroup::withId(groupId), error});
            return;
        }
        fetchRecord(groupId, [this, held](MessagingResult<MessagingGroup> record) {
            if (record.ok())
                record.value = keep(record.value);
            complete(nullptr, held, record);
        });
    };
    switch (change) {
    case MessagingClient::OccupantChange::Add: {
        // The room answers a refused invitation with an error, before a request sent after it.
        QList<XmppStanza> invitations;
        for (const QString &name : std::as_const(names))
            invitations.append(mediated(roomJid, QStringLiteral("invite"), name, welcomeMessage));
        m_client->sendChecked(invitations, roomJid, this, answer);
        break;
    }
    case MessagingClient::OccupantChange::Remove:
        if (group->style == GroupStyle::PublicOpenJoin) {
            // An open room has no members to remove: who is in it is sent out.
            XmppStanza query(QStringLiteral("query"), XmppNs::MucAdmin);
            for (const QString &name : std::as_const(names)) {
                // Each nick the rooms track for that user is sent out with role "none". A user not
                // present adds no items.
                for (const QString &nick : m_client->m_rooms->nicksOf(roomJid, name))
                    query.addChild(XmppStanza(QStringLiteral("item")))
                        .setAttribute(QStringLiteral("nick"), nick)
                        .setAttribute(QStringLiteral("role"), QStringLiteral("none"));
            }
            m_client->sendIq(QStringLiteral("set"), roomJid, query, this,
                             [answer](const XmppStanza &, const MessagingStatus &error) { answer(error); });
        } else {
            // In a members-only room, affiliation "none" takes away the membership. A ban sets
            // "outcast", and an unban sets "none" again.
            setAffiliations(roomJid, names, QStringLiteral("none"), answer);
        }
        break;
    case MessagingClient::OccupantChange::Ban:
        setAffiliations(roomJid, names, QStringLiteral("outcast"), answer);
        break;
    case MessagingClient::OccupantChange::Unban:
        setAffiliations(roomJid, names, QStringLiteral("none"), answer);
        break;
    }
}

void XmppGroups::fetchGroupBans(const QString &groupId, QObject *context, Then<MessagingGroup> completion)
{
    if (MessagingStatus error = unavailable()) {
        complete(context, completion, MessagingResult<MessagingGroup>{MessagingGroup::withId(groupId), error});
        return;
    }
    if (!owns(groupId)) {
        complete(
            context, completion,
            MessagingResult<MessagingGroup>{MessagingGroup::withId(groupId),
                                            messagingFailure(MessagingErrorCode::NotAllowed, "only the owner sees the bans")});
        return;
    }
    // fetchGroup's record carries the bans, since settleRecord reads them for owners and admins.
    fetchGroup(groupId, context, std::move(completion));
}

void XmppGroups::setGroupSubject(const QString &groupId, const QString &subject, QObject *context,
                                 Then<MessagingGroup> completion)
{
    if (MessagingStatus error = unavailable()) {
        complete(context, completion, MessagingResult<MessagingGroup>{MessagingGroup::withId(groupId), error});
        return;
    }
    if (!owns(groupId)) {
        complete(context, completion,
                 MessagingResult<MessagingGroup>{MessagingGroup::withId(groupId),
                                                 messagingFailure(MessagingErrorCode::NotAllowed, "only the owner may rename")});
        return;
    }
    const QString roomJid = groupJid(groupId);
    // The room's name is changed through its configuration first; the subject message follows only
    // when that worked.
    m_client->sendIq(
        QStringLiteral("set"), roomJid, configuration({{QStringLiteral("muc#roomconfig_roomname"), subject}}), this,
        [this, groupId, roomJid, subject, held = XmppClient::heldBy(context, std::move(completion))](
            const XmppStanza &, const MessagingStatus &error) {
            if (error) {
                complete(nullptr, held, MessagingResult<MessagingGroup>{MessagingGroup::withId(groupId), error});
                return;
            }
            // The members hear it as the room's subject.
            XmppStanza message(QStringLiteral("message"));
            message.setAttribute(QStringLiteral("to"), roomJid)
                .setAttribute(QStringLiteral("type"), QStringLiteral("groupchat"));
            message.addTextChild(QStringLiteral("subject"), subject);
            m_client->connection()->send(message);
            fetchRecord(groupId, [this, held](MessagingResult<MessagingGroup> record) {
                if (record.ok())
                    record.value = keep(record.value);
                complete(nullptr, held, record);
                if (record.ok())
                    emitLater([this, group = record.value] { Q_EMIT m_client->groupUpdated(group, {}); });
            });
        });
}

void XmppGroups::leaveGroup(const QString &groupId, bool destroy, QObject *context, Done completion)
{
    if (MessagingStatus error = unavailable()) {
        complete(context, completion, error);
        return;
    }
    const bool owner = owns(groupId);
    MessagingStatus refused;
    // destroy must match ownership: the owner cannot just leave and must dissolve, while a member
    // cannot dissolve.
    if (!m_client->keepsGroup(groupId))
        refused = messagingFailure(MessagingErrorCode::NotAllowed, "not a member of the group");
    else if (destroy != owner)
        refused = destroy ? messagingFailure(MessagingErrorCode::NotAllowed, "only the owner may dissolve the group")
                          : messagingFailure(MessagingErrorCode::NotAllowed, "the owner dissolves the group instead");
    if (refused) {
        complete(context, completion, refused);
        return;
    }
    if (!destroy) {
        giveUpMembership(groupId, XmppClient::heldBy(context, std::move(completion)));
        return;
    }
    XmppStanza query(QStringLiteral("query"), XmppNs::MucOwner);
    query.addChild(XmppStanza(QStringLiteral("destroy")));
    // Destroying the room sends the member and everyone else out; left then forgets the group once
    // the server agrees.
    m_client->sendIq(QStringLiteral("set"), groupJid(groupId), query, this,
                     [this, groupId, held = XmppClient::heldBy(context, std::move(completion))](
                         const XmppStanza &, const MessagingStatus &error) { left(groupId, held, error); });
}

void XmppGroups::left(const QString &groupId, const Done &completion, const MessagingStatus &error)
{
    // The caller is answered before the group is forgotten. On failure the group stays kept.
    complete(nullptr, completion, error);
    if (error)
        return;
    // Not reported as leftGroup, since the member chose it; only the group list changes.
    forget(groupId, LeaveReason::Voluntary, false);
    emitLater([this, list = m_client->groups()] { Q_EMIT m_client->groupListChanged(list, {}); });
}

// Gives up the membership (its registration with the room), then the room.
void XmppGroups::giveUpMembership(const QString &groupId, Done completion)
{
    const QString roomJid = groupJid(groupId);
    XmppStanza query(QStringLiteral("query"), XmppNs::Register);
    query.addChild(XmppStanza(QStringLiteral("remove")));
    // Marks the leave so the room's removal notice that follows is not taken for an expulsion.
    m_leaving.insert(groupId);
    m_client->sendIq(QStringLiteral("set"), roomJid, query, this,
                     [this, groupId, roomJid, completion](const XmppStanza &, const MessagingStatus &error) {
                         // NotFound means the room takes no registrations, and the owner is asked
                         // to release the member. NotAllowed and NotFound both count as done and
                         // the room is left. Any other error keeps the group, leaves the room
                         // untouched, and is returned.
                         m_leaving.remove(groupId);
                         // Rooms that take no registrations (ejabberd's) let no member give up his
                         // membership: the owner's device takes it back on his word.
                         if (error && error->code == MessagingErrorCode::NotFound)
                             askOwnerToRelease(groupId);
                         // An open room has no membership to give up.
                         const bool kept = error && error->code != MessagingErrorCode::NotAllowed &&
                             error->code != MessagingErrorCode::NotFound;
                         if (!kept)
                             m_client->m_rooms->leave(roomJid);
                         left(groupId, completion, kept ? error : MessagingStatus());
                     });
}

void XmppGroups::askOwnerToRelease(const QString &groupId)
{
    const std::optional<MessagingGroup> group = m_client->keptGroup(groupId);
    // Nothing is sent when the owner is unknown or is the member himself.
    if (!group || group->owner.isEmpty() || group->owner == m_client->username())
        return;
    XmppStanza stanza(QStringLiteral("message"));
    stanza.setAttribute(QStringLiteral("to"), m_client->jidOf(group->owner))
        .setAttribute(QStringLiteral("id"), Message::makeId());
    stanza.addChild(XmppStanza(QStringLiteral("leave"), XmppNs::Group)).setAttribute(QStringLiteral("group"), groupId);
    // The store hint has the server keep the message for an owner who is offline.
    stanza.addChild(XmppStanza(QStringLiteral("store"), XmppNs::Hints));
    m_client->connection()->send(stanza);
}

void XmppGroups::setGroupBlocked(const QString &groupId, bool blocked, QObject *context, Done completion)
{
    if (MessagingStatus error = unavailable()) {
        complete(context, completion, error);
        return;
    }
    // A group not kept cannot be blocked.
    std::optional<MessagingGroup> group = m_client->keptGroup(groupId);
    if (!group) {
        complete(context, completion, messagingFailure(MessagingErrorCode::NotFound, "group not found"));
        return;
    }
    // Kept on this device: its messages are dropped on arrival.
    group->isBlocked = blocked;
    m_client->keepGroup(*group);
    complete(context, completion, MessagingStatus());
}

void XmppGroups::answerJoinApplication(const QString &groupId, const QString &applicant, bool accept,
                                       const QString &reason, QObject *context, Done completion)
{
    if (MessagingStatus error = unavailable()) {
        complete(context, completion, error);
        return;
    }
    // Only an owner answers, and only to a name that survives the jidOf and usernameOf round trip.
    if (!owns(groupId) || applicant.isEmpty() ||
        m_client->usernameOf(m_client->jidOf(applicant)) != applicant) {
        complete(context, completion, messagingFailure(MessagingErrorCode::NotAllowed, "only the owner answers applications"));
        return;
    }
    XmppStanza message(QStringLiteral("message"));
    message.setAttribute(QStringLiteral("to"), m_client->jidOf(applicant))
        .setAttribute(QStringLiteral("id"), Message::makeId());
    XmppStanza &answer = message.addChild(XmppStanza(QStringLiteral("answer"), XmppNs::Group));
    answer.setAttribute(QStringLiteral("group"), groupId)
        .setAttribute(QStringLiteral("accepted"), accept ? QStringLiteral("true") : QStringLiteral("false"));
    // Named for the applicant, whose device otherwise asks the room.
    if (const QString name = m_client->keptGroup(groupId).value_or(MessagingGroup()).subject; !name.isEmpty())
        answer.setAttribute(QStringLiteral("name"), name);
    // The reason is the answer's text, and may be empty.
    answer.setText(reason);
    message.addChild(XmppStanza(QStringLiteral("store"), XmppNs::Hints));
    if (!accept) {
        // Never once he is in: an application granted (on another device, or before a restart
        // brought it back) is treated already.
        // Whoever asked may be gone by then; the answer goes all the same.
        affiliations(groupJid(groupId), {QStringLiteral("owner"), QStringLiteral("admin"), QStringLiteral("member")},
                     [this, applicant, message, answered = XmppClient::heldBy(context, completion)](
                         const QHash<QString, QStringList> &lists, const MessagingStatus &error) {
                         if (error) {
                             complete(nullptr, answered, error);
                             return;
                         }
                         // An applicant already listed in any role gets no refusal, and the caller
                         // hears NotFound.
                         if (std::any_of(lists.cbegin(), lists.cend(),
                                         [&applicant](const QStringList &names) { return names.contains(applicant); })) {
                             complete(nullptr, answered,
                                      messagingFailure(MessagingErrorCode::NotFound, "the application was granted already"));
                             return;
                         }
                         // Done once the server has taken the answer to the applicant, or refused it.
                         m_client->sendChecked({message}, m_client->settings().domain, nullptr, answered);
                     });
        return;
    }
    // An acceptance first makes the applicant a member. The answer message goes out only when that
    // worked, then the record is read again without waiting.
    setAffiliations(groupJid(groupId), {applicant}, QStringLiteral("member"),
                    [this, groupId, message, held = XmppClient::heldBy(context, std::move(completion))](
                        const MessagingStatus &error) {
                        if (!error) {
                            m_client->connection()->send(message);
                            fetchRecord(groupId, [this](const MessagingResult<MessagingGroup> &record) {
                                if (record.ok())
                                    keep(record.value);
                            });
                        }
                        // The completion carries the membership change's error, not the answer
                        // message's.
                        complete(nullptr, held, error);
                    });
}

void XmppGroups::declineGroupInvitation(const QString &groupId, const QString &inviter, const QString &reason,
                                        QObject *context, Done completion)
{
    if (MessagingStatus error = unavailable()) {
        complete(context, completion, error);
        return;
    }
    const QString roomJid = groupJid(groupId);
    // The member went in on the invitation: he gives up the membership and leaves the room
    // first, since a room passes on only the decline of someone not in it (ejabberd drops an
    // occupant's without a word).
    const XmppStanza decline = mediated(roomJid, QStringLiteral("decline"), inviter, reason);
    // Whoever asked may be gone by then; the decline goes all the same.
    giveUpMembership(groupId, [this, roomJid, decline, answered = XmppClient::heldBy(context, completion)](
                                  const MessagingStatus &error) {
        // When giving up the membership fails, the decline is never sent and the caller gets that
        // error.
        if (error)
            complete(nullptr, answered, error);
        else
            m_client->sendChecked({decline}, roomJid, nullptr, answered);
    });
}

void XmppGroups::fetchPublicGroups(const QString &cursor, int pageSize, QObject *context, Then<GroupPage> completion)
{
    // The groups service's disco#items listing, then one record per id on the requested page.
    if (MessagingStatus error = unavailable()) {
        complete(context, completion, MessagingResult<GroupPage>{{}, error});
        return;
    }
    m_client->sendIq(
        QStringLiteral("get"), m_client->settings().groups(), XmppStanza(QStringLiteral("query"), XmppNs::DiscoItems),
        this, [this, cursor, pageSize, held = XmppClient::heldBy(context, completion)](const XmppStanza &reply,
                                                                                      const MessagingStatus &error) {
            if (error) {
                complete(nullptr, held, MessagingResult<GroupPage>{{}, error});
                return;
            }
            QStringList ids;
            for (const XmppStanza &item :
                 reply.child(QStringLiteral("query"), XmppNs::DiscoItems).childrenNamed(QStringLiteral("item"))) {
                const QString jid = item.attribute(QStringLiteral("jid"));
                // Only rooms whose id is safe and has an owner part before a dash; the ids are
                // sorted so pages stay stable.
                if (isGroupRoom(jid) && XmppMessageCodec::isSafeId(roomIdOf(jid)) && !ownerOf(roomIdOf(jid)).isEmpty())
                    ids.append(roomIdOf(jid));
            }
            ids.sort();
            // The cursor is the index of the page's first group.
            const int start = qBound(0, cursor.toInt(), int(ids.size()));
            const int size = pageSize > 0 ? pageSize : 20;
            const QStringList page = ids.mid(start, size);
            const QString next = start + size < ids.size() ? QString::number(start + size) : QString();
            if (page.isEmpty()) {
                complete(nullptr, held, MessagingResult<GroupPage>{GroupPage{{}, next}, {}});
                return;
            }
            auto groups = std::make_shared<QList<MessagingGroup>>();
            auto remaining = std::make_shared<int>(int(page.size()));
            for (const QString &id : page) {
                fetchRecord(id,
                            [this, page, next, groups, remaining, held](
                                const MessagingResult<MessagingGroup> &record) {
                                // Groups whose record failed are left out, so a page may come back
                                // shorter than asked.
                                if (record.ok())
                                    groups->append(record.value);
                                if (--*remaining > 0)
                                    return;
                                // In the listing's order.
                                QList<MessagingGroup> ordered;
                                for (const QString &wanted : page) {
                                    for (const MessagingGroup &group : std::as_const(*groups)) {
                                        if (group.groupId == wanted)
                                            ordered.append(group);
                                    }
                                }
                                complete(nullptr, held, MessagingResult<GroupPage>{GroupPage{ordered, next}, {}});
                            });
            }
        });
}

void XmppGroups::findPublicGroup(const QString &groupId, QObject *context, Then<MessagingGroup> completion)
{
    if (MessagingStatus error = unavailable()) {
        complete(context, completion, MessagingResult<MessagingGroup>{MessagingGroup::withId(groupId), error});
        return;
    }
    // Ids that are unsafe or hold an "@" or "/" are refused as not found before anything is sent.
    if (!XmppMessageCodec::isSafeId(groupId) || groupId.contains(QLatin1Char('@')) ||
        groupId.contains(QLatin1Char('/'))) {
        complete(context, completion,
                 MessagingResult<MessagingGroup>{MessagingGroup::withId(groupId),
                                                 messagingFailure(MessagingErrorCode::NotFound, "group not found")});
        return;
    }
    // The group as the room knows it, however the member typed its id: the room's own address
    // is what its list, its details and its joining compare.
    const QString id = roomIdOf(Jid::prepared(groupJid(groupId)));
    fetchRecord(id, [this, id, held = XmppClient::heldBy(context, std::move(completion))](
                        MessagingResult<MessagingGroup> record) {
        // A private group answers exactly as a missing one, so the search does not reveal it.
        if (record.ok() && !record.value.isPublic)
            record = {MessagingGroup::withId(id), messagingFailure(MessagingErrorCode::NotFound, "group not found")};
        complete(nullptr, held, record);
    });
}

// Joins a group the member may enter now, and keeps it.
void XmppGroups::enterGroup(const QString &groupId, std::function<void(const MessagingResult<MessagingGroup> &)> done)
{
    // The room is looked up first, so a missing one is reported rather than made by the join.
    m_client->m_rooms->info(groupJid(groupId), [this, groupId, done](const XmppStanza &, const MessagingStatus &error) {
        if (error) {
            done({MessagingGroup::withId(groupId), error});
            return;
        }
        m_client->m_rooms->join(groupJid(groupId),
                                [this, groupId, done](const MessagingStatus &joinError, bool created) {
                                    // A join that made the room found nothing there: the member
                                    // leaves, and the answer is NotFound unless the join carried
                                    // its own error.
                                    if (created || joinError) {
                                        if (created)
                                            m_client->m_rooms->leave(groupJid(groupId));
                                        done({MessagingGroup::withId(groupId),
                                              joinError.value_or(MessagingError{MessagingErrorCode::NotFound,
                                                                                QStringLiteral("group not found")})});
                                        return;
                                    }
                                    // The group is bookmarked before its record is read, so a
                                    // failed read still leaves it among the member's groups.
                                    setBookmark(groupId, true);
                                    fetchRecord(groupId, [this, done](MessagingResult<MessagingGroup> record) {
                                        if (record.ok())
                                            record.value = keep(record.value);
                                        done(record);
                                    });
                                });
    });
}

void XmppGroups::joinPublicGroup(const QString &groupId, QObject *context, Then<MessagingGroup> completion)
{
    if (MessagingStatus error = unavailable()) {
        complete(context, completion, MessagingResult<MessagingGroup>{MessagingGroup::withId(groupId), error});
        return;
    }
    enterGroup(groupId, [this, held = XmppClient::heldBy(context, std::move(completion))](
                            const MessagingResult<MessagingGroup> &record) {
        // The group list changes only after a successful join.
        complete(nullptr, held, record);
        if (record.ok())
            emitLater([this, list = m_client->groups()] { Q_EMIT m_client->groupListChanged(list, {}); });
    });
}

void XmppGroups::applyToGroup(const QString &groupId, const QString &message, QObject *context, Done completion)
{
    if (MessagingStatus error = unavailable()) {
        complete(context, completion, error);
        return;
    }
    // The room shows its owner to members only: the application goes to the account the id
    // names, whose client takes it only for a group the room says he owns.
    const QString maker = ownerOf(groupId);
    // The application goes to the account the id names; an id with no valid owner part counts as
    // not found.
    if (maker.isEmpty() || m_client->usernameOf(m_client->jidOf(maker)) != maker) {
        complete(context, completion, messagingFailure(MessagingErrorCode::NotFound, "group not found"));
        return;
    }
    XmppStanza stanza(QStringLiteral("message"));
    stanza.setAttribute(QStringLiteral("to"), m_client->jidOf(maker))
        .setAttribute(QStringLiteral("id"), Message::makeId());
    stanza.addChild(XmppStanza(QStringLiteral("apply"), XmppNs::Group))
        .setAttribute(QStringLiteral("group"), groupId)
        .setText(message);
    // The store hint keeps the application for an owner who is offline.
    stanza.addChild(XmppStanza(QStringLiteral("store"), XmppNs::Hints));
    // Completes once the server has taken the message or refused it.
    m_client->sendChecked({stanza}, m_client->settings().domain, context, completion);
}

// --- what the rooms send

void XmppGroups::onChange(const XmppRooms::Change &change)
{
    const QString groupId = roomIdOf(change.roomJid);
    switch (change.kind) {
    case XmppRooms::Change::Kind::Removed:
        // Giving up the membership sends the member out of the room: his own leave, no removal.
        if (!m_leaving.contains(groupId))
            forget(groupId, LeaveReason::Removed, true);
        return;
    case XmppRooms::Change::Kind::Destroyed:
        forget(groupId, LeaveReason::Destroyed, true);
        return;
    case XmppRooms::Change::Kind::Joined:
    case XmppRooms::Change::Kind::Expelled:
        break;
    case XmppRooms::Change::Kind::Left:
    case XmppRooms::Change::Kind::None:
        return;
    }
    // A member came or went for good: the group's record changes.
    refreshRecord(groupId);
}

void XmppGroups::refreshRecord(const QString &groupId)
{
    // Only groups already kept are refreshed.
    if (!m_client->keepsGroup(groupId))
        return;
    fetchRecord(groupId, [this](const MessagingResult<MessagingGroup> &record) {
        // A failed read, or a group dropped while it was being read, is left alone.
        if (!record.ok() || !m_client->keepsGroup(record.value.groupId))
            return;
        const MessagingGroup before = m_client->keptGroup(record.value.groupId).value_or(MessagingGroup());
        const MessagingGroup kept = keep(record.value);
        // Only a change in who is in the group signals an update; other changes are kept silently.
        if (kept.occupants != before.occupants)
            emitLater([this, kept] { Q_EMIT m_client->groupUpdated(kept, {}); });
    });
}

void XmppGroups::onMessage(const XmppStanza &stanza)
{
    const QString from = stanza.from();
    const QString roomJid = Jid::bare(from);
    const QString nick = Jid::resource(from);
    if (!isGroupRoom(roomJid))
        return;
    const QString roomId = roomIdOf(roomJid);
    const XmppStanza &x = stanza.child(QStringLiteral("x"), XmppNs::MucUser);
    // A message from the room itself, with no nick, that holds an invitation: the room is passing
    // one on.
    if (nick.isEmpty() && !x.child(QStringLiteral("invite")).isNull()) {
        const XmppStanza &invite = x.child(QStringLiteral("invite"));
        onInvitation(roomJid, invite, noticeOf(stanza, invite));
        return;
    }
    if (nick.isEmpty() && !x.child(QStringLiteral("decline")).isNull()) {
        const XmppStanza &decline = x.child(QStringLiteral("decline"));
        const QString invitee = m_client->usernameOf(decline.attribute(QStringLiteral("from")));
        const std::optional<MessagingGroup> kept = m_client->keptGroup(roomId);
        // A decline counts only for a kept group, from a known invitee, and the first time its
        // notice is taken.
        if (!kept || invitee.isEmpty() ||
            !m_notices->take(XmppNotices::Kind::Room, groupJid(roomId), noticeOf(stanza, decline)))
            return;
        const auto tell = [this, group = *kept, invitee](const QString &reason) {
            emitLater([this, group, invitee, reason] { Q_EMIT m_client->groupInvitationDeclined(group, invitee, reason); });
        };
        // When tellsAlone returns true the decline is told with its own reason. Otherwise it is
        // held back, and the callback later tells one decline whose reason is heldBack's count.
        if (m_notices->tellsAlone(groupJid(roomId), [tell](int held) { tell(heldBack(held)); }))
            tell(decline.child(QStringLiteral("reason")).text());
        return;
    }
    if (stanza.type() == QLatin1String("error")) {
        // An error message from the room is a bounce of something sent to the group.
        m_client->onBounce(stanza, roomId);
        return;
    }
    // Live messages count only from an occupant's nick, and only while the member is in the room.
    if (stanza.type() == QLatin1String("groupchat") && !nick.isEmpty() && m_client->m_rooms->isJoined(roomJid))
        onGroupMessage(roomId, nick, stanza, false, nullptr);
}

void XmppGroups::onGroupMessage(const QString &groupId, const QString &nick, const XmppStanza &stanza, bool archived,
                                QList<Message> *batch)
{
    const std::optional<MessagingGroup> kept = m_client->keptGroup(groupId);
    if (!kept)
        return;
    const QString roomJid = groupJid(groupId);
    // The sender is the username behind the nick, resolved by the rooms; it is empty when unknown.
    const QString sender = m_client->m_rooms->senderOf(roomJid, nick, stanza, archived);
    const XmppStanza &subject = stanza.child(QStringLiteral("subject"));
    if (!subject.isNull()) {
        // Only the owner names the group.
        if (archived || sender != kept->owner || subject.text() == kept->subject)
            return;
        MessagingGroup renamed = *kept;
        renamed.subject = subject.text();
        m_client->keepGroup(renamed);
        emitLater([this, renamed] { Q_EMIT m_client->groupUpdated(renamed, {}); });
        return;
    }
    // Blocked groups and unknown senders drop the message here, after subjects are handled.
    if (sender.isEmpty() || kept->isBlocked)
        return;
    const qint64 now = Scheduler::current()->now();
    std::optional<Message> message = XmppMessageCodec::decode(
        stanza, m_client->messageOrigin(roomJid, sender, archived ? XmppMessageCodec::delayStamp(stanza) : now));
    if (!message)
        return;
    if (sender == m_client->username()) {
        // The room's copy of the member's own message: kept when another device sent it.
        if (!archived)
            return;
        message->isOutgoing = true;
        message->isRead = true;
        message->deliveryState = DeliveryState::Delivered;
        message->chatType = ChatType::Group;
        message->from = sender;
        message->groupSender = sender;
        message->to = groupId;
        message->conversationId = groupId;
        if (message->timestamp <= 0)
            message->timestamp = Scheduler::current()->now();
        m_client->store()->insertArrivals({*message});
        return;
    }
    // With now at 1,000,000 ms, a stamp of 1,400,000 is more than five minutes ahead and becomes
    // now. A live message without a time also takes now.
    if (message->timestamp > now + 5 * 60000 || (!archived && message->timestamp <= 0))
        message->timestamp = now;
    message->chatType = ChatType::Group;
    message->from = sender;
    message->groupSender = sender;
    message->to = groupId;
    // During a catch-up, messages are gathered into the batch; live ones arrive one by one.
    if (batch)
        batch->append(*message);
    else
        m_client->arrive(*message, false);
}

// An invitation the room passes on is accepted at once (the service's way), once the room
// confirms the inviter may invite: its owner or an admin, or a member where the room lets
// members invite. Anyone in an open room can have it pass an invitation on. A room that refuses
// the join as one not there (Prosody keeps a new room so until its maker configures it, and some
// clients invite first) keeps the invitation: it is tried again a few times over a minute, and
// the member is told the group could not be joined when the room never opens. A room that turns
// the member away tells him why. Each invitation is acted on once: the next sign-in's catch-up
// reads again what came live, and an invitation followed, ignored or given up stays so.
void XmppGroups::onInvitation(const QString &roomJid, const XmppStanza &invite, const QString &notice)
{
    const QString inviter = m_client->usernameOf(invite.attribute(QStringLiteral("from")));
    const QString reason = invite.child(QStringLiteral("reason")).text();
    const QString roomId = roomIdOf(roomJid);
    // Invitations with no readable inviter, an unsafe room id, or a notice already taken are
    // ignored.
    if (inviter.isEmpty() || !XmppMessageCodec::isSafeId(roomId) ||
        m_notices->isTaken(XmppNotices::Kind::Room, groupJid(roomId), notice))
        return;
    // Handled as it comes: should the member leave the group later, its copy in the next
    // sign-in's catch-up is not followed.
    if (m_client->keepsGroup(roomId)) {
        // The member is in the group already: the notice is only taken.
        m_notices->take(XmppNotices::Kind::Room, groupJid(roomId), notice);
        return;
    }
    // One invitation to a room at a time: checking one may join the room and leave it again.
    Invited &invited = m_invitations[roomId];
    // A copy of one that waits (the catch-up read what came live meanwhile) adds nothing, nor
    // does another of an inviter the room is asked about already: it shares his fate.
    const auto same = std::find_if(invited.invitations.cbegin(), invited.invitations.cend(),
                                   [&](const Invitation &waiting) {
                                       return waiting.inviter == inviter || (!notice.isEmpty() && waiting.notice == notice);
                                   });
    if (same != invited.invitations.cend()) {
        // The same notice again is a copy and adds nothing. A new notice from an inviter already
        // waiting is taken at once and shares the first one's outcome.
        if (same->notice == notice)
            return;
        m_notices->take(XmppNotices::Kind::Room, groupJid(roomId), notice);
        // A room waited for may have opened: the inviter's new invitation tries it at once.
        if (invited.retry)
            checkInvitation(roomId);
        return;
    }
    // Beyond kWaitingInviters different inviters, further invitations are dropped without being
    // taken. The warning is logged once per room entry.
    if (invited.invitations.size() >= kWaitingInviters) {
        if (invited.letGo++ == 0)
            qCWarning(lcXmpp) << "let invitations go: their room has others of" << kWaitingInviters << "inviters waiting";
        return;
    }
    invited.invitations.append({inviter, reason, notice});
    // A room waited for may have opened: its new invitation is tried at once.
    if (invited.invitations.size() == 1 || invited.retry)
        checkInvitation(roomId);
}

void XmppGroups::checkInvitation(const QString &roomId)
{
    const auto waiting = m_invitations.find(roomId);
    if (waiting == m_invitations.end())
        return;
    // Any pending retry is cancelled. While the check runs the retry is null, so invitations
    // arriving meanwhile just queue.
    if (QTimer *retry = std::exchange(waiting->retry, nullptr))
        retry->deleteLater();
    // An emptied queue, or a group the member has joined since, settles every waiting notice.
    if (waiting->invitations.isEmpty() || m_client->keepsGroup(roomId)) {
        settleInvitations(roomId);
        return;
    }
    const Invitation first = waiting->invitations.first();
    confirmInviter(roomId, first.inviter, [this, roomId, first](Inviter inviter, const MessagingStatus &roomError) {
        if (roomError) {
            onRefusal(roomId, *roomError);
            return;
        }
        if (inviter == Inviter::Confirmed) {
            followInvitation(roomId, first.inviter, first.reason);
            return;
        }
        if (inviter == Inviter::Disproved)
            qCWarning(lcXmpp) << "ignored an invitation from someone who does not run the group";
        else
            qCWarning(lcXmpp) << "ignored an invitation its room did not confirm: the inviter is not in it";
        // The entry is looked up again, since it may have been dropped while the room was asked.
        const auto left = m_invitations.find(roomId);
        if (left != m_invitations.end() && !left->invitations.isEmpty()) {
            m_notices->take(XmppNotices::Kind::Room, groupJid(roomId), left->invitations.first().notice);
            left->invitations.removeFirst();
        }
        // The next waiting invitation, if any, is checked in turn.
        checkInvitation(roomId);
    });
}

void XmppGroups::onRefusal(const QString &roomId, const MessagingError &answer)
{
    // Locked until its maker configures it: it may open.
    if (answer.description == QLatin1String("item-not-found")) {
        // item-not-found is read as a room not yet opened, so the invitations wait for it.
        waitForRoom(roomId, answer);
        return;
    }
    // No answer is no refusal: the invitation is not taken, and a copy of it may try again.
    if (answer.code == MessagingErrorCode::Network || answer.code == MessagingErrorCode::Timeout) {
        qCWarning(lcXmpp) << "an invitation's room did not answer:" << answer.description;
        // The invitations are dropped without being taken, so a later copy or the next catch-up
        // can try them again.
        dropInvitations(roomId);
        return;
    }
    qCWarning(lcXmpp) << "an invitation's room turned the member away:" << answer.description;
    giveUpInvitations(roomId, answer);
}

void XmppGroups::waitForRoom(const QString &roomId, const MessagingError &refusal)
{
    const auto waiting = m_invitations.find(roomId);
    if (waiting == m_invitations.end())
        return;
    // Five retries, after 2, 4, 8, 16 and 30 s, about a minute in all. The sixth refusal gives up.
    if (waiting->refusals >= int(std::size(kRoomOpensMs))) {
        qCWarning(lcXmpp) << "gave up an invitation: its group's room still refuses the join:" << refusal.description;
        giveUpInvitations(roomId, refusal);
        return;
    }
    const int delay = kRoomOpensMs[waiting->refusals++];
    qCInfo(lcXmpp).nospace() << "an invitation's room refuses the join for now, trying again in " << delay / 1000
                             << " s: " << refusal.description;
    // The timer is parented to this object and removed when the check runs or the invitations are
    // dropped.
    waiting->retry = new QTimer(this);
    waiting->retry->setSingleShot(true);
    connect(waiting->retry, &QTimer::timeout, this, [this, roomId] { checkInvitation(roomId); });
    waiting->retry->start(delay);
}

void XmppGroups::giveUpInvitations(const QString &roomId, const MessagingError &answer)
{
    // Every waiting notice is taken first, so none of these invitations is tried again.
    settleInvitations(roomId);
    const MessagingStatus refusal = memberRefusal(answer);
    // Named by the room where it answers, else by its id.
    m_client->m_rooms->info(groupJid(roomId), [this, roomId, refusal](const XmppStanza &query, const MessagingStatus &error) {
        MessagingGroup group = MessagingGroup::withId(roomId);
        // The room's name is used when it answers, otherwise the group carries only its id.
        if (!error)
            group.subject = query.child(QStringLiteral("identity")).attribute(QStringLiteral("name"));
        emitLater([this, group, refusal] { Q_EMIT m_client->joinedGroupByInvitation(group, refusal); });
    });
}

void XmppGroups::settleInvitations(const QString &roomId)
{
    const auto settled = m_invitations.constFind(roomId);
    if (settled == m_invitations.cend())
        return;
    // Taking the notices marks them handled, which dropInvitations alone does not.
    for (const Invitation &invitation : settled->invitations)
        m_notices->take(XmppNotices::Kind::Room, groupJid(roomId), invitation.notice);
    dropInvitations(roomId);
}

void XmppGroups::dropInvitations(const QString &roomId)
{
    const auto dropped = m_invitations.find(roomId);
    if (dropped == m_invitations.end())
        return;
    // A pending retry timer goes with its entry, so it cannot fire for a room no longer waited on.
    if (dropped->retry)
        dropped->retry->deleteLater();
    m_invitations.erase(dropped);
}

void XmppGroups::dropInvitations()
{
    // The keys are copied first, since each drop erases from the hash being walked.
    const QStringList rooms = m_invitations.keys();
    for (const QString &roomId : rooms)
        dropInvitations(roomId);
}

// Invitations not acted on yet come again with the next session's catch-up.
void XmppGroups::sessionEnded()
{
    dropInvitations();
    m_notices->sessionEnded();
}

void XmppGroups::writeNotices()
{
    m_notices->write();
}

void XmppGroups::confirmInviter(const QString &groupId, const QString &inviter,
                                std::function<void(Inviter, const MessagingStatus &)> done)
{
    // Decides whether the inviter may invite, answering Confirmed, Disproved or Unconfirmed, with
    // the room's error when it refused.
    const QString roomJid = groupJid(groupId);
    // The room as its occupants see it: `judge` reads the inviter's part there. The member
    // leaves again unless the inviter is confirmed.
    const auto fromInside = [this, roomJid, done](std::function<Inviter()> judge) {
        m_client->m_rooms->join(roomJid, [this, roomJid, done, judge](const MessagingStatus &joinError, bool created) {
            // A refused join is Unconfirmed and carries the room's error, which the caller may
            // wait on or give up on.
            if (joinError) {
                done(Inviter::Unconfirmed, joinError);
                return;
            }
            // A join that made the room found no group: Unconfirmed, with a NotFound error.
            const Inviter verdict = created ? Inviter::Unconfirmed : judge();
            // The member stays in the room only when the invitation will be followed.
            if (verdict != Inviter::Confirmed)
                m_client->m_rooms->leave(roomJid);
            done(verdict, created ? messagingFailure(MessagingErrorCode::NotFound, "group not found") : MessagingStatus());
        });
    };
    m_client->m_rooms->info(roomJid, [this, roomJid, inviter, done, fromInside](const XmppStanza &query,
                                                                               const MessagingStatus &error) {
        if (error) {
            done(Inviter::Unconfirmed, error);
            return;
        }
        if (XmppMessageCodec::hasFeature(query, QStringLiteral("muc_membersonly"))) {
            // The invitation made the member one: the room lists who runs it.
            QStringList kinds{QStringLiteral("owner"), QStringLiteral("admin")};
            // Members count as inviters only when the room lets members invite.
            if (isTrue(XmppMessageCodec::formValue(query, kGroupRoomInfo, kAllowMemberInvites)))
                kinds.append(QStringLiteral("member"));
            affiliations(roomJid, kinds,
                         [inviter, kinds, done, fromInside](const QHash<QString, QStringList> &lists,
                                                            const MessagingStatus &listError) {
                             // An inviter found in any answered list is confirmed at once.
                             if (std::any_of(lists.cbegin(), lists.cend(),
                                             [&inviter](const QStringList &names) { return names.contains(inviter); })) {
                                 done(Inviter::Confirmed, {});
                                 return;
                             }
                             // Every asked list answered, none with an error, and none names him:
                             // the inviter is disproved.
                             if (!listError && std::all_of(kinds.cbegin(), kinds.cend(),
                                                           [&lists](const QString &kind) { return lists.contains(kind); })) {
                                 done(Inviter::Disproved, {});
                                 return;
                             }
                             // A list kept from the member proves nothing against the inviter
                             // (Prosody shows them to admins alone, unless the room shows
                             // addresses): the room lets in only its members, whom only those
                             // who may invite make.
                             fromInside([] { return Inviter::Confirmed; });
                         });
            return;
        }
        // An open room lists them to its managers only: its presence shows the inviter's part.
        fromInside([this, roomJid, inviter] {
            const QList<XmppRooms::Occupant> present = m_client->m_rooms->occupants(roomJid);
            const auto there = std::find_if(present.cbegin(), present.cend(), [&inviter](const XmppRooms::Occupant &occupant) {
                return occupant.username == inviter;
            });
            if (there == present.cend())
                return Inviter::Unconfirmed;
            return there->affiliation == QLatin1String("owner") || there->affiliation == QLatin1String("admin")
                ? Inviter::Confirmed
                : Inviter::Disproved;
        });
    });
}

void XmppGroups::followInvitation(const QString &roomId, const QString &inviter, const QString &reason)
{
    enterGroup(roomId, [this, roomId, inviter, reason](const MessagingResult<MessagingGroup> &record) {
        // A failed entry is handled as a refusal: it may wait for the room or give up and tell the
        // member.
        if (!record.ok()) {
            onRefusal(roomId, *record.error);
            return;
        }
        // Every waiting invitation to the room is settled by the one followed.
        settleInvitations(roomId);
        emitLater([this, group = record.value, inviter, reason, list = m_client->groups()] {
            Q_EMIT m_client->groupInvitationReceived(group.groupId, inviter, reason);
            Q_EMIT m_client->joinedGroupByInvitation(group, {});
            Q_EMIT m_client->groupListChanged(list, {});
        });
    });
}

// How a room's notice to the member (an invitation, a decline) is known whichever copy of it
// comes: by the id the member's archive gave it, else by the id `action`'s author gave it.
QString XmppGroups::noticeOf(const XmppStanza &stanza, const XmppStanza &action) const
{
    // Live and archived copies alike: the archive's id only where the live copy's is trusted too.
    const QString archived = XmppMessageCodec::archiveId(
        stanza, XmppMessageCodec::trustedArchive(stanza, m_client->jidOf(m_client->username()), m_client->m_accountStamps));
    if (!archived.isEmpty())
        return archived;
    return XmppMessageCodec::hasOwnId(stanza) ? Jid::bare(action.attribute(QStringLiteral("from"))) + QLatin1Char('/') + stanza.id()
                                             : QString();
}

void XmppGroups::onDirectMessage(const XmppStanza &stanza, const QString &sender)
{
    // Only an id the sender gave counts; otherwise notices are taken under an empty id.
    const QString id = XmppMessageCodec::hasOwnId(stanza) ? stanza.id() : QString();
    const XmppStanza &leave = stanza.child(QStringLiteral("leave"), XmppNs::Group);
    if (!leave.isNull()) {
        const QString groupId = leave.attribute(QStringLiteral("group"));
        const std::optional<MessagingGroup> kept = m_client->keptGroup(groupId);
        // A member of a group the room says this member owns gives up his own membership only.
        if (!kept || !owns(groupId) || sender == m_client->username() || !kept->occupants.contains(sender) ||
            !m_notices->take(XmppNotices::Kind::Member, sender, id))
            return;
        setAffiliations(groupJid(groupId), {sender}, QStringLiteral("none"),
                        [this, groupId, sender, id](const MessagingStatus &error) {
                            if (!error) {
                                refreshRecord(groupId);
                                return;
                            }
                            // On failure the notice is released, so a later copy of the leave can
                            // try again.
                            qCWarning(lcXmpp) << "a member's leave was not recorded:" << error->description;
                            m_notices->release(XmppNotices::Kind::Member, sender, id);
                        });
        return;
    }
    const XmppStanza &apply = stanza.child(QStringLiteral("apply"), XmppNs::Group);
    if (!apply.isNull()) {
        const QString groupId = apply.attribute(QStringLiteral("group"));
        const std::optional<MessagingGroup> kept = m_client->keptGroup(groupId);
        // Only to groups the room says the member owns.
        if (!kept || !owns(groupId) || kept->occupants.contains(sender) ||
            !m_notices->take(XmppNotices::Kind::Member, sender, id))
            return;
        const auto tell = [this, groupId, subject = kept->subject, sender](const QString &reason) {
            emitLater([this, groupId, subject, sender, reason] {
                Q_EMIT m_client->joinApplicationReceived(groupId, subject, sender, reason, {});
            });
        };
        // Applications are limited per sender: ones held back are told as a single count.
        if (m_notices->tellsAlone(sender, [tell](int held) { tell(heldBack(held)); }))
            tell(apply.text());
        return;
    }
    const XmppStanza &answer = stanza.child(QStringLiteral("answer"), XmppNs::Group);
    if (answer.isNull())
        return;
    const QString groupId = answer.attribute(QStringLiteral("group"));
    // Only from whom the application went to; the room then says whether he granted it.
    if (!XmppMessageCodec::isSafeId(groupId) || ownerOf(groupId) != sender || m_client->keepsGroup(groupId) ||
        !m_notices->take(XmppNotices::Kind::Member, sender, id))
        return;
    const bool accepted = answer.attribute(QStringLiteral("accepted")) == QLatin1String("true");
    const QString reason = answer.text();
    // A sender's flood of answers is not an alert or a room join each: refusals beyond the bound
    // are told as one, acceptances (counted apart) wait for the next session's catch-up.
    if (accepted) {
        // Acceptances are counted apart from refusals. An acceptance held back has its notice
        // released, so the next sign-in's catch-up brings it again.
        if (!m_notices->tellsAlone(sender + QStringLiteral("/accepted"), [](int held) {
                qCWarning(lcXmpp) << "left" << held << "acceptances of one sender for the next sign-in";
            })) {
            m_notices->release(XmppNotices::Kind::Member, sender, id);
            return;
        }
    } else if (!m_notices->tellsAlone(sender, [this, groupId](int held) {
                   emitLater([this, groupId, held] {
                       Q_EMIT m_client->joinApplicationAnswered(groupId, {}, false, heldBack(held));
                   });
               })) {
        return;
    }
    if (!accepted) {
        // The refusal names the group; one that does not is named by the room.
        const auto refused = [this, groupId, reason](const QString &name) {
            emitLater([this, groupId, name, reason] { Q_EMIT m_client->joinApplicationAnswered(groupId, name, false, reason); });
        };
        const QString named = answer.attribute(QStringLiteral("name"));
        // A refusal that carries the group's name uses it; otherwise the room is asked, and an
        // empty name is used if it does not answer.
        if (!named.isEmpty()) {
            refused(named);
            return;
        }
        m_client->m_rooms->info(groupJid(groupId), [refused](const XmppStanza &query, const MessagingStatus &error) {
            refused(error ? QString() : query.child(QStringLiteral("identity")).attribute(QStringLiteral("name")));
        });
        return;
    }
    // The room lets the member in only if the owner really granted it.
    enterGroup(groupId, [this, groupId, reason, sender, id](const MessagingResult<MessagingGroup> &record) {
        // If the room will not let the member in, the notice is released for a later copy and
        // nothing is told.
        if (!record.ok()) {
            m_notices->release(XmppNotices::Kind::Member, sender, id);
            return;
        }
        // The group was joined and kept by enterGroup, so the list sent here already holds it.
        emitLater([this, group = record.value, reason, list = m_client->groups()] {
            Q_EMIT m_client->joinApplicationAnswered(group.groupId, group.subject, true, reason);
            Q_EMIT m_client->groupListChanged(list, {});
        });
    });
}
