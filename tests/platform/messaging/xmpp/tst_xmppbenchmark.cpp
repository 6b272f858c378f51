// Speed of the XMPP back end against a real Prosody (or ejabberd) on loopback. Prints its figures, asserts
// only that the work was done.
#include "tests/platform/messaging/MessagingHarness.h"
#include "tests/platform/messaging/xmpp/XmppFixture.h"
#include "tests/support/BenchmarkRounds.h"

#include <QElapsedTimer>
#include <QSignalSpy>

#include <algorithm>

// Benchmarks over one server and one fixture shared by every test function; each function reuses
// that fixture to build fresh clients per round.
class TstXmppBenchmark : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void thousandTextsSentReceivedAndReceipted();
    void signInToFiveHundredBuddies_data();
    void signInToFiveHundredBuddies();

private:
    static void report(const char *what, QList<qint64> rounds);

    // Started once in initTestCase; the fixture below is built from it.
    std::unique_ptr<ProsodyServer> m_server;
    std::unique_ptr<XmppFixture> m_fixture;
};

void TstXmppBenchmark::initTestCase()
{
    m_server = std::make_unique<ProsodyServer>();
    QVERIFY2(m_server->start(), qPrintable(m_server->output()));
    m_fixture = std::make_unique<XmppFixture>(*m_server);
}

void TstXmppBenchmark::cleanupTestCase()
{
    // The fixture is reset before the server because it was constructed from a reference to that
    // server.
    m_fixture.reset();
    m_server.reset();
}

void TstXmppBenchmark::report(const char *what, QList<qint64> rounds)
{
    // Sorts its own copy. For example, rounds 120, 90, 150, 100, 110 sort to 90, 100, 110, 120,
    // 150, giving best 90 and median at index 5/2 = 2, which is 110. With an even count the upper
    // middle is taken.
    std::sort(rounds.begin(), rounds.end());
    QStringList all;
    for (qint64 ms : std::as_const(rounds))
        all.append(QString::number(ms));
    qInfo().noquote() << QStringLiteral("%1: best %2 ms, median %3 ms (rounds: %4)")
                             .arg(QLatin1String(what))
                             .arg(rounds.first())
                             .arg(rounds.at(rounds.size() / 2))
                             .arg(all.join(QLatin1String(", ")));
}

void TstXmppBenchmark::thousandTextsSentReceivedAndReceipted()
{
    constexpr int Count = 1000;
    QList<qint64> rounds;
    // The round count comes from BenchmarkRounds::of, asked for 5.
    for (int round = 0; round < BenchmarkRounds::of(5); ++round) {
        const QString a = XmppFixture::member(QStringLiteral("fast"));
        const QString b = XmppFixture::member(QStringLiteral("slow"));
        // Two new clients are made and signed in every round, before the clock starts, so sign-in
        // is not timed.
        auto sender = m_fixture->makeClient(a);
        auto receiver = m_fixture->makeClient(b);
        QVERIFY(XmppFixture::signIn(*sender, a));
        QVERIFY(XmppFixture::signIn(*receiver, b));
        int sent = 0;
        int received = 0;
        connect(sender.get(), &MessagingClient::messageSent, this,
                [&sent](const Message &, const MessagingStatus &error) { sent += error ? 0 : 1; });
        connect(receiver.get(), &MessagingClient::messageReceived, this, [&received] { ++received; });
        // Receipts are counted through the spy's size, not through a slot.
        QSignalSpy receipts(sender.get(), &XmppClient::deliveryReceiptReceived);

        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < Count; ++i)
            sender->send(Message::make(b, ChatType::Single, MessageBody::forText(QStringLiteral("第 %1 手").arg(i))));
        // Only the time for the 1000 send() calls to return, before any confirmation arrives.
        const qint64 queued = clock.elapsed();
        qint64 allSent = 0;
        qint64 allReceived = 0;
        // The predicate is polled repeatedly. It stamps the first poll at which each count reaches
        // Count, using 0 as "not yet stamped", and finishes only once sends, receipts and
        // deliveries all reach Count.
        const bool done = XmppFixture::waitUntil(
            [&] {
                if (sent == Count && !allSent)
                    allSent = clock.elapsed();
                if (received == Count && !allReceived)
                    allReceived = clock.elapsed();
                return sent == Count && received == Count && receipts.size() == Count;
            },
            120000);
        QVERIFY2(done, qPrintable(QStringLiteral("sent %1, received %2, receipted %3").arg(sent).arg(received).arg(receipts.size())));
        // The round's figure is the time at which the last of the three counts completed, as seen
        // by the poll.
        rounds.append(clock.elapsed());
        qInfo().noquote()
            << QStringLiteral(
                   "  round %1: stored and queued %2 ms, all confirmed %3 ms, all received %4 ms, all receipted %5 ms")
                   .arg(round)
                   .arg(queued)
                   .arg(allSent)
                   .arg(allReceived)
                   .arg(rounds.last());
    }
    report("1000 texts, sent to all received and receipted", rounds);
}

void TstXmppBenchmark::signInToFiveHundredBuddies_data()
{
    QTest::addColumn<bool>("checkedTls");
    // As the README's two-member run signs in: a trial server on loopback, in the clear.
    QTest::newRow("trial server on loopback") << false;
    // With the server's authority: STARTTLS, its certificate checked.
    QTest::newRow("checked TLS") << true;
}

void TstXmppBenchmark::signInToFiveHundredBuddies()
{
    // Each row runs the whole benchmark once, so the report name differs by row.
    QFETCH(bool, checkedTls);
    constexpr int Count = 500;
    const QString name = XmppFixture::member(QStringLiteral("popular"));
    auto provisioner = m_fixture->makeClient(name + QStringLiteral("-setup"));
    // The member is provisioned through a separate setup client before its roster is written.
    QVERIFY(XmppFixture::provision(*provisioner, name));
    // The roster as the server keeps it: 500 mutual subscriptions, written while the member
    // is away (the server reads it at the next sign-in).
    QStringList buddies;
    for (int i = 0; i < Count; ++i)
        buddies.append(QStringLiteral("buddy%1").arg(i));
    // The roster is written on the server side, with buddy0 to buddy499, so every round's sign-in
    // reads the same 500 entries.
    QVERIFY(m_server->writeRoster(name, buddies));

    XmppSettings settings = m_server->settings();
    // Clearing the CA file is what turns checked TLS off; the next check makes sure the settings
    // agree with the row.
    if (!checkedTls)
        settings.caFile.clear();
    QVERIFY(settings.requiresCheckedTls() == checkedTls);
    QList<qint64> rounds;
    for (int round = 0; round < BenchmarkRounds::of(5); ++round) {
        // Each round gets its own client, suffixed with the round number.
        auto client = m_fixture->makeClient(name + QStringLiteral("-") + QString::number(round), settings);
        QSignalSpy ready(client.get(), &XmppClient::sessionReady);
        QElapsedTimer clock;
        clock.start();
        client->login(name, QLatin1String(XmppFixture::Password), nullptr, {});
        // The timing stops only when both the full roster has arrived and sessionReady has fired.
        QVERIFY(XmppFixture::waitUntil([&] { return client->buddies().size() == Count && !ready.isEmpty(); }));
        rounds.append(clock.elapsed());
        // The logoff's result must test false, so every round ends signed out before the next
        // client signs in.
        QVERIFY(!XmppFixture::awaitDone([&](QObject *c, MessagingClient::Done d) { client->logoff(false, c, d); }));
    }
    report(checkedTls ? "sign-in to a roster of 500 buddies, checked TLS"
                      : "sign-in to a roster of 500 buddies, trial server on loopback",
           rounds);
}

QTEST_GUILESS_MAIN(TstXmppBenchmark)
#include "tst_xmppbenchmark.moc"
