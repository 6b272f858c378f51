// Accounts, buddies and the block list over a real Prosody.
#include "tests/platform/messaging/MessagingHarness.h"
#include "tests/platform/messaging/xmpp/XmppFixture.h"

#include "tests/support/ListeningSockets.h"

#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>

namespace {
// What a case of a closed screen's request does with the pair: puts in place what the request
// needs, makes it (member A asks), and tells whether it changed A's lists.
using Prepare = std::function<bool(XmppFixture::Pair &)>;
using Request = std::function<void(XmppFixture::Pair &, QObject *, std::function<void()>)>;
using Landed = std::function<bool(const XmppFixture::Pair &)>;

// Tells whether the client's buddy list, read once through buddies(), has an entry for name. With
// friendOnly set, that entry must also be a friend, so a request still awaiting approval counts
// only when friendOnly is false. The Landed checks below rely on this difference: a sent request
// should leave a pending entry, and an accepted one a friend.
bool lists(const XmppClient &client, const QString &name, bool friendOnly)
{
    const QList<Buddy> buddies = client.buddies();
    return std::any_of(buddies.cbegin(), buddies.cend(), [&](const Buddy &buddy) {
        return buddy.username == name && (!friendOnly || buddy.isFriend());
    });
}
} // namespace
// QTest::addColumn and QFETCH need each column type known to the meta-type system, so these three
// std::function aliases must be declared here or aClosedScreenIsNotAnswered_data would not
// compile.
Q_DECLARE_METATYPE(Prepare)
Q_DECLARE_METATYPE(Request)
Q_DECLARE_METATYPE(Landed)

class TstXmppAccount : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void provisioning_data();
    void provisioning();
    void signInRefused_data();
    void signInRefused();
    void strangersCannotRegister();
    void appServerDownIsNoWrongPassword();
    void keptCredentialSignsInAgain_data();
    void keptCredentialSignsInAgain();
    void certificateIsChecked();
    void friendRequest_data();
    void friendRequest();
    void friendRequestsToAbsentMembers();
    void removalReachesBothSides();
    void blockedMembersMessagesDoNotArrive();
    void aClosedScreenIsNotAnswered_data();
    void aClosedScreenIsNotAnswered();
    void secondSignInEndsTheFirst();
    void presenceIsKeptPerDevice_data();
    void presenceIsKeptPerDevice();
    void logoffAndResume();
    void takenPortIsGivenUp();

private:
    // A single Prosody serves every test in the class. It is started once in initTestCase and
    // stopped only in cleanupTestCase.
    std::unique_ptr<ProsodyServer> m_server;
    // Built from *m_server, so it must not outlive it; cleanupTestCase keeps that order.
    std::unique_ptr<XmppFixture> m_fixture;
};

void TstXmppAccount::initTestCase()
{
    // The server is started before the fixture is made, because the fixture is built from the
    // running server.
    m_server = std::make_unique<ProsodyServer>();
    // On failure, QVERIFY2 prints what the server wrote, so a failed start shows its cause; the
    // fixture is then never made.
    QVERIFY2(m_server->start(), qPrintable(m_server->output()));
    m_fixture = std::make_unique<XmppFixture>(*m_server);
}

void TstXmppAccount::cleanupTestCase()
{
    // The fixture is torn down before the server it was built from.
    m_fixture.reset();
    m_server.reset();
}

// The account is the app server's: it signs in with the password the app server holds now.
void TstXmppAccount::provisioning_data()
{
    QTest::addColumn<QString>("secondPassword"); // set on the app server after the first; none when null

    // Provisioned once with the default password and nothing more.
    QTest::newRow("new account") << QString();
    // Provisioned a second time with the same password, which must still succeed.
    QTest::newRow("again with its password") << QString::fromLatin1(XmppFixture::Password);
    // The app server now holds another password, so the default one must be refused.
    QTest::newRow("password changed") << "other";
}

void TstXmppAccount::provisioning()
{
    QFETCH(QString, secondPassword);
    const QString name = XmppFixture::member(QStringLiteral("new"));
    auto client = m_fixture->makeClient(name);
    QVERIFY(XmppFixture::provision(*client, name));
    // This is the password the app server holds at the end, which is the one the final sign-in
    // must use.
    const QString password = secondPassword.isNull() ? QString::fromLatin1(XmppFixture::Password) : secondPassword;
    if (!secondPassword.isNull()) {
        // The app server learns the new password first, and only then is the account provisioned
        // again with it.
        OperatorAccounts::shared().setPassword(name, secondPassword);
        const MessagingStatus again = XmppFixture::awaitDone(
            [&](QObject *c, MessagingClient::Done d) { client->provisionAccount(name, secondPassword, c, d); });
        // An empty status counts as 0, so success passes and any error shows its number in the
        // failure.
        QCOMPARE(again ? again->number() : 0, 0);
    }
    // Skipped in the first two rows. In "password changed", the old default password must now fail
    // as AuthenticationFailed. General is only a fallback, so an unexpected success shows up as a
    // mismatch.
    if (password != QLatin1String(XmppFixture::Password)) {
        const MessagingResult<LoginInfo> old = XmppFixture::await<LoginInfo>([&](QObject *c, MessagingClient::Then<LoginInfo> d) {
            client->login(name, QLatin1String(XmppFixture::Password), c, d);
        });
        QCOMPARE(old.error ? old.error->code : MessagingErrorCode::General, MessagingErrorCode::AuthenticationFailed);
    }
    // Attached before the sign-in so that loginFinished and the first connectionStateChanged are
    // both recorded.
    EventLog log(client.get());
    const MessagingResult<LoginInfo> login =
        XmppFixture::await<LoginInfo>([&](QObject *c, MessagingClient::Then<LoginInfo> d) {
            client->login(name, password, c, d);
        });
    QVERIFY(login.ok());
    QCOMPARE(login.value.username, name);
    QCOMPARE(client->loginInfo().username, name);
    QVERIFY(XmppFixture::waitUntil([&] { return log.count(QStringLiteral("connectionStateChanged")) > 0; }));
    // loginFinished carries the name and 0, meaning no error.
    QCOMPARE(log.events(QStringLiteral("loginFinished")).first().args, (QVariantList{name, 0}));
    QCOMPARE(client->connectionState(), ConnectionState::Connected);
}

void TstXmppAccount::signInRefused_data()
{
    QTest::addColumn<bool>("known");
    QTest::addColumn<QString>("password");

    QTest::newRow("wrong password") << true << "wrong";
    // Never provisioned, so even the default password is refused.
    QTest::newRow("unknown account") << false << QString::fromLatin1(XmppFixture::Password);
}

void TstXmppAccount::signInRefused()
{
    QFETCH(bool, known);
    QFETCH(QString, password);
    const QString name = XmppFixture::member(QStringLiteral("who"));
    auto client = m_fixture->makeClient(name);
    if (known)
        QVERIFY(XmppFixture::provision(*client, name));
    EventLog log(client.get());
    const MessagingResult<LoginInfo> login = XmppFixture::await<LoginInfo>(
        [&](QObject *c, MessagingClient::Then<LoginInfo> d) { client->login(name, password, c, d); });
    QVERIFY(!login.ok());
    QCOMPARE(login.error->code, MessagingErrorCode::AuthenticationFailed);
    // A refused sign-in leaves no login info behind.
    QVERIFY(client->loginInfo().isEmpty());
    // loginFinished is emitted exactly once. Because the connection state never changes, no
    // connectionStateChanged is logged either.
    QVERIFY(XmppFixture::waitUntil([&] { return log.count(QStringLiteral("loginFinished")) == 1; }));
    QCOMPARE(log.count(QStringLiteral("connectionStateChanged")), 0);
}

// Nobody makes an account on the messaging server itself: in-band registration is not offered
// and is refused, and the name signs in no more than before.
void TstXmppAccount::strangersCannotRegister()
{
    const QString name = XmppFixture::member(QStringLiteral("stranger"));
    // A raw socket on the server's client port speaks XMPP by hand, so the test sees exactly what
    // the server offers, without the client in between.
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(m_server->settings().port));
    QVERIFY(socket.waitForConnected(5000));
    QByteArray heard;
    // Reads until the marker has arrived or five seconds pass with nothing new, and returns
    // whether it was seen. heard keeps everything read so far, so later checks also see earlier
    // replies.
    const auto hear = [&](const QByteArray &until) {
        while (!heard.contains(until) && socket.waitForReadyRead(5000))
            heard += socket.readAll();
        return heard.contains(until);
    };
    socket.write("<?xml version='1.0'?><stream:stream to='localhost' xmlns='jabber:client' "
                 "xmlns:stream='http://etherx.jabber.org/streams' version='1.0'>");
    QVERIFY(hear("</stream:features>"));
    // The stream features must not advertise in-band registration.
    QVERIFY(!heard.contains("http://jabber.org/features/iq-register"));
    // A registration attempt under the id r1, using a password the later sign-in tries again.
    socket.write(QStringLiteral("<iq type='set' id='r1' to='localhost'><query xmlns='jabber:iq:register'>"
                                "<username>%1</username><password>stranger1</password></query></iq>")
                     .arg(name)
                     .toUtf8());
    // Refused with an error, or with the stream's end.
    QVERIFY(hear("id='r1'") || heard.contains("</stream:stream>"));
    // If an answer to r1 came, the 40 bytes before its id must hold type='error'. That is where
    // the type attribute of an iq such as <iq type='error' id='r1'> sits.
    QVERIFY(!heard.contains("id='r1'") || heard.mid(heard.indexOf("id='r1'") - 40).contains("type='error'"));

    // The name then signs in with the password it tried to register, and is refused as an unknown
    // account would be.
    auto client = m_fixture->makeClient(name);
    const MessagingResult<LoginInfo> login = XmppFixture::await<LoginInfo>(
        [&](QObject *c, MessagingClient::Then<LoginInfo> d) { client->login(name, QStringLiteral("stranger1"), c, d); });
    QCOMPARE(login.error ? login.error->code : MessagingErrorCode::General, MessagingErrorCode::AuthenticationFailed);
}

// An app server that does not answer is no wrong password: the sign-in fails as the network
// does, so a kept credential is kept (Prosody's module ends the stream; ejabberd's external
// authentication refuses, and the client finds the app server down). The password shows in no
// log of the server's.
void TstXmppAccount::appServerDownIsNoWrongPassword()
{
    const QString name = XmppFixture::member(QStringLiteral("down"));
    // A password with the member's name in it is distinctive enough to search for in the server's
    // output afterwards.
    const QString password = QStringLiteral("pw-%1-down").arg(name);
    auto client = m_fixture->makeClient(name);
    QVERIFY(XmppFixture::provision(*client, name, password));
    // The app server stops answering. The scope guard turns it back on even when a QVERIFY returns
    // early, so later tests are not left without it.
    OperatorAccounts::shared().setAnswering(false);
    const auto answerAgain = qScopeGuard([] { OperatorAccounts::shared().setAnswering(true); });
    const MessagingResult<LoginInfo> login = XmppFixture::await<LoginInfo>(
        [&](QObject *c, MessagingClient::Then<LoginInfo> d) { client->login(name, password, c, d); });
    // The failure must be Network, not AuthenticationFailed. General is only a fallback when there
    // is no error at all.
    QCOMPARE(login.error ? login.error->code : MessagingErrorCode::General, MessagingErrorCode::Network);
    QVERIFY(client->loginInfo().isEmpty());
    // m_server->output() is everything Prosody has written so far.
    QVERIFY(!m_server->output().contains(password));
}

// A start signs in again with the credential kept in the secret store at the sign-in, the new
// one after a password change on this device; where no secret store kept it, or the app server
// no longer takes it, the start ends signed out, reporting only the refusal as a failure.
void TstXmppAccount::keptCredentialSignsInAgain_data()
{
    QTest::addColumn<bool>("serviceAtSignIn");
    QTest::addColumn<bool>("serviceAtStart");
    QTest::addColumn<QString>("passwordChanged"); // "", "here" (the app told), "elsewhere"
    // -1 means nothing at all may happen after resumeSession.
    QTest::addColumn<int>("code"); // autoLoginFinished's error, 0 for none, -1 when no resume is tried

    QTest::newRow("kept") << true << true << QString() << 0;
    QTest::newRow("password changed here") << true << true << "here" << 0;
    QTest::newRow("password changed elsewhere") << true << true << "elsewhere" << int(MessagingErrorCode::AuthenticationFailed);
    // Without a store nothing was kept, so no resume is tried.
    QTest::newRow("no secret service") << false << false << QString() << -1;
    // The credential was kept, but the store cannot be reached at the start. The resume ends
    // NotLoggedIn without ever starting.
    QTest::newRow("secret service gone at the start") << true << false << QString() << int(MessagingErrorCode::NotLoggedIn);
}

void TstXmppAccount::keptCredentialSignsInAgain()
{
    QFETCH(bool, serviceAtSignIn);
    QFETCH(bool, serviceAtStart);
    QFETCH(QString, passwordChanged);
    QFETCH(int, code);
    FakeSecretStore *secrets = m_fixture->secrets();
    // The fake store is shared through the fixture, so it is made available again for the next row
    // whatever happens here.
    const auto restore = qScopeGuard([secrets] { secrets->setAvailable(true); });
    const QString name = XmppFixture::member(QStringLiteral("keep"));
    // Credentials are kept under the member's full address, name@localhost.
    const QString key = name + QStringLiteral("@localhost");
    QString password = QString::fromLatin1(XmppFixture::Password);
    {
        // This first client lives only in this block, so it is gone before the restart, as if the
        // app had been closed.
        auto client = m_fixture->makeClient(name);
        secrets->setAvailable(serviceAtSignIn);
        QVERIFY(XmppFixture::signIn(*client, name));
        client->setAutoLoginEnabled(true);
        // With a store, the test waits until the current password is kept. Without one, auto-login
        // switches itself back off.
        if (serviceAtSignIn)
            QVERIFY(XmppFixture::waitUntil([&] { return secrets->secrets().value(key) == password; }));
        else
            QVERIFY(XmppFixture::waitUntil([&] { return !client->isAutoLoginEnabled(); }));
        // The app server always gets a new password. Only "here" tells the client, so the store is
        // updated; with "elsewhere" the store keeps the old one, and the resume is refused.
        if (!passwordChanged.isEmpty()) {
            password = QStringLiteral("changed-") + name;
            OperatorAccounts::shared().setPassword(name, password);
            if (passwordChanged == QLatin1String("here")) {
                client->updatePassword(password);
                QVERIFY(XmppFixture::waitUntil([&] { return secrets->secrets().value(key) == password; }));
            }
        }
    }
    secrets->setAvailable(serviceAtStart);
    auto restarted = m_fixture->makeClient(name);
    EventLog log(restarted.get());
    restarted->resumeSession();
    // The "no secret service" row: after 200 ms, the restarted client must have logged no event at
    // all.
    if (code < 0) {
        QVERIFY(!restarted->isAutoLoginEnabled());
        QTest::qWait(200);
        QVERIFY(log.names().isEmpty());
        return;
    }
    QVERIFY(XmppFixture::waitUntil([&] { return log.count(QStringLiteral("autoLoginFinished")) == 1; }));
    // The second argument of autoLoginFinished is the error code, with 0 for success.
    QCOMPARE(log.events(QStringLiteral("autoLoginFinished")).first().args.value(1).toInt(), code);
    // On success, autoLoginStarted is the first event logged, and auto-login stays on.
    if (code == 0) {
        QCOMPARE(log.names().first(), QStringLiteral("autoLoginStarted"));
        QCOMPARE(restarted->loginInfo().username, name);
        QVERIFY(XmppFixture::waitUntil([&] { return restarted->connectionState() == ConnectionState::Connected; }));
        QVERIFY(restarted->isAutoLoginEnabled());
        return;
    }
    // Started (the local data shown) only when there was something to sign in with.
    QCOMPARE(log.count(QStringLiteral("autoLoginStarted")), code == int(MessagingErrorCode::NotLoggedIn) ? 0 : 1);
    // After a failed resume, the client is signed out and auto-login is off.
    QVERIFY(restarted->loginInfo().isEmpty());
    QVERIFY(!restarted->isAutoLoginEnabled());
    // When the store is reachable, the refused credential is removed from it. In the "password
    // changed elsewhere" row, autoLoginStarted was logged once, autoLoginFinished carried
    // AuthenticationFailed, and then the key disappears.
    if (serviceAtStart)
        QVERIFY(XmppFixture::waitUntil([&] { return !secrets->secrets().contains(key); }));
}

void TstXmppAccount::certificateIsChecked()
{
    const QString name = XmppFixture::member(QStringLiteral("tls"));
    auto provisioner = m_fixture->makeClient(name);
    // The account is provisioned through a normally configured client. The two clients below
    // differ only in their TLS settings.
    QVERIFY(XmppFixture::provision(*provisioner, name));

    // Without the server's authority the certificate is not trusted.
    XmppSettings untrusted = m_server->settings();
    // Without the CA file and without loopback trust, nothing vouches for the server's
    // certificate.
    untrusted.caFile.clear();
    untrusted.trustLoopback = false;
    auto strictClient = m_fixture->makeClient(QStringLiteral("strict-") + name, untrusted);
    XmppClient &strict = *strictClient;
    const MessagingResult<LoginInfo> refused =
        XmppFixture::await<LoginInfo>([&](QObject *c, MessagingClient::Then<LoginInfo> d) {
            strict.login(name, QLatin1String(XmppFixture::Password), c, d);
        });
    QVERIFY(!refused.ok());
    // An untrusted certificate fails as Network, not as a wrong password.
    QCOMPARE(refused.error->code, MessagingErrorCode::Network);
    QVERIFY(strict.loginInfo().isEmpty());

    // A trial server on loopback is spoken to in the clear, without a check.
    XmppSettings trial = untrusted;
    // Same settings without the CA file, except that loopback trust is turned back on.
    trial.trustLoopback = true;
    auto localClient = m_fixture->makeClient(QStringLiteral("local-") + name, trial);
    XmppClient &local = *localClient;
    const MessagingResult<LoginInfo> accepted =
        XmppFixture::await<LoginInfo>([&](QObject *c, MessagingClient::Then<LoginInfo> d) {
            local.login(name, QLatin1String(XmppFixture::Password), c, d);
        });
    QVERIFY(accepted.ok());
}

void TstXmppAccount::friendRequest_data()
{
    QTest::addColumn<bool>("accept");
    QTest::addColumn<QString>("message");

    // A non-ASCII text checks that the message arrives unchanged.
    QTest::newRow("accepted") << true << "一起打牌吧";
    // A null message must arrive as null, not as an empty string.
    QTest::newRow("declined") << false << QString();
}

void TstXmppAccount::friendRequest()
{
    QFETCH(bool, accept);
    QFETCH(QString, message);
    // pair.a and pair.b are the two members' names; clientA and clientB are signed in as them.
    XmppFixture::Pair pair = m_fixture->signedInPair(QStringLiteral("ann"), QStringLiteral("ben"));
    QVERIFY(pair.ready);
    EventLog logA(pair.clientA.get());
    EventLog logB(pair.clientB.get());

    // An empty status from awaitDone means the request was sent without error.
    QVERIFY(!XmppFixture::awaitDone(
        [&](QObject *c, MessagingClient::Done d) { pair.clientA->addBuddy(pair.b, message, c, d); }));
    QVERIFY(XmppFixture::waitUntil([&] { return logB.count(QStringLiteral("buddyRequestReceived")) == 1; }));
    const QVariantList request = logB.events(QStringLiteral("buddyRequestReceived")).first().args;
    QCOMPARE(request.value(0).toString(), pair.a);
    // The second argument is null exactly when no message was given.
    QCOMPARE(request.value(1).isNull(), message.isNull());
    if (!message.isNull())
        QCOMPARE(request.value(1).toString(), message);
    // The request is listed, awaiting approval.
    QVERIFY(XmppFixture::waitUntil([&] {
        const QList<Buddy> list = pair.clientA->buddies();
        return list.size() == 1 && list.first().username == pair.b && list.first().isPendingApproval;
    }));

    QVERIFY(!XmppFixture::awaitDone(
        [&](QObject *c, MessagingClient::Done d) { pair.clientB->answerBuddyRequest(pair.a, accept, c, d); }));
    QVERIFY(XmppFixture::waitUntil([&] { return logA.count(QStringLiteral("buddyRequestAnswered")) == 1; }));
    // A hears the answer once, with B's name and whether B accepted.
    QCOMPARE(logA.events(QStringLiteral("buddyRequestAnswered")).first().args, (QVariantList{pair.b, accept}));
    // Counts only real friends, so an entry still pending does not look like a friendship.
    const auto friendsOf = [](const XmppClient &client) {
        QStringList names;
        for (const Buddy &buddy : client.buddies()) {
            if (buddy.isFriend())
                names.append(buddy.username);
        }
        return names;
    };
    if (accept) {
        QVERIFY(XmppFixture::waitUntil([&] {
            return friendsOf(*pair.clientA) == QStringList{pair.b} && friendsOf(*pair.clientB) == QStringList{pair.a};
        }));
        // The first buddyListChanged that A logs carries the new friend together with true.
        QCOMPARE(logA.events(QStringLiteral("buddyListChanged")).first().args,
                 (QVariantList{QStringList{pair.b}, true}));
        // The roster is the server's: a fetch gives the same.
        const MessagingResult<QList<Buddy>> fetched = XmppFixture::await<QList<Buddy>>(
            [&](QObject *c, MessagingClient::Then<QList<Buddy>> d) { pair.clientB->fetchBuddies(c, d); });
        QVERIFY(fetched.ok());
        QCOMPARE(fetched.value.size(), 1);
        QCOMPARE(fetched.value.first().username, pair.a);
    } else {
        // On a decline, A's pending entry goes away and B gains no friend.
        QVERIFY(XmppFixture::waitUntil([&] { return pair.clientA->buddies().isEmpty(); }));
        QVERIFY(friendsOf(*pair.clientB).isEmpty());
    }
}

void TstXmppAccount::friendRequestsToAbsentMembers()
{
    const QString a = XmppFixture::member(QStringLiteral("ann"));
    auto clientA = m_fixture->makeClient(a);
    // Only A signs in here. Each member below is handled differently.
    QVERIFY(XmppFixture::signIn(*clientA, a));
    // No such member on the app server: the request fails, and nothing waits for an answer.
    const QString nobody = XmppFixture::member(QStringLiteral("nobody"));
    const MessagingStatus refused = XmppFixture::awaitDone(
        [&](QObject *c, MessagingClient::Done d) { clientA->addBuddy(nobody, QStringLiteral("在吗"), c, d); });
    QVERIFY(refused);
    QCOMPARE(refused->code, MessagingErrorCode::NotFound);
    // A failed request leaves no pending entry in A's list.
    QVERIFY(clientA->buddies().isEmpty());

    // A member who has not signed in yet gets it at his first sign-in; sent again meanwhile, it
    // is taken again.
    const QString b = XmppFixture::member(QStringLiteral("ben"));
    auto clientB = m_fixture->makeClient(b);
    // B is known to the app server but has never signed in.
    QVERIFY(XmppFixture::provision(*clientB, b));
    // Both sends must succeed even though the request is already pending.
    for (int time = 0; time < 2; ++time) {
        QVERIFY(!XmppFixture::awaitDone(
            [&](QObject *c, MessagingClient::Done d) { clientA->addBuddy(b, QStringLiteral("在吗"), c, d); }));
    }
    EventLog logB(clientB.get());
    QVERIFY(XmppFixture::signIn(*clientB, b));
    // At least once, because B may see both sends; the first one must come from A.
    QVERIFY(XmppFixture::waitUntil([&] { return logB.count(QStringLiteral("buddyRequestReceived")) >= 1; }));
    QCOMPARE(logB.events(QStringLiteral("buddyRequestReceived")).first().args.value(0).toString(), a);
    // What went with the request is no message of its own.
    QTest::qWait(500);
    QVERIFY(logB.received.isEmpty());
    QVERIFY(logB.offline.isEmpty());
}

void TstXmppAccount::removalReachesBothSides()
{
    XmppFixture::Pair pair = m_fixture->signedInPair(QStringLiteral("ann"), QStringLiteral("ben"));
    QVERIFY(pair.ready && XmppFixture::befriend(*pair.clientA, *pair.clientB));
    // Both lists say friends while ejabberd may still wait for a's device to approve b's request
    // back; a removal then only withdraws a request. Each sees the other online once it runs both
    // ways.
    QVERIFY(XmppFixture::waitUntil(
        [&] { return pair.clientA->isAvailable(pair.b) && pair.clientB->isAvailable(pair.a); }));
    // Attached only after the friendship is complete, so the count below sees the removal alone.
    EventLog logB(pair.clientB.get());
    QVERIFY(
        !XmppFixture::awaitDone([&](QObject *c, MessagingClient::Done d) { pair.clientA->removeBuddy(pair.b, c, d); }));
    QVERIFY(XmppFixture::waitUntil([&] { return logB.count(QStringLiteral("removedByBuddy")) == 1; }));
    // B is told once, with A's name.
    QCOMPARE(logB.events(QStringLiteral("removedByBuddy")).first().args, (QVariantList{pair.a}));
    QVERIFY(
        XmppFixture::waitUntil([&] { return pair.clientA->buddies().isEmpty() && pair.clientB->buddies().isEmpty(); }));
}

void TstXmppAccount::blockedMembersMessagesDoNotArrive()
{
    XmppFixture::Pair pair = m_fixture->signedInPair(QStringLiteral("ann"), QStringLiteral("ben"));
    QVERIFY(pair.ready && XmppFixture::befriend(*pair.clientA, *pair.clientB));
    EventLog logA(pair.clientA.get());
    EventLog logB(pair.clientB.get());
    QVERIFY(!XmppFixture::awaitDone(
        [&](QObject *c, MessagingClient::Done d) { pair.clientA->setBlocked(pair.b, true, c, d); }));
    // The block list is already updated when the request completes.
    QCOMPARE(pair.clientA->blockedUsers(), QStringList{pair.b});
    // blockListChanged may already have been logged before awaitDone returned; only if it has not
    // does the test wait for it.
    QVERIFY(logA.count(QStringLiteral("blockListChanged")) >= 1 ||
            XmppFixture::waitUntil([&] { return logA.count(QStringLiteral("blockListChanged")) >= 1; }));

    const Message blocked =
        pair.clientB->send(Message::make(pair.a, ChatType::Single, MessageBody::forText(QStringLiteral("blocked?"))));
    // The test waits until B has really sent the message, so it had reached the server before A
    // signs in again.
    QVERIFY(XmppFixture::waitUntil([&] { return !logB.sent.isEmpty(); }));
    // A fresh sign-in catches up from the archive: the message is not there either.
    auto again = m_fixture->makeClient(pair.a + QStringLiteral("-again"));
    pair.clientA.reset();
    QVERIFY(XmppFixture::signIn(*again, pair.a));
    QVERIFY(!again->message(blocked.messageId));
    // The fresh client gets the block list from the server, not from the old client.
    QCOMPARE(again->blockedUsers(), QStringList{pair.b});

    EventLog logAgain(again.get());
    QVERIFY(
        !XmppFixture::awaitDone([&](QObject *c, MessagingClient::Done d) { again->setBlocked(pair.b, false, c, d); }));
    QVERIFY(again->blockedUsers().isEmpty());
    // After unblocking, B's next message arrives, and it is the first one A's new session
    // receives. The blocked message still cannot be found.
    const Message welcome =
        pair.clientB->send(Message::make(pair.a, ChatType::Single, MessageBody::forText(QStringLiteral("back"))));
    QVERIFY(XmppFixture::waitUntil([&] { return !logAgain.received.isEmpty(); }));
    QCOMPARE(logAgain.received.first().messageId, welcome.messageId);
    QVERIFY(!again->message(blocked.messageId));
}

// A screen closed before the server answers its request hears nothing of it, while one still
// open does; what the request changes reaches the member's lists all the same.
void TstXmppAccount::aClosedScreenIsNotAnswered_data()
{
    QTest::addColumn<Prepare>("prepare");
    QTest::addColumn<Request>("request");
    QTest::addColumn<Landed>("landed");
    // The two members are befriended first, so a fetch or a removal has something to work on.
    const Prepare friends = [](XmppFixture::Pair &pair) { return XmppFixture::befriend(*pair.clientA, *pair.clientB); };
    // A fetch changes nothing, so there is no Landed check, and only the answering is tested.
    QTest::newRow("buddy list") << friends << Request([](XmppFixture::Pair &pair, QObject *c, std::function<void()> ran) {
        pair.clientA->fetchBuddies(c, [ran](const auto &) { ran(); });
    }) << Landed();
    QTest::newRow("friend request") << Prepare() << Request([](XmppFixture::Pair &pair, QObject *c, std::function<void()> ran) {
        // A sent request leaves a pending entry, which is why friendOnly is false.
        pair.clientA->addBuddy(pair.b, {}, c, [ran](const auto &) { ran(); });
    }) << Landed([](const XmppFixture::Pair &pair) { return lists(*pair.clientA, pair.b, false); });
    // B asks first, so A has a request to answer. Its Landed check needs B as a real friend.
    QTest::newRow("request answered") << Prepare([](XmppFixture::Pair &pair) {
        return !XmppFixture::awaitDone(
            [&](QObject *c, MessagingClient::Done d) { pair.clientB->addBuddy(pair.a, {}, c, d); });
    }) << Request([](XmppFixture::Pair &pair, QObject *c, std::function<void()> ran) {
        pair.clientA->answerBuddyRequest(pair.b, true, c, [ran](const auto &) { ran(); });
    }) << Landed([](const XmppFixture::Pair &pair) { return lists(*pair.clientA, pair.b, true); });
    QTest::newRow("buddy removed") << friends << Request([](XmppFixture::Pair &pair, QObject *c, std::function<void()> ran) {
        pair.clientA->removeBuddy(pair.b, c, [ran](const auto &) { ran(); });
    }) << Landed([](const XmppFixture::Pair &pair) { return !lists(*pair.clientA, pair.b, false); });
    QTest::newRow("block list") << Prepare() << Request([](XmppFixture::Pair &pair, QObject *c, std::function<void()> ran) {
        pair.clientA->fetchBlockedUsers(c, [ran](const auto &) { ran(); });
    }) << Landed();
    QTest::newRow("blocking") << Prepare() << Request([](XmppFixture::Pair &pair, QObject *c, std::function<void()> ran) {
        pair.clientA->setBlocked(pair.b, true, c, [ran](const auto &) { ran(); });
    }) << Landed([](const XmppFixture::Pair &pair) { return pair.clientA->blockedUsers() == QStringList{pair.b}; });
}

void TstXmppAccount::aClosedScreenIsNotAnswered()
{
    QFETCH(Prepare, prepare);
    QFETCH(Request, request);
    QFETCH(Landed, landed);
    XmppFixture::Pair pair = m_fixture->signedInPair(QStringLiteral("shut"), QStringLiteral("peer"));
    QVERIFY(pair.ready);
    // An empty Prepare is skipped; a given one must succeed.
    QVERIFY(!prepare || prepare(pair));
    // The request is bound to this pair, and landed becomes a plain check of A's lists. It is left
    // empty for rows that change nothing.
    QVERIFY(XmppFixture::answersOnlyTheOpenScreen(
        *pair.clientA, [&](QObject *c, std::function<void()> ran) { request(pair, c, std::move(ran)); },
        landed ? std::function<bool()>([&] { return landed(pair); }) : std::function<bool()>()));
}

void TstXmppAccount::secondSignInEndsTheFirst()
{
    const QString name = XmppFixture::member(QStringLiteral("twice"));
    // Both clients sign in as the same member, with different device names.
    auto first = m_fixture->makeClient(name + QStringLiteral("-1"));
    QVERIFY(XmppFixture::signIn(*first, name));
    EventLog log(first.get());
    auto second = m_fixture->makeClient(name + QStringLiteral("-2"));
    QVERIFY(XmppFixture::signIn(*second, name));
    // The first client is told once that it was signed in elsewhere, and it ends up disconnected.
    QVERIFY(XmppFixture::waitUntil([&] { return log.count(QStringLiteral("loggedInElsewhere")) == 1; }));
    QCOMPARE(first->connectionState(), ConnectionState::Disconnected);
    // It does not come back by itself.
    QTest::qWait(1500);
    QCOMPARE(log.count(QStringLiteral("reconnected")), 0);
    QCOMPARE(second->connectionState(), ConnectionState::Connected);
}

void TstXmppAccount::presenceIsKeptPerDevice_data()
{
    QTest::addColumn<bool>("appStaysOn");

    QTest::newRow("another device goes offline") << true;
    QTest::newRow("the only device goes offline") << false;
}

void TstXmppAccount::presenceIsKeptPerDevice()
{
    QFETCH(bool, appStaysOn);
    XmppFixture::Pair pair = m_fixture->signedInPair(QStringLiteral("caller"), QStringLiteral("callee"));
    QVERIFY(pair.ready);
    QVERIFY(XmppFixture::befriend(*pair.clientA, *pair.clientB));
    // The callee also on a device of another resource.
    const std::unique_ptr<RawXmppStream> device = m_fixture->rawStream(pair.b, QStringLiteral("tablet"));
    QVERIFY(device);
    device->sendRaw(QByteArrayLiteral("<presence/>"));
    QVERIFY(device->settle());
    // In the second row, the callee's app logs off and is destroyed, so the tablet is the callee's
    // only device.
    if (!appStaysOn) {
        QVERIFY(!XmppFixture::awaitDone([&](QObject *c, MessagingClient::Done d) { pair.clientB->logoff(false, c, d); }));
        pair.clientB.reset();
    }
    EventLog log(pair.clientA.get());
    // The other device goes offline, then says something: the caller has heard both by then.
    device->sendRaw(QByteArrayLiteral("<presence type='unavailable'/>"));
    device->sendRaw(QStringLiteral("<message to='%1@localhost' type='chat' id='after'><body>gone</body></message>")
                        .arg(pair.a));
    QVERIFY(device->settle());
    // Exactly one message arrives, and it is the tablet's.
    QVERIFY(XmppFixture::waitUntil([&] { return log.received.size() == 1; }));

    // The call must succeed only while the callee's app is still online. A device that went
    // offline must not count as reachable.
    const MessagingResult<CallSession> call = XmppFixture::await<CallSession>(
        [&](QObject *c, MessagingClient::Then<CallSession> d) { pair.clientA->startCall(pair.b, CallType::Voice, 30, c, d); });
    QCOMPARE(call.ok(), appStaysOn);
    if (call.ok())
        QVERIFY(!pair.clientA->endCall(call.value.sessionId, CallReason::Hangup));
}

void TstXmppAccount::logoffAndResume()
{
    const QString name = XmppFixture::member(QStringLiteral("off"));
    auto client = m_fixture->makeClient(name);
    QVERIFY(XmppFixture::signIn(*client, name));
    client->setAutoLoginEnabled(true);
    const QString key = name + QStringLiteral("@localhost");
    // The kept credential must be in the store before the log-off, or its removal below would
    // prove nothing.
    QVERIFY(XmppFixture::waitUntil([&] { return m_fixture->secrets()->secrets().contains(key); }));
    // The true argument is what removes the kept credential, as the checks below confirm.
    QVERIFY(!XmppFixture::awaitDone([&](QObject *c, MessagingClient::Done d) { client->logoff(true, c, d); }));
    QVERIFY(client->loginInfo().isEmpty());
    // A second log-off finds nobody signed in and reports NotLoggedIn.
    QCOMPARE(XmppFixture::awaitDone([&](QObject *c, MessagingClient::Done d) { client->logoff(true, c, d); })->code,
             MessagingErrorCode::NotLoggedIn);
    QVERIFY(!client->isAutoLoginEnabled());

    // The log-off took the kept credential away: a new start with auto-login on has nothing to
    // sign in with, and says only that.
    QVERIFY(XmppFixture::waitUntil([&] { return !m_fixture->secrets()->secrets().contains(key); }));
    auto restarted = m_fixture->makeClient(name);
    // Auto-login is switched on explicitly, since the log-off turned it off.
    restarted->setAutoLoginEnabled(true);
    EventLog log(restarted.get());
    restarted->resumeSession();
    QVERIFY(XmppFixture::waitUntil([&] { return log.count(QStringLiteral("autoLoginFinished")) == 1; }));
    // autoLoginStarted never comes, because there is nothing to sign in with. autoLoginFinished is
    // the only event.
    QCOMPARE(log.names(), QStringList{QStringLiteral("autoLoginFinished")});
    QCOMPARE(log.events(QStringLiteral("autoLoginFinished")).first().args.value(1).toInt(),
             int(MessagingErrorCode::NotLoggedIn));
    QVERIFY(restarted->loginInfo().isEmpty());
}

// Another program takes the client port chosen for a server before the server binds it: the
// server starts on other ports, and a member signs in to it there.
void TstXmppAccount::takenPortIsGivenUp()
{
    // This server is separate from m_server. Its port is already chosen in its settings before
    // start().
    ProsodyServer server;
    const int chosen = server.settings().port;
    QTcpServer other;
    // This process holds the chosen port first, so the new server cannot bind it.
    QVERIFY(other.listen(QHostAddress::LocalHost, quint16(chosen)));
    QVERIFY2(server.start(), qPrintable(server.output()));
    // The server must have moved to another port rather than failing to start.
    QVERIFY(server.settings().port != chosen);
    // The chosen port is still held by this test's process, not by the server.
    QCOMPARE(ListeningSockets::holderOf(ListeningSockets::Protocol::Tcp, QHostAddress(QHostAddress::LocalHost), chosen,
                                        QCoreApplication::applicationPid()),
             ListeningSockets::Holder::Process);
    const QString name = XmppFixture::member(QStringLiteral("moved"));
    // The client is given the moved server's settings, so it connects to the new port.
    auto client = m_fixture->makeClient(name, server.settings());
    QVERIFY(XmppFixture::signIn(*client, name));
}

// The tests run with a QCoreApplication and no GUI. The moc include is needed because
// TstXmppAccount is declared in this .cpp file.
QTEST_GUILESS_MAIN(TstXmppAccount)
#include "tst_xmppaccount.moc"
