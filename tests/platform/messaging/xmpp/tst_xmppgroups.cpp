// Groups and chatrooms as multi-user chat rooms of a real Prosody.
#include "platform/messaging/xmpp/XmppMessageCodec.h"
#include "tests/platform/messaging/xmpp/GroupTestCase.h"

#include <QElapsedTimer>

// Each slot runs one scenario against a running XMPP server through real signed-in clients, and
// checks the events and results the app reports. The helpers declared below factor out steps that
// several scenarios repeat.
class TstXmppGroups : public GroupTestCase {
    Q_OBJECT
public:
    // What a case of a closed screen's request meets: the owner (who asks, unless `asker` says
    // otherwise), and what the case puts in place before it asks.
    struct Closing {
        // Signed in by aClosedScreenIsNotAnswered itself before any preparation runs, so every
        // prepare can create groups in the owner's name.
        Member owner;
        // Stays default-constructed unless the row's preparation signs a guest in.
        Member guest;
        // Filled by the preparation and read by the request; empty when the preparation made no
        // group.
        QString groupId;
        QString nextGroupId; // the group a request that ends the first goes to the next time
        // Set only by the chatroom preparations, to the id of the room they make.
        QString chatroomId;
        std::unique_ptr<XmppConnection> admin; // keeps the chatroom's maker signed in
        // Points into owner's or guest's client, which this same Closing owns, so it is valid only
        // while the Closing lives; the test sets it to the owner's client and a preparation may
        // move it to the guest's.
        XmppClient *asker = nullptr;
    };
    using Prepare = std::function<bool(Closing &)>;
    using Request = std::function<void(Closing &, QObject *, std::function<void()>)>;

private Q_SLOTS:
    void groupLifeCycle();
    void onlyTheOwnerManages();
    void publicGroupWithApproval();
    void privateGroupIsNeverListed_data();
    void privateGroupIsNeverListed();
    void membershipEnds_data();
    void membershipEnds();
    void refusalNamesTheGroup_data();
    void refusalNamesTheGroup();
    void treatedApplicationStaysTreated_data();
    void treatedApplicationStaysTreated();
    void openPublicGroup();
    void publicGroupFoundWhateverTheCase_data();
    void publicGroupFoundWhateverTheCase();
    void refusedInvitationsAndDeclinesFail();
    void anInvitationWaitsForItsRoomToOpen();
    void chatroom();
    void roomsAfterReconnection();
    void aSilentRoomFailsAlone();
    void aClosedScreenIsNotAnswered_data();
    void aClosedScreenIsNotAnswered();

private:
    // A public group of `owner` that needs approval, `applicant`'s application to it reported to
    // the owner's device; the group's id, empty when any of it failed.
    QString applied(Member &owner, Member &applicant);
    // Asks once and takes the occupants from the result's value without looking at its error.
    static QStringList occupants(Member &member, const QString &groupId);
    // The group's occupants as `member` reads them, asked again until they are `expected` or
    // the wait is over.
    static QStringList occupantsOnceSettled(Member &member, const QString &groupId, const QStringList &expected);
    // The operator's own connection, signed in, and a chatroom it makes, as on its own server.
    std::unique_ptr<XmppConnection> operatorConnection();
    // Enters the room under the nickname "operator" and then configures it; returns what
    // configureRoom returns.
    static bool makeChatroom(XmppConnection &admin, const QString &id, const QString &name, bool persistent);
};

// Registering the two std::function types lets the data table carry them as columns and QFETCH
// read them back.
Q_DECLARE_METATYPE(TstXmppGroups::Prepare)
Q_DECLARE_METATYPE(TstXmppGroups::Request)

QString TstXmppGroups::applied(Member &owner, Member &applicant)
{
    // The subject passed here is the one the owner's report of the application is later expected
    // to carry.
    const MessagingResult<MessagingGroup> created =
        create(owner, {}, GroupStyle::PublicJoinNeedApproval, QStringLiteral("合肥掼蛋联盟"));
    // awaitDone yields a set status on failure, so a failed creation or a failed application both
    // return the empty id before anything else is tried.
    if (!created.ok() || XmppFixture::awaitDone([&](QObject *c, MessagingClient::Done d) {
            applicant.client->applyToGroup(created.value.groupId, QStringLiteral("让我进"), c, d);
        }))
        return {};
    // Exactly one report counts: a duplicate report of the same application makes this wait fail
    // and the helper return empty.
    if (!XmppFixture::waitUntil([&] { return owner.log->count(QStringLiteral("joinApplicationReceived")) == 1; }))
        return {};
    // The id is returned only once the owner's device has seen the application, so a caller may
    // answer it at once.
    return created.value.groupId;
}

QStringList TstXmppGroups::occupants(Member &member, const QString &groupId)
{
    // Blocks until the fetch answers and returns the occupant list in the order the client reports
    // it.
    return XmppFixture::await<MessagingGroup>(
               [&](QObject *c, MessagingClient::Then<MessagingGroup> d) { member.client->fetchGroup(groupId, c, d); })
        .value.occupants;
}

// With 100 attempts 200 ms apart it waits at least 20 s before giving up, and returns the last
// list read so the caller's comparison shows what was found.
QStringList TstXmppGroups::occupantsOnceSettled(Member &member, const QString &groupId, const QStringList &expected)
{
    // One request at a time: a wait inside the wait would nest.
    QStringList found = occupants(member, groupId);
    // Compares whole lists, so order counts: {owner, member} against an expected {owner} keeps
    // asking until the member is gone.
    for (int attempt = 0; attempt < 100 && found != expected; ++attempt) {
        // qWait runs the event loop, so the server's presence updates reach the client between two
        // fetches.
        QTest::qWait(200);
        found = occupants(member, groupId);
    }
    return found;
}

// Walks one private group from creation through messages, a subject change, a kick, a ban, a late
// invitation and dissolution, checking each member's view.
void TstXmppGroups::groupLifeCycle()
{
    Member owner = signedIn(QStringLiteral("own"));
    Member one = signedIn(QStringLiteral("one"));
    Member two = signedIn(QStringLiteral("two"));
    Member three = signedIn(QStringLiteral("three"));

    // Create, inviting two.
    const MessagingResult<MessagingGroup> created =
        create(owner, {one.name, two.name}, GroupStyle::PrivateOnlyOwnerInvite);
    // The error's description is printed only when the result carries one; otherwise the message
    // is empty.
    QVERIFY2(created.ok(), created.error ? qPrintable(created.error->description) : "");
    const MessagingGroup group = created.value;
    QCOMPARE(group.owner, owner.name);
    // No subject, description or size is passed to create here, so these are the values the create
    // helper supplies itself.
    QCOMPARE(group.subject, QStringLiteral("周末掼蛋"));
    QCOMPARE(group.description, QStringLiteral("每周六下午"));
    QCOMPARE(group.style, GroupStyle::PrivateOnlyOwnerInvite);
    QCOMPARE(group.maxUsers, 50);
    QVERIFY(inGroup(owner, group.groupId));
    // Each invitee is joined by the invitation alone: one joinedGroupByInvitation, and the
    // invitation's arguments are the group, the inviter and the reason "来玩".
    for (Member *member : {&one, &two}) {
        QVERIFY(
            XmppFixture::waitUntil([&] { return member->log->count(QStringLiteral("joinedGroupByInvitation")) == 1; }));
        QCOMPARE(member->log->events(QStringLiteral("groupInvitationReceived")).first().args,
                 (QVariantList{group.groupId, owner.name, QStringLiteral("来玩")}));
        QVERIFY(inGroup(*member, group.groupId));
    }
    // Both sides list the owner first and then the invitees in the order they were invited.
    QCOMPARE(occupants(owner, group.groupId), (QStringList{owner.name, one.name, two.name}));
    QCOMPARE(occupants(one, group.groupId), (QStringList{owner.name, one.name, two.name}));

    // A message reaches both, and one of theirs the others.
    const Message hello =
        owner.client->send(Message::make(group.groupId, ChatType::Group, MessageBody::forText(QStringLiteral("开局"))));
    // Exactly one message each: an echo or duplicate would push the size past 1 and the wait would
    // never end.
    QVERIFY(XmppFixture::waitUntil([&] { return one.log->received.size() == 1 && two.log->received.size() == 1; }));
    for (Member *member : {&one, &two}) {
        const Message arrived = member->log->received.first();
        QCOMPARE(arrived.messageId, hello.messageId);
        QCOMPARE(arrived.chatType, ChatType::Group);
        QCOMPARE(arrived.conversationId, group.groupId);
        QCOMPARE(arrived.groupSender, owner.name);
    }
    // The owner's send is recorded with a status; an empty status means it went out without error.
    QVERIFY(XmppFixture::waitUntil([&] { return owner.log->sent.size() == 1; }));
    QVERIFY(!owner.log->sent.first().second);
    one.client->send(Message::make(group.groupId, ChatType::Group, MessageBody::forText(QStringLiteral("来了"))));
    // The second member now holds two messages, the owner's and the first member's, while the
    // owner holds only the first member's.
    QVERIFY(XmppFixture::waitUntil([&] { return owner.log->received.size() == 1 && two.log->received.size() == 2; }));
    QCOMPARE(owner.log->received.first().groupSender, one.name);
    // The owner's own message does not come back to it.
    QCOMPARE(owner.log->received.size(), 1);

    // Subject: set by the owner, seen by the members.
    const MessagingResult<MessagingGroup> renamed =
        XmppFixture::await<MessagingGroup>([&](QObject *c, MessagingClient::Then<MessagingGroup> d) {
            owner.client->setGroupSubject(group.groupId, QStringLiteral("周六掼蛋"), c, d);
        });
    QVERIFY(renamed.ok());
    QCOMPARE(renamed.value.subject, QStringLiteral("周六掼蛋"));
    for (Member *member : {&one, &two}) {
        // The list holds the new subject before groupUpdated, which is posted, reports it.
        QVERIFY(XmppFixture::waitUntil([&] {
            const QList<MessagingGroup> list = member->client->groups();
            return !list.isEmpty() && list.first().subject == QStringLiteral("周六掼蛋") &&
                member->log->count(QStringLiteral("groupUpdated")) >= 1;
        }));
    }

    // Kick one, ban the other.
    const MessagingResult<MessagingGroup> kicked =
        XmppFixture::await<MessagingGroup>([&](QObject *c, MessagingClient::Then<MessagingGroup> d) {
            // Removing yields the group as it stands afterwards, so the reply's occupants already
            // lack the removed member.
            owner.client->changeOccupants(group.groupId, MessagingClient::OccupantChange::Remove, {one.name}, {}, c, d);
        });
    QVERIFY(kicked.ok());
    QCOMPARE(kicked.value.occupants, (QStringList{owner.name, two.name}));
    QVERIFY(XmppFixture::waitUntil([&] { return one.log->count(QStringLiteral("leftGroup")) == 1; }));
    // The removed member is told why: Removed, sent as the enum's int value.
    QCOMPARE(one.log->events(QStringLiteral("leftGroup")).first().args,
             (QVariantList{group.groupId, int(LeaveReason::Removed)}));
    QVERIFY(!inGroup(one, group.groupId));

    const MessagingResult<MessagingGroup> banned =
        XmppFixture::await<MessagingGroup>([&](QObject *c, MessagingClient::Then<MessagingGroup> d) {
            // A ban also removes the member from the room, which is why the banned member too gets
            // a leftGroup.
            owner.client->changeOccupants(group.groupId, MessagingClient::OccupantChange::Ban, {two.name}, {}, c, d);
        });
    QVERIFY(banned.ok());
    QCOMPARE(banned.value.occupants, QStringList{owner.name});
    QVERIFY(XmppFixture::waitUntil([&] { return two.log->count(QStringLiteral("leftGroup")) == 1; }));
    const MessagingResult<MessagingGroup> bans =
        XmppFixture::await<MessagingGroup>([&](QObject *c, MessagingClient::Then<MessagingGroup> d) {
            // The ban list is read back from the server, so the ban is checked as stored, not as
            // the reply claimed.
            owner.client->fetchGroupBans(group.groupId, c, d);
        });
    QVERIFY(bans.ok());
    QCOMPARE(bans.value.bans, QStringList{two.name});

    // Invite a third after all, then dissolve.
    const MessagingResult<MessagingGroup> added =
        XmppFixture::await<MessagingGroup>([&](QObject *c, MessagingClient::Then<MessagingGroup> d) {
            // A member added after the others left: the reason "欢迎" travels with the invitation.
            owner.client->changeOccupants(group.groupId, MessagingClient::OccupantChange::Add, {three.name},
                                          QStringLiteral("欢迎"), c, d);
        });
    QVERIFY(added.ok());
    QCOMPARE(added.value.occupants, (QStringList{owner.name, three.name}));
    QVERIFY(XmppFixture::waitUntil([&] { return inGroup(three, group.groupId); }));
    // The true argument dissolves the group rather than leaving it; awaitDone's empty status means
    // the room was destroyed without error.
    QVERIFY(!XmppFixture::awaitDone(
        [&](QObject *c, MessagingClient::Done d) { owner.client->leaveGroup(group.groupId, true, c, d); }));
    QVERIFY(!inGroup(owner, group.groupId));
    QVERIFY(XmppFixture::waitUntil([&] { return three.log->count(QStringLiteral("leftGroup")) == 1; }));
    // The remaining member learns the group is gone with reason Destroyed, not Removed.
    QCOMPARE(three.log->events(QStringLiteral("leftGroup")).first().args,
             (QVariantList{group.groupId, int(LeaveReason::Destroyed)}));
    QVERIFY(!inGroup(three, group.groupId));
    // Nobody remade it by coming back: the room is gone.
    const MessagingResult<MessagingGroup> gone = XmppFixture::await<MessagingGroup>(
        [&](QObject *c, MessagingClient::Then<MessagingGroup> d) { owner.client->fetchGroup(group.groupId, c, d); });
    // Fetching a destroyed group must fail; had the owner's fetch recreated the room it would
    // succeed.
    QVERIFY(!gone.ok());
}

// Checks that a plain member can neither rename, add to, remove from nor dissolve the owner's
// group, and that the owner cannot simply leave it.
void TstXmppGroups::onlyTheOwnerManages()
{
    Member owner = signedIn(QStringLiteral("boss"));
    Member member = signedIn(QStringLiteral("crew"));
    Member other = signedIn(QStringLiteral("else"));
    const MessagingResult<MessagingGroup> created = create(owner, {member.name}, GroupStyle::PrivateOnlyOwnerInvite);
    QVERIFY(created.ok());
    const QString id = created.value.groupId;
    QVERIFY(XmppFixture::waitUntil([&] { return inGroup(member, id); }));

    // A refusal counts only with the NotAllowed code; a timeout or any other error fails the
    // check.
    const auto refused = [](const MessagingStatus &status) {
        return status && status->code == MessagingErrorCode::NotAllowed;
    };
    QVERIFY(refused(XmppFixture::await<MessagingGroup>([&](QObject *c, MessagingClient::Then<MessagingGroup> d) {
                        member.client->setGroupSubject(id, QStringLiteral("mine now"), c, d);
                    }).error));
    QVERIFY(refused(XmppFixture::await<MessagingGroup>([&](QObject *c, MessagingClient::Then<MessagingGroup> d) {
                        member.client->changeOccupants(id, MessagingClient::OccupantChange::Add, {other.name}, {}, c,
                                                       d);
                    }).error));
    QVERIFY(refused(XmppFixture::await<MessagingGroup>([&](QObject *c, MessagingClient::Then<MessagingGroup> d) {
                        member.client->changeOccupants(id, MessagingClient::OccupantChange::Remove, {owner.name}, {}, c,
                                                       d);
                    }).error));
    // A member asking to dissolve (true) is refused like any other management request.
    QVERIFY(refused(XmppFixture::awaitDone(
        [&](QObject *c, MessagingClient::Done d) { member.client->leaveGroup(id, true, c, d); })));
    // The owner leaving without dissolving (false) is refused too: the group cannot be left
    // without its owner.
    QVERIFY(refused(XmppFixture::awaitDone(
        [&](QObject *c, MessagingClient::Done d) { owner.client->leaveGroup(id, false, c, d); })));
    // After every refusal the room is unchanged: owner first, then the member.
    QCOMPARE(occupants(owner, id), (QStringList{owner.name, member.name}));

    // A member leaves for good: its membership goes with it.
    QVERIFY(!XmppFixture::awaitDone(
        [&](QObject *c, MessagingClient::Done d) { member.client->leaveGroup(id, false, c, d); }));
    QVERIFY(!inGroup(member, id));
    // The member's own departure needs no permission; the owner's view may lag, hence the settled
    // read.
    QCOMPARE(occupantsOnceSettled(owner, id, {owner.name}), QStringList{owner.name});
}

// Follows an application to a public group that needs approval: listed, found, refused a direct
// join, applied to, granted, and then able to speak.
void TstXmppGroups::publicGroupWithApproval()
{
    Member owner = signedIn(QStringLiteral("host"));
    Member applicant = signedIn(QStringLiteral("guest"));
    const MessagingResult<MessagingGroup> created =
        create(owner, {}, GroupStyle::PublicJoinNeedApproval, QStringLiteral("合肥掼蛋联盟"));
    QVERIFY(created.ok());
    const QString id = created.value.groupId;
    QVERIFY(created.value.isPublic);

    // Only the presence of the group in the returned page is checked, not its position or the
    // page's size.
    const MessagingResult<GroupPage> page = XmppFixture::await<GroupPage>(
        [&](QObject *c, MessagingClient::Then<GroupPage> d) { applicant.client->fetchPublicGroups({}, 20, c, d); });
    QVERIFY(page.ok());
    const auto listed = std::find_if(page.value.groups.cbegin(), page.value.groups.cend(),
                                     [&id](const MessagingGroup &group) { return group.groupId == id; });
    QVERIFY(listed != page.value.groups.cend());
    QCOMPARE(listed->subject, QStringLiteral("合肥掼蛋联盟"));
    QCOMPARE(listed->owner, owner.name);
    QCOMPARE(listed->style, GroupStyle::PublicJoinNeedApproval);
    const MessagingResult<MessagingGroup> found = XmppFixture::await<MessagingGroup>(
        [&](QObject *c, MessagingClient::Then<MessagingGroup> d) { applicant.client->findPublicGroup(id, c, d); });
    QVERIFY(found.ok());

    // Not without approval.
    const MessagingResult<MessagingGroup> barged = XmppFixture::await<MessagingGroup>(
        [&](QObject *c, MessagingClient::Then<MessagingGroup> d) { applicant.client->joinPublicGroup(id, c, d); });
    // A direct join of an approval-only group must fail and leave the applicant out.
    QVERIFY(!barged.ok());
    QVERIFY(!inGroup(applicant, id));

    QVERIFY(!XmppFixture::awaitDone([&](QObject *c, MessagingClient::Done d) {
        applicant.client->applyToGroup(id, QStringLiteral("让我进"), c, d);
    }));
    QVERIFY(XmppFixture::waitUntil([&] { return owner.log->count(QStringLiteral("joinApplicationReceived")) == 1; }));
    // The owner's report carries the group id, its subject, the applicant and the application's
    // text, in that order.
    QCOMPARE(owner.log->events(QStringLiteral("joinApplicationReceived")).first().args,
             (QVariantList{id, QStringLiteral("合肥掼蛋联盟"), applicant.name, QStringLiteral("让我进")}));
    QVERIFY(!XmppFixture::awaitDone([&](QObject *c, MessagingClient::Done d) {
        owner.client->answerJoinApplication(id, applicant.name, true, QStringLiteral("欢迎"), c, d);
    }));
    QVERIFY(
        XmppFixture::waitUntil([&] { return applicant.log->count(QStringLiteral("joinApplicationAnswered")) == 1; }));
    // The applicant's report carries the group id, its subject, whether it was accepted and the
    // answer's text.
    QCOMPARE(applicant.log->events(QStringLiteral("joinApplicationAnswered")).first().args,
             (QVariantList{id, QStringLiteral("合肥掼蛋联盟"), true, QStringLiteral("欢迎")}));
    QVERIFY(inGroup(applicant, id));
    // Speaking proves the grant made the applicant an occupant, not just a member on paper.
    applicant.client->send(Message::make(id, ChatType::Group, MessageBody::forText(QStringLiteral("谢谢"))));
    QVERIFY(XmppFixture::waitUntil([&] { return owner.log->received.size() == 1; }));
    QCOMPARE(owner.log->received.first().groupSender, applicant.name);
}

// Both private styles run the same listing check.
void TstXmppGroups::privateGroupIsNeverListed_data()
{
    QTest::addColumn<GroupStyle>("style");
    QTest::newRow("only the owner invites") << GroupStyle::PrivateOnlyOwnerInvite;
    QTest::newRow("members invite") << GroupStyle::PrivateMemberCanInvite;
}

// Lists the groups service repeatedly while private groups are created, to catch a room visible
// for a moment before it is made private.
void TstXmppGroups::privateGroupIsNeverListed()
{
    QFETCH(GroupStyle, style);
    Member owner = signedIn(QStringLiteral("quiet"));
    Member looker = signedIn(QStringLiteral("look"));
    const std::unique_ptr<XmppConnection> lister = connectionOf(looker.name, QStringLiteral("lister"));
    QVERIFY(lister);
    // The groups service's list, asked again as soon as it answers while groups are being made:
    // a room the server lists for a moment before the group is set up shows in one of them.
    const QString service = m_server->settings().groups();
    // Accumulates across all three rounds, so a room listed in any earlier listing still fails a
    // later round's check.
    QStringList listed;
    MessagingStatus refused;
    int listings = 0;
    bool making = false;
    bool asking = false;
    // The replies are delivered to this context; it outlives every request since the function
    // waits for the last reply before returning.
    QObject context;
    // A std::function, captured by reference, so the reply handler can call it again and chain one
    // request after another.
    std::function<void()> list = [&] {
        // Cleared only in the reply handler, so waiting for !asking waits for the last request in
        // the chain.
        asking = true;
        XmppStanza iq(QStringLiteral("iq"));
        iq.setAttribute(QStringLiteral("type"), QStringLiteral("get")).setAttribute(QStringLiteral("to"), service);
        iq.addChild(XmppStanza(QStringLiteral("query"), XmppNs::DiscoItems));
        lister->request(iq, &context, [&](const XmppStanza &reply, const MessagingStatus &error) {
            asking = false;
            // An error is kept and reported after the round, but the reply still counts as a
            // listing.
            if (error)
                refused = error;
            ++listings;
            for (const XmppStanza &item :
                 reply.child(QStringLiteral("query"), XmppNs::DiscoItems).childrenNamed(QStringLiteral("item")))
                listed.append(item.attribute(QStringLiteral("jid")));
            // While the group is being made each reply sends the next request at once, leaving no
            // gap in which a briefly listed room could be missed.
            if (making)
                list();
        });
    };
    // Three rounds give the race three chances to show.
    for (int round = 0; round < 3; ++round) {
        making = true;
        const int before = listings;
        // Started before create so a request is already in flight while the group is being set up.
        list();
        const MessagingResult<MessagingGroup> created = create(owner, {}, style);
        making = false;
        QVERIFY(created.ok());
        // The chain stops by itself once making is false; this waits for its last reply before the
        // after-creation listing.
        QVERIFY(XmppFixture::waitUntil([&] { return !asking; }));
        // Once made, too.
        list();
        QVERIFY(XmppFixture::waitUntil([&] { return !asking; }));
        QVERIFY2(!refused, refused ? qPrintable(refused->description) : "");
        // More than two listings per round means at least one reply came while the group was still
        // being made: one before, one chained, one after is three.
        QVERIFY(listings - before > 2);
        // The room's address on the groups service, the form the listing's jid attributes take.
        const QString room = created.value.groupId + QLatin1Char('@') + service;
        QVERIFY2(!listed.contains(room), qPrintable(room));
    }
}

// The three ways a membership ends, and whether each tells the member it was removed.
void TstXmppGroups::membershipEnds_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("removed"); // whether the member is told he was removed
    QTest::newRow("the member leaves") << "leave" << false;
    QTest::newRow("the member declines the invitation") << "decline" << false;
    QTest::newRow("the owner removes the member") << "remove" << true;
}

// Ends a membership one of three ways and checks that only the owner's removal is reported to the
// member as leftGroup.
void TstXmppGroups::membershipEnds()
{
    QFETCH(QString, how);
    QFETCH(bool, removed);
    Member owner = signedIn(QStringLiteral("chief"));
    Member member = signedIn(QStringLiteral("fan"));
    const MessagingResult<MessagingGroup> created =
        create(owner, {member.name}, GroupStyle::PrivateOnlyOwnerInvite, QStringLiteral("周末掼蛋"));
    QVERIFY(created.ok());
    const QString id = created.value.groupId;
    QVERIFY(XmppFixture::waitUntil([&] { return inGroup(member, id); }));
    // Waits for the owner's occupant list to include the member before ending it, so the later
    // check starts from a known state.
    QCOMPARE(occupantsOnceSettled(owner, id, {owner.name, member.name}), (QStringList{owner.name, member.name}));

    // Leaving and declining are the member's own acts; the last branch is the owner removing him.
    if (how == QLatin1String("leave")) {
        QVERIFY(!XmppFixture::awaitDone(
            [&](QObject *c, MessagingClient::Done d) { member.client->leaveGroup(id, false, c, d); }));
    } else if (how == QLatin1String("decline")) {
        QVERIFY(!XmppFixture::awaitDone([&](QObject *c, MessagingClient::Done d) {
            member.client->declineGroupInvitation(id, owner.name, QStringLiteral("不去了"), c, d);
        }));
    } else {
        QVERIFY(XmppFixture::await<MessagingGroup>([&](QObject *c, MessagingClient::Then<MessagingGroup> d) {
                    owner.client->changeOccupants(id, MessagingClient::OccupantChange::Remove, {member.name}, {}, c, d);
                }).ok());
    }
    // Each way must take the member out of the group as his own client sees it.
    QVERIFY(XmppFixture::waitUntil([&] { return !inGroup(member, id); }));
    QCOMPARE(occupantsOnceSettled(owner, id, {owner.name}), QStringList{owner.name});
    // Lets late events arrive, so a leftGroup reported after the others would still be counted.
    XmppFixture::settle(*member.client);
    const QList<EventLog::Event> told = member.log->events(QStringLiteral("leftGroup"));
    if (removed) {
        QCOMPARE(told.size(), 1);
        QCOMPARE(told.first().args, (QVariantList{id, int(LeaveReason::Removed)}));
    } else {
        QCOMPARE(told.size(), 0);
    }
}

// Either the owner's own client answers, or another resource sends an answer without the group's
// name.
void TstXmppGroups::refusalNamesTheGroup_data()
{
    QTest::addColumn<bool>("named"); // whether the refusal itself names the group
    QTest::newRow("named by the owner's device") << true;
    QTest::newRow("named by the room") << false;
}

// The applicant's report names the group in both cases: taken from the refusal or read from the
// room.
void TstXmppGroups::refusalNamesTheGroup()
{
    QFETCH(bool, named);
    Member owner = signedIn(QStringLiteral("host"));
    Member applicant = signedIn(QStringLiteral("guest"));
    // A group awaiting the applicant's application; empty means the setup failed.
    const QString id = applied(owner, applicant);
    QVERIFY(!id.isEmpty());
    if (named) {
        QVERIFY(!XmppFixture::awaitDone([&](QObject *c, MessagingClient::Done d) {
            // A refusal with no text, so the report's last argument is an empty string.
            owner.client->answerJoinApplication(id, applicant.name, false, QString(), c, d);
        }));
    } else {
        // Another client of the owner's answers without the name.
        const std::unique_ptr<RawXmppStream> desk = m_fixture->rawStream(owner.name, QStringLiteral("desk"));
        QVERIFY(desk);
        // The answer carries the group and accepted='false' but no name attribute.
        desk->sendRaw(QStringLiteral("<message to='%1' id='refusal-1'><answer xmlns='%2' group='%3' accepted='false'/></message>")
                          .arg(Jid::make(applicant.name, m_server->settings().domain), XmppNs::Group, id));
        // Waits until the raw stream's output has been handled before checking what the applicant
        // saw.
        QVERIFY(desk->settle());
    }
    QVERIFY(XmppFixture::waitUntil([&] { return applicant.log->count(QStringLiteral("joinApplicationAnswered")) == 1; }));
    QCOMPARE(applicant.log->events(QStringLiteral("joinApplicationAnswered")).first().args,
             (QVariantList{id, QStringLiteral("合肥掼蛋联盟"), false, QString()}));
    QVERIFY(!inGroup(applicant, id));
}

// Each row answers one application; the last has it arrive while the owner's app is closed.
void TstXmppGroups::treatedApplicationStaysTreated_data()
{
    QTest::addColumn<bool>("ownerAway"); // whether the owner's app was closed when the application came
    QTest::addColumn<bool>("accept");
    QTest::newRow("accepted") << false << true;
    QTest::newRow("refused") << false << false;
    QTest::newRow("accepted, applied while the owner was away") << true << true;
}

// An answered application must not be reported or answered again after restarts of both apps and
// of the server.
void TstXmppGroups::treatedApplicationStaysTreated()
{
    QFETCH(bool, ownerAway);
    QFETCH(bool, accept);
    Member owner = signedIn(QStringLiteral("host"));
    Member applicant = signedIn(QStringLiteral("guest"));
    const MessagingResult<MessagingGroup> created =
        create(owner, {}, GroupStyle::PublicJoinNeedApproval, QStringLiteral("合肥掼蛋联盟"));
    QVERIFY(created.ok());
    const QString id = created.value.groupId;
    // Closing the owner's app before applying makes the application reach him only on his next
    // start.
    if (ownerAway)
        quit(owner);
    QVERIFY(!XmppFixture::awaitDone([&](QObject *c, MessagingClient::Done d) {
        applicant.client->applyToGroup(id, QStringLiteral("让我进"), c, d);
    }));
    if (ownerAway)
        start(owner);
    // Reported once, whether it came live or from both the archive and the server's offline store.
    QVERIFY(XmppFixture::waitUntil([&] { return owner.log->count(QStringLiteral("joinApplicationReceived")) >= 1; }));
    XmppFixture::settle(*owner.client);
    // A copy from the archive and one from the offline store must count as one.
    QCOMPARE(owner.log->count(QStringLiteral("joinApplicationReceived")), 1);
    QVERIFY(!XmppFixture::awaitDone([&](QObject *c, MessagingClient::Done d) {
        owner.client->answerJoinApplication(id, applicant.name, accept, QString(), c, d);
    }));
    QVERIFY(XmppFixture::waitUntil([&] { return applicant.log->count(QStringLiteral("joinApplicationAnswered")) == 1; }));
    // Accepting makes the applicant a member; refusing leaves him out.
    QCOMPARE(inGroup(applicant, id), accept);

    // The owner's app, the applicant's and the server start again: nothing comes back.
    quit(owner);
    quit(applicant);
    m_server->stop();
    // The server's output is printed if it fails to start.
    QVERIFY2(m_server->start(), qPrintable(m_server->output()));
    start(owner);
    start(applicant);
    XmppFixture::settle(*owner.client);
    XmppFixture::settle(*applicant.client);
    // Counts start over with the restarted apps; zero means the application and its answer were
    // not reported again.
    QCOMPARE(owner.log->count(QStringLiteral("joinApplicationReceived")), 0);
    QCOMPARE(applicant.log->count(QStringLiteral("joinApplicationAnswered")), 0);
    // Membership survives the restarts unchanged.
    QCOMPARE(inGroup(applicant, id), accept);
    if (!accept)
        return;
    // Refusing what was granted sends nothing: the application is treated already.
    const MessagingStatus late = XmppFixture::awaitDone([&](QObject *c, MessagingClient::Done d) {
        owner.client->answerJoinApplication(id, applicant.name, false, QString(), c, d);
    });
    QVERIFY(late);
    QCOMPARE(late->code, MessagingErrorCode::NotFound);
    XmppFixture::settle(*applicant.client);
    // Nothing sent means the applicant's app reports no new answer and keeps its membership.
    QCOMPARE(applicant.log->count(QStringLiteral("joinApplicationAnswered")), 0);
    QVERIFY(inGroup(applicant, id));
}

// Checks that anyone can join an open public group and receive its messages, and that a ban there
// shows in the ban list.
void TstXmppGroups::openPublicGroup()
{
    Member owner = signedIn(QStringLiteral("open"));
    Member visitor = signedIn(QStringLiteral("walk"));
    const MessagingResult<MessagingGroup> created = create(owner, {}, GroupStyle::PublicOpenJoin);
    QVERIFY(created.ok());
    const QString id = created.value.groupId;
    // Joining needs no application: the reply already lists the visitor among the occupants.
    const MessagingResult<MessagingGroup> joined = XmppFixture::await<MessagingGroup>(
        [&](QObject *c, MessagingClient::Then<MessagingGroup> d) { visitor.client->joinPublicGroup(id, c, d); });
    QVERIFY2(joined.ok(), joined.error ? qPrintable(joined.error->description) : "");
    QCOMPARE(joined.value.style, GroupStyle::PublicOpenJoin);
    QVERIFY(joined.value.occupants.contains(visitor.name));
    QVERIFY(inGroup(visitor, id));
    owner.client->send(Message::make(id, ChatType::Group, MessageBody::forText(QStringLiteral("随便坐"))));
    QVERIFY(XmppFixture::waitUntil([&] { return visitor.log->received.size() == 1; }));
    QCOMPARE(visitor.log->received.first().groupSender, owner.name);

    // An open group's ban list is the room's outcasts.
    QVERIFY(XmppFixture::await<MessagingGroup>([&](QObject *c, MessagingClient::Then<MessagingGroup> d) {
                owner.client->changeOccupants(id, MessagingClient::OccupantChange::Ban, {visitor.name}, {}, c, d);
            }).ok());
    const MessagingResult<MessagingGroup> bans = XmppFixture::await<MessagingGroup>(
        [&](QObject *c, MessagingClient::Then<MessagingGroup> d) { owner.client->fetchGroupBans(id, c, d); });
    QVERIFY(bans.ok());
    QCOMPARE(bans.value.bans, QStringList{visitor.name});
}

// Two ways of typing an existing group's id in other case, and one typed id that names no group.
void TstXmppGroups::publicGroupFoundWhateverTheCase_data()
{
    QTest::addColumn<QString>("typed"); // how the member types the id
    QTest::addColumn<bool>("exists");
    QTest::newRow("in capitals") << "capitals" << true;
    QTest::newRow("in mixed case") << "mixed" << true;
    QTest::newRow("in capitals, naming no group") << "capitals" << false;
}

// The server answers from the room's address as it compares addresses, its local part in lower
// case: the answer is the member's whatever case he typed, and the group found is the room's own.
void TstXmppGroups::publicGroupFoundWhateverTheCase()
{
    // The typed id differs from the real one only in case, or by one extra character when the
    // group must not exist.
    QFETCH(QString, typed);
    QFETCH(bool, exists);
    Member owner = signedIn(QStringLiteral("case"));
    Member visitor = signedIn(QStringLiteral("type"));
    const MessagingResult<MessagingGroup> created = create(owner, {}, GroupStyle::PublicOpenJoin);
    QVERIFY(created.ok());
    const QString id = created.value.groupId;
    // Appending "f" makes an id that no group has, for the NotFound row.
    QString asTyped = exists ? id : id + QStringLiteral("f");
    if (typed == QLatin1String("capitals")) {
        asTyped = asTyped.toUpper();
    } else {
        // Capitalizes every other character from the first: "abc123" becomes "AbC123", and digits
        // stay as they are.
        for (qsizetype i = 0; i < asTyped.size(); i += 2)
            asTyped[i] = asTyped.at(i).toUpper();
    }
    // If no letter changed case the row would test nothing, so it fails here instead.
    QVERIFY(asTyped != asTyped.toLower());
    // The time the search takes is printed as a figure, not checked.
    QElapsedTimer clock;
    clock.start();
    const MessagingResult<MessagingGroup> found = XmppFixture::await<MessagingGroup>(
        [&](QObject *c, MessagingClient::Then<MessagingGroup> d) { visitor.client->findPublicGroup(asTyped, c, d); });
    qInfo().noquote() << QStringLiteral("answered in %1 ms").arg(clock.elapsed());
    if (!exists) {
        // A missing group must fail with NotFound, not by timing out.
        QVERIFY(found.error);
        QCOMPARE(found.error->code, MessagingErrorCode::NotFound);
        return;
    }
    QVERIFY2(found.ok(), found.error ? qPrintable(found.error->description) : "");
    // The group found carries the room's own id, not the typed one, and that id is what the join
    // uses.
    QCOMPARE(found.value.groupId, id);
    QCOMPARE(found.value.subject, QStringLiteral("周末掼蛋"));
    const MessagingResult<MessagingGroup> joined = XmppFixture::await<MessagingGroup>(
        [&](QObject *c, MessagingClient::Then<MessagingGroup> d) { visitor.client->joinPublicGroup(found.value.groupId, c, d); });
    QVERIFY2(joined.ok(), joined.error ? qPrintable(joined.error->description) : "");
    QVERIFY(inGroup(visitor, id));
}

// Checks that refused requests to the server come back as errors rather than timeouts: a forbidden
// invitation, a decline to no account, and a decline to a dissolved room.
void TstXmppGroups::refusedInvitationsAndDeclinesFail()
{
    Member owner = signedIn(QStringLiteral("lead"));
    Member member = signedIn(QStringLiteral("mate"));
    Member other = signedIn(QStringLiteral("next"));
    const MessagingResult<MessagingGroup> created = create(owner, {member.name}, GroupStyle::PrivateMemberCanInvite);
    QVERIFY(created.ok());
    const QString id = created.value.groupId;
    QVERIFY(XmppFixture::waitUntil([&] { return inGroup(member, id); }));

    // The owner stops members from inviting; the member's invitation is refused by the room.
    const std::unique_ptr<XmppConnection> ownerDesk = connectionOf(owner.name, QStringLiteral("desk"));
    QVERIFY(ownerDesk);
    // ejabberd names the setting by the protocol's own field.
    const QString allowInvites = ProsodyServer::isEjabberd()
                                     ? QStringLiteral("muc#roomconfig_allowinvites")
                                     : QStringLiteral("{http://prosody.im/protocol/muc}roomconfig_allowmemberinvites");
    // Turning the field off in the room makes the member's later invitation fail even though the
    // group style allows it.
    QVERIFY(configureRoom(*ownerDesk, Jid::make(id, m_server->settings().groups()), {{allowInvites, QStringLiteral("0")}}));
    const MessagingResult<MessagingGroup> invited =
        XmppFixture::await<MessagingGroup>([&](QObject *c, MessagingClient::Then<MessagingGroup> d) {
            member.client->changeOccupants(id, MessagingClient::OccupantChange::Add, {other.name}, {}, c, d);
        });
    // The room's refusal reaches the member as NotAllowed, and the intended guest never joins.
    QVERIFY(invited.error);
    QCOMPARE(invited.error->code, MessagingErrorCode::NotAllowed);
    QVERIFY(!inGroup(other, id));

    // An application's decline to a number without an account reaches nobody.
    const MessagingResult<MessagingGroup> hall =
        create(owner, {}, GroupStyle::PublicJoinNeedApproval, QStringLiteral("合肥掼蛋联盟"));
    QVERIFY(hall.ok());
    // The member name given has no account on the server, so the refusal cannot be delivered.
    const MessagingStatus declined = XmppFixture::awaitDone([&](QObject *c, MessagingClient::Done d) {
        owner.client->answerJoinApplication(hall.value.groupId, XmppFixture::member(QStringLiteral("nobody")), false,
                                            QStringLiteral("满了"), c, d);
    });
    QVERIFY(declined);
    // Any error but a timeout: the server answered instead of leaving the request unanswered.
    QVERIFY(declined->code != MessagingErrorCode::Timeout);

    // Declining an invitation to a group dissolved meanwhile: the room is gone.
    QVERIFY(!XmppFixture::awaitDone(
        [&](QObject *c, MessagingClient::Done d) { owner.client->leaveGroup(id, true, c, d); }));
    QVERIFY(XmppFixture::waitUntil([&] { return !inGroup(member, id); }));
    // ejabberd's room tells its occupants first and goes after, dropping without an answer what
    // reaches it meanwhile: the member declines once the server says there is no such room.
    const auto roomGone = [&] {
        XmppStanza info(QStringLiteral("iq"));
        info.setAttribute(QStringLiteral("type"), QStringLiteral("get"))
            .setAttribute(QStringLiteral("to"), Jid::make(id, m_server->settings().groups()));
        info.addChild(XmppStanza(QStringLiteral("query"), XmppNs::DiscoInfo));
        // A fresh context per check, so a late reply to an earlier check is not delivered to this
        // one.
        QObject asking;
        std::optional<bool> gone;
        ownerDesk->request(
            info, &asking,
            [&gone](const XmppStanza &, const MessagingStatus &error) {
                gone = error && error->code == MessagingErrorCode::NotFound;
            },
            2000);
        // The inner wait of 3 s is longer than the request's 2 s limit, so it ends with an answer
        // or an error.
        return XmppFixture::waitUntil([&] { return gone.has_value(); }, 3000) && *gone;
    };
    // waitUntil repeats the check until the room is reported gone.
    QVERIFY(XmppFixture::waitUntil(roomGone));
    const MessagingStatus refusedDecline = XmppFixture::awaitDone([&](QObject *c, MessagingClient::Done d) {
        member.client->declineGroupInvitation(id, owner.name, QStringLiteral("不去了"), c, d);
    });
    QVERIFY(refusedDecline);
    // The decline to the dissolved room must fail with an answer, not a timeout.
    QVERIFY(refusedDecline->code != MessagingErrorCode::Timeout);
}

// A room that refuses the join as one not there yet (its maker has not configured it: Dino
// invites before it does, and Prosody keeps a new room locked until then) keeps the invitation:
// the member is in once the room opens.
void TstXmppGroups::anInvitationWaitsForItsRoomToOpen()
{
    // On ejabberd the invitation is followed at once, so the waiting this case tests never
    // happens.
    if (ProsodyServer::isEjabberd())
        QSKIP("ejabberd opens a room its maker has not configured: an invitation to it is followed at once");
    Member member = signedIn(QStringLiteral("asked"));
    const std::unique_ptr<XmppConnection> maker = otherClient(QStringLiteral("dino"), QStringLiteral("dino"));
    QVERIFY(maker);
    // Captures log lines from here on, so the refusal and the absence of the other line can be
    // counted.
    LogLines lines;
    const QString opens = XmppFixture::member(QStringLiteral("opens"));
    // The maker enters the room, which creates it; until configured it refuses joins.
    QVERIFY(enterRoom(*maker, opens));
    invite(*maker, opens, member.name);
    // The log line shows the member's app saw the join refused as not yet possible.
    QVERIFY(XmppFixture::waitUntil([&] { return lines.count(QStringLiteral("refuses the join for now")) >= 1; }));
    QVERIFY(!inGroup(member, opens));
    // Configuring the room opens it and gives it the subject the member's group list must show.
    QVERIFY(configureRoom(*maker, Jid::make(opens, m_server->settings().groups()),
                          {{QStringLiteral("muc#roomconfig_roomname"), QStringLiteral("周末掼蛋")}}));
    // Up to a minute for the member's retry to find the room open.
    QVERIFY(XmppFixture::waitUntil([&] { return inGroup(member, opens); }, 60000));
    // value(0) yields an empty event when none was logged, so a missing join fails the comparison
    // instead of crashing.
    QCOMPARE(member.log->events(QStringLiteral("joinedGroupByInvitation")).value(0).args, (QVariantList{opens, QString()}));
    QCOMPARE(member.client->groups().first().subject, QStringLiteral("周末掼蛋"));
    // The refusal must not be read as the room not running the group.
    QCOMPARE(lines.count(QStringLiteral("does not run the group")), 0);
}

// Signed in as its own account and resource; the caller keeps the connection open to keep the
// rooms' maker present.
std::unique_ptr<XmppConnection> TstXmppGroups::operatorConnection()
{
    return otherClient(QStringLiteral("operator"), QStringLiteral("admin"));
}

bool TstXmppGroups::makeChatroom(XmppConnection &admin, const QString &id, const QString &name, bool persistent)
{
    // The rooms domain is written out here rather than taken from the server's settings.
    const QString roomJid = id + QStringLiteral("@rooms.localhost");
    XmppStanza presence(QStringLiteral("presence"));
    // Entering the room under the nickname "operator" creates it with this connection as its
    // maker.
    presence.setAttribute(QStringLiteral("to"), roomJid + QStringLiteral("/operator"));
    presence.addChild(XmppStanza(QStringLiteral("x"), XmppNs::Muc));
    // Sent without waiting for an answer; configureRoom's result decides whether the room was
    // made.
    admin.send(presence);
    return configureRoom(
        admin, roomJid,
        {{QStringLiteral("muc#roomconfig_roomname"), name},
         {QStringLiteral("muc#roomconfig_persistentroom"), persistent ? QStringLiteral("1") : QStringLiteral("0")},
         // Only the first test's room is listed, as that test counts the list.
         {QStringLiteral("muc#roomconfig_publicroom"),
          id == QLatin1String("hall1") ? QStringLiteral("1") : QStringLiteral("0")}});
}

// An operator's chatroom is listed, joined twice by one member, joined by a second, used to send a
// message, and left.
void TstXmppGroups::chatroom()
{
    // The operator makes the room, as it would on its own server.
    const std::unique_ptr<XmppConnection> admin = operatorConnection();
    QVERIFY(admin);
    QVERIFY(makeChatroom(*admin, QStringLiteral("hall1"), QStringLiteral("大厅"), true));

    Member a = signedIn(QStringLiteral("ra"));
    Member b = signedIn(QStringLiteral("rb"));
    const MessagingResult<QList<MessagingChatroom>> rooms = XmppFixture::await<QList<MessagingChatroom>>(
        [&](QObject *c, MessagingClient::Then<QList<MessagingChatroom>> d) { a.client->fetchChatrooms(c, d); });
    QVERIFY(rooms.ok());
    // Exactly one room: makeChatroom makes only hall1 public, so the rooms of other cases are not
    // listed.
    QCOMPARE(rooms.value.size(), 1);
    QCOMPARE(rooms.value.first().chatroomId, QStringLiteral("hall1"));
    QCOMPARE(rooms.value.first().subject, QStringLiteral("大厅"));

    QVERIFY(XmppFixture::await<MessagingChatroom>([&](QObject *c, MessagingClient::Then<MessagingChatroom> d) {
                a.client->joinChatroom(QStringLiteral("hall1"), c, d);
            }).ok());
    const MessagingResult<MessagingChatroom> again =
        XmppFixture::await<MessagingChatroom>([&](QObject *c, MessagingClient::Then<MessagingChatroom> d) {
            a.client->joinChatroom(QStringLiteral("hall1"), c, d);
        });
    // A second join by the same member fails as AlreadyInChatroom yet still returns the room's id
    // in the value.
    QCOMPARE(again.error->code, MessagingErrorCode::AlreadyInChatroom);
    QCOMPARE(again.value.chatroomId, QStringLiteral("hall1"));
    QVERIFY(XmppFixture::await<MessagingChatroom>([&](QObject *c, MessagingClient::Then<MessagingChatroom> d) {
                b.client->joinChatroom(QStringLiteral("hall1"), c, d);
            }).ok());
    // The first member is told once of the second's arrival, with the room and the name.
    QVERIFY(XmppFixture::waitUntil([&] { return a.log->count(QStringLiteral("chatroomMemberJoined")) == 1; }));
    QCOMPARE(a.log->events(QStringLiteral("chatroomMemberJoined")).first().args,
             (QVariantList{QStringLiteral("hall1"), b.name}));
    const MessagingResult<MessagingChatroom> details =
        XmppFixture::await<MessagingChatroom>([&](QObject *c, MessagingClient::Then<MessagingChatroom> d) {
            a.client->fetchChatroom(QStringLiteral("hall1"), c, d);
        });
    // The room's details read after the second join must include him.
    QVERIFY(details.value.occupants.contains(b.name));

    a.client->send(
        Message::make(QStringLiteral("hall1"), ChatType::Chatroom, MessageBody::forText(QStringLiteral("大家好"))));
    QVERIFY(XmppFixture::waitUntil([&] { return b.log->received.size() == 1; }));
    QCOMPARE(b.log->received.first().chatType, ChatType::Chatroom);
    QCOMPARE(b.log->received.first().groupSender, a.name);
    QVERIFY(!XmppFixture::awaitDone(
        [&](QObject *c, MessagingClient::Done d) { b.client->leaveChatroom(QStringLiteral("hall1"), c, d); }));
    // The second member's leaving is reported to the first.
    QVERIFY(XmppFixture::waitUntil([&] { return a.log->count(QStringLiteral("chatroomMemberLeft")) == 1; }));
}

// After a server restart, a persistent chatroom and a group are joined again and carry messages,
// and a temporary chatroom is reported left as destroyed.
void TstXmppGroups::roomsAfterReconnection()
{
    const std::unique_ptr<XmppConnection> admin = operatorConnection();
    QVERIFY(admin);
    QVERIFY(makeChatroom(*admin, QStringLiteral("hall2"), QStringLiteral("茶室"), true));
    // A room that lives only while the server runs: it is gone after the restart.
    QVERIFY(makeChatroom(*admin, QStringLiteral("hall3"), QStringLiteral("临时"), false));
    Member a = signedIn(QStringLiteral("ra"));
    Member b = signedIn(QStringLiteral("rb"));
    const MessagingResult<MessagingGroup> group = create(a, {b.name}, GroupStyle::PrivateOnlyOwnerInvite);
    QVERIFY(group.ok());
    QVERIFY(XmppFixture::waitUntil([&] { return inGroup(b, group.value.groupId); }));
    for (const QString &room : {QStringLiteral("hall2"), QStringLiteral("hall3")}) {
        QVERIFY(XmppFixture::await<MessagingChatroom>([&](QObject *c, MessagingClient::Then<MessagingChatroom> d) {
                    a.client->joinChatroom(room, c, d);
                }).ok());
    }
    QVERIFY(XmppFixture::await<MessagingChatroom>([&](QObject *c, MessagingClient::Then<MessagingChatroom> d) {
                b.client->joinChatroom(QStringLiteral("hall2"), c, d);
            }).ok());

    // Stopping the server drops every client; waiting for the first member's connection change
    // confirms it noticed.
    m_server->stop();
    QVERIFY(XmppFixture::waitUntil([&] { return a.log->count(QStringLiteral("connectionStateChanged")) == 1; }));
    // Logs are cleared so the counts below see only what happened after the stop.
    a.log->clear();
    b.log->clear();
    QVERIFY(m_server->start());
    // Reconnection may take up to a minute each.
    QVERIFY(XmppFixture::waitUntil([&] { return a.log->count(QStringLiteral("reconnected")) == 1; }, 60000));
    QVERIFY(XmppFixture::waitUntil([&] { return b.log->count(QStringLiteral("reconnected")) == 1; }, 60000));
    // The room that is gone is reported left; the others are joined again.
    QVERIFY(XmppFixture::waitUntil([&] { return a.log->count(QStringLiteral("leftChatroom")) == 1; }));
    // Only the temporary room is reported left, with reason Destroyed.
    QCOMPARE(a.log->events(QStringLiteral("leftChatroom")).first().args,
             (QVariantList{QStringLiteral("hall3"), int(LeaveReason::Destroyed)}));
    // A chatroom keeps nothing for those out of it, and the rooms are joined again one at a
    // time: B speaks once both are back in hall2, when the one who came first saw the other come.
    // Only a join seen after its side came back counts: one seen before the stop may still be
    // reported after it, and a text then beats the later member into the room.
    const auto sawTheOtherBack = [](const EventLog &log) {
        // The first reconnected event marks where the side came back; a join seen later in the log
        // is the other side rejoining. Example: "reconnected", "leftChatroom",
        // "chatroomMemberJoined" gives true.
        const QStringList names = log.names();
        const qsizetype back = names.indexOf(QStringLiteral("reconnected"));
        return back >= 0 && names.indexOf(QStringLiteral("chatroomMemberJoined"), back) >= 0;
    };
    // Either side seeing the other rejoin means both are in the room again.
    QVERIFY(XmppFixture::waitUntil([&] { return sawTheOtherBack(*a.log) || sawTheOtherBack(*b.log); }));
    b.client->send(Message::make(QStringLiteral("hall2"), ChatType::Chatroom, MessageBody::forText(QStringLiteral("还在吗"))));
    b.client->send(Message::make(group.value.groupId, ChatType::Group, MessageBody::forText(QStringLiteral("在群里"))));
    // The group's text comes live, or with the group's catch-up when A was still joining it.
    const auto arrived = [&] { return a.log->received + a.log->offline; };
    // What each side saw, for a run where a text stays away.
    const auto story = [&] {
        // Used only in the failure message, to show what arrived, how B's sends ended and each
        // side's events.
        QStringList all{QStringLiteral("arrived:")};
        for (const Message &message : arrived())
            all.append(message.bodies.value(0).text);
        all.append(QStringLiteral("| B's sends:"));
        for (const auto &[message, status] : std::as_const(b.log->sent))
            all.append(message.bodies.value(0).text + (status ? u'=' + status->description : QStringLiteral("=ok")));
        all << QStringLiteral("| A:") << a.log->names() << QStringLiteral("| B:") << b.log->names();
        return all.join(QLatin1Char(' '));
    };
    // Both texts must arrive, whichever way each came.
    QVERIFY2(XmppFixture::waitUntil([&] { return arrived().size() == 2; }), qPrintable(story()));
    // Each room passes its own text on: which of the two comes first is not theirs to agree on.
    QStringList texts;
    for (const Message &message : arrived()) {
        // Both texts are B's, whichever room delivered them.
        QCOMPARE(message.groupSender, b.name);
        texts.append((message.chatType == ChatType::Chatroom ? QStringLiteral("chatroom:") : QStringLiteral("group:")) +
                     message.bodies.first().text);
    }
    // Sorting removes the arrival order: "chatroom:" sorts before "group:".
    texts.sort();
    QCOMPARE(texts, (QStringList{QStringLiteral("chatroom:还在吗"), QStringLiteral("group:在群里")}));
    // The restart must not be reported as leaving the group.
    QCOMPARE(a.log->count(QStringLiteral("leftGroup")), 0);
}

// A chatroom join that never gets an answer times out by itself, while messages to others keep
// going and the message meant for the room is settled.
void TstXmppGroups::aSilentRoomFailsAlone()
{
    // A "room" that never answers a join: a buddy's address (its server answers what it is),
    // whose absent resource takes the join's presence without a word.
    Member silent = signedIn(QStringLiteral("mute"));
    // With the chat domain set to the user domain, a chatroom id becomes a user's address on the
    // same server.
    XmppSettings settings = m_server->settings();
    settings.chatDomain = settings.domain;
    // Built by hand instead of through signedIn, since this client needs the changed settings.
    Member a;
    a.name = XmppFixture::member(QStringLiteral("ra"));
    a.client = m_fixture->makeClient(a.name, settings);
    a.log = std::make_unique<EventLog>(a.client.get());
    QVERIFY(XmppFixture::signIn(*a.client, a.name));
    // Befriending makes the silent account's server answer for its address, so the join is not
    // refused outright.
    QVERIFY(XmppFixture::befriend(*a.client, *silent.client));
    Member b = signedIn(QStringLiteral("rb"));

    // The timeout warning is expected; QTest fails the test if this exact message is not emitted.
    QTest::ignoreMessage(QtWarningMsg, "a room did not answer the join in time");
    std::optional<MessagingResult<MessagingChatroom>> joined;
    QObject context;
    // joined stays empty until the join's callback runs, whether on success or on error.
    a.client->joinChatroom(silent.name, &context,
                           [&joined](const MessagingResult<MessagingChatroom> &result) { joined = result; });
    // What is sent to the room waits for the join; what goes elsewhere does not.
    const Message toRoom =
        a.client->send(Message::make(silent.name, ChatType::Chatroom, MessageBody::forText(QStringLiteral("有人吗"))));
    a.client->send(Message::make(b.name, ChatType::Single, MessageBody::forText(QStringLiteral("先到"))));
    // Stops at whichever comes first, so the next two checks prove B's message arrived while the
    // join was still pending.
    QVERIFY(XmppFixture::waitUntil([&] { return b.log->received.size() == 1 || joined.has_value(); }));
    QCOMPARE(b.log->received.size(), 1);
    QVERIFY(!joined.has_value());
    QVERIFY(XmppFixture::waitUntil([&] { return joined.has_value(); }));
    // The join ends with a Timeout error rather than hanging.
    QCOMPARE(joined->error->code, MessagingErrorCode::Timeout);
    QVERIFY(XmppFixture::waitUntil([&] {
        // The room's message must leave the Delivering state once the join has failed.
        const std::optional<Message> stored = a.client->message(toRoom.messageId);
        return stored && stored->deliveryState != DeliveryState::Delivering;
    }));
    // The silent account never got it as a room message.
    QCOMPARE(silent.log->received.size(), 0);
}

// A screen closed before the server answers its request hears nothing of it, while one still
// open does.
void TstXmppGroups::aClosedScreenIsNotAnswered_data()
{
    // Each row pairs a preparation, empty when nothing is needed, with one request whose answer
    // the screen must not hear once closed.
    QTest::addColumn<Prepare>("prepare");
    QTest::addColumn<Request>("request");
    // Builds a preparation that creates a group of the given style in the owner's name, failing
    // when no id comes back.
    const auto group = [](GroupStyle style) {
        return [style](Closing &s) {
            s.groupId = create(s.owner, {}, style).value.groupId;
            return !s.groupId.isEmpty();
        };
    };
    // Moves the asker to the guest, so the request comes from a non-owner who finds or joins the
    // owner's open group.
    const Prepare guestOfOpenGroup = [this, group](Closing &s) {
        s.guest = signedIn(QStringLiteral("guest"));
        s.asker = s.guest.client.get();
        return group(GroupStyle::PublicOpenJoin)(s);
    };
    // The operator's connection is stored in the Closing so the chatroom's maker stays signed in
    // while the request runs.
    const Prepare chatroom = [this](Closing &s) {
        s.admin = operatorConnection();
        s.chatroomId = XmppFixture::member(QStringLiteral("hall"));
        return s.admin && makeChatroom(*s.admin, s.chatroomId, QStringLiteral("牌室"), true);
    };
    // No preparation: the test skips it and the owner creates a group of his own.
    QTest::newRow("group created") << Prepare() << Request([](Closing &s, QObject *c, std::function<void()> ran) {
        GroupDraft draft;
        draft.subject = QStringLiteral("周末掼蛋");
        s.asker->createGroup(draft, c, [ran](const auto &) { ran(); });
    });
    QTest::newRow("group fetched") << Prepare(group(GroupStyle::PrivateOnlyOwnerInvite))
                                   << Request([](Closing &s, QObject *c, std::function<void()> ran) {
                                          s.asker->fetchGroup(s.groupId, c, [ran](const auto &) { ran(); });
                                      });
    // The guest is signed in but not invited; the request itself invites him.
    QTest::newRow("member invited") << Prepare([this, group](Closing &s) {
        s.guest = signedIn(QStringLiteral("guest"));
        return group(GroupStyle::PrivateOnlyOwnerInvite)(s);
    }) << Request([](Closing &s, QObject *c, std::function<void()> ran) {
        s.asker->changeOccupants(s.groupId, MessagingClient::OccupantChange::Add, {s.guest.name}, {}, c,
                                 [ran](const auto &) { ran(); });
    });
    QTest::newRow("subject set") << Prepare(group(GroupStyle::PrivateOnlyOwnerInvite))
                                 << Request([](Closing &s, QObject *c, std::function<void()> ran) {
                                        s.asker->setGroupSubject(s.groupId, QStringLiteral("周六掼蛋"), c,
                                                                 [ran](const auto &) { ran(); });
                                    });
    // Each screen dissolves a group of its own: a room gone answers no more (ejabberd's).
    QTest::newRow("group dissolved") << Prepare([group](Closing &s) {
        if (!group(GroupStyle::PrivateOnlyOwnerInvite)(s))
            return false;
        // The first group moves to nextGroupId and groupId is cleared, so the second create fills
        // groupId again.
        s.nextGroupId = std::exchange(s.groupId, {});
        return group(GroupStyle::PrivateOnlyOwnerInvite)(s);
    }) << Request([](Closing &s, QObject *c, std::function<void()> ran) {
        // Dissolves groupId and puts nextGroupId in its place: with groups G1 and G2 prepared, the
        // first request dissolves G2 and a second dissolves G1.
        s.asker->leaveGroup(std::exchange(s.groupId, s.nextGroupId), true, c, [ran](const auto &) { ran(); });
    });
    // The group and a pending application come from applied; the request grants it.
    QTest::newRow("application granted") << Prepare([this](Closing &s) {
        s.guest = signedIn(QStringLiteral("guest"));
        s.groupId = applied(s.owner, s.guest);
        return !s.groupId.isEmpty();
    }) << Request([](Closing &s, QObject *c, std::function<void()> ran) {
        s.asker->answerJoinApplication(s.groupId, s.guest.name, true, {}, c, [ran](const auto &) { ran(); });
    });
    // Shared with the next row: both prepare an open group and ask as the guest.
    QTest::newRow("public group found") << guestOfOpenGroup
                                        << Request([](Closing &s, QObject *c, std::function<void()> ran) {
                                               s.asker->findPublicGroup(s.groupId, c, [ran](const auto &) { ran(); });
                                           });
    QTest::newRow("public group joined") << guestOfOpenGroup
                                         << Request([](Closing &s, QObject *c, std::function<void()> ran) {
                                                s.asker->joinPublicGroup(s.groupId, c, [ran](const auto &) { ran(); });
                                            });
    // The owner asks; only the chatroom needs preparing.
    QTest::newRow("chatroom list") << chatroom << Request([](Closing &s, QObject *c, std::function<void()> ran) {
        s.asker->fetchChatrooms(c, [ran](const auto &) { ran(); });
    });
    QTest::newRow("chatroom fetched") << chatroom << Request([](Closing &s, QObject *c, std::function<void()> ran) {
        s.asker->fetchChatroom(s.chatroomId, c, [ran](const auto &) { ran(); });
    });
    QTest::newRow("chatroom joined") << chatroom << Request([](Closing &s, QObject *c, std::function<void()> ran) {
        s.asker->joinChatroom(s.chatroomId, c, [ran](const auto &) { ran(); });
    });
}

// Prepares the row's state, then hands its request to the fixture, which checks that the request
// answers only a screen still open.
void TstXmppGroups::aClosedScreenIsNotAnswered()
{
    QFETCH(Prepare, prepare);
    QFETCH(Request, request);
    Closing s;
    // The owner is signed in before preparation, and is the asker unless the preparation changes
    // it.
    s.owner = signedIn(QStringLiteral("shut"));
    s.asker = s.owner.client.get();
    // An empty preparation passes; otherwise its failure stops the row before any request is sent.
    QVERIFY(!prepare || prepare(s));
    // The request is given the fixture's context and callback, which it passes to the client call
    // it makes.
    QVERIFY(XmppFixture::answersOnlyTheOpenScreen(
        *s.asker, [&](QObject *c, std::function<void()> ran) { request(s, c, std::move(ran)); }));
}

// Runs the tests with a non-GUI application object, enough for the event loop and networking they
// use.
QTEST_GUILESS_MAIN(TstXmppGroups)
#include "tst_xmppgroups.moc"
