// Accounts, buddies and the block list over a real Prosody.
#include "tests/platform/messaging/MessagingHarness.h"
#include "tests/platform/messaging/xmpp/XmppFixture.h"

#include <QSignalSpy>

class TstXmppAccount : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void provisioning_data();
    void provisioning();
    void signInRefused_data();
    void signInRefused();
    void certificateIsChecked();
    void friendRequest_data();
    void friendRequest();
    void removalReachesBothSides();
    void blockedMembersMessagesDoNotArrive();
    void secondSignInEndsTheFirst();
    void logoffAndResume();

private:
    std::unique_ptr<ProsodyServer> m_server;
    std::unique_ptr<XmppFixture> m_fixture;
};

void TstXmppAccount::initTestCase()
{
    m_server = std::make_unique<ProsodyServer>();
    QVERIFY2(m_server->start(), qPrintable(m_server->output()));
    m_fixture = std::make_unique<XmppFixture>(*m_server);
}

void TstXmppAccount::cleanupTestCase()
{
    m_fixture.reset();
    m_server.reset();
}

void TstXmppAccount::provisioning_data()
{
    QTest::addColumn<QString>("secondPassword");
    QTest::addColumn<int>("code");

    QTest::newRow("new account") << QString() << 0;
    QTest::newRow("again with its password") << QString::fromLatin1(XmppFixture::Password) << 0;
    QTest::newRow("taken with another password") << "other" << int(MessagingErrorCode::AuthenticationFailed);
}

void TstXmppAccount::provisioning()
{
    QFETCH(QString, secondPassword);
    QFETCH(int, code);
    const QString name = XmppFixture::member(QStringLiteral("new"));
    auto client = m_fixture->makeClient(name);
    QVERIFY(XmppFixture::provision(*client, name));
    if (!secondPassword.isNull()) {
        const MessagingStatus again = XmppFixture::awaitDone(
            [&](QObject *c, MessagingClient::Done d) { client->provisionAccount(name, secondPassword, c, d); });
        QCOMPARE(again ? again->number() : 0, code);
    }
    // The account signs in with the password it was made with.
    EventLog log(client.get());
    const MessagingResult<LoginInfo> login =
        XmppFixture::await<LoginInfo>([&](QObject *c, MessagingClient::Then<LoginInfo> d) {
            client->login(name, QLatin1String(XmppFixture::Password), c, d);
        });
    QVERIFY(login.ok());
    QCOMPARE(login.value.username, name);
    QCOMPARE(client->loginInfo().username, name);
    QVERIFY(XmppFixture::waitUntil([&] { return log.count(QStringLiteral("connectionStateChanged")) > 0; }));
    QCOMPARE(log.events(QStringLiteral("loginFinished")).first().args, (QVariantList{name, 0}));
    QCOMPARE(client->connectionState(), ConnectionState::Connected);
}

void TstXmppAccount::signInRefused_data()
{
    QTest::addColumn<bool>("known");
    QTest::addColumn<QString>("password");

    QTest::newRow("wrong password") << true << "wrong";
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
    QVERIFY(client->loginInfo().isEmpty());
    QVERIFY(XmppFixture::waitUntil([&] { return log.count(QStringLiteral("loginFinished")) == 1; }));
    QCOMPARE(log.count(QStringLiteral("connectionStateChanged")), 0);
}

void TstXmppAccount::certificateIsChecked()
{
    const QString name = XmppFixture::member(QStringLiteral("tls"));
    auto provisioner = m_fixture->makeClient(name);
    QVERIFY(XmppFixture::provision(*provisioner, name));

    // Without the server's authority the certificate is not trusted.
    XmppSettings untrusted = m_server->settings();
    untrusted.caFile.clear();
    untrusted.trustLoopback = false;
    auto strictClient = m_fixture->makeClient(QStringLiteral("strict-") + name, untrusted);
    XmppClient &strict = *strictClient;
    const MessagingResult<LoginInfo> refused =
        XmppFixture::await<LoginInfo>([&](QObject *c, MessagingClient::Then<LoginInfo> d) {
            strict.login(name, QLatin1String(XmppFixture::Password), c, d);
        });
    QVERIFY(!refused.ok());
    QCOMPARE(refused.error->code, MessagingErrorCode::Network);
    QVERIFY(strict.loginInfo().isEmpty());

    // A trial server on loopback is spoken to in the clear, without a check.
    XmppSettings trial = untrusted;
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

    QTest::newRow("accepted") << true << "一起打牌吧";
    QTest::newRow("declined") << false << QString();
}

void TstXmppAccount::friendRequest()
{
    QFETCH(bool, accept);
    QFETCH(QString, message);
    XmppFixture::Pair pair = m_fixture->signedInPair(QStringLiteral("ann"), QStringLiteral("ben"));
    QVERIFY(pair.ready);
    EventLog logA(pair.clientA.get());
    EventLog logB(pair.clientB.get());

    QVERIFY(!XmppFixture::awaitDone(
        [&](QObject *c, MessagingClient::Done d) { pair.clientA->addBuddy(pair.b, message, c, d); }));
    QVERIFY(XmppFixture::waitUntil([&] { return logB.count(QStringLiteral("buddyRequestReceived")) == 1; }));
    const QVariantList request = logB.events(QStringLiteral("buddyRequestReceived")).first().args;
    QCOMPARE(request.value(0).toString(), pair.a);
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
    QCOMPARE(logA.events(QStringLiteral("buddyRequestAnswered")).first().args, (QVariantList{pair.b, accept}));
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
        QCOMPARE(logA.events(QStringLiteral("buddyListChanged")).first().args,
                 (QVariantList{QStringList{pair.b}, true}));
        // The roster is the server's: a fetch gives the same.
        const MessagingResult<QList<Buddy>> fetched = XmppFixture::await<QList<Buddy>>(
            [&](QObject *c, MessagingClient::Then<QList<Buddy>> d) { pair.clientB->fetchBuddies(c, d); });
        QVERIFY(fetched.ok());
        QCOMPARE(fetched.value.size(), 1);
        QCOMPARE(fetched.value.first().username, pair.a);
    } else {
        QVERIFY(XmppFixture::waitUntil([&] { return pair.clientA->buddies().isEmpty(); }));
        QVERIFY(friendsOf(*pair.clientB).isEmpty());
    }
}

void TstXmppAccount::removalReachesBothSides()
{
    XmppFixture::Pair pair = m_fixture->signedInPair(QStringLiteral("ann"), QStringLiteral("ben"));
    QVERIFY(pair.ready && XmppFixture::befriend(*pair.clientA, *pair.clientB));
    EventLog logB(pair.clientB.get());
    QVERIFY(
        !XmppFixture::awaitDone([&](QObject *c, MessagingClient::Done d) { pair.clientA->removeBuddy(pair.b, c, d); }));
    QVERIFY(XmppFixture::waitUntil([&] { return logB.count(QStringLiteral("removedByBuddy")) == 1; }));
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
    QCOMPARE(pair.clientA->blockedUsers(), QStringList{pair.b});
    QVERIFY(logA.count(QStringLiteral("blockListChanged")) >= 1 ||
            XmppFixture::waitUntil([&] { return logA.count(QStringLiteral("blockListChanged")) >= 1; }));

    const Message blocked =
        pair.clientB->send(Message::make(pair.a, ChatType::Single, MessageBody::forText(QStringLiteral("blocked?"))));
    QVERIFY(XmppFixture::waitUntil([&] { return !logB.sent.isEmpty(); }));
    // A fresh sign-in catches up from the archive: the message is not there either.
    auto again = m_fixture->makeClient(pair.a + QStringLiteral("-again"));
    pair.clientA.reset();
    QVERIFY(XmppFixture::signIn(*again, pair.a));
    QVERIFY(!again->message(blocked.messageId));
    QCOMPARE(again->blockedUsers(), QStringList{pair.b});

    EventLog logAgain(again.get());
    QVERIFY(
        !XmppFixture::awaitDone([&](QObject *c, MessagingClient::Done d) { again->setBlocked(pair.b, false, c, d); }));
    QVERIFY(again->blockedUsers().isEmpty());
    const Message welcome =
        pair.clientB->send(Message::make(pair.a, ChatType::Single, MessageBody::forText(QStringLiteral("back"))));
    QVERIFY(XmppFixture::waitUntil([&] { return !logAgain.received.isEmpty(); }));
    QCOMPARE(logAgain.received.first().messageId, welcome.messageId);
    QVERIFY(!again->message(blocked.messageId));
}

void TstXmppAccount::secondSignInEndsTheFirst()
{
    const QString name = XmppFixture::member(QStringLiteral("twice"));
    auto first = m_fixture->makeClient(name + QStringLiteral("-1"));
    QVERIFY(XmppFixture::signIn(*first, name));
    EventLog log(first.get());
    auto second = m_fixture->makeClient(name + QStringLiteral("-2"));
    QVERIFY(XmppFixture::signIn(*second, name));
    QVERIFY(XmppFixture::waitUntil([&] { return log.count(QStringLiteral("loggedInElsewhere")) == 1; }));
    QCOMPARE(first->connectionState(), ConnectionState::Disconnected);
    // It does not come back by itself.
    QTest::qWait(1500);
    QCOMPARE(log.count(QStringLiteral("reconnected")), 0);
    QCOMPARE(second->connectionState(), ConnectionState::Connected);
}

void TstXmppAccount::logoffAndResume()
{
    const QString name = XmppFixture::member(QStringLiteral("off"));
    auto client = m_fixture->makeClient(name);
    QVERIFY(XmppFixture::signIn(*client, name));
    client->setAutoLoginEnabled(true);
    QVERIFY(!XmppFixture::awaitDone([&](QObject *c, MessagingClient::Done d) { client->logoff(true, c, d); }));
    QVERIFY(client->loginInfo().isEmpty());
    QCOMPARE(XmppFixture::awaitDone([&](QObject *c, MessagingClient::Done d) { client->logoff(true, c, d); })->code,
             MessagingErrorCode::NotLoggedIn);
    QVERIFY(!client->isAutoLoginEnabled());

    // No password is kept: a new start with auto-login on shows the local data and asks again.
    auto restarted = m_fixture->makeClient(name);
    restarted->setAutoLoginEnabled(true);
    EventLog log(restarted.get());
    restarted->resumeSession();
    QVERIFY(XmppFixture::waitUntil([&] { return log.count(QStringLiteral("autoLoginFinished")) == 1; }));
    QCOMPARE(log.names(), (QStringList{QStringLiteral("autoLoginStarted"), QStringLiteral("autoLoginFinished")}));
    QCOMPARE(log.events(QStringLiteral("autoLoginFinished")).first().args.value(1).toInt(),
             int(MessagingErrorCode::AuthenticationFailed));
    QVERIFY(restarted->loginInfo().isEmpty());
}

QTEST_GUILESS_MAIN(TstXmppAccount)
#include "tst_xmppaccount.moc"
