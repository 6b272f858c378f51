#pragma once

#include "platform/messaging/MessagingClient.h"
#include "platform/messaging/xmpp/XmppRooms.h"
#include "platform/messaging/xmpp/XmppStanza.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QStringList>

#include <functional>

class QTimer;
class XmppClient;
class XmppNotices;

// Groups as multi-user chat rooms (XEP-0045) for XmppClient.
//
// A group is a persistent room on the groups service whose id is "<maker>-<random>". Its owner,
// admins and members are the room's affiliations, never what the id says: private groups and
// groups that need approval are members-only rooms (an invitation by whom may invite grants
// membership; an approval is the owner granting it), open public groups open rooms, whose
// owner shows in their presence. The id only says where an application goes (the room shows its
// owner to members only). Public groups are the rooms listed by service discovery. The member's
// groups are kept in its bookmarks (XEP-0048 in private storage), so every device finds them;
// the member joins each at sign-in and catches up from the room's archive.
//
// Peers' stanzas are checked: only the room's owner changes its subject, invitations are
// followed only when the room confirms the inviter may invite, applications count only for
// groups the room says the member owns.
class XmppGroups : public QObject {
    Q_OBJECT
public:
    using Done = MessagingClient::Done;
    template<typename T>
    using Then = MessagingClient::Then<T>;

    static constexpr int DefaultMaxUsers = 200;

    explicit XmppGroups(XmppClient *client);

    // After the archive catch-up: joins the member's groups and catches up from their archives.
    void sessionStarted(std::function<void()> done);
    // The stream ended: invitations waiting for their rooms are dropped, not acted on; what the
    // notices held back is told.
    void sessionEnded();
    // Writes the notices handled into the member's store now (it is about to close).
    void writeNotices();
    // Stanzas from the groups' rooms, what their presence meant, and direct messages about groups.
    void onMessage(const XmppStanza &stanza);
    void onChange(const XmppRooms::Change &change);
    void onDirectMessage(const XmppStanza &stanza, const QString &sender);

    void fetchMyGroups(QObject *context, Then<QList<MessagingGroup>> completion);
    void fetchGroup(const QString &groupId, QObject *context, Then<MessagingGroup> completion);
    void createGroup(const GroupDraft &draft, QObject *context, Then<MessagingGroup> completion);
    void changeOccupants(const QString &groupId, MessagingClient::OccupantChange change, const QStringList &usernames,
                         const QString &welcomeMessage, QObject *context, Then<MessagingGroup> completion);
    void fetchGroupBans(const QString &groupId, QObject *context, Then<MessagingGroup> completion);
    void setGroupSubject(const QString &groupId, const QString &subject, QObject *context,
                         Then<MessagingGroup> completion);
    void leaveGroup(const QString &groupId, bool destroy, QObject *context, Done completion);
    void setGroupBlocked(const QString &groupId, bool blocked, QObject *context, Done completion);
    void answerJoinApplication(const QString &groupId, const QString &applicant, bool accept, const QString &reason,
                               QObject *context, Done completion);
    void declineGroupInvitation(const QString &groupId, const QString &inviter, const QString &reason, QObject *context,
                                Done completion);
    void fetchPublicGroups(const QString &cursor, int pageSize, QObject *context, Then<GroupPage> completion);
    void findPublicGroup(const QString &groupId, QObject *context, Then<MessagingGroup> completion);
    void joinPublicGroup(const QString &groupId, QObject *context, Then<MessagingGroup> completion);
    void applyToGroup(const QString &groupId, const QString &message, QObject *context, Done completion);

    // The account a group id names: the group's maker, where an application to it goes. Never
    // taken for its owner.
    static QString ownerOf(const QString &groupId);

private:
    using Record = std::function<void(const MessagingResult<MessagingGroup> &)>;

    QString groupJid(const QString &groupId) const;
    bool isGroupRoom(const QString &jid) const;
    QString roomIdOf(const QString &jid) const;
    MessagingStatus unavailable() const;
    // Whether the room said the member owns the group.
    bool owns(const QString &groupId) const;

    // The group as the room now stands: service discovery, then its affiliations.
    void fetchRecord(const QString &groupId, Record done);
    // Reads a kept group's record again and reports it when its occupants changed.
    void refreshRecord(const QString &groupId);
    // Gives up the member's membership of a group (leaving it, declining an invitation to it);
    // left() then forgets the group. These and setUpGroup() take a completion its asker holds
    // already (XmppClient::heldBy).
    void giveUpMembership(const QString &groupId, Done completion);
    void left(const QString &groupId, const Done &completion, const MessagingStatus &error);
    // Asks the owner of a group the member left to take back his membership.
    void askOwnerToRelease(const QString &groupId);
    void settleRecord(MessagingGroup group, const QString &roomJid, const QHash<QString, QStringList> &lists,
                      int listed, Record done);
    // The room's lists of `kinds` of affiliation; a list the room refuses to show is left out.
    void affiliations(const QString &roomJid, const QStringList &kinds,
                      std::function<void(const QHash<QString, QStringList> &, const MessagingStatus &)> done);
    void setAffiliations(const QString &roomJid, const QStringList &usernames, const QString &affiliation,
                         std::function<void(const MessagingStatus &)> done);
    XmppStanza mediated(const QString &roomJid, const QString &kind, const QString &username,
                        const QString &reason) const;
    void configure(const QString &roomJid, const GroupDraft &draft, std::function<void(const MessagingStatus &)> done);
    // Makes the room of a new group, where the service makes rooms that way, unlisted and closed
    // until configured; `done` either way.
    void reserve(const QString &roomJid, std::function<void()> done);
    // Makes the room createGroup made into the group.
    void setUpGroup(const QString &groupId, const GroupDraft &draft, const QStringList &invitees, int maxUsers,
                    Then<MessagingGroup> completion);
    void setBookmark(const QString &groupId, bool keep);
    void writeBookmarks();
    void readBookmarks(std::function<void(const QStringList &)> done);
    // Keeps the record (with what only this device knows: maximum, blocked) and answers it.
    MessagingGroup keep(MessagingGroup group);
    // Publishes (or takes back) that the member owns the group, then `done` (whether or not the
    // server took it); confirmOwnership reads it back from `username`'s account.
    // `unlimited` asks the node to keep every item, which not every server takes as an option.
    void publishOwnership(const QString &groupId, bool owned, std::function<void()> done = {}, bool unlimited = true);
    void confirmOwnership(const QString &username, const QString &groupId, std::function<void(bool)> done);
    QStringList inKeptOrder(const QString &groupId, QStringList members) const;
    void joinKnownGroup(const QString &groupId, std::function<void()> done);
    void catchUpRoom(const QString &groupId, std::function<void()> done);
    void enterGroup(const QString &groupId, std::function<void(const MessagingResult<MessagingGroup> &)> done);
    void forget(const QString &groupId, LeaveReason reason, bool report);
    void onGroupMessage(const QString &groupId, const QString &nick, const XmppStanza &stanza, bool archived,
                        QList<Message> *batch);
    // How a room's notice to the member (`action`: an invitation, a decline) is known, whichever
    // copy of it comes; empty when it cannot be told from another.
    QString noticeOf(const XmppStanza &stanza, const XmppStanza &action) const;
    void onInvitation(const QString &roomJid, const XmppStanza &invite, const QString &notice);
    void checkInvitation(const QString &roomId);
    // What the room says of an inviter: he may invite, its own lists show he may not, or it
    // shows neither.
    enum class Inviter { Confirmed, Disproved, Unconfirmed };
    // `roomError` is the room's answer when it let neither itself be read nor the member in.
    void confirmInviter(const QString &groupId, const QString &inviter,
                        std::function<void(Inviter, const MessagingStatus &roomError)> done);
    void followInvitation(const QString &roomId, const QString &inviter, const QString &reason);
    // The room would not have the member (`answer`, the room's own): a room not there yet is
    // waited for, one that turns him away is told him.
    void onRefusal(const QString &roomId, const MessagingError &answer);
    // The room refused the join as one not there: the invitation is tried again later, or, after
    // the last try, given up.
    void waitForRoom(const QString &roomId, const MessagingError &refusal);
    // The member is told which group would not have him, and why.
    void giveUpInvitations(const QString &roomId, const MessagingError &answer);
    // The room's invitations were acted on: copies of them are not, ever.
    void settleInvitations(const QString &roomId);
    void dropInvitations(const QString &roomId);
    void dropInvitations();
    template<typename T>
    void complete(QObject *context, const Then<T> &completion, const MessagingResult<T> &result);
    void complete(QObject *context, const Done &completion, const MessagingStatus &status);
    void emitLater(std::function<void()> fn);

    XmppClient *m_client;
    XmppNotices *m_notices;
    QStringList m_bookmarks; // group ids
    QSet<QString> m_published; // the owned groups published this session
    QSet<QString> m_leaving; // groups whose membership the member is giving up
    // Invitations waiting for the room to confirm their inviter, or to open, by group.
    struct Invitation {
        QString inviter;
        QString reason;
        QString notice; // what noticeOf() knows it by
    };
    struct Invited {
        QList<Invitation> invitations; // oldest first
        int refusals = 0; // joins the room refused as one not there
        int letGo = 0; // invitations of further inviters, not waited on
        QTimer *retry = nullptr; // while waiting to try again
    };
    QHash<QString, Invited> m_invitations;
};
