/*
 * Exercises the messaging client's account lifecycle against an embedded server: failed logins,
 * provisioning, logoff, auto-login after a restart, persistence of the local store and settings,
 * takeover by another device, deletion on the server, reconnection, and the seeded sample data.
 * QTest calls init() before each test function and data row, and that gives the run a fresh
 * harness holding kMember and kFriend. cleanup() destroys it afterwards. A restart is simulated by
 * destroying a client at the end of an inner scope and making another with the same device name,
 * which the tests expect to see the first client's stored data. The tests expect completions to
 * arrive only after MessagingHarness::settle(), so each one issues requests, settles, then asserts
 * on completions and EventLog records.
 */
#include "tests/platform/messaging/MessagingHarness.h"
#include "tests/support/TestMembers.h"

#include "platform/foundation/BuildSettings.h"
#include "platform/messaging/SampleMessagingData.h"
#include "platform/net/PasswordHash.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

namespace {
using TestMembers::kMember;
using TestMembers::kFriend;
} // namespace

// Qt Test fixture; each `_data` slot fills the rows for the test slot of the same name.
class TstMessagingAccount : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void loginFailure_data();
    void loginFailure();
    void provisioning_data();
    void provisioning();
    void logoff_data();
    void logoff();
    void autoLoginAcrossRestart_data();
    void autoLoginAcrossRestart();
    void storeSurvivesRestart();
    void accountsKeepTheirRounds();
    void loggedInElsewhere();
    void removedFromServer();
    void reconnectionDeliversWhatWaited();
    void settingsSurviveRestart();
    void completionDroppedWithItsContext();
    void sampleRunSignsIn();
    void sampleGroupsSeededOnce_data();
    void sampleGroupsSeededOnce();

private:
    // Recreated in init and dropped in cleanup, so server accounts and client stores never carry
    // over between tests or rows.
    std::unique_ptr<MessagingHarness> m_harness;
};

void TstMessagingAccount::init()
{
    m_harness = std::make_unique<MessagingHarness>();
    // Both fixed members exist on the server from the start; storeSurvivesRestart adds a third
    // account itself when it needs one.
    m_harness->addAccounts({kMember, kFriend});
}

void TstMessagingAccount::cleanup()
{
    // Tests hold their clients in locals, so those are gone before this reset ends the harness.
    m_harness.reset();
}

void TstMessagingAccount::loginFailure_data()
{
    QTest::addColumn<QString>("username");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("serverRefuses");
    QTest::addColumn<int>("code");

    // A bad password and an unknown name both give AuthenticationFailed, so the caller gets the
    // same answer either way; an injected server failure reaches the caller with its own Network
    // code.
    QTest::newRow("wrong password") << kMember << "wrong" << false << int(MessagingErrorCode::AuthenticationFailed);
    QTest::newRow("unknown account") << "13900000000" << MessagingHarness::Password << false
                                     << int(MessagingErrorCode::AuthenticationFailed);
    QTest::newRow("server refuses") << kMember << MessagingHarness::Password << true
                                    << int(MessagingErrorCode::Network);
}

void TstMessagingAccount::loginFailure()
{
    QFETCH(QString, username);
    QFETCH(QString, password);
    QFETCH(bool, serverRefuses);
    QFETCH(int, code);
    // Arms the server to fail the next login request with a Network error, which the row expects
    // to reach the callback unchanged.
    if (serverRefuses)
        m_harness->server().failNext(QStringLiteral("login"),
                                     MessagingError{MessagingErrorCode::Network, QStringLiteral("down")});
    auto client = m_harness->makeClient(QStringLiteral("phone"));
    EventLog log(client.get());

    MessagingStatus answer;
    bool answered = false;
    // The client itself is the completion context, so the callback lives as long as the client; it
    // records the error and checks that a failed result carries no LoginInfo.
    client->login(username, password, client.get(), [&](const MessagingResult<LoginInfo> &result) {
        answered = true;
        answer = result.error;
        QVERIFY(result.value.isEmpty());
    });
    // The completion must not run inside login() itself; it is only expected once settle() has
    // run.
    QVERIFY(!answered);
    MessagingHarness::settle();

    QVERIFY(answered);
    QVERIFY(answer);
    QCOMPARE(answer->number(), code);
    // A failed login still emits loginFinished, once and alone, and leaves no login info or
    // conversations behind.
    QCOMPARE(log.names(), QStringList{QStringLiteral("loginFinished")});
    QVERIFY(client->loginInfo().isEmpty());
    QVERIFY(client->conversations().isEmpty());
}

void TstMessagingAccount::provisioning_data()
{
    QTest::addColumn<QString>("username");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("refused"); // the server is told to refuse it
    QTest::addColumn<int>("code");     // 0: provisioned
    QTest::addColumn<bool>("otherSessionResumes");

    const QString same = QLatin1String(MessagingHarness::Password);
    // The last column says whether the tablet session stored earlier still resumes: only a changed
    // password for kMember ends it. A new account, the same password or a failed request leave it
    // alone.
    QTest::newRow("new account") << "13900000000" << "abc123" << false << 0 << true;
    QTest::newRow("same password") << kMember << same << false << 0 << true;
    QTest::newRow("new password") << kMember << "abc123" << false << 0 << false;
    QTest::newRow("no password") << kMember << "" << false << int(MessagingErrorCode::InvalidArgument) << true;
    QTest::newRow("no name") << "" << "abc123" << false << int(MessagingErrorCode::InvalidArgument) << true;
    QTest::newRow("server refuses") << kMember << "abc123" << true << int(MessagingErrorCode::Network) << true;
}

// The account is there with the password afterwards, signed out or not; a new password ends
// the stored sessions of other devices.
void TstMessagingAccount::provisioning()
{
    QFETCH(QString, username);
    QFETCH(QString, password);
    QFETCH(bool, refused);
    QFETCH(int, code);
    QFETCH(bool, otherSessionResumes);
    {
        // The tablet signs in with auto-login on and is destroyed at the end of the block, leaving
        // a stored kMember session for the later block to resume.
        auto tablet = m_harness->makeClient(QStringLiteral("tablet"));
        QVERIFY(MessagingHarness::signIn(*tablet, kMember));
        tablet->setAutoLoginEnabled(true);
    }
    if (refused)
        m_harness->server().failNext(QStringLiteral("provisionAccount"),
                                     MessagingError{MessagingErrorCode::Network, QStringLiteral("down")});

    auto phone = m_harness->makeClient(QStringLiteral("phone"));
    EventLog log(phone.get());
    // awaitDone gives the call a context and a completion and returns the status passed to it; an
    // empty status means success and maps to 0 here, matching the row's code.
    const MessagingStatus status =
        log.awaitDone([&](QObject *context, MessagingClient::Done done) { phone->provisionAccount(username, password, context, done); });
    QCOMPARE(status ? status->number() : 0, code);
    // Provisioning signs nobody in by itself.
    QCOMPARE(log.count(QStringLiteral("loginFinished")), 0);
    QVERIFY(phone->loginInfo().isEmpty());
    {
        // A new tablet client resumes the stored session; it should come back as kMember only if
        // provisioning kept that session valid.
        auto tablet = m_harness->makeClient(QStringLiteral("tablet"));
        tablet->resumeSession();
        MessagingHarness::settle();
        QCOMPARE(tablet->loginInfo().username, otherSessionResumes ? kMember : QString());
    }
    // Successful rows then prove the provisioned password works by signing in with it on the
    // phone.
    if (!code) {
        bool signedIn = false;
        phone->login(username, password, phone.get(), [&signedIn](const MessagingResult<LoginInfo> &result) { signedIn = result.ok(); });
        MessagingHarness::settle();
        QVERIFY(signedIn);
    }
}

void TstMessagingAccount::logoff_data()
{
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<int>("code");
    // Logoff is checked with a live session and with nobody signed in.
    QTest::newRow("signed in") << true << 0;
    // Nobody signed in answers 1002, which the screens count as logged off.
    QTest::newRow("signed out") << false << int(MessagingErrorCode::NotLoggedIn);
}

void TstMessagingAccount::logoff()
{
    QFETCH(bool, signedIn);
    QFETCH(int, code);
    auto client = m_harness->makeClient(QStringLiteral("phone"));
    if (signedIn) {
        QVERIFY(MessagingHarness::signIn(*client, kMember));
        // Auto-login is switched on so the test can see logoff turn it off.
        client->setAutoLoginEnabled(true);
    }

    int answer = -1;
    // Whether logoff succeeds or answers NotLoggedIn, login info, the auto-login flag and the
    // buddy list must all end up cleared.
    client->logoff(true, client.get(),
                   [&answer](const MessagingStatus &error) { answer = error ? error->number() : 0; });
    MessagingHarness::settle();

    QCOMPARE(answer, code);
    QVERIFY(client->loginInfo().isEmpty());
    QVERIFY(!client->isAutoLoginEnabled());
    QVERIFY(client->buddies().isEmpty());
}

void TstMessagingAccount::autoLoginAcrossRestart_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<bool>("flag");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QString>("signedIn");

    // `before` picks what happens between the two phone clients; `events` lists the auto-login
    // signals expected from resumeSession; `signedIn` is the username expected afterwards, empty
    // when resuming must fail.
    QTest::newRow("left on") << "restart" << true
                             << QStringList{QStringLiteral("autoLoginStarted"), QStringLiteral("autoLoginFinished")}
                             << kMember;
    QTest::newRow("logged off") << "logoff" << false << QStringList() << QString();
    QTest::newRow("signed in elsewhere meanwhile")
        << "elsewhere" << true << QStringList{QStringLiteral("autoLoginStarted"), QStringLiteral("autoLoginFinished")}
        << QString();
}

void TstMessagingAccount::autoLoginAcrossRestart()
{
    QFETCH(QString, before);
    QFETCH(bool, flag);
    QFETCH(QStringList, events);
    QFETCH(QString, signedIn);
    {
        // First run: sign in and enable auto-login, optionally log off, then the client is
        // destroyed as the scope ends.
        auto client = m_harness->makeClient(QStringLiteral("phone"));
        QVERIFY(MessagingHarness::signIn(*client, kMember));
        client->setAutoLoginEnabled(true);
        if (before == QLatin1String("logoff")) {
            // No completion is needed; only the effect on the stored session and flag matters.
            client->logoff(true, client.get(), {});
            MessagingHarness::settle();
        }
    }
    // A tablet signing in as kMember while the phone is closed leaves the phone's flag set but its
    // stored session no longer valid.
    if (before == QLatin1String("elsewhere")) {
        auto other = m_harness->makeClient(QStringLiteral("tablet"));
        QVERIFY(MessagingHarness::signIn(*other, kMember));
    }

    // Same device name as the first client, so the flag check that follows reads what that client
    // stored.
    auto restarted = m_harness->makeClient(QStringLiteral("phone"));
    EventLog log(restarted.get());
    QCOMPARE(restarted->isAutoLoginEnabled(), flag);
    restarted->resumeSession();
    MessagingHarness::settle();

    QStringList seen = log.names();
    // Only the expected auto-login names and loginFinished are kept. Other signals then do not
    // matter, but a loginFinished the row does not list makes the comparison fail.
    seen.removeIf(
        [&events](const QString &name) { return !events.contains(name) && name != QLatin1String("loginFinished"); });
    QCOMPARE(seen, events);
    QCOMPARE(restarted->loginInfo().username, signedIn);
    if (!signedIn.isEmpty()) {
        // Argument 1 of autoLoginFinished is the error number; 0 means the resumed session held.
        QCOMPARE(log.events(QStringLiteral("autoLoginFinished")).first().args.at(1).toInt(), 0);
        QCOMPARE(restarted->connectionState(), ConnectionState::Connected);
    } else if (!events.isEmpty()) {
        // A session that no longer holds ends auto-login.
        QVERIFY(log.events(QStringLiteral("autoLoginFinished")).first().args.at(1).toInt() != 0);
        QVERIFY(!restarted->isAutoLoginEnabled());
    }
}

void TstMessagingAccount::storeSurvivesRestart()
{
    const QString third = QStringLiteral("13800000002");
    m_harness->addAccounts({third});
    RemotePeer peer = m_harness->peer(kFriend);
    GroupDraft draft;
    draft.subject = QStringLiteral("牌友群");
    draft.invitees = {kMember, third};
    // kFriend makes a group with kMember and a third account, plus a chatroom it joins. The member
    // joins the room from the client below, so single, group and chatroom conversations all exist.
    const QString group = peer.createGroup(draft).value.groupId;
    const QString room = m_harness->server().createChatroom(kFriend, QStringLiteral("聊天室"), {}, 100);
    QVERIFY(peer.joinChatroom(room).ok());

    QList<Conversation> conversations;
    QList<Message> single;
    {
        // First run: receive two single messages and one group and one room message, send a reply,
        // mark the first single message read, and set an ext value on the group. It then snapshots
        // conversations and single-chat history before the client is destroyed.
        auto client = m_harness->makeClient(QStringLiteral("phone"));
        QVERIFY(MessagingHarness::signIn(*client, kMember));
        client->joinChatroom(room, client.get(), {});
        MessagingHarness::settle();
        const QString first = peer.send(kMember, ChatType::Single, MessageBody::forText(QStringLiteral("one")));
        peer.send(kMember, ChatType::Single, MessageBody::forText(QStringLiteral("two")));
        peer.send(group, ChatType::Group, MessageBody::forText(QStringLiteral("group")));
        peer.send(room, ChatType::Chatroom, MessageBody::forText(QStringLiteral("room")));
        MessagingHarness::settle();
        client->send(Message::make(kFriend, ChatType::Single, MessageBody::forText(QStringLiteral("reply"))));
        client->markRead(kFriend, first);
        client->setConversationExt(group, {{QStringLiteral("groupSubject"), QStringLiteral("牌友群")}});
        MessagingHarness::settle();
        conversations = client->conversations();
        // The int64 maximum as the time bound with a limit of 20 fetches the newest page, which
        // holds all three single messages here.
        single = client->messagesBefore(kFriend, std::numeric_limits<qint64>::max(), 20);
    }
    // Three conversations (single, group, chatroom) and three single messages: the two received
    // plus the reply.
    QCOMPARE(conversations.size(), 3);
    QCOMPARE(single.size(), 3);

    auto reopened = m_harness->makeClient(QStringLiteral("phone"));
    QVERIFY(MessagingHarness::signIn(*reopened, kMember));
    // The reopened client must compare equal to the snapshot, so read state, unread counts and ext
    // values came through the restart intact.
    QCOMPARE(reopened->conversations(), conversations);
    QCOMPARE(reopened->messagesBefore(kFriend, std::numeric_limits<qint64>::max(), 20), single);
    int unread = 0;
    for (const Conversation &conversation : reopened->conversations())
        unread += conversation.unreadCount;
    // Four messages were received and the first single one was marked read, which leaves 3; the
    // member's own reply adds no unread.
    QCOMPARE(unread, 3);
}

void TstMessagingAccount::accountsKeepTheirRounds()
{
    // A store from before the accounts named their rounds: its hashes took 10,000.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("server.sqlite"));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("former"));
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery query(db);
        // The hand-made table has no column for rounds, so the server must verify kMember with the
        // count stated above.
        QVERIFY(query.exec(QStringLiteral("CREATE TABLE account(username TEXT PRIMARY KEY, salt BLOB NOT NULL, "
                                          "hash BLOB NOT NULL, token_hash BLOB)")));
        QVERIFY(query.prepare(QStringLiteral("INSERT INTO account(username, salt, hash) VALUES(?, ?, ?)")));
        const QByteArray salt("0123456789abcdef");
        query.addBindValue(kMember);
        query.addBindValue(salt);
        query.addBindValue(PasswordHash::derive(QStringLiteral("former"), salt, 10000, 32));
        QVERIFY(query.exec());
    }
    // The connection objects end with the scope above; only then can the named connection be
    // removed without Qt reporting it still in use, and the server opens the file itself.
    QSqlDatabase::removeDatabase(QStringLiteral("former"));

    EmbeddedServer server(path);
    // kFriend is created under 3 rounds and the setting then changes to 5. kFriend's login passes
    // only if the count used at creation stays with the account rather than being read from the
    // current setting.
    BuildSettings::setValue(QStringLiteral("PasswordRounds"), QStringLiteral("3"));
    // createAccount returns an error status, so a false status means success; provisionAccount
    // below follows the same rule.
    QVERIFY(!server.createAccount(kFriend, QStringLiteral("later")));
    BuildSettings::setValue(QStringLiteral("PasswordRounds"), QStringLiteral("5"));
    QVERIFY(server.login(kMember, QStringLiteral("former")).ok());
    QVERIFY(!server.login(kMember, QStringLiteral("later")).ok());
    QVERIFY(server.login(kFriend, QStringLiteral("later")).ok());
    QVERIFY(!server.login(kFriend, QStringLiteral("former")).ok());
    // A new password takes the rounds in force.
    QVERIFY(!server.provisionAccount(kMember, QStringLiteral("newer")));
    QVERIFY(server.login(kMember, QStringLiteral("newer")).ok());
    QVERIFY(!server.login(kMember, QStringLiteral("former")).ok());
    // BuildSettings is set through static calls outside the harness, so it is reset here to keep
    // these round counts out of later tests.
    BuildSettings::reset();
}

void TstMessagingAccount::loggedInElsewhere()
{
    auto phone = m_harness->makeClient(QStringLiteral("phone"));
    QVERIFY(MessagingHarness::signIn(*phone, kMember));
    EventLog log(phone.get());
    auto tablet = m_harness->makeClient(QStringLiteral("tablet"));
    // The tablet's sign-in takes the session from the phone, which must log exactly a state change
    // followed by loggedInElsewhere.
    QVERIFY(MessagingHarness::signIn(*tablet, kMember));

    QCOMPARE(log.names(), (QStringList{QStringLiteral("connectionStateChanged"), QStringLiteral("loggedInElsewhere")}));
    QCOMPARE(phone->connectionState(), ConnectionState::Disconnected);
    // The phone keeps its local data until the member logs off there.
    QCOMPARE(phone->loginInfo().username, kMember);
    // A message sent now must reach only the tablet: the disconnected phone logs nothing received
    // while the tablet gains the conversation.
    m_harness->peer(kFriend).send(kMember, ChatType::Single, MessageBody::forText(QStringLiteral("hi")));
    MessagingHarness::settle();
    QVERIFY(log.received.isEmpty());
    QCOMPARE(tablet->conversations().size(), 1);

    int answer = -1;
    // Logging off on the displaced phone still succeeds and must leave the tablet connected.
    phone->logoff(false, phone.get(),
                  [&answer](const MessagingStatus &error) { answer = error ? error->number() : 0; });
    MessagingHarness::settle();
    QCOMPARE(answer, 0);
    QCOMPARE(tablet->connectionState(), ConnectionState::Connected);
}

void TstMessagingAccount::removedFromServer()
{
    m_harness->server().makeFriends(kMember, kFriend);
    auto client = m_harness->makeClient(QStringLiteral("phone"));
    QVERIFY(MessagingHarness::signIn(*client, kMember));
    EventLog log(client.get());
    // Deleting the signed-in account pushes removedFromServer to the client once; after that the
    // same credentials fail and the friend's roster no longer lists the member.
    QVERIFY(!m_harness->server().deleteAccount(kMember));
    MessagingHarness::settle();
    QCOMPARE(log.count(QStringLiteral("removedFromServer")), 1);
    QVERIFY(!MessagingHarness::signIn(*client, kMember));
    QVERIFY(m_harness->server().roster(kFriend).isEmpty());
}

void TstMessagingAccount::reconnectionDeliversWhatWaited()
{
    auto client = m_harness->makeClient(QStringLiteral("phone"));
    QVERIFY(MessagingHarness::signIn(*client, kMember));
    EventLog log(client.get());
    RemotePeer peer = m_harness->peer(kFriend);

    // Making the member unreachable disconnects the client; the two peer messages then wait on the
    // server, and the member's own send goes nowhere.
    m_harness->server().setReachable(kMember, false);
    MessagingHarness::settle();
    QCOMPARE(client->connectionState(), ConnectionState::Disconnected);
    const QString first = peer.send(kMember, ChatType::Single, MessageBody::forText(QStringLiteral("1")));
    const QString second = peer.send(kMember, ChatType::Single, MessageBody::forText(QStringLiteral("2")));
    const Message mine =
        client->send(Message::make(kFriend, ChatType::Single, MessageBody::forText(QStringLiteral("x"))));
    MessagingHarness::settle();
    // The outgoing message ends Failed rather than being held for later, and nothing counts as
    // offline delivery while unreachable.
    QCOMPARE(client->message(mine.messageId)->deliveryState, DeliveryState::Failed);
    QVERIFY(log.offline.isEmpty());

    m_harness->server().setReachable(kMember, true);
    MessagingHarness::settle();
    const QString live = peer.send(kMember, ChatType::Single, MessageBody::forText(QStringLiteral("3")));
    MessagingHarness::settle();

    // What waited comes as one batch, before later messages, and not again one by one.
    QCOMPARE(log.offline.size(), 2);
    QCOMPARE(log.offline.at(0).messageId, first);
    QCOMPARE(log.offline.at(1).messageId, second);
    QCOMPARE(log.received.size(), 1);
    QCOMPARE(log.received.first().messageId, live);
    const QStringList names = log.names();
    QVERIFY(names.indexOf(QStringLiteral("reconnected")) < names.indexOf(QStringLiteral("offlineMessagesReceived")));
    QVERIFY(names.indexOf(QStringLiteral("offlineMessagesReceived")) <
            names.indexOf(QStringLiteral("messageReceived")));
    // The single conversation with kFriend counts 3 unread: the two that waited plus the live one.
    QCOMPARE(client->conversations().first().unreadCount, 3);
}

void TstMessagingAccount::settingsSurviveRestart()
{
    RemotePeer owner = m_harness->peer(kFriend);
    GroupDraft draft;
    draft.invitees = {kMember};
    const QString groupId = owner.createGroup(draft).value.groupId;
    // The options include a do-not-disturb window from 22 to 7, which runs past midnight; all of
    // them must come back unchanged after the restart.
    PushOptions options;
    options.nickname = QStringLiteral("牌神");
    options.displayStyle = PushDisplayStyle::Details;
    options.noDisturbStatus = NoDisturbStatus::Night;
    options.noDisturbStartHour = 22;
    options.noDisturbEndHour = 7;
    {
        auto client = m_harness->makeClient(QStringLiteral("phone"));
        QVERIFY(MessagingHarness::signIn(*client, kMember));
        EventLog log(client.get());
        client->updatePushOptions(options);
        client->setGroupPushIgnored(groupId, true, client.get(), {});
        client->setDeletesConversationOnGroupLeave(false);
        client->setUseIp(false);
        MessagingHarness::settle();
        // Of the four changes, only ignoring the group emits a signal; the others are expected to
        // be stored without one.
        QCOMPARE(log.names(), QStringList{QStringLiteral("ignoredGroupsChanged")});
        QVERIFY(!client->groups().first().isPushNotificationEnabled);
    }
    // A new client on the same device must get every setting back once signed in.
    auto client = m_harness->makeClient(QStringLiteral("phone"));
    QVERIFY(MessagingHarness::signIn(*client, kMember));
    QCOMPARE(client->pushOptions(), options);
    QCOMPARE(client->ignoredGroupIds(), QStringList{groupId});
    QVERIFY(!client->groups().first().isPushNotificationEnabled);
    QVERIFY(!client->deletesConversationOnGroupLeave());
    QVERIFY(!client->useIp());
}

void TstMessagingAccount::completionDroppedWithItsContext()
{
    auto client = m_harness->makeClient(QStringLiteral("phone"));
    QVERIFY(MessagingHarness::signIn(*client, kMember));
    int answers = 0;
    auto screen = std::make_unique<QObject>();
    // Both completions are tied to screen; destroying it before settle must drop them without
    // running them.
    client->fetchBuddies(screen.get(), [&answers](const MessagingResult<QList<Buddy>> &) { ++answers; });
    client->addBuddy(kFriend, QString(), screen.get(), [&answers](const MessagingStatus &) { ++answers; });
    screen.reset();
    MessagingHarness::settle();
    QCOMPARE(answers, 0);
    // The request itself went through.
    QCOMPARE(client->buddies().size(), 1);
}

void TstMessagingAccount::sampleRunSignsIn()
{
    // The app's own instances, as `scripts/run` uses them.
    QVERIFY(SampleMessagingData::seed(EmbeddedServer::shared()));
    // Seeding reports true only the first time; a second call on the same server adds nothing.
    QVERIFY(!SampleMessagingData::seed(EmbeddedServer::shared()));
    MessagingClient *client = MessagingClient::shared();
    // shared() hands back the same instance on each call.
    QCOMPARE(MessagingClient::shared(), client);
    EventLog log(client);
    bool ok = false;
    client->login(SampleMessagingData::memberName(), SampleMessagingData::memberPassword(), client,
                  [&ok](const MessagingResult<LoginInfo> &result) { ok = result.ok(); });
    MessagingHarness::settle();
    QVERIFY(ok);

    QStringList friends;
    for (const Buddy &buddy : client->buddies())
        friends.append(buddy.username);
    QCOMPARE(friends, SampleMessagingData::friendNames());
    // The first friend's older talk, three greetings, then one message of every kind from the
    // third friend and a robot menu.
    QCOMPARE(log.offline.size(), 44 + 9);
    // The talk with the first friend fills two pages and five rows more, dated back in order.
    const QString first = SampleMessagingData::friendNames().first();
    const QList<Message> newest = client->messagesBefore(first, std::numeric_limits<qint64>::max(), 20);
    QCOMPARE(newest.size(), 20);
    // Each older page passes 0 as the time bound and the id of the earliest message on the
    // previous page, so the id drives paging backwards.
    const QList<Message> older = client->messagesBefore(first, 0, 20, newest.first().messageId);
    QCOMPARE(older.size(), 20);
    const QList<Message> oldest = client->messagesBefore(first, 0, 20, older.first().messageId);
    QCOMPARE(oldest.size(), 5);
    // Within a page messages run oldest first, and the pages do not overlap in time.
    QVERIFY(oldest.first().timestamp < oldest.last().timestamp);
    QVERIFY(oldest.last().timestamp < older.first().timestamp);
    QCOMPARE(newest.last().bodies.first().text, QStringLiteral("你好，周末一起打牌吗？"));
    QList<BodyKind> kinds;
    // Only the third friend's offline messages are collected; every media kind must carry a remote
    // path, and a failure prints its display name.
    for (const Message &message : log.offline) {
        if (message.from == SampleMessagingData::friendNames().at(2)) {
            kinds.append(message.kind());
            if (message.kind() != BodyKind::Text && message.kind() != BodyKind::Location)
                QVERIFY2(!message.bodies.first().remotePath.isEmpty(), qPrintable(message.bodies.first().displayName));
        }
    }
    QCOMPARE(kinds, (QList<BodyKind>{BodyKind::Image, BodyKind::Voice, BodyKind::Video, BodyKind::Location, BodyKind::Text}));
    const Message menu = log.offline.last();
    QCOMPARE(menu.from, SampleMessagingData::robotName());
    // The robot's last message carries its menu as a choice entry under msgtype in ext.
    QVERIFY(menu.ext.value(QStringLiteral("msgtype")).toMap().contains(QStringLiteral("choice")));
    QCOMPARE(client->groups().size(), 1);
    QCOMPARE(client->conversations().size(), 5);
    // The service's robots are known from the sign-in on; the robot list still asks again.
    QCOMPARE(client->robots(), (QList<MessagingRobot>{{SampleMessagingData::robotName(), QStringLiteral("小薇助手")}}));
    QList<MessagingRobot> robots;
    // Both lists are fetched together and checked after one settle; the fetched robots must also
    // match what the client already held.
    client->fetchRobots(client,
                        [&robots](const MessagingResult<QList<MessagingRobot>> &result) { robots = result.value; });
    QList<MessagingChatroom> rooms;
    client->fetchChatrooms(client,
                           [&rooms](const MessagingResult<QList<MessagingChatroom>> &result) { rooms = result.value; });
    MessagingHarness::settle();
    QCOMPARE(robots.size(), 1);
    QCOMPARE(client->robots(), robots);
    QCOMPARE(rooms.size(), 1);
    for (const QString &service : SampleMessagingData::customerServiceNames())
        QVERIFY(EmbeddedServer::shared()->hasAccount(service));

    // The shared instances outlive the harness, so they are reset here to keep this test's seeded
    // data out of later tests.
    MessagingClient::resetShared();
    EmbeddedServer::resetShared();
}

void TstMessagingAccount::sampleGroupsSeededOnce_data()
{
    QTest::addColumn<bool>("dissolve");
    QTest::newRow("renamed") << false;
    QTest::newRow("dissolved") << true;
}

// The member's sample group, renamed or dissolved, is not made again at the next start: the
// member owns what he left, and no second 掼蛋俱乐部.
void TstMessagingAccount::sampleGroupsSeededOnce()
{
    QFETCH(bool, dissolve);
    // Both server instances below open this one file, which is what lets the second start see the
    // first one's changes.
    const QString store = m_harness->path(QStringLiteral("sample.db"));
    const QString member = SampleMessagingData::memberName();
    // Only groups the member owns count, so groups he merely joined do not affect the result.
    const auto owned = [&member](EmbeddedServer &server) {
        QList<MessagingGroup> groups;
        for (const MessagingGroup &group : server.groupsOf(member)) {
            if (group.owner == member)
                groups.append(group);
        }
        return groups;
    };
    const auto subjects = [](const QList<MessagingGroup> &groups) {
        QStringList all;
        for (const MessagingGroup &group : groups)
            all.append(group.subject);
        return all;
    };
    {
        // First start seeds exactly one owned group. The member then leaves it with true as the
        // third argument in the dissolve row, or renames it, and the server closes at scope end.
        EmbeddedServer first(store);
        QVERIFY(SampleMessagingData::seed(&first));
        QCOMPARE(subjects(owned(first)), QStringList{QStringLiteral("掼蛋俱乐部")});
        const QString groupId = owned(first).constFirst().groupId;
        if (dissolve)
            QVERIFY(!first.leaveGroup(member, groupId, true));
        else
            QVERIFY(first.setGroupSubject(member, groupId, QStringLiteral("周三掼蛋")).ok());
    }
    EmbeddedServer again(store);
    // Seeding the same store again reports false and must not recreate the group: a dissolved one
    // leaves nothing owned, and a renamed one keeps only its new subject.
    QVERIFY(!SampleMessagingData::seed(&again));
    QCOMPARE(subjects(owned(again)), dissolve ? QStringList() : QStringList{QStringLiteral("周三掼蛋")});
}

// QTEST_MAIN supplies main(), and the moc include is needed because the Q_OBJECT class is defined
// in this .cpp.
QTEST_MAIN(TstMessagingAccount)
#include "tst_messagingaccount.moc"
