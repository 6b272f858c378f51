// A stream's liveness over a real Prosody: at rest the connection wakes for no tick, and a
// server that stops answering (SIGSTOP), its connections still open, is noticed: the member is
// shown offline, and once the server carries on the client comes back and what the member sent
// meanwhile arrives, once. The rule's own times are waited out, so this program runs long, beside
// the others.
#include "tests/platform/messaging/MessagingHarness.h"
#include "tests/platform/messaging/xmpp/XmppFixture.h"

#include <QElapsedTimer>
#include <QSignalSpy>

#include <limits>

class TstXmppLiveness : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    void atRestNothingTicks();
    void aStoppedServerIsNoticedAndWhatWasSentArrivesOnce();

private:
    std::unique_ptr<ProsodyServer> m_server;
    std::unique_ptr<XmppFixture> m_fixture;
};

void TstXmppLiveness::initTestCase()
{
    m_server = std::make_unique<ProsodyServer>();
    QVERIFY2(m_server->start(), qPrintable(m_server->output()));
    m_fixture = std::make_unique<XmppFixture>(*m_server);
}

// A failed case leaves no stopped server to the next.
void TstXmppLiveness::cleanup()
{
    m_server->resume();
}

void TstXmppLiveness::cleanupTestCase()
{
    m_fixture.reset();
    m_server.reset();
}

void TstXmppLiveness::atRestNothingTicks()
{
    const QString member = XmppFixture::member(QStringLiteral("rest"));
    const std::unique_ptr<XmppClient> client = m_fixture->makeClient(member);
    QVERIFY(XmppFixture::signIn(*client, member));
    XmppFixture::settle(*client);
    auto *connection = client->findChild<XmppConnection *>();
    QVERIFY(connection);
    auto *deadline = connection->findChild<QTimer *>(QStringLiteral("deadline"));
    QVERIFY(deadline);
    // Set for the ask after a minute of silence, and meanwhile it never fires: a tick of a
    // second or so would have fired twice.
    QVERIFY(deadline->isActive());
    QSignalSpy wakeUps(deadline, &QTimer::timeout);
    QTest::qWait(3000);
    QCOMPARE(wakeUps.count(), 0);
    QVERIFY(deadline->isActive());
    QVERIFY(connection->isOnline());

    // A minute on, the one ask goes and its answer, whichever pass reads it, sets the next a
    // minute later: never a burst of asks.
    QTest::qWait(XmppConnection::SilenceMs);
    QVERIFY2(wakeUps.count() >= 1 && wakeUps.count() <= 2, qPrintable(QString::number(wakeUps.count())));
    QVERIFY(deadline->isActive());
    QVERIFY(deadline->remainingTime() > XmppConnection::SilenceMs / 2);
    QVERIFY(connection->isOnline());
}

void TstXmppLiveness::aStoppedServerIsNoticedAndWhatWasSentArrivesOnce()
{
    // The rule's 90 s count from the last word the client heard, a moment before the stop; a
    // loaded machine runs the timers a little late.
    constexpr int kNoticeMs = XmppConnection::SilenceMs + XmppConnection::RequestTimeoutMs;
    constexpr int kLateMs = 5000;

    XmppFixture::Pair pair = m_fixture->signedInPair(QStringLiteral("amy"), QStringLiteral("bo"));
    QVERIFY(pair.ready);
    EventLog logA(pair.clientA.get());
    EventLog logB(pair.clientB.get());
    QSignalSpy readyB(pair.clientB.get(), &XmppClient::sessionReady);
    XmppFixture::settle(*pair.clientA);
    XmppFixture::settle(*pair.clientB);

    m_server->suspend();
    QElapsedTimer stopped;
    stopped.start();
    // The stream still looks up: the message goes into it and waits for the server's word.
    const Message sent = pair.clientA->send(
        Message::make(pair.b, ChatType::Single, MessageBody::forText(QStringLiteral("while the server stood still"))));
    QCOMPARE(sent.deliveryState, DeliveryState::Delivering);

    QVERIFY(XmppFixture::waitUntil([&] { return logA.count(QStringLiteral("connectionStateChanged")) == 1; },
                                   kNoticeMs + kLateMs));
    qInfo() << "offline" << stopped.elapsed() << "ms after the server stopped";
    QCOMPARE(logA.events(QStringLiteral("connectionStateChanged")).first().args,
             QVariantList{int(ConnectionState::Disconnected)});
    QCOMPARE(pair.clientA->connectionState(), ConnectionState::Disconnected);
    QCOMPARE(pair.clientA->message(sent.messageId)->deliveryState, DeliveryState::Delivering);
    QVERIFY(logA.sent.isEmpty());

    m_server->resume();
    QVERIFY(XmppFixture::waitUntil([&] { return logA.count(QStringLiteral("reconnected")) == 1; }, 60000));
    QVERIFY(XmppFixture::waitUntil([&] { return logA.sent.size() == 1; }));
    QCOMPARE(logA.sent.first().first.messageId, sent.messageId);
    QVERIFY(!logA.sent.first().second);

    // The partner has it once, whether the copy the stopped server took in before the stream was
    // given up came through as well, and whichever came first. Its own ping may have been
    // answered by the server carrying on, or have come too late: then it is back and caught up.
    QVERIFY(XmppFixture::waitUntil(
        [&] {
            return pair.clientB->connectionState() == ConnectionState::Connected &&
                (logB.count(QStringLiteral("connectionStateChanged")) == 0 || !readyB.isEmpty());
        },
        60000));
    QVERIFY(XmppFixture::waitUntil([&] { return logB.received.size() + logB.offline.size() >= 1; }));
    XmppFixture::settle(*pair.clientB);
    QCOMPARE(logB.received.size() + logB.offline.size(), 1);
    QCOMPARE(pair.clientB->message(sent.messageId)->bodies.first().text, QStringLiteral("while the server stood still"));
    QCOMPARE(pair.clientB->messagesBefore(pair.a, std::numeric_limits<qint64>::max(), 10).size(), 1);
}

QTEST_MAIN(TstXmppLiveness)
#include "tst_xmppliveness.moc"
