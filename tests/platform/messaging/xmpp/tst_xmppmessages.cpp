// One-to-one messages over a real Prosody: receipts and read acknowledgements, attachments
// through the server's upload service, the archive after a restart, queueing while the
// connection is down, a server crash in a burst, a refused attachment resent from its one copy,
// a text longer than the server takes, a text the server refuses, and call signalling.
#include "platform/media/EMVoiceConverter.h"
#include "tests/platform/messaging/MessagingHarness.h"
#include "tests/platform/messaging/xmpp/XmppFixture.h"
#include "tests/support/VoiceFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <limits>

// One Prosody server started once serves every case, each signing in its own pair through the
// fixture; EventLog and QSignalSpy record what the clients emit, and XmppFixture::waitUntil polls
// a condition until it holds or times out.
class TstXmppMessages : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void textWithReceiptAndReadAck();
    void voiceNoteAndPicture();
    void waitingMessagesArriveInOneBatch();
    void historyAfterRestartPagedFromTheArchive();
    void sentWhileDisconnectedGoesOutOnReconnection_data();
    void sentWhileDisconnectedGoesOutOnReconnection();
    void serverKilledInABurst();
    void refusedAttachmentResentFromItsCopy();
    void aTextTooLongFailsAsThatMessage();
    void aTextTheServerRefusesFailsAsThatMessage();
    void callSignalling_data();
    void callSignalling();

private:
    // Shorthand for a single-chat message with one text body, used wherever a case needs no
    // attachment.
    static Message text(const QString &to, const QString &text)
    {
        return Message::make(to, ChatType::Single, MessageBody::forText(text));
    }

    std::unique_ptr<ProsodyServer> m_server;
    std::unique_ptr<XmppFixture> m_fixture;
    // Scratch directory for the WAV, AMR, PNG and oversized files the cases write; it lives as
    // long as the test object, so one case's files are still there in the next, and QTemporaryDir
    // removes it on destruction.
    QTemporaryDir m_files;
};

// Runs once: every case shares this server and fixture. A failed start ends the run, with the
// server's output as the failure message.
void TstXmppMessages::initTestCase()
{
    m_server = std::make_unique<ProsodyServer>();
    QVERIFY2(m_server->start(), qPrintable(m_server->output()));
    m_fixture = std::make_unique<XmppFixture>(*m_server);
}

void TstXmppMessages::cleanupTestCase()
{
    // The fixture was built on a reference to the server, so it goes first.
    m_fixture.reset();
    m_server.reset();
}

void TstXmppMessages::textWithReceiptAndReadAck()
{
    XmppFixture::Pair pair = m_fixture->signedInPair(QStringLiteral("amy"), QStringLiteral("bo"));
    QVERIFY(pair.ready);
    EventLog logA(pair.clientA.get());
    EventLog logB(pair.clientB.get());
    // Receipts are read from this spy's argument lists, as (sender, message id), rather than from
    // the event log.
    QSignalSpy receipts(pair.clientA.get(), &XmppClient::deliveryReceiptReceived);

    const Message sent = pair.clientA->send(text(pair.b, QStringLiteral("今晚八点，老地方")));
    QCOMPARE(sent.deliveryState, DeliveryState::Delivering);
    // The sender's outcome and the receiver's copy are awaited together; an outcome's second
    // member is its error, empty on success.
    QVERIFY(XmppFixture::waitUntil([&] { return logA.sent.size() == 1 && logB.received.size() == 1; }));
    QCOMPARE(logA.sent.first().first.messageId, sent.messageId);
    QVERIFY(!logA.sent.first().second);
    // Delivered only once the outcome has arrived; the copy returned at send time was still
    // Delivering.
    QCOMPARE(pair.clientA->message(sent.messageId)->deliveryState, DeliveryState::Delivered);

    const Message arrived = logB.received.first();
    QCOMPARE(arrived.messageId, sent.messageId);
    QCOMPARE(arrived.conversationId, pair.a);
    QCOMPARE(arrived.from, pair.a);
    QCOMPARE(arrived.bodies.first().text, QStringLiteral("今晚八点，老地方"));
    QVERIFY(!arrived.isOutgoing);
    // A first message opens exactly one conversation on the receiving side, with the sender as its
    // id.
    QCOMPARE(pair.clientB->conversations().size(), 1);

    QVERIFY(XmppFixture::waitUntil([&] { return receipts.size() == 1; }));
    QCOMPARE(receipts.first(), (QVariantList{pair.b, sent.messageId}));

    // The read ack travels back to the sender, and both sides' copies end up marked read.
    pair.clientB->sendReadAck(arrived);
    QVERIFY(XmppFixture::waitUntil([&] { return logA.count(QStringLiteral("readAckReceived")) == 1; }));
    QCOMPARE(logA.events(QStringLiteral("readAckReceived")).first().args, (QVariantList{pair.b, sent.messageId}));
    QVERIFY(pair.clientA->message(sent.messageId)->isReadAcked);
    QVERIFY(pair.clientB->message(sent.messageId)->isReadAcked);
    // Nothing came twice.
    QCOMPARE(logA.sent.size(), 1);
    QCOMPARE(logB.received.size(), 1);
}

void TstXmppMessages::voiceNoteAndPicture()
{
    XmppFixture::Pair pair = m_fixture->signedInPair(QStringLiteral("amy"), QStringLiteral("bo"));
    QVERIFY(pair.ready);
    EventLog logA(pair.clientA.get());
    EventLog logB(pair.clientB.get());

    // The recording goes WAV to AMR through the same converter the playback check uses; 0 means
    // success in both directions.
    const QString wav = VoiceFiles::writeWav(m_files.filePath(QStringLiteral("note.wav")), VoiceFiles::sine(16000));
    const QString amr = m_files.filePath(QStringLiteral("note.amr"));
    QCOMPARE(EMVoiceConverter::wavToAmr(wav, amr), 0);
    // Dark green with a yellow top-left quarter of 320 by 240, so the pixel at (10, 10) must read
    // red near 255 after the round trip: yellow has red 255, dark green 0.
    QImage picture(640, 480, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    QPainter(&picture).fillRect(0, 0, 320, 240, Qt::yellow);
    const QString png = m_files.filePath(QStringLiteral("table.png"));
    QVERIFY(picture.save(png));

    // The voice body carries a duration of 2, read back unchanged on the receiving side.
    const Message voice = pair.clientA->send(Message::make(pair.b, ChatType::Single, MessageBody::forVoice(amr, 2)));
    const Message image = pair.clientA->send(Message::make(pair.b, ChatType::Single, MessageBody::forImage(png)));
    QVERIFY(XmppFixture::waitUntil([&] { return logA.sent.size() == 2; }));
    // Each outcome is a (message, error) pair; any error fails the case with its description.
    for (const auto &[message, error] : std::as_const(logA.sent))
        QVERIFY2(!error, error ? qPrintable(error->description) : "");
    // In the order they were sent.
    QVERIFY(XmppFixture::waitUntil([&] { return logB.received.size() == 2; }));
    QCOMPARE(logB.received.at(0).messageId, voice.messageId);
    QCOMPARE(logB.received.at(1).messageId, image.messageId);

    // The voice file and the picture's thumbnail come without being asked for.
    QVERIFY(XmppFixture::waitUntil([&] { return logB.attachments.size() == 2; }));
    const Message voiceHere = *pair.clientB->message(voice.messageId);
    const MessageBody &note = voiceHere.bodies.first();
    QCOMPARE(note.state, DownloadState::Succeeded);
    QCOMPARE(note.duration, 2);
    // The downloaded file is byte for byte the AMR that was sent.
    QCOMPARE(VoiceFiles::readFile(note.localPath), VoiceFiles::readFile(amr));
    // It plays: the AMR decodes to the sound that was recorded.
    const QString played = m_files.filePath(QStringLiteral("played.wav"));
    QCOMPARE(EMVoiceConverter::amrToWav(note.localPath, played), 0);
    // Above -20 dB means the decoded audio is the tone, not silence.
    QVERIFY(VoiceFiles::levelDb(VoiceFiles::wavSamples(played)) > -20);

    const Message imageHere = *pair.clientB->message(image.messageId);
    QCOMPARE(imageHere.bodies.first().thumbnailState, DownloadState::Succeeded);
    // Only the thumbnail is fetched unasked; the full picture stays NotStarted until
    // fetchAttachment, which is why two attachment events are expected, not three.
    QCOMPARE(imageHere.bodies.first().state, DownloadState::NotStarted);
    // The thumbnail must be at most 200 pixels wide, against the 640-pixel original.
    QVERIFY(QImage(imageHere.bodies.first().thumbnailLocalPath).width() <= 200);
    const MessagingResult<Message> fetched = XmppFixture::await<Message>(
        [&](QObject *c, MessagingClient::Then<Message> d) { pair.clientB->fetchAttachment(imageHere, c, d); });
    QVERIFY(fetched.ok());
    const QImage shown(fetched.value.bodies.first().localPath);
    QCOMPARE(shown.size(), QSize(640, 480));
    // The size recorded on the body agrees with the decoded file.
    QCOMPARE(fetched.value.bodies.first().size, QSize(640, 480));
    QVERIFY(qAbs(qRed(shown.pixel(10, 10)) - 255) < 16);
}

void TstXmppMessages::waitingMessagesArriveInOneBatch()
{
    XmppFixture::Pair pair = m_fixture->signedInPair(QStringLiteral("amy"), QStringLiteral("bo"));
    QVERIFY(pair.ready);
    // The receiver is away.
    pair.clientB.reset();
    EventLog logA(pair.clientA.get());
    QStringList ids;
    for (int i = 0; i < 3; ++i)
        ids.append(pair.clientA->send(text(pair.b, QStringLiteral("waiting %1").arg(i))).messageId);
    // The sender's outcomes come while B is away, so confirmation does not wait for the recipient.
    QVERIFY(XmppFixture::waitUntil([&] { return logA.sent.size() == 3; }));

    auto back = m_fixture->makeClient(pair.b);
    // The log is attached before signIn so events emitted during sign-in, when the waiting
    // messages come, are recorded.
    EventLog logB(back.get());
    QVERIFY(XmppFixture::signIn(*back, pair.b));
    // One batch event for all three, in the order sent, and none through the live-message path.
    QCOMPARE(logB.count(QStringLiteral("offlineMessagesReceived")), 1);
    QStringList arrived;
    for (const Message &message : std::as_const(logB.offline))
        arrived.append(message.messageId);
    QCOMPARE(arrived, ids);
    QVERIFY(logB.received.isEmpty());
}

void TstXmppMessages::historyAfterRestartPagedFromTheArchive()
{
    XmppFixture::Pair pair = m_fixture->signedInPair(QStringLiteral("amy"), QStringLiteral("bo"));
    QVERIFY(pair.ready);
    EventLog logA(pair.clientA.get());
    EventLog logB(pair.clientB.get());
    QStringList ids;
    for (int i = 0; i < 100; ++i)
        ids.append(pair.clientA->send(text(pair.b, QStringLiteral("%1").arg(i))).messageId);
    // Both sides hold all 100 before the receiver goes, so the archive has the full set.
    QVERIFY(XmppFixture::waitUntil([&] { return logA.sent.size() == 100 && logB.received.size() == 100; }));

    // A restart on a device that never saw them: the history comes from the archive.
    pair.clientB.reset();
    // Built under a name other than pair.b, then signed in as pair.b.
    auto restarted = m_fixture->makeClient(pair.b + QStringLiteral("-new-device"));
    QVERIFY(XmppFixture::signIn(*restarted, pair.b));
    QStringList paged;
    QString before;
    // Five pages of 20 cover the 100 texts. Each page is prepended and its first entry bounds the
    // next request, so the case requires pages oldest first, walking backwards: page 0 yields
    // texts 80 to 99, page 4 texts 0 to 19.
    for (int page = 0; page < 5; ++page) {
        const QList<Message> messages =
            restarted->messagesBefore(pair.a, std::numeric_limits<qint64>::max(), 20, before);
        QCOMPARE(messages.size(), 20);
        QStringList pageIds;
        for (const Message &message : messages)
            pageIds.append(message.messageId);
        paged = pageIds + paged;
        before = messages.first().messageId;
    }
    // A sixth request past the oldest returns nothing.
    QVERIFY(restarted->messagesBefore(pair.a, std::numeric_limits<qint64>::max(), 20, before).isEmpty());
    QCOMPARE(paged, ids);
    // The member's own side of the conversation comes back the same way.
    auto senderAgain = m_fixture->makeClient(pair.a + QStringLiteral("-new-device"));
    pair.clientA.reset();
    QVERIFY(XmppFixture::signIn(*senderAgain, pair.a));
    const QList<Message> own = senderAgain->messagesBefore(pair.b, std::numeric_limits<qint64>::max(), 100);
    QCOMPARE(own.size(), 100);
    QVERIFY(own.first().isOutgoing);
    QCOMPARE(own.first().messageId, ids.first());
}

void TstXmppMessages::sentWhileDisconnectedGoesOutOnReconnection_data()
{
    // Each row runs the whole case: false keeps the same client through the outage, true replaces
    // it while the server is down.
    QTest::addColumn<bool>("restartApp");

    QTest::newRow("the connection comes back") << false;
    QTest::newRow("the app starts again") << true;
}

void TstXmppMessages::sentWhileDisconnectedGoesOutOnReconnection()
{
    QFETCH(bool, restartApp);
    XmppFixture::Pair pair = m_fixture->signedInPair(QStringLiteral("amy"), QStringLiteral("bo"));
    QVERIFY(pair.ready);
    // Held by pointer so it can be rebuilt for the replacement client; the old log would watch a
    // destroyed client.
    auto logA = std::make_unique<EventLog>(pair.clientA.get());
    EventLog logB(pair.clientB.get());
    m_server->stop();
    // Exactly one state change, to Disconnected, must be seen before the text is sent, so the case
    // covers queueing and not a send in flight.
    QVERIFY(XmppFixture::waitUntil([&] { return logA->count(QStringLiteral("connectionStateChanged")) == 1; }));
    QCOMPARE(logA->events(QStringLiteral("connectionStateChanged")).first().args,
             QVariantList{int(ConnectionState::Disconnected)});
    QCOMPARE(pair.clientA->connectionState(), ConnectionState::Disconnected);
    const Message queued = pair.clientA->send(text(pair.b, QStringLiteral("while the network was down")));
    // Accepted while offline, the message stays Delivering both in the returned copy and in the
    // client's own record.
    QCOMPARE(queued.deliveryState, DeliveryState::Delivering);
    QCOMPARE(pair.clientA->message(queued.messageId)->deliveryState, DeliveryState::Delivering);
    if (restartApp) {
        // It waits in the store.
        pair.clientA = m_fixture->makeClient(pair.a);
        logA = std::make_unique<EventLog>(pair.clientA.get());
    }
    QVERIFY(m_server->start());
    // A replaced client signs in afresh; the kept one must reconnect on its own within 60 seconds,
    // reported once.
    if (restartApp)
        QVERIFY(XmppFixture::signIn(*pair.clientA, pair.a));
    else
        QVERIFY(XmppFixture::waitUntil([&] { return logA->count(QStringLiteral("reconnected")) == 1; }, 60000));
    QVERIFY(XmppFixture::waitUntil([&] { return logA->sent.size() == 1; }));
    QCOMPARE(logA->sent.first().first.messageId, queued.messageId);
    QVERIFY(!logA->sent.first().second);
    // The receiver also lost its connection, so the text may reach it live or in the offline
    // batch; either counts.
    QVERIFY(XmppFixture::waitUntil([&] { return logB.received.size() + logB.offline.size() == 1; }, 60000));
    QCOMPARE(pair.clientB->message(queued.messageId)->bodies.first().text,
             QStringLiteral("while the network was down"));
}

void TstXmppMessages::serverKilledInABurst()
{
    XmppFixture::Pair pair = m_fixture->signedInPair(QStringLiteral("amy"), QStringLiteral("bo"));
    QVERIFY(pair.ready);
    EventLog logA(pair.clientA.get());
    EventLog logB(pair.clientB.get());
    QStringList ids;
    for (int i = 0; i < 100; ++i)
        ids.append(pair.clientA->send(text(pair.b, QStringLiteral("burst %1").arg(i))).messageId);
    // Some go out and are confirmed, some are on the wire when the server dies.
    XmppFixture::waitUntil([&] { return logA.sent.size() >= 20; }, 5000);
    m_server->kill();
    // Texts 100 to 199 are sent with the server dead and can only go out once it is started again.
    for (int i = 100; i < 200; ++i)
        ids.append(pair.clientA->send(text(pair.b, QStringLiteral("burst %1").arg(i))).messageId);
    QVERIFY(m_server->start());

    // Every one of the 200 must get an outcome within 90 seconds.
    QVERIFY(XmppFixture::waitUntil([&] { return logA.sent.size() >= 200; }, 90000));
    QSet<QString> confirmed;
    for (const auto &[message, error] : std::as_const(logA.sent)) {
        // No failure and no message confirmed twice, even for those in flight at the kill.
        QVERIFY(!error);
        QVERIFY2(!confirmed.contains(message.messageId), "confirmed twice");
        confirmed.insert(message.messageId);
    }
    QCOMPARE(confirmed, QSet<QString>(ids.cbegin(), ids.cend()));
    // Every confirmed message reaches the receiver, once.
    QVERIFY(XmppFixture::waitUntil([&] { return logB.received.size() + logB.offline.size() >= 200; }, 90000));
    // Half a second more lets a late duplicate show up before the exact count of 200.
    QTest::qWait(500);
    QStringList delivered;
    // Live arrivals and the offline batch are joined, since the receiver may have got the burst
    // either way.
    for (const Message &message : std::as_const(logB.received) + logB.offline)
        delivered.append(message.messageId);
    QCOMPARE(delivered.size(), 200);
    QCOMPARE(QSet<QString>(delivered.cbegin(), delivered.cend()), confirmed);
    // The receiver's history holds each text once: 200, with room asked for 1000.
    QCOMPARE(pair.clientB->messagesBefore(pair.a, std::numeric_limits<qint64>::max(), 1000).size(), 200);
}

void TstXmppMessages::refusedAttachmentResentFromItsCopy()
{
    XmppFixture::Pair pair = m_fixture->signedInPair(QStringLiteral("amy"), QStringLiteral("bo"));
    QVERIFY(pair.ready);
    EventLog logA(pair.clientA.get());
    // Over the server's upload limit.
    const QString big = m_files.filePath(QStringLiteral("long.amr"));
    QFile file(big);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // 17 MiB, 17,825,792 bytes; the content does not matter, only the size.
    QVERIFY(file.resize(17 * 1024 * 1024));
    file.close();

    const Message sent = pair.clientA->send(Message::make(pair.b, ChatType::Single, MessageBody::forVoice(big, 600)));
    const QString copy = sent.bodies.first().localPath;
    // The body sent points at a copy made by the client, not at the file given.
    QVERIFY(copy != big);
    QVERIFY(XmppFixture::waitUntil([&] { return logA.sent.size() == 1; }));
    QVERIFY(logA.sent.first().second);
    QCOMPARE(pair.clientA->message(sent.messageId)->deliveryState, DeliveryState::Failed);

    // A resend goes from the service's copy without making another.
    const QStringList files = QDir(QFileInfo(copy).path()).entryList(QDir::Files);
    // resend returns the message still pointing at that same copy.
    QCOMPARE(pair.clientA->resend(sent).bodies.first().localPath, copy);
    QVERIFY(XmppFixture::waitUntil([&] { return logA.sent.size() == 2; }));
    QVERIFY(logA.sent.last().second);
    QCOMPARE(QDir(QFileInfo(copy).path()).entryList(QDir::Files), files);
}

void TstXmppMessages::aTextTooLongFailsAsThatMessage()
{
    XmppFixture::Pair pair = m_fixture->signedInPair(QStringLiteral("amy"), QStringLiteral("bo"));
    QVERIFY(pair.ready);
    EventLog logA(pair.clientA.get());
    EventLog logB(pair.clientB.get());
    // 300,000 bytes of text: more than the server's 256 KiB stanza limit.
    const Message tooLong = pair.clientA->send(text(pair.b, QString(100000, QChar(0x957f))));
    QVERIFY(XmppFixture::waitUntil([&] { return logA.sent.size() == 1; }));
    QCOMPARE(logA.sent.first().first.messageId, tooLong.messageId);
    QVERIFY(logA.sent.first().second);
    // The code names the cause, TooLong, not a general failure.
    QCOMPARE(logA.sent.first().second->code, MessagingErrorCode::TooLong);
    QCOMPARE(pair.clientA->message(tooLong.messageId)->deliveryState, DeliveryState::Failed);
    // Resending it fails the same way; the connection stays and the next text goes.
    pair.clientA->resend(*pair.clientA->message(tooLong.messageId));
    QVERIFY(XmppFixture::waitUntil([&] { return logA.sent.size() == 2; }));
    QCOMPARE(logA.sent.last().second->code, MessagingErrorCode::TooLong);
    const Message next = pair.clientA->send(text(pair.b, QStringLiteral("短的")));
    QVERIFY(XmppFixture::waitUntil([&] { return logB.received.size() == 1; }));
    QCOMPARE(logB.received.first().messageId, next.messageId);
    // No connection state change at all: the oversized text did not cost the stream.
    QCOMPARE(logA.count(QStringLiteral("connectionStateChanged")), 0);
}

void TstXmppMessages::aTextTheServerRefusesFailsAsThatMessage()
{
    XmppFixture::Pair pair = m_fixture->signedInPair(QStringLiteral("amy"), QStringLiteral("bo"));
    QVERIFY(pair.ready);
    EventLog logA(pair.clientA.get());
    EventLog logB(pair.clientB.get());
    // Blocked by its addressee: the server answers the text with an error.
    QVERIFY(!XmppFixture::awaitDone(
        [&](QObject *c, MessagingClient::Done d) { pair.clientB->setBlocked(pair.a, true, c, d); }));
    // ejabberd may refuse it from the addressee's session after confirming it: it fails then.
    const Message refused = pair.clientA->send(text(pair.b, QStringLiteral("在吗")));
    // Waits for the last outcome to carry an error, because a success may be reported first.
    QVERIFY(XmppFixture::waitUntil([&] { return !logA.sent.isEmpty() && logA.sent.last().second; }));
    QCOMPARE(logA.sent.last().first.messageId, refused.messageId);
    QCOMPARE(pair.clientA->message(refused.messageId)->deliveryState, DeliveryState::Failed);
    // Outcomes so far, so that the resend adds exactly one.
    const qsizetype outcomes = logA.sent.size();

    // The refusal is that message's alone: the connection stays, and once unblocked the
    // failed text is resent and arrives, once.
    QVERIFY(!XmppFixture::awaitDone(
        [&](QObject *c, MessagingClient::Done d) { pair.clientB->setBlocked(pair.a, false, c, d); }));
    pair.clientA->resend(*pair.clientA->message(refused.messageId));
    QVERIFY(XmppFixture::waitUntil([&] { return logA.sent.size() == outcomes + 1 && logB.received.size() == 1; }));
    QCOMPARE(logA.sent.last().first.messageId, refused.messageId);
    QVERIFY(!logA.sent.last().second);
    QCOMPARE(pair.clientA->message(refused.messageId)->deliveryState, DeliveryState::Delivered);
    QCOMPARE(logB.received.first().messageId, refused.messageId);
    QCOMPARE(logB.received.first().bodies.first().text, QStringLiteral("在吗"));
    QCOMPARE(logA.count(QStringLiteral("connectionStateChanged")), 0);
    // Nothing reached B through the offline batch either.
    QCOMPARE(logB.offline.size(), 0);
}

void TstXmppMessages::callSignalling_data()
{
    QTest::addColumn<bool>("answered");

    QTest::newRow("answered, then hung up") << true;
    QTest::newRow("rejected") << false;
}

void TstXmppMessages::callSignalling()
{
    QFETCH(bool, answered);
    XmppFixture::Pair pair = m_fixture->signedInPair(QStringLiteral("amy"), QStringLiteral("bo"));
    QVERIFY(pair.ready);
    QVERIFY(XmppFixture::befriend(*pair.clientA, *pair.clientB));
    QList<QPair<CallSession, CallReason>> callerSees;
    QList<QPair<CallSession, CallReason>> calleeSees;
    // Each side's status changes are collected as (session, reason) in order, so the counts and
    // positions below map to the call's steps.
    connect(pair.clientA.get(), &MessagingClient::callStatusChanged, this,
            [&callerSees](const CallSession &session, CallReason reason) {
                callerSees.append({session, reason});
            });
    connect(pair.clientB.get(), &MessagingClient::callStatusChanged, this,
            [&calleeSees](const CallSession &session, CallReason reason) {
                calleeSees.append({session, reason});
            });
    // Presence tells the caller the callee is online.
    QVERIFY(XmppFixture::waitUntil([&] { return pair.clientA->isAvailable(pair.b); }));
    // startCall resolves on the caller before the callee hears of it; the callee's first status is
    // Incoming, with the caller as peer.
    QVERIFY(XmppFixture::await<CallSession>([&](QObject *c, MessagingClient::Then<CallSession> d) {
                pair.clientA->startCall(pair.b, CallType::Video, 50, c, d);
            }).ok());
    QVERIFY(XmppFixture::waitUntil([&] { return calleeSees.size() == 1; }));
    const CallSession incoming = calleeSees.first().first;
    QCOMPARE(incoming.status, CallStatus::Incoming);
    QCOMPARE(incoming.peer, pair.a);
    QCOMPARE(incoming.type, CallType::Video);

    if (answered) {
        pair.clientB->answerCall(incoming.sessionId);
        // Each side counts the call accepted once voice flows to it: the hang-up comes after both.
        QVERIFY(XmppFixture::waitUntil([&] { return callerSees.size() == 1 && calleeSees.size() == 2; }));
        QCOMPARE(callerSees.first().first.status, CallStatus::Accepted);
        // endCall's result is empty when it ends a live call and set when there is no such
        // session, as the two final checks show.
        QVERIFY(!pair.clientA->endCall(incoming.sessionId, CallReason::Hangup));
        // The callee's third entry is the hang-up, with reason Hangup.
        QVERIFY(XmppFixture::waitUntil([&] { return calleeSees.size() == 3; }));
        QCOMPARE(calleeSees.at(1).first.status, CallStatus::Accepted);
        QCOMPARE(calleeSees.at(2).first.status, CallStatus::Disconnected);
        QCOMPARE(calleeSees.at(2).second, CallReason::Hangup);
        QCOMPARE(callerSees.last().first.status, CallStatus::Disconnected);
    } else {
        // The callee ends it; the caller's one entry is Disconnected with reason Rejected, never
        // Accepted.
        QVERIFY(!pair.clientB->endCall(incoming.sessionId, CallReason::Rejected));
        QVERIFY(XmppFixture::waitUntil([&] { return callerSees.size() == 1; }));
        QCOMPARE(callerSees.first().first.status, CallStatus::Disconnected);
        QCOMPARE(callerSees.first().second, CallReason::Rejected);
    }
    // An ended call is gone on both sides.
    QVERIFY(pair.clientA->endCall(incoming.sessionId, CallReason::Hangup));
    QVERIFY(pair.clientB->endCall(incoming.sessionId, CallReason::Hangup));
}

QTEST_MAIN(TstXmppMessages)
#include "tst_xmppmessages.moc"
