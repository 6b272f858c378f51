// The embedded server's groups: members, bans, subjects, blocking, public groups, applications, invitations.

#include "platform/messaging/EmbeddedServer.h"

#include "platform/messaging/EmbeddedServerParts.h"
#include "platform/messaging/MessagingClient.h"

#include <QSqlQuery>

#include <utility>

// --- groups

std::optional<QJsonObject> EmbeddedServer::groupRow(const QString &groupId) const
{
    // Returns nullopt both when the query fails and when no row has this id. Callers such as
    // group() and addOccupants() therefore use it as the existence check before calling
    // groupFor(). The key "maxUsers" is the one groupFor() reads back.
    QSqlQuery query =
        prepared(QStringLiteral("SELECT subject, description, owner, style, max_users FROM grp WHERE id = ?"));
    query.addBindValue(groupId);
    if (!run(query) || !query.next())
        return std::nullopt;
    return QJsonObject{
        {QStringLiteral("subject"), query.value(0).toString()},
        {QStringLiteral("description"), query.value(1).toString()},
        {QStringLiteral("owner"), query.value(2).toString()},
        {QStringLiteral("style"), query.value(3).toInt()},
        {QStringLiteral("maxUsers"), query.value(4).toInt()},
    };
}

QStringList EmbeddedServer::groupMembers(const QString &groupId) const
{
    QStringList list;
    // Rows come in pos order. The owner lives in grp.owner rather than here, and groupFor()
    // prepends it. A failed query yields an empty list, which cannot be told apart from a group
    // with no members.
    QSqlQuery query = prepared(QStringLiteral("SELECT username FROM grp_member WHERE group_id = ? ORDER BY pos"));
    query.addBindValue(groupId);
    if (run(query)) {
        while (query.next())
            list.append(query.value(0).toString());
    }
    return list;
}

QStringList EmbeddedServer::groupBans(const QString &groupId) const
{
    QStringList list;
    QSqlQuery query = prepared(QStringLiteral("SELECT username FROM grp_ban WHERE group_id = ? ORDER BY pos"));
    query.addBindValue(groupId);
    if (run(query)) {
        while (query.next())
            list.append(query.value(0).toString());
    }
    return list;
}

// Holds only when the query runs and a row exists, so a failed query reads as not blocked.
bool EmbeddedServer::isGroupBlockedBy(const QString &groupId, const QString &username) const
{
    QSqlQuery query = prepared(QStringLiteral("SELECT 1 FROM grp_block WHERE group_id = ? AND username = ?"));
    query.addBindValue(groupId);
    query.addBindValue(username);
    return run(query) && query.next();
}

// An unknown id gives MessagingGroup::withId instead of an error, so callers that must tell a
// missing group apart call groupRow() first. The viewer only decides isBlocked; every other field
// is the same for all viewers. Each call costs four queries.
MessagingGroup EmbeddedServer::groupFor(const QString &groupId, const QString &viewer) const
{
    const std::optional<QJsonObject> row = groupRow(groupId);
    if (!row)
        return MessagingGroup::withId(groupId);
    MessagingGroup group;
    group.groupId = groupId;
    group.subject = row->value(QStringLiteral("subject")).toString();
    group.description = row->value(QStringLiteral("description")).toString();
    group.owner = row->value(QStringLiteral("owner")).toString();
    group.style = GroupStyle(row->value(QStringLiteral("style")).toInt());
    group.isPublic = group.style == GroupStyle::PublicJoinNeedApproval || group.style == GroupStyle::PublicOpenJoin;
    group.maxUsers = row->value(QStringLiteral("maxUsers")).toInt();
    group.members = groupMembers(groupId);
    // The owner is put first. For example, owner "a" with members ["b","c"] gives occupants
    // ["a","b","c"] and an occupantsCount of 3. That count, owner included, is what every capacity
    // check compares against maxUsers.
    group.occupants = QStringList{group.owner} + group.members;
    group.occupantsCount = int(group.occupants.size());
    group.bans = groupBans(groupId);
    group.isBlocked = isGroupBlockedBy(groupId, viewer);
    return group;
}

void EmbeddedServer::addGroupMember(const QString &groupId, const QString &username)
{
    // With OR IGNORE, an insert that conflicts with an existing row passes silently. The result of
    // run() is dropped, so callers cannot see a failed add.
    QSqlQuery insert = prepared(QStringLiteral("INSERT OR IGNORE INTO grp_member(group_id, username) VALUES(?, ?)"));
    insert.addBindValue(groupId);
    insert.addBindValue(username);
    run(insert);
}

void EmbeddedServer::removeGroupMember(const QString &groupId, const QString &username)
{
    // Leaving also drops the user's block row for the group, so a later rejoin starts unblocked.
    // Both deletes run whatever the other's outcome.
    for (const char *sql : {"DELETE FROM grp_member WHERE group_id = ? AND username = ?",
                            "DELETE FROM grp_block WHERE group_id = ? AND username = ?"}) {
        QSqlQuery remove = prepared(QLatin1String(sql));
        remove.addBindValue(groupId);
        remove.addBindValue(username);
        run(remove);
    }
}

void EmbeddedServer::notifyGroupUpdated(const QString &groupId, const QStringList &except)
{
    // The occupant list is read once with no viewer. Each message then rebuilds the group for its
    // recipient so that isBlocked is theirs. The group is read back from storage, so this must run
    // after the change is stored. The except list skips users who already got their own event.
    const QStringList occupants = groupFor(groupId, {}).occupants;
    for (const QString &occupant : occupants) {
        if (!except.contains(occupant))
            post(occupant, envelope("groupUpdated", {{QStringLiteral("group"), groupFor(groupId, occupant).toJson()}}));
    }
}

QList<MessagingGroup> EmbeddedServer::groupsOf(const QString &actor) const
{
    QList<MessagingGroup> list;
    // Covers groups the actor owns or belongs to, in grp rowid order. Each row is rebuilt through
    // groupFor(), so one list costs several queries per group.
    QSqlQuery query = prepared(QStringLiteral("SELECT id FROM grp WHERE owner = ? OR id IN "
                                              "(SELECT group_id FROM grp_member WHERE username = ?) ORDER BY rowid"));
    query.addBindValue(actor);
    query.addBindValue(actor);
    if (run(query)) {
        while (query.next())
            list.append(groupFor(query.value(0).toString(), actor));
    }
    return list;
}

MessagingResult<MessagingGroup> EmbeddedServer::group(const QString &actor, const QString &groupId) const
{
    // NotFound is checked before NotAllowed. Public groups are visible to anyone; private ones
    // only to their occupants.
    if (!groupRow(groupId))
        return failed<MessagingGroup>(MessagingErrorCode::NotFound, "group not found");
    MessagingGroup found = groupFor(groupId, actor);
    if (!found.isPublic && !found.occupants.contains(actor))
        return failed<MessagingGroup>(MessagingErrorCode::NotAllowed, "not a member of the group");
    return MessagingResult<MessagingGroup>{found, {}};
}

MessagingResult<MessagingGroup> EmbeddedServer::createGroup(const QString &actor, const GroupDraft &draft)
{
    // The injected failure is checked before any validation or write, so a forced failure leaves
    // nothing stored.
    if (MessagingStatus failure = injectedFailure(QStringLiteral("createGroup")))
        return failed<MessagingGroup>(failure);
    // A maxUsers of zero or below falls back to 200.
    const int maxUsers = draft.maxUsers > 0 ? draft.maxUsers : 200;
    QStringList invitees;
    // Drops the creator, repeats and names without an account. For example, [b, c, c, x] with no
    // account for x becomes [b, c].
    for (const QString &invitee : draft.invitees) {
        if (invitee != actor && !invitees.contains(invitee) && hasAccount(invitee))
            invitees.append(invitee);
    }
    // The +1 counts the owner. With maxUsers 3, two invitees pass (3 is not above 3), while three
    // fail with nothing stored.
    if (invitees.size() + 1 > maxUsers)
        return failed<MessagingGroup>(MessagingErrorCode::NotAllowed, "too many members");
    const QString id = nextId();
    QSqlQuery insert = prepared(
        QStringLiteral("INSERT INTO grp(id, subject, description, owner, style, max_users) VALUES(?, ?, ?, ?, ?, ?)"));
    insert.addBindValue(id);
    insert.addBindValue(draft.subject);
    insert.addBindValue(draft.description);
    insert.addBindValue(actor);
    insert.addBindValue(int(draft.style));
    insert.addBindValue(maxUsers);
    // The grp row is written before any member. If it fails, the call returns before members are
    // added or invitations are posted.
    if (!run(insert))
        return failed<MessagingGroup>(MessagingErrorCode::General, "group not stored");
    // All members are added before any invitation is posted, so every invitation's group snapshot
    // already lists every invitee. Invitees become members at once; no acceptance step follows.
    for (const QString &invitee : std::as_const(invitees))
        addGroupMember(id, invitee);
    for (const QString &invitee : std::as_const(invitees)) {
        post(invitee, envelope("groupInvitation", {{QStringLiteral("group"), groupFor(id, invitee).toJson()},
                                                   {QStringLiteral("inviter"), actor},
                                                   {QStringLiteral("message"), draft.welcomeMessage}}));
    }
    return MessagingResult<MessagingGroup>{groupFor(id, actor), {}};
}

MessagingResult<MessagingGroup> EmbeddedServer::addOccupants(const QString &actor, const QString &groupId,
                                                             const QStringList &users, const QString &welcomeMessage)
{
    if (MessagingStatus failure = injectedFailure(QStringLiteral("addOccupants")))
        return failed<MessagingGroup>(failure);
    if (!groupRow(groupId))
        return failed<MessagingGroup>(MessagingErrorCode::NotFound, "group not found");
    const MessagingGroup current = groupFor(groupId, actor);
    // The owner may always invite. Other occupants may invite only in PrivateMemberCanInvite
    // groups.
    const bool mayInvite = current.owner == actor ||
                           (current.style == GroupStyle::PrivateMemberCanInvite && current.occupants.contains(actor));
    if (!mayInvite)
        return failed<MessagingGroup>(MessagingErrorCode::NotAllowed, "only the owner may invite");
    QStringList added;
    // A single banned name rejects the whole call before anything is written. Current occupants,
    // repeats and unknown accounts are skipped without error.
    for (const QString &user : users) {
        if (current.bans.contains(user))
            return failed<MessagingGroup>(MessagingErrorCode::NotAllowed, "user is banned from the group");
        if (!current.occupants.contains(user) && !added.contains(user) && hasAccount(user))
            added.append(user);
    }
    // For example, with maxUsers 5, 3 occupants and 3 new users, 6 exceeds 5, so nobody is added.
    if (current.occupantsCount + added.size() > current.maxUsers)
        return failed<MessagingGroup>(MessagingErrorCode::NotAllowed, "the group is full");
    for (const QString &user : std::as_const(added))
        addGroupMember(groupId, user);
    for (const QString &user : std::as_const(added)) {
        post(user, envelope("groupInvitation", {{QStringLiteral("group"), groupFor(groupId, user).toJson()},
                                                {QStringLiteral("inviter"), actor},
                                                {QStringLiteral("message"), welcomeMessage}}));
    }
    // The new users are excluded because they already got groupInvitation, so only the existing
    // occupants get groupUpdated.
    notifyGroupUpdated(groupId, QStringList{actor} + added);
    return MessagingResult<MessagingGroup>{groupFor(groupId, actor), {}};
}

MessagingResult<MessagingGroup> EmbeddedServer::removeOccupants(const QString &actor, const QString &groupId,
                                                                const QStringList &users, bool ban)
{
    // Banning and plain removal use separate injected-failure keys.
    if (MessagingStatus failure =
            injectedFailure(ban ? QStringLiteral("banOccupants") : QStringLiteral("removeOccupants")))
        return failed<MessagingGroup>(failure);
    if (!groupRow(groupId))
        return failed<MessagingGroup>(MessagingErrorCode::NotFound, "group not found");
    const MessagingGroup current = groupFor(groupId, actor);
    if (current.owner != actor)
        return failed<MessagingGroup>(MessagingErrorCode::NotAllowed, "only the owner may remove members");
    // Naming the owner anywhere in the list rejects the whole call before any user is touched.
    for (const QString &user : users) {
        if (user == actor)
            return failed<MessagingGroup>(MessagingErrorCode::NotAllowed, "the owner cannot be removed");
    }
    for (const QString &user : users) {
        // Membership is read from the snapshot taken before any removal.
        const bool wasMember = current.members.contains(user);
        removeGroupMember(groupId, user);
        // The ban row is written even for users who were never members, so a ban can be set before
        // a user joins.
        if (ban) {
            QSqlQuery insert =
                prepared(QStringLiteral("INSERT OR IGNORE INTO grp_ban(group_id, username) VALUES(?, ?)"));
            insert.addBindValue(groupId);
            insert.addBindValue(user);
            run(insert);
        }
        // Only former members hear groupLeft. The snapshot is taken after removal, so it no longer
        // lists them.
        if (wasMember) {
            post(user, envelope("groupLeft", {{QStringLiteral("group"), groupFor(groupId, user).toJson()},
                                              {QStringLiteral("reason"), int(LeaveReason::Removed)}}));
        }
    }
    // Removed users are no longer occupants, so groupUpdated reaches only those who remain, minus
    // the actor.
    notifyGroupUpdated(groupId, {actor});
    return MessagingResult<MessagingGroup>{groupFor(groupId, actor), {}};
}

MessagingResult<MessagingGroup> EmbeddedServer::unbanOccupants(const QString &actor, const QString &groupId,
                                                               const QStringList &users)
{
    if (MessagingStatus failure = injectedFailure(QStringLiteral("unbanOccupants")))
        return failed<MessagingGroup>(failure);
    if (!groupRow(groupId))
        return failed<MessagingGroup>(MessagingErrorCode::NotFound, "group not found");
    if (groupFor(groupId, actor).owner != actor)
        return failed<MessagingGroup>(MessagingErrorCode::NotAllowed, "only the owner may unban");
    // Each delete runs without checking that the user was banned. No occupant is notified of an
    // unban.
    for (const QString &user : users) {
        QSqlQuery remove = prepared(QStringLiteral("DELETE FROM grp_ban WHERE group_id = ? AND username = ?"));
        remove.addBindValue(groupId);
        remove.addBindValue(user);
        run(remove);
    }
    return MessagingResult<MessagingGroup>{groupFor(groupId, actor), {}};
}

MessagingResult<MessagingGroup> EmbeddedServer::setGroupSubject(const QString &actor, const QString &groupId,
                                                                const QString &subject)
{
    if (!groupRow(groupId))
        return failed<MessagingGroup>(MessagingErrorCode::NotFound, "group not found");
    if (groupFor(groupId, actor).owner != actor)
        return failed<MessagingGroup>(MessagingErrorCode::NotAllowed, "only the owner may change the subject");
    // The update's result is not checked. Occupants are notified and the group is returned either
    // way.
    QSqlQuery update = prepared(QStringLiteral("UPDATE grp SET subject = ? WHERE id = ?"));
    update.addBindValue(subject);
    update.addBindValue(groupId);
    run(update);
    notifyGroupUpdated(groupId, {actor});
    return MessagingResult<MessagingGroup>{groupFor(groupId, actor), {}};
}

MessagingStatus EmbeddedServer::leaveGroup(const QString &actor, const QString &groupId, bool destroy)
{
    if (MessagingStatus failure =
            injectedFailure(destroy ? QStringLiteral("destroyGroup") : QStringLiteral("leaveGroup")))
        return failure;
    if (!groupRow(groupId))
        return fail(MessagingErrorCode::NotFound, "group not found");
    const MessagingGroup current = groupFor(groupId, actor);
    if (!current.occupants.contains(actor))
        return fail(MessagingErrorCode::NotAllowed, "not a member of the group");
    // The owner may only dissolve and a member may only leave. An owner calling leave gets
    // "dissolves instead", and a member calling destroy gets "only the owner".
    if (destroy != (current.owner == actor))
        return destroy ? fail(MessagingErrorCode::NotAllowed, "only the owner may dissolve the group")
                       : fail(MessagingErrorCode::NotAllowed, "the owner dissolves the group instead");
    if (!destroy) {
        removeGroupMember(groupId, actor);
        notifyGroupUpdated(groupId, {actor});
        return {};
    }
    // groupLeft goes out before the rows are deleted, so each snapshot is still built from stored
    // data. Only members are told; the owner, who is the actor here, is not.
    for (const QString &member : current.members) {
        post(member, envelope("groupLeft", {{QStringLiteral("group"), groupFor(groupId, member).toJson()},
                                            {QStringLiteral("reason"), int(LeaveReason::Destroyed)}}));
    }
    // Every table keyed by the group is cleared, including pending applications. Each delete runs
    // independently of the others' results.
    for (const char *sql : {"DELETE FROM grp WHERE id = ?", "DELETE FROM grp_member WHERE group_id = ?",
                            "DELETE FROM grp_ban WHERE group_id = ?", "DELETE FROM grp_block WHERE group_id = ?",
                            "DELETE FROM grp_application WHERE group_id = ?"}) {
        QSqlQuery remove = prepared(QLatin1String(sql));
        remove.addBindValue(groupId);
        run(remove);
    }
    return {};
}

MessagingResult<MessagingGroup> EmbeddedServer::setGroupBlocked(const QString &actor, const QString &groupId,
                                                                bool blocked)
{
    if (MessagingStatus failure = injectedFailure(QStringLiteral("setGroupBlocked")))
        return failed<MessagingGroup>(failure);
    // The block is per viewer and is checked only against current occupancy. groupFor() reports it
    // back as isBlocked, and dispatch() skips delivery to occupants who have blocked the group.
    if (!groupFor(groupId, actor).occupants.contains(actor))
        return failed<MessagingGroup>(MessagingErrorCode::NotAllowed, "not a member of the group");
    QSqlQuery change =
        prepared(blocked ? QStringLiteral("INSERT OR IGNORE INTO grp_block(group_id, username) VALUES(?, ?)")
                         : QStringLiteral("DELETE FROM grp_block WHERE group_id = ? AND username = ?"));
    change.addBindValue(groupId);
    change.addBindValue(actor);
    run(change);
    return MessagingResult<MessagingGroup>{groupFor(groupId, actor), {}};
}

MessagingStatus EmbeddedServer::answerJoinApplication(const QString &actor, const QString &groupId,
                                                      const QString &applicant, bool accept, const QString &reason)
{
    if (MessagingStatus failure = injectedFailure(QStringLiteral("answerJoinApplication")))
        return failure;
    const MessagingGroup current = groupFor(groupId, actor);
    if (current.owner != actor)
        return fail(MessagingErrorCode::NotAllowed, "only the owner answers applications");
    // Deleting first makes each application answerable once; a second answer finds no row and gets
    // NotFound.
    QSqlQuery remove = prepared(QStringLiteral("DELETE FROM grp_application WHERE group_id = ? AND applicant = ?"));
    remove.addBindValue(groupId);
    remove.addBindValue(applicant);
    if (!run(remove) || remove.numRowsAffected() == 0)
        return fail(MessagingErrorCode::NotFound, "no such application");
    if (accept) {
        // This runs after the delete, so when the group is full the call returns with the
        // application already removed and no answer posted to the applicant.
        if (current.occupantsCount >= current.maxUsers)
            return fail(MessagingErrorCode::NotAllowed, "the group is full");
        addGroupMember(groupId, applicant);
        // The applicant is excluded because they get joinApplicationAnswered instead. That
        // snapshot is built after the add, so an accepted applicant sees themselves listed. A
        // rejection skips this block but still posts the answer.
        notifyGroupUpdated(groupId, {actor, applicant});
    }
    post(applicant,
         envelope("joinApplicationAnswered", {{QStringLiteral("group"), groupFor(groupId, applicant).toJson()},
                                              {QStringLiteral("accepted"), accept},
                                              {QStringLiteral("reason"), reason}}));
    return {};
}

MessagingStatus EmbeddedServer::declineGroupInvitation(const QString &actor, const QString &groupId,
                                                       const QString &inviter, const QString &reason)
{
    if (MessagingStatus failure = injectedFailure(QStringLiteral("declineGroupInvitation")))
        return failure;
    const MessagingGroup current = groupFor(groupId, actor);
    // Invitations are taken at once; declining one leaves the group again.
    if (!current.members.contains(actor))
        return fail(MessagingErrorCode::NotFound, "no such invitation");
    removeGroupMember(groupId, actor);
    notifyGroupUpdated(groupId, {actor});
    // The event goes to whichever inviter the caller names; it is not checked against who actually
    // invited.
    post(inviter, envelope("groupInvitationDeclined", {{QStringLiteral("group"), groupFor(groupId, inviter).toJson()},
                                                       {QStringLiteral("invitee"), actor},
                                                       {QStringLiteral("reason"), reason}}));
    return {};
}

MessagingResult<GroupPage> EmbeddedServer::publicGroups(const QString &cursor, int pageSize) const
{
    QSqlQuery query =
        prepared(QStringLiteral("SELECT id FROM grp WHERE style >= 2 AND id > COALESCE(?, '') ORDER BY id LIMIT ?"));
    query.addBindValue(cursor);
    // One extra row is fetched to learn whether another page exists. A pageSize of zero or below
    // binds -1, which SQLite treats as no limit, so all rows come back in one page.
    query.addBindValue(pageSize > 0 ? pageSize + 1 : -1);
    GroupPage page;
    if (!run(query))
        return failed<GroupPage>(MessagingErrorCode::General, "store unavailable");
    while (query.next())
        page.groups.append(groupFor(query.value(0).toString(), {}));
    // For example, with pageSize 2 and ids a, b, c, three rows come back, c is dropped and the
    // cursor becomes b. The next call starts after b, returns c and leaves the cursor unset.
    if (pageSize > 0 && page.groups.size() > pageSize) {
        page.groups.removeLast();
        page.cursor = page.groups.last().groupId;
    }
    return MessagingResult<GroupPage>{page, {}};
}

MessagingResult<MessagingGroup> EmbeddedServer::joinPublicGroup(const QString &actor, const QString &groupId)
{
    if (MessagingStatus failure = injectedFailure(QStringLiteral("joinPublicGroup")))
        return failed<MessagingGroup>(failure);
    if (!groupRow(groupId))
        return failed<MessagingGroup>(MessagingErrorCode::NotFound, "group not found");
    const MessagingGroup current = groupFor(groupId, actor);
    // Only PublicOpenJoin groups can be joined directly, and a ban rejects before the membership
    // check.
    if (current.style != GroupStyle::PublicOpenJoin || current.bans.contains(actor))
        return failed<MessagingGroup>(MessagingErrorCode::NotAllowed, "the group cannot be joined");
    if (current.occupants.contains(actor))
        return failed<MessagingGroup>(MessagingErrorCode::AlreadyExists, "already a member of the group");
    // The owner counts toward the limit, so a group whose occupantsCount already equals maxUsers
    // cannot be joined.
    if (current.occupantsCount >= current.maxUsers)
        return failed<MessagingGroup>(MessagingErrorCode::NotAllowed, "the group is full");
    addGroupMember(groupId, actor);
    notifyGroupUpdated(groupId, {actor});
    return MessagingResult<MessagingGroup>{groupFor(groupId, actor), {}};
}

MessagingStatus EmbeddedServer::applyToGroup(const QString &actor, const QString &groupId, const QString &message)
{
    if (MessagingStatus failure = injectedFailure(QStringLiteral("applyToGroup")))
        return failure;
    if (!groupRow(groupId))
        return fail(MessagingErrorCode::NotFound, "group not found");
    const MessagingGroup current = groupFor(groupId, actor);
    if (current.style != GroupStyle::PublicJoinNeedApproval || current.bans.contains(actor))
        return fail(MessagingErrorCode::NotAllowed, "the group takes no applications");
    if (current.occupants.contains(actor))
        return fail(MessagingErrorCode::AlreadyExists, "already a member of the group");
    // With OR REPLACE, a conflicting earlier application is overwritten, so applying again updates
    // the reason instead of failing. Capacity is not checked here; it is checked when the owner
    // accepts.
    QSqlQuery insert =
        prepared(QStringLiteral("INSERT OR REPLACE INTO grp_application(group_id, applicant, reason) VALUES(?, ?, ?)"));
    insert.addBindValue(groupId);
    insert.addBindValue(actor);
    insert.addBindValue(message);
    run(insert);
    // The owner is notified even if the insert failed, since run()'s result is ignored.
    post(current.owner, envelope("joinApplication", {{QStringLiteral("groupId"), groupId},
                                                     {QStringLiteral("groupName"), current.subject},
                                                     {QStringLiteral("applicant"), actor},
                                                     {QStringLiteral("reason"), message}}));
    return {};
}
