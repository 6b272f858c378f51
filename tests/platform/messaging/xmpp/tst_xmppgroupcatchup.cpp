// What a member's app catches up of his groups at sign-in, from a real Prosody: invitations acted
// on in an earlier session, one that came while it was closed into a room that will not have
// him, and the messages and invitations of the time he was away.
#include "tests/platform/messaging/xmpp/GroupTestCase.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlDatabase>
#include <QSqlQuery>

class TstXmppGroupCatchUp : public GroupTestCase {
    Q_OBJECT
private Q_SLOTS:
    void anInvitationIsActedOnOnce_data();
    void anInvitationIsActedOnOnce();
    void aRefusedInvitationNamesTheGroup_data();
    void aRefusedInvitationNamesTheGroup();
    void absentMemberCatchesUp();

private:
    // Rewrites the closed store `file` as the former version kept the notices handled: one list
    // of "<sender>/<id>" in a setting.
    static bool keepNoticesAsFormerly(const QString &file);
};

bool TstXmppGroupCatchUp::keepNoticesAsFormerly(const QString &file)
{
    bool done = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("former-store"));
        db.setDatabaseName(file);
        QSqlQuery q(db);
        QJsonArray list;
        if (db.open() && q.exec(QStringLiteral("SELECT sender, key FROM notice ORDER BY seq"))) {
            while (q.next())
                list.append(q.value(0).toString() + QLatin1Char('/') + q.value(1).toString());
        }
        // A setting's value is kept as the one item of an array.
        QJsonArray value;
        value.append(list);
        q.prepare(QStringLiteral("INSERT OR REPLACE INTO setting(key, value) VALUES('xmpp.group.notices', ?)"));
        q.addBindValue(QString::fromUtf8(QJsonDocument(value).toJson(QJsonDocument::Compact)));
        done = !list.isEmpty() && q.exec() && q.exec(QStringLiteral("DROP TABLE notice")) &&
            q.exec(QStringLiteral("PRAGMA user_version = 1"));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("former-store"));
    return done;
}

void TstXmppGroupCatchUp::anInvitationIsActedOnOnce_data()
{
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<bool>("formerly"); // the store as the former version kept what was handled
    QTest::newRow("joined, left since") << "left" << false;
    QTest::newRow("joined, left since, kept as formerly") << "left" << true;
    QTest::newRow("joined, declined") << "declined" << false;
    QTest::newRow("given up, the room opened since") << "given up" << false;
}

// The next sign-in's catch-up reads again what came live: an invitation acted on in an earlier
// session (followed, or given up after the room stayed locked for the tries of about a minute)
// is not acted on again, whatever became of the group since, and a decline is told its inviter
// once. A new invitation is acted on. A store of the former version's, which kept them all in
// one setting, has them moved, acted on no more.
void TstXmppGroupCatchUp::anInvitationIsActedOnOnce()
{
    QFETCH(QString, outcome);
    QFETCH(bool, formerly);
    const bool givenUp = outcome == QLatin1String("given up");
    if (givenUp && ProsodyServer::isEjabberd())
        QSKIP("ejabberd opens a room its maker has not configured: an invitation to it is followed at once");
    Member member = signedIn(QStringLiteral("once"));
    LogLines lines;
    Member owner;
    std::unique_ptr<XmppConnection> maker;
    // An open group lets the member in again at once; a private one would turn him away.
    const GroupStyle style = outcome == QLatin1String("left") ? GroupStyle::PublicOpenJoin : GroupStyle::PrivateOnlyOwnerInvite;
    QString first;
    if (givenUp) {
        maker = otherClient(QStringLiteral("dino"), QStringLiteral("dino"));
        QVERIFY(maker);
        first = XmppFixture::member(QStringLiteral("locked"));
        QVERIFY(enterRoom(*maker, first));
        invite(*maker, first, member.name);
        QVERIFY(XmppFixture::waitUntil([&] { return member.log->count(QStringLiteral("joinedGroupByInvitation")) == 1; },
                                       120000));
        // Told which group, after the room's answer to each try.
        QCOMPARE(member.log->events(QStringLiteral("joinedGroupByInvitation")).first().args,
                 (QVariantList{first, QStringLiteral("the group is not open yet")}));
        QCOMPARE(lines.count(QStringLiteral("gave up an invitation: its group's room still refuses the join: \"item-not-found\"")), 1);
        // The room opens; its maker, its owner, is in it.
        QVERIFY(configureRoom(*maker, Jid::make(first, m_server->settings().groups()),
                              {{QStringLiteral("muc#roomconfig_roomname"), QStringLiteral("周末掼蛋")}}));
    } else {
        owner = signedIn(QStringLiteral("host"));
        const MessagingResult<MessagingGroup> created = create(owner, {member.name}, style);
        QVERIFY(created.ok());
        first = created.value.groupId;
        QVERIFY(XmppFixture::waitUntil([&] { return inGroup(member, first); }));
        QVERIFY(!XmppFixture::awaitDone([&](QObject *c, MessagingClient::Done d) {
            if (style == GroupStyle::PublicOpenJoin)
                member.client->leaveGroup(first, false, c, d);
            else
                member.client->declineGroupInvitation(first, owner.name, QStringLiteral("不去了"), c, d);
        }));
        QVERIFY(!inGroup(member, first));
        if (style != GroupStyle::PublicOpenJoin) {
            // The owner is told who declined and why, though the member had gone in on the invitation.
            QVERIFY(XmppFixture::waitUntil([&] { return owner.log->count(QStringLiteral("groupInvitationDeclined")) == 1; }));
            QCOMPARE(owner.log->events(QStringLiteral("groupInvitationDeclined")).first().args,
                     (QVariantList{first, member.name, QStringLiteral("不去了")}));
        }
    }
    quit(member);
    if (formerly)
        QVERIFY(keepNoticesAsFormerly(m_fixture->storeFile(member.name, member.name)));

    // While the app is closed a new invitation comes, which the archive holds after the first.
    QString second;
    if (givenUp) {
        second = XmppFixture::member(QStringLiteral("open"));
        QVERIFY(enterRoom(*maker, second));
        QVERIFY(configureRoom(*maker, Jid::make(second, m_server->settings().groups()),
                              {{QStringLiteral("muc#roomconfig_roomname"), QStringLiteral("周六掼蛋")}}));
        invite(*maker, second, member.name);
    } else {
        const MessagingResult<MessagingGroup> created =
            create(owner, {member.name}, style, QStringLiteral("周六掼蛋"));
        QVERIFY(created.ok());
        second = created.value.groupId;
    }
    start(member);
    QVERIFY(XmppFixture::waitUntil([&] { return inGroup(member, second); }));
    XmppFixture::settle(*member.client);
    QVERIFY(!inGroup(member, first));
    QCOMPARE(member.log->count(QStringLiteral("joinedGroupByInvitation")), 1);
    QCOMPARE(member.log->events(QStringLiteral("joinedGroupByInvitation")).first().args, (QVariantList{second, QString()}));
    QCOMPARE(lines.count(QStringLiteral("does not run the group")), 0);
    QCOMPARE(lines.count(QStringLiteral("turned the member away")), 0);
    QCOMPARE(lines.count(QStringLiteral("handled group notices into their table")), formerly ? 1 : 0);
    if (outcome != QLatin1String("declined"))
        return;
    // The owner was told of the decline once: not again when his app starts again.
    quit(owner);
    start(owner);
    XmppFixture::settle(*owner.client);
    QCOMPARE(owner.log->count(QStringLiteral("groupInvitationDeclined")), 0);
}

void TstXmppGroupCatchUp::aRefusedInvitationNamesTheGroup_data()
{
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<QString>("answer"); // the room's, in the log
    QTest::addColumn<QString>("reason"); // the member's
    QTest::newRow("made members-only after the invitation")
        << "members only" << "registration-required" << "the group admits its members only";
    QTest::newRow("the member banned") << "ban" << "forbidden" << "you are banned from the group";
}

// An invitation into a room that will not have the member tells him which group and why; the
// room keeping its lists from him says nothing against the inviter.
void TstXmppGroupCatchUp::aRefusedInvitationNamesTheGroup()
{
    QFETCH(QString, refusal);
    QFETCH(QString, answer);
    QFETCH(QString, reason);
    Member owner = signedIn(QStringLiteral("boss"));
    Member member = signedIn(QStringLiteral("asked"));
    quit(member);
    const MessagingResult<MessagingGroup> created = create(owner, {}, GroupStyle::PublicOpenJoin);
    QVERIFY(created.ok());
    const QString id = created.value.groupId;
    if (refusal == QLatin1String("ban")) {
        QVERIFY(XmppFixture::await<MessagingGroup>([&](QObject *c, MessagingClient::Then<MessagingGroup> d) {
                    owner.client->changeOccupants(id, MessagingClient::OccupantChange::Ban, {member.name}, {}, c, d);
                }).ok());
    }
    QVERIFY(XmppFixture::await<MessagingGroup>([&](QObject *c, MessagingClient::Then<MessagingGroup> d) {
                owner.client->changeOccupants(id, MessagingClient::OccupantChange::Add, {member.name}, {}, c, d);
            }).ok());
    if (refusal == QLatin1String("members only")) {
        // The owner's other client: the app makes no group members-only once made.
        const std::unique_ptr<XmppConnection> desk = connectionOf(owner.name, QStringLiteral("desk"));
        QVERIFY(desk);
        QVERIFY(configureRoom(*desk, Jid::make(id, m_server->settings().groups()),
                              {{QStringLiteral("muc#roomconfig_membersonly"), QStringLiteral("1")}}));
    }
    LogLines lines;
    // The app starts again: what it is told names the group.
    member.client = m_fixture->makeClient(member.name);
    member.log = std::make_unique<EventLog>(member.client.get());
    QStringList told;
    connect(member.client.get(), &MessagingClient::joinedGroupByInvitation, member.client.get(),
            [&told](const MessagingGroup &group, const MessagingStatus &error) {
                told << group.groupId << group.subject << (error ? error->description : QString());
            });
    QVERIFY(XmppFixture::signIn(*member.client, member.name));
    QVERIFY(XmppFixture::waitUntil([&] { return !told.isEmpty(); }));
    QCOMPARE(told, (QStringList{id, QStringLiteral("周末掼蛋"), reason}));
    QVERIFY(!inGroup(member, id));
    QCOMPARE(lines.count(QStringLiteral("an invitation's room turned the member away: \"%1\"").arg(answer)), 1);
    QCOMPARE(lines.count(QStringLiteral("does not run the group")), 0);
}

void TstXmppGroupCatchUp::absentMemberCatchesUp()
{
    Member owner = signedIn(QStringLiteral("keep"));
    Member away = signedIn(QStringLiteral("away"));
    const MessagingResult<MessagingGroup> created = create(owner, {away.name}, GroupStyle::PrivateMemberCanInvite);
    QVERIFY(created.ok());
    const QString id = created.value.groupId;
    QVERIFY(XmppFixture::waitUntil([&] { return inGroup(away, id); }));
    away.client.reset();

    // While away: three messages, and an invitation to another group.
    QStringList ids;
    for (int i = 0; i < 3; ++i)
        ids.append(
            owner.client->send(Message::make(id, ChatType::Group, MessageBody::forText(QString::number(i)))).messageId);
    QVERIFY(XmppFixture::waitUntil([&] { return owner.log->sent.size() == 3; }));
    const MessagingResult<MessagingGroup> second =
        create(owner, {away.name}, GroupStyle::PrivateOnlyOwnerInvite, QStringLiteral("second"));
    QVERIFY(second.ok());

    auto back = m_fixture->makeClient(away.name);
    EventLog log(back.get());
    QVERIFY(XmppFixture::signIn(*back, away.name));
    QVERIFY(XmppFixture::waitUntil([&] { return log.offline.size() == 3; }));
    QStringList arrived;
    for (const Message &message : std::as_const(log.offline))
        arrived.append(message.messageId);
    QCOMPARE(arrived, ids);
    QVERIFY(XmppFixture::waitUntil([&] { return log.count(QStringLiteral("joinedGroupByInvitation")) == 1; }));
    QCOMPARE(back->groups().size(), 2);
}

QTEST_GUILESS_MAIN(TstXmppGroupCatchUp)
#include "tst_xmppgroupcatchup.moc"
