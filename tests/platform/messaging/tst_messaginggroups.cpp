/*
 * Drives an embedded client, signed in as the member, against the harness service to check groups,
 * public group paging, chatrooms and calls. init gives each test a fresh harness with three
 * accounts, a client and an EventLog of the client's signals. cleanup destroys them in reverse
 * order, so the log never outlives the client and the client never outlives the harness. Other
 * members act through RemotePeer handles on the same service, and their traffic is inspected as
 * JSON envelopes. Every asynchronous request is followed by settle before results are read, and
 * awaitGroup wraps that pattern for requests that answer with a group.
 */
#include "tests/platform/messaging/MessagingHarness.h"
#include "tests/support/ManualScheduler.h"
#include "tests/support/TestMembers.h"

#include <QTest>

namespace {
using TestMembers::kMember;
using TestMembers::kFriend;
using TestMembers::kOther;

// Fixed subject, description and welcome text let tests compare those strings in invitations and
// applications. maxUsers defaults to 200, the value createGroup later expects on the result.
GroupDraft draft(GroupStyle style, const QStringList &invitees, int maxUsers = 200)
{
    GroupDraft draft;
    draft.subject = QStringLiteral("牌友群");
    draft.description = QStringLiteral("周末打牌");
    draft.invitees = invitees;
    draft.welcomeMessage = QStringLiteral("欢迎");
    draft.style = style;
    draft.maxUsers = maxUsers;
    return draft;
}
} // namespace

class TstMessagingGroups : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void createGroup_data();
    void createGroup();
    void invitationJoinsByItself();
    void addOccupants_data();
    void addOccupants();
    void joinApplication_data();
    void joinApplication();
    void banAndUnban();
    void removedOrDissolved_data();
    void removedOrDissolved();
    void publicGroupPages();
    void chatroomJoin();
    void chatroomLeftInvoluntarily_data();
    void chatroomLeftInvoluntarily();
    void calls_data();
    void calls();

private:
    // Runs one group request and returns whatever its callback delivered, or a General "no answer"
    // error if the callback never ran.
    MessagingResult<MessagingGroup>
    awaitGroup(const std::function<void(QObject *, MessagingClient::Then<MessagingGroup>)> &call);

    // Recreated for every test function by init and released by cleanup.
    std::unique_ptr<MessagingHarness> m_harness;
    std::unique_ptr<EmbeddedClient> m_client;
    std::unique_ptr<EventLog> m_log;
};

// The log is attached only after sign-in, so sign-in signals never appear in it and every test
// starts from an empty log.
void TstMessagingGroups::init()
{
    m_harness = std::make_unique<MessagingHarness>();
    m_harness->addAccounts({kMember, kFriend, kOther});
    m_client = m_harness->makeClient(QStringLiteral("phone"));
    QVERIFY(MessagingHarness::signIn(*m_client, kMember));
    m_log = std::make_unique<EventLog>(m_client.get());
}

void TstMessagingGroups::cleanup()
{
    // Order matters: the log watches the client, and the client was made from the harness.
    m_log.reset();
    m_client.reset();
    m_harness.reset();
}

MessagingResult<MessagingGroup>
TstMessagingGroups::awaitGroup(const std::function<void(QObject *, MessagingClient::Then<MessagingGroup>)> &call)
{
    // Preset to a General error, so a callback that never runs shows up as a failure instead of an
    // empty result with no error.
    MessagingResult<MessagingGroup> outcome{{},
                                            MessagingError{MessagingErrorCode::General, QStringLiteral("no answer")}};
    // The completion is also noted in the log, which lets tests check where the callback falls
    // relative to the client's signals.
    call(m_client.get(), [this, &outcome](const MessagingResult<MessagingGroup> &result) {
        outcome = result;
        m_log->note(QStringLiteral("completion"));
    });
    // Results are read only after settle; before that, the outcome captured by reference still
    // holds the preset error.
    MessagingHarness::settle();
    return outcome;
}

void TstMessagingGroups::createGroup_data()
{
    QTest::addColumn<GroupStyle>("style");
    QTest::addColumn<bool>("isPublic");
    // The two private styles must produce a non-public group and the two public styles a public
    // one.
    QTest::newRow("private, owner invites") << GroupStyle::PrivateOnlyOwnerInvite << false;
    QTest::newRow("private, members invite") << GroupStyle::PrivateMemberCanInvite << false;
    QTest::newRow("public, approval") << GroupStyle::PublicJoinNeedApproval << true;
    QTest::newRow("public, open") << GroupStyle::PublicOpenJoin << true;
}

void TstMessagingGroups::createGroup()
{
    QFETCH(GroupStyle, style);
    QFETCH(bool, isPublic);
    RemotePeer invitee = m_harness->peer(kFriend);
    const MessagingResult<MessagingGroup> created = awaitGroup([this, style](QObject *context, auto done) {
        m_client->createGroup(draft(style, {kFriend, kOther}), context, done);
    });
    QVERIFY(created.ok());
    const MessagingGroup &group = created.value;
    QCOMPARE(group.owner, kMember);
    // occupants lists the owner first, then the invitees in order, while members leaves the owner
    // out. One owner plus two invitees gives occupantsCount 3.
    QCOMPARE(group.occupants, (QStringList{kMember, kFriend, kOther}));
    QCOMPARE(group.members, (QStringList{kFriend, kOther}));
    QCOMPARE(group.occupantsCount, 3);
    QCOMPARE(group.style, style);
    QCOMPARE(group.isPublic, isPublic);
    QCOMPARE(group.maxUsers, 200);
    QCOMPARE(group.subject, QStringLiteral("牌友群"));
    // The callback runs before groupListChanged is emitted, which the completion note from
    // awaitGroup makes visible.
    QCOMPARE(m_log->names(), (QStringList{QStringLiteral("completion"), QStringLiteral("groupListChanged")}));
    QCOMPARE(m_client->groups(), QList<MessagingGroup>{group});
    const QList<QJsonObject> invitations = invitee.envelopes(QStringLiteral("groupInvitation"));
    QCOMPARE(invitations.size(), 1);
    // The draft's welcome text travels as the message field of the single invitation the friend
    // received.
    QCOMPARE(invitations.first().value(QStringLiteral("message")).toString(), QStringLiteral("欢迎"));
}

void TstMessagingGroups::invitationJoinsByItself()
{
    // Here the friend owns the group and invites the member; the client joins on its own, with no
    // call from the test.
    RemotePeer owner = m_harness->peer(kFriend);
    const QString groupId = owner.createGroup(draft(GroupStyle::PrivateOnlyOwnerInvite, {kMember})).value.groupId;
    owner.send(groupId, ChatType::Group, MessageBody::forText(QStringLiteral("大家好")));
    MessagingHarness::settle();

    // Only the first three names are compared, because the group message sent afterwards adds
    // further signals.
    QCOMPARE(m_log->names().mid(0, 3),
             (QStringList{QStringLiteral("groupInvitationReceived"), QStringLiteral("joinedGroupByInvitation"),
                          QStringLiteral("groupListChanged")}));
    QCOMPARE(m_log->events(QStringLiteral("groupInvitationReceived")).first().args,
             (QVariantList{groupId, kFriend, QStringLiteral("欢迎")}));
    QCOMPARE(m_client->groups().size(), 1);
    // The one group message is stored with the group as its conversation and the friend as
    // groupSender.
    QCOMPARE(m_log->received.size(), 1);
    QCOMPARE(m_log->received.first().conversationId, groupId);
    QCOMPARE(m_log->received.first().groupSender, kFriend);

    // Cleared so the fetch is judged on its own: completion first, then one groupListChanged.
    m_log->clear();
    QList<MessagingGroup> mine;
    m_client->fetchMyGroups(m_client.get(), [this, &mine](const MessagingResult<QList<MessagingGroup>> &result) {
        mine = result.value;
        m_log->note(QStringLiteral("completion"));
    });
    MessagingHarness::settle();
    QCOMPARE(m_log->names(), (QStringList{QStringLiteral("completion"), QStringLiteral("groupListChanged")}));
    QCOMPARE(mine, m_client->groups());
    // Occupants start with the owner, the friend, and then the invited member.
    QCOMPARE(mine.first().occupants, (QStringList{kFriend, kMember}));
}

void TstMessagingGroups::addOccupants_data()
{
    QTest::addColumn<bool>("ownedByMember");
    QTest::addColumn<GroupStyle>("style");
    QTest::addColumn<int>("maxUsers");
    QTest::addColumn<int>("code");
    // With maxUsers 3, owner plus friend plus kOther just fits. With 2, the group is already full
    // after creation, so adding kOther is refused with NotAllowed. A non-owner may add only under
    // PrivateMemberCanInvite.
    QTest::newRow("owner, within the maximum") << true << GroupStyle::PrivateOnlyOwnerInvite << 3 << 0;
    QTest::newRow("owner, beyond the maximum")
        << true << GroupStyle::PrivateOnlyOwnerInvite << 2 << int(MessagingErrorCode::NotAllowed);
    QTest::newRow("member, owner invites")
        << false << GroupStyle::PrivateOnlyOwnerInvite << 200 << int(MessagingErrorCode::NotAllowed);
    QTest::newRow("member, members invite") << false << GroupStyle::PrivateMemberCanInvite << 200 << 0;
}

void TstMessagingGroups::addOccupants()
{
    QFETCH(bool, ownedByMember);
    QFETCH(GroupStyle, style);
    QFETCH(int, maxUsers);
    QFETCH(int, code);
    RemotePeer peer = m_harness->peer(kFriend);
    QString groupId;
    // The member either creates the group itself or is invited into the friend's group. In the
    // second case, settle lets the automatic join finish before the change is attempted.
    if (ownedByMember) {
        groupId = awaitGroup([this, style, maxUsers](QObject *context, auto done) {
                      m_client->createGroup(draft(style, {kFriend}, maxUsers), context, done);
                  }).value.groupId;
    } else {
        groupId = peer.createGroup(draft(style, {kMember}, maxUsers)).value.groupId;
        MessagingHarness::settle();
    }
    m_log->clear();
    const MessagingResult<MessagingGroup> result = awaitGroup([this, groupId](QObject *context, auto done) {
        m_client->changeOccupants(groupId, MessagingClient::OccupantChange::Add, {kOther}, QStringLiteral("来吧"),
                                  context, done);
    });
    // A missing error counts as code 0, so one comparison covers both success and refusal.
    QCOMPARE(result.error ? result.error->number() : 0, code);
    // groups().first() is the one group in both branches: created by the member, or joined by
    // invitation.
    QCOMPARE(m_client->groups().first().occupants.contains(kOther), code == 0);
    if (code == 0)
        QCOMPARE(result.value.occupantsCount, 3);
}

void TstMessagingGroups::joinApplication_data()
{
    // memberApplies picks the side. True has the member apply to the friend's group; false has the
    // friend apply to the member's group. The empty reasons check that an application without text
    // is carried as is.
    QTest::addColumn<bool>("memberApplies");
    QTest::addColumn<bool>("accept");
    QTest::addColumn<QString>("reason");
    QTest::newRow("member applies, accepted") << true << true << "想加入";
    QTest::newRow("member applies without a reason, refused") << true << false << "";
    QTest::newRow("peer applies, accepted") << false << true << "想加入";
    QTest::newRow("peer applies without a reason, refused") << false << false << "";
}

void TstMessagingGroups::joinApplication()
{
    QFETCH(bool, memberApplies);
    QFETCH(bool, accept);
    QFETCH(QString, reason);
    RemotePeer peer = m_harness->peer(kFriend);
    if (memberApplies) {
        const QString groupId = peer.createGroup(draft(GroupStyle::PublicJoinNeedApproval, {})).value.groupId;
        // The negation means the awaited request finished with no error.
        QVERIFY(!m_log->awaitDone([this, groupId, reason](QObject *context, auto done) {
            m_client->applyToGroup(groupId, reason, context, done);
        }));
        const QList<QJsonObject> applications = peer.envelopes(QStringLiteral("joinApplication"));
        QCOMPARE(applications.size(), 1);
        QCOMPARE(applications.first().value(QStringLiteral("reason")).toString(), reason);
        QCOMPARE(applications.first().value(QStringLiteral("groupName")).toString(), QStringLiteral("牌友群"));
        m_log->clear();
        // A refusal carries a reason text and an acceptance none. The member sees the answer only
        // after settle.
        QVERIFY(!peer.answerApplication(groupId, kMember, accept, accept ? QString() : QStringLiteral("满了")));
        MessagingHarness::settle();
        const QList<EventLog::Event> answers = m_log->events(QStringLiteral("joinApplicationAnswered"));
        QCOMPARE(answers.size(), 1);
        // Arguments 1 and 2 of joinApplicationAnswered are the group name and the accepted flag.
        // Only an accepted answer adds the group and emits groupListChanged, once.
        QCOMPARE(answers.first().args.at(1).toString(), QStringLiteral("牌友群"));
        QCOMPARE(answers.first().args.at(2).toBool(), accept);
        QCOMPARE(m_client->groups().size(), accept ? 1 : 0);
        QCOMPARE(m_log->count(QStringLiteral("groupListChanged")), accept ? 1 : 0);
        // The member-applies case ends here; the rest covers the friend applying to the member's
        // group.
        return;
    }
    const QString groupId = awaitGroup([this](QObject *context, auto done) {
                                m_client->createGroup(draft(GroupStyle::PublicJoinNeedApproval, {}), context, done);
                            }).value.groupId;
    m_log->clear();
    QVERIFY(!peer.applyToGroup(groupId, reason));
    MessagingHarness::settle();
    // value(0) yields a default event when the signal is missing, so the comparison fails instead
    // of indexing past the end.
    QCOMPARE(m_log->events(QStringLiteral("joinApplicationReceived")).value(0).args,
             (QVariantList{groupId, QStringLiteral("牌友群"), kFriend, reason}));
    QVERIFY(!m_log->awaitDone([this, groupId, accept](QObject *context, auto done) {
        m_client->answerJoinApplication(groupId, kFriend, accept, QString(), context, done);
    }));
    const QList<QJsonObject> answers = peer.envelopes(QStringLiteral("joinApplicationAnswered"));
    QCOMPARE(answers.size(), 1);
    QCOMPARE(answers.first().value(QStringLiteral("accepted")).toBool(), accept);
    // The friend is among the occupants only after an accepted answer.
    QCOMPARE(m_client->groups().first().occupants.contains(kFriend), accept);
}

void TstMessagingGroups::banAndUnban()
{
    // A ban removes the friend from occupants and lists them in bans. The friend is told by a
    // groupLeft envelope whose reason is Removed.
    RemotePeer peer = m_harness->peer(kFriend);
    const QString groupId =
        awaitGroup([this](QObject *context, auto done) {
            m_client->createGroup(draft(GroupStyle::PublicJoinNeedApproval, {kFriend, kOther}), context, done);
        }).value.groupId;
    const MessagingResult<MessagingGroup> banned = awaitGroup([this, groupId](QObject *context, auto done) {
        m_client->changeOccupants(groupId, MessagingClient::OccupantChange::Ban, {kFriend}, {}, context, done);
    });
    QVERIFY(banned.ok());
    QCOMPARE(banned.value.bans, QStringList{kFriend});
    QCOMPARE(banned.value.occupants, (QStringList{kMember, kOther}));
    const QList<QJsonObject> left = peer.envelopes(QStringLiteral("groupLeft"));
    QCOMPARE(left.size(), 1);
    QCOMPARE(left.first().value(QStringLiteral("reason")).toInt(), int(LeaveReason::Removed));
    // A banned member can neither apply nor be invited.
    QVERIFY(peer.applyToGroup(groupId, QString()));
    QVERIFY(awaitGroup([this, groupId](QObject *context, auto done) {
                m_client->changeOccupants(groupId, MessagingClient::OccupantChange::Add, {kFriend}, {}, context, done);
            }).error);

    const MessagingResult<MessagingGroup> bans =
        awaitGroup([this, groupId](QObject *context, auto done) { m_client->fetchGroupBans(groupId, context, done); });
    QCOMPARE(bans.value.bans, QStringList{kFriend});
    const MessagingResult<MessagingGroup> unbanned = awaitGroup([this, groupId](QObject *context, auto done) {
        m_client->changeOccupants(groupId, MessagingClient::OccupantChange::Unban, {kFriend}, {}, context, done);
    });
    QVERIFY(unbanned.value.bans.isEmpty());
    // After the unban, the same application goes through with no error.
    QVERIFY(!peer.applyToGroup(groupId, QString()));
}

void TstMessagingGroups::removedOrDissolved_data()
{
    // how names the action. Remove and ban both report Removed, destroy reports Destroyed, and a
    // voluntary leave has no leftGroup event, so its -1 is never compared.
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("reason");
    QTest::newRow("removed") << "remove" << int(LeaveReason::Removed);
    QTest::newRow("banned") << "ban" << int(LeaveReason::Removed);
    QTest::newRow("dissolved") << "destroy" << int(LeaveReason::Destroyed);
    QTest::newRow("left by the member") << "leave" << -1;
}

void TstMessagingGroups::removedOrDissolved()
{
    QFETCH(QString, how);
    QFETCH(int, reason);
    RemotePeer owner = m_harness->peer(kFriend);
    const QString groupId = owner.createGroup(draft(GroupStyle::PrivateOnlyOwnerInvite, {kMember})).value.groupId;
    // The friend's message creates the group conversation that must disappear together with the
    // group.
    owner.send(groupId, ChatType::Group, MessageBody::forText(QStringLiteral("hi")));
    MessagingHarness::settle();
    QCOMPARE(m_client->conversations().size(), 1);
    m_log->clear();

    // A voluntary leave is reported by the completion first, and the service's copy of the group
    // is left with only its owner.
    if (how == QLatin1String("leave")) {
        QVERIFY(!m_log->awaitDone(
            [this, groupId](QObject *context, auto done) { m_client->leaveGroup(groupId, false, context, done); }));
        QCOMPARE(m_log->names().first(), QStringLiteral("completion"));
        QCOMPARE(m_harness->server().group(kFriend, groupId).value.occupants, QStringList{kFriend});
    } else {
        if (how == QLatin1String("destroy"))
            QVERIFY(!owner.destroyGroup(groupId));
        else
            QVERIFY(owner.removeFromGroup(groupId, kMember, how == QLatin1String("ban")).ok());
        MessagingHarness::settle();
        // Removal, ban and dissolve each reach the member as a leftGroup event carrying the group
        // id and the reason code.
        QCOMPARE(m_log->events(QStringLiteral("leftGroup")).value(0).args, (QVariantList{groupId, reason}));
    }
    // Every path, the voluntary leave included, empties the group list with exactly one
    // groupListChanged.
    QVERIFY(m_client->groups().isEmpty());
    QCOMPARE(m_log->count(QStringLiteral("groupListChanged")), 1);
    // The conversation goes with the group (the flag is on by default).
    QVERIFY(m_client->conversations().isEmpty());
}

void TstMessagingGroups::publicGroupPages()
{
    RemotePeer owner = m_harness->peer(kFriend);
    QStringList publicIds;
    // 120 public groups alternate approval (even i) and open (odd i), and one private group is
    // added that paging must leave out. With a page size of 50, the pages hold 50, 50 and 20.
    for (int i = 0; i < 120; ++i)
        publicIds.append(
            owner.createGroup(draft(i % 2 ? GroupStyle::PublicOpenJoin : GroupStyle::PublicJoinNeedApproval, {}))
                .value.groupId);
    owner.createGroup(draft(GroupStyle::PrivateOnlyOwnerInvite, {}));

    QList<int> sizes;
    QStringList seen;
    QString cursor;
    // An empty cursor starts from the beginning, and the loop ends when the service returns an
    // empty cursor.
    do {
        MessagingResult<GroupPage> page;
        m_client->fetchPublicGroups(cursor, 50, m_client.get(),
                                    [&page](const MessagingResult<GroupPage> &result) { page = result; });
        MessagingHarness::settle();
        QVERIFY(page.ok());
        sizes.append(int(page.value.groups.size()));
        for (const MessagingGroup &group : std::as_const(page.value.groups))
            seen.append(group.groupId);
        cursor = page.value.cursor;
    } while (!cursor.isEmpty());
    QCOMPARE(sizes, (QList<int>{50, 50, 20}));
    // Pages come in creation order, with no repeats across pages.
    QCOMPARE(seen, publicIds);

    const MessagingResult<MessagingGroup> found = awaitGroup(
        [this, &publicIds](QObject *context, auto done) { m_client->findPublicGroup(publicIds.at(1), context, done); });
    QCOMPARE(found.value.groupId, publicIds.at(1));
    // Index 1 was created with i = 1, an open group, so it can be joined directly; index 0 needs
    // approval.
    const MessagingResult<MessagingGroup> joined = awaitGroup(
        [this, &publicIds](QObject *context, auto done) { m_client->joinPublicGroup(publicIds.at(1), context, done); });
    QVERIFY(joined.ok());
    QVERIFY(joined.value.occupants.contains(kMember));
    // An approval group is applied to, not joined.
    QVERIFY(awaitGroup([this, &publicIds](QObject *context, auto done) {
                m_client->joinPublicGroup(publicIds.at(0), context, done);
            }).error);
}

void TstMessagingGroups::chatroomJoin()
{
    RemotePeer peer = m_harness->peer(kFriend);
    const QString room =
        m_harness->server().createChatroom(kFriend, QStringLiteral("牌友聊天室"), QStringLiteral("聊"), 100);
    QList<MessagingChatroom> rooms;
    m_client->fetchChatrooms(
        m_client.get(), [&rooms](const MessagingResult<QList<MessagingChatroom>> &result) { rooms = result.value; });
    MessagingHarness::settle();
    QCOMPARE(rooms.size(), 1);
    QCOMPARE(rooms.first().subject, QStringLiteral("牌友聊天室"));

    QList<MessagingResult<MessagingChatroom>> answers;
    // Each join appends its answer and settles, so the two answers are recorded in order.
    const auto join = [this, &answers, &room] {
        m_client->joinChatroom(room, m_client.get(), [&answers](const MessagingResult<MessagingChatroom> &result) {
            answers.append(result);
        });
        MessagingHarness::settle();
    };
    join();
    join();
    QCOMPARE(answers.size(), 2);
    QVERIFY(answers.at(0).ok());
    // Already a member: 1042, with the room all the same.
    QCOMPARE(answers.at(1).error->number(), 1042);
    QCOMPARE(answers.at(1).value.chatroomId, room);

    // The friend's join reaches the member as chatroomMemberJoined, and a room message sent while
    // the member is inside is received.
    QVERIFY(peer.joinChatroom(room).ok());
    MessagingHarness::settle();
    QCOMPARE(m_log->events(QStringLiteral("chatroomMemberJoined")).value(0).args, (QVariantList{room, kFriend}));
    peer.send(room, ChatType::Chatroom, MessageBody::forText(QStringLiteral("hi")));
    MessagingHarness::settle();
    QCOMPARE(m_log->received.size(), 1);

    // After leaving, the friend's next message is not received, so the count stays at 1, and the
    // friend gets one chatroomMemberLeft.
    QVERIFY(!m_log->awaitDone([this, &room](QObject *context, auto done) { m_client->leaveChatroom(room, context, done); }));
    peer.send(room, ChatType::Chatroom, MessageBody::forText(QStringLiteral("gone?")));
    MessagingHarness::settle();
    QCOMPARE(m_log->received.size(), 1);
    QCOMPARE(peer.envelopes(QStringLiteral("chatroomMemberLeft")).size(), 1);
}

void TstMessagingGroups::chatroomLeftInvoluntarily_data()
{
    QTest::addColumn<bool>("destroyed");
    QTest::newRow("removed") << false;
    QTest::newRow("destroyed") << true;
}

void TstMessagingGroups::chatroomLeftInvoluntarily()
{
    QFETCH(bool, destroyed);
    // The member joins with an empty callback, then the service itself removes the member or
    // destroys the room. The client must report leftChatroom with the matching reason.
    const QString room = m_harness->server().createChatroom(kFriend, QStringLiteral("room"), {}, 10);
    m_client->joinChatroom(room, m_client.get(), {});
    MessagingHarness::settle();
    if (destroyed)
        m_harness->server().destroyChatroom(room);
    else
        m_harness->server().removeFromChatroom(room, kMember);
    MessagingHarness::settle();
    QCOMPARE(m_log->events(QStringLiteral("leftChatroom")).value(0).args,
             (QVariantList{room, int(destroyed ? LeaveReason::Destroyed : LeaveReason::Removed)}));
}

void TstMessagingGroups::calls_data()
{
    // script chooses the ending: the member answers, the caller cancels, the member rejects, or
    // the clock is advanced by 50 * 1000 with nobody acting.
    QTest::addColumn<QString>("script");
    QTest::addColumn<QVariantList>("statuses"); // (status, reason) pairs the member sees after the offer
    QTest::addColumn<int>("peerSees"); // the last status reason the caller sees, -1 for none

    // An answered call gives Accepted with reason 0 and leaves the caller nothing to compare,
    // hence -1.
    QTest::newRow("answered") << "answer" << QVariantList{int(CallStatus::Accepted), 0} << -1;
    QTest::newRow("cancelled by the caller")
        << "cancel" << QVariantList{int(CallStatus::Disconnected), int(CallReason::Hangup)} << int(CallReason::Hangup);
    // The side that ends a call hears the end as well.
    QTest::newRow("rejected by the member")
        << "reject" << QVariantList{int(CallStatus::Disconnected), int(CallReason::Rejected)} << int(CallReason::Rejected);
    QTest::newRow("nobody answers") << "timeout"
                                    << QVariantList{int(CallStatus::Disconnected), int(CallReason::NoAnswer)}
                                    << int(CallReason::NoAnswer);
}

void TstMessagingGroups::calls()
{
    QFETCH(QString, script);
    QFETCH(QVariantList, statuses);
    QFETCH(int, peerSees);
    // Only the nobody-answers row advances this clock.
    ManualScheduler clock;
    RemotePeer caller = m_harness->peer(kFriend);
    const MessagingResult<CallSession> offer = caller.call(kMember, CallType::Video, 50);
    QVERIFY(offer.ok());
    MessagingHarness::settle();
    // The offer reaches the member as one callStatusChanged. Its argument 0 is the member-side
    // session id and argument 1 the Incoming status. That id, not the caller's sessionId, is used
    // on the member's side.
    const QList<EventLog::Event> incoming = m_log->events(QStringLiteral("callStatusChanged"));
    QCOMPARE(incoming.size(), 1);
    QCOMPARE(incoming.first().args.at(1).toInt(), int(CallStatus::Incoming));
    const QString id = incoming.first().args.at(0).toString();
    // Cleared so that seen holds only the events after the offer.
    m_log->clear();

    if (script == QLatin1String("answer")) {
        m_client->answerCall(id);
    } else if (script == QLatin1String("cancel")) {
        QVERIFY(!caller.endCall(offer.value.sessionId, CallReason::Hangup));
    } else if (script == QLatin1String("reject")) {
        QVERIFY(!m_client->endCall(id, CallReason::Rejected));
    } else {
        clock.advance(50 * 1000);
    }
    MessagingHarness::settle();

    QVariantList seen;
    // Arguments 1 and 2 of each event are flattened into status and reason pairs to match the
    // statuses column.
    for (const EventLog::Event &event : m_log->events(QStringLiteral("callStatusChanged")))
        seen << event.args.at(1) << event.args.at(2);
    QCOMPARE(seen, statuses);
    // After answering, argument 3 of the first event reports a direct connection.
    if (script == QLatin1String("answer"))
        QCOMPARE(m_log->events(QStringLiteral("callStatusChanged")).first().args.at(3).toInt(),
                 int(CallConnectType::Direct));
    const QList<QJsonObject> callerSees = caller.envelopes(QStringLiteral("call"));
    // The caller's last call envelope carries the ending reason.
    if (peerSees >= 0)
        QCOMPARE(callerSees.last().value(QStringLiteral("reason")).toInt(), peerSees);
    // An ended or unknown session cannot be ended again.
    QVERIFY(m_client->endCall(script == QLatin1String("answer") ? QString() : id, CallReason::Hangup));
}

QTEST_MAIN(TstMessagingGroups)
#include "tst_messaginggroups.moc"
