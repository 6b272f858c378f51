// Calls with a partner whose Jingle is written by hand (HandPartner): another key, other
// codecs, no BUNDLE, other payload numbers, candidates anywhere, a proposal the server refuses,
// and the protocol's edges (signals that come back, a device of two that quits, a hang-up before
// the session, answers in their own order or naming other contents, a stranger who goes).
#include "platform/messaging/xmpp/XmppMessageCodec.h"
#include "tests/platform/messaging/xmpp/CallTestCase.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkDatagram>
#include <QSslCertificate>
#include <QUdpSocket>

class TstXmppCallProtocol : public CallTestCase {
    Q_OBJECT
private Q_SLOTS:
    void onlyThePartnersOwnKeyCarriesMedia_data();
    void onlyThePartnersOwnKeyCarriesMedia();
    void aCallWithoutACommonCodecNeverConnects_data();
    void aCallWithoutACommonCodecNeverConnects();
    void picturesGoBothWaysWithoutBundle_data();
    void picturesGoBothWaysWithoutBundle();
    void anOfferUnderOtherPayloadNumbersIsAnsweredOnThem();
    void candidatesWhereNoPeerCanBeAreNeverTried_data();
    void candidatesWhereNoPeerCanBeAreNeverTried();
    void aProposalTheServerRefusesEndsTheCall();
    void theProtocolsEdges_data();
    void theProtocolsEdges();
};

void TstXmppCallProtocol::onlyThePartnersOwnKeyCarriesMedia_data()
{
    QTest::addColumn<QString>("hash");
    QTest::addColumn<QString>("fingerprint"); // empty: the real one
    QTest::addColumn<bool>("memberCalls");
    const auto hex = [](const QByteArray &bytes) { return QString::fromLatin1(bytes.toHex(':').toUpper()); };
    QByteArray random(32, 0);
    for (qsizetype i = 0; i < random.size(); ++i)
        random[i] = char(0x11 * (i % 15) + 3);
    QFile ca(m_server->settings().caFile);
    const QList<QSslCertificate> other = ca.open(QIODevice::ReadOnly) ? QSslCertificate::fromData(ca.readAll())
                                                                       : QList<QSslCertificate>();
    QVERIFY(!other.isEmpty());
    QTest::newRow("a made-up fingerprint") << "sha-256" << hex(random) << false;
    QTest::newRow("another certificate's") << "sha-256" << hex(other.first().digest(QCryptographicHash::Sha256)) << false;
    QTest::newRow("another certificate's, in the answer")
        << "sha-256" << hex(other.first().digest(QCryptographicHash::Sha256)) << true;
    QTest::newRow("SHA-1") << "sha-1" << hex(other.first().digest(QCryptographicHash::Sha1)) << false;
    QTest::newRow("the real digest under another hash's name") << "sha-512" << QString() << false;
}

// The member's media play only what comes with the key the partner's signalling named: any
// other key ends the call before a sound of it is heard, and the partner is told why.
void TstXmppCallProtocol::onlyThePartnersOwnKeyCarriesMedia()
{
    QFETCH(QString, hash);
    QFETCH(QString, fingerprint);
    QFETCH(bool, memberCalls);
    Member *a = m_ann.get();
    auto partner = handPartnerOf(*a, m_server->settings());
    QVERIFY(partner);
    partner->alter = [&](CallDescription &description) {
        for (CallDescription::Content &content : description.contents) {
            content.hash = hash;
            if (!fingerprint.isEmpty())
                content.fingerprint = fingerprint;
        }
    };
    const QString sessionId = callWith(*a, *partner, memberCalls, false);
    QVERIFY(!sessionId.isEmpty());
    QVERIFY(XmppFixture::waitUntil([&] { return a->has(CallStatus::Disconnected); }));
    const Report ended = *a->last(CallStatus::Disconnected);
    QCOMPARE(ended.reason, CallReason::Failed);
    QCOMPARE(ended.session.failure, CallFailure::PartnerKey);
    QVERIFY(!a->has(CallStatus::Accepted));
    QCOMPARE(a->hears.heard(), qint64(0));
    QVERIFY(XmppFixture::waitUntil(
        [&] { return partner->received().contains(QStringLiteral("session-terminate security-error")); }));
}

void TstXmppCallProtocol::aCallWithoutACommonCodecNeverConnects_data()
{
    QTest::addColumn<bool>("video");
    QTest::addColumn<QString>("media");
    QTest::addColumn<QStringList>("codecs"); // each payload type offered: "id name/clock rate"
    QTest::newRow("voice in PCMU and G722") << false << "audio" << QStringList{"0 PCMU/8000", "9 G722/8000"};
    QTest::newRow("video in H.264") << true << "video" << QStringList{"102 H264/90000"};
}

void TstXmppCallProtocol::aCallWithoutACommonCodecNeverConnects()
{
    QFETCH(bool, video);
    QFETCH(QString, media);
    QFETCH(QStringList, codecs);
    Member *a = m_ann.get();
    auto partner = handPartnerOf(*a, m_server->settings());
    QVERIFY(partner);
    partner->alter = [&](CallDescription &description) {
        for (CallDescription::Content &content : description.contents) {
            if (content.media != media)
                continue;
            content.payloads.clear();
            for (const QString &codec : std::as_const(codecs)) {
                const QString map = codec.section(QLatin1Char(' '), 1);
                content.payloads.append({codec.section(QLatin1Char(' '), 0, 0).toInt(), map.section(QLatin1Char('/'), 0, 0),
                                         map.section(QLatin1Char('/'), 1).toInt(), 0, {}, {}});
            }
        }
    };
    QVERIFY(!callWith(*a, *partner, false, video).isEmpty());
    QVERIFY(XmppFixture::waitUntil([&] { return a->has(CallStatus::Disconnected); }));
    const Report ended = *a->last(CallStatus::Disconnected);
    QCOMPARE(ended.reason, CallReason::Failed);
    QCOMPARE(ended.session.failure, CallFailure::NoCommonCodec);
    QVERIFY(!a->has(CallStatus::Accepted));
    // The offer was taken, then the session ended with Jingle's reason.
    QVERIFY(XmppFixture::waitUntil(
        [&] { return partner->received().contains(QStringLiteral("session-terminate failed-application")); }));
    QVERIFY(!partner->received().contains(QStringLiteral("session-accept")));
}

void TstXmppCallProtocol::picturesGoBothWaysWithoutBundle_data()
{
    QTest::addColumn<bool>("memberCalls");
    QTest::newRow("the partner's offer has no BUNDLE group") << false;
    QTest::newRow("the partner's answer has no BUNDLE group") << true;
}

// Clients that give each content a transport of its own (Dino among them) call and are called.
void TstXmppCallProtocol::picturesGoBothWaysWithoutBundle()
{
    QFETCH(bool, memberCalls);
    Member *a = m_ann.get();
    auto partner = handPartnerOf(*a, m_server->settings());
    QVERIFY(partner);
    partner->alter = [](CallDescription &description) { description.bundle.clear(); };
    const QString sessionId = callWith(*a, *partner, memberCalls, true);
    QVERIFY(!sessionId.isEmpty());
    QVERIFY(XmppFixture::waitUntil([&] { return a->has(CallStatus::Accepted); }));
    QVERIFY(XmppFixture::waitUntil([&] { return a->sink.videoFrame().isValid() && partner->sees.videoFrame().isValid(); }));
    QCOMPARE(a->sink.videoFrame().size(), QSize(352, 288));
    QCOMPARE(partner->sees.videoFrame().size(), QSize(352, 288));
    QVERIFY(XmppFixture::waitUntil([&] { return a->hears.hears(660, 200) && partner->hears.hears(440, 200); }));
    // A transport for each content, both ways.
    QCOMPARE(partner->descriptions().size(), 1);
    QVERIFY(partner->descriptions().first().bundle.isEmpty());
    QCOMPARE(partner->descriptions().first().contents.size(), 2);
    QVERIFY(partner->descriptions().first().contents.at(0).ufrag != partner->descriptions().first().contents.at(1).ufrag);
    QVERIFY(!(*a)->endCall(sessionId, CallReason::Hangup));
    QVERIFY(XmppFixture::waitUntil(
        [&] { return partner->received().contains(QStringLiteral("session-terminate success")); }));
}

// Another client numbers and names the codecs its own way (Dino sends VP8 as 98, and opus in
// lower case with parameters and feedback of its own): the member answers with each payload
// type as the offer wrote it (Dino takes no other for its own) and sends on its numbers, where an
// answer made before the member's streams took them was receive-only. Both hear and see each
// other.
void TstXmppCallProtocol::anOfferUnderOtherPayloadNumbersIsAnsweredOnThem()
{
    Member *a = m_ann.get();
    auto partner = handPartnerOf(*a, m_server->settings());
    QVERIFY(partner);
    const QHash<QString, CallDescription::Payload> offered{
        {QStringLiteral("audio"),
         {101, QStringLiteral("opus"), 48000, 2, {{"useinbandfec", "1"}, {"minptime", "10"}}, {{"transport-cc", ""}}}},
        {QStringLiteral("video"),
         {98, QStringLiteral("VP8"), 90000, 0, {}, {{"goog-remb", ""}, {"ccm", "fir"}, {"nack", ""}, {"nack", "pli"}}}}};
    partner->alter = [&](CallDescription &description) {
        description.bundle.clear();
        for (CallDescription::Content &content : description.contents)
            content.payloads = {offered.value(content.media)};
    };
    const QString sessionId = callWith(*a, *partner, false, true);
    QVERIFY(!sessionId.isEmpty());
    QVERIFY(XmppFixture::waitUntil([&] { return !partner->descriptions().isEmpty(); }));
    const CallDescription answer = partner->descriptions().first();
    QCOMPARE(answer.contents.size(), 2);
    for (const CallDescription::Content &content : answer.contents) {
        QCOMPARE(content.direction, QStringLiteral("sendrecv"));
        QCOMPARE(content.payloads, QList<CallDescription::Payload>{offered.value(content.media)});
    }
    QVERIFY(XmppFixture::waitUntil([&] { return a->has(CallStatus::Accepted); }));
    QVERIFY2(XmppFixture::waitUntil([&] { return a->hears.hears(660, 200) && partner->hears.hears(440, 200); }),
             qPrintable(QStringLiteral("the member hears 660 Hz: %1, the partner 440 Hz: %2")
                            .arg(a->hears.share(660, 200))
                            .arg(partner->hears.share(440, 200))));
    QVERIFY(XmppFixture::waitUntil([&] { return a->sink.videoFrame().isValid() && partner->sees.videoFrame().isValid(); }));
    QVERIFY(!(*a)->endCall(sessionId, CallReason::Hangup));
}

void TstXmppCallProtocol::candidatesWhereNoPeerCanBeAreNeverTried_data()
{
    QTest::addColumn<bool>("trialServer");
    // A server elsewhere: the partner's word does not point the device at its own loopback.
    QTest::newRow("a server elsewhere") << false;
    // The check itself: with the local trial server, the same candidate is tried.
    QTest::newRow("a local trial server") << true;
}

void TstXmppCallProtocol::candidatesWhereNoPeerCanBeAreNeverTried()
{
    QFETCH(bool, trialServer);
    QUdpSocket listener;
    QVERIFY(listener.bind(QHostAddress::LocalHost, 0));
    int datagrams = 0;
    connect(&listener, &QUdpSocket::readyRead, &listener, [&] {
        while (listener.hasPendingDatagrams()) {
            listener.receiveDatagram();
            ++datagrams;
        }
    });
    // The server is still reached over checked TLS on this machine.
    auto member = this->member(QStringLiteral("kim"), 440, false, {}, trialServer);
    QVERIFY(member);
    auto partner = handPartnerOf(*member, m_server->settings());
    QVERIFY(partner);
    const quint16 port = listener.localPort();
    partner->alter = [port](CallDescription &description) {
        for (const char *address : {"127.0.0.1", "0.0.0.0", "224.0.0.1", "255.255.255.255", "169.254.3.4"}) {
            CallCandidate candidate;
            candidate.foundation = QStringLiteral("9");
            candidate.priority = 2130706431;
            candidate.address = QLatin1String(address);
            candidate.port = port;
            candidate.type = QStringLiteral("host");
            description.contents.first().candidates.prepend(candidate);
        }
    };
    const QString sessionId = callWith(*member, *partner, false, false);
    QVERIFY(!sessionId.isEmpty());
    // The member's device has the partner's candidates once it answers the offer, which the
    // partner sends only when it heard the member took the call: over a busy server that may
    // take longer than the checks themselves.
    const bool answered =
        XmppFixture::waitUntil([&] { return partner->received().contains(QStringLiteral("session-accept")); });
    const std::optional<Report> ended = member->last(CallStatus::Disconnected);
    QVERIFY2(answered, qPrintable(ended ? QStringLiteral("the member's call ended first, failure %1").arg(int(ended->session.failure))
                                        : QStringLiteral("the member's device had no offer to answer")));
    // ICE checks every pair it has within its first seconds.
    QVERIFY(XmppFixture::waitUntil([&] { return datagrams > 0; }, trialServer ? XmppFixture::WaitMs : 5000) == trialServer);
    if (!trialServer)
        QCOMPARE(datagrams, 0);
    (*member)->endCall(sessionId, CallReason::Hangup);
    QVERIFY(XmppFixture::waitUntil([&] { return member->has(CallStatus::Disconnected); }));
}

// A proposal the callee's account returns (its server does for a member who blocked the caller):
// the call ends at once as refused, instead of ringing into nothing. Returned by anyone else, it
// is no one's word on the call.
void TstXmppCallProtocol::aProposalTheServerRefusesEndsTheCall()
{
    Member *a = m_ann.get();
    auto partner = handPartnerOf(*a, m_server->settings());
    QVERIFY(partner);
    partner->refuse = QStringLiteral("service-unavailable");
    QElapsedTimer clock;
    clock.start();
    const MessagingResult<CallSession> started =
        XmppFixture::await<CallSession>([&](QObject *c, MessagingClient::Then<CallSession> d) {
            (*a)->startCall(Jid::node(partner->jid()), CallType::Voice, 50, c, d);
        });
    QVERIFY(started.ok());
    QVERIFY(XmppFixture::waitUntil([&] { return a->has(CallStatus::Disconnected); }));
    qInfo() << "refused after" << clock.elapsed() << "ms";
    const Report ended = *a->last(CallStatus::Disconnected);
    QCOMPARE(ended.reason, CallReason::Failed);
    QCOMPARE(ended.session.failure, CallFailure::Refused);
    QVERIFY(!(*a)->callMedia(started.value.sessionId));
}

void TstXmppCallProtocol::theProtocolsEdges_data()
{
    QTest::addColumn<QString>("how");
    // The calling device is gone when the member's device rings: its <ringing/> comes back,
    // and the call ends as one the caller cancelled (no failure to tell).
    QTest::newRow("a bounced ringing") << "bounced ringing";
    // One of the callee's two devices quits while the other rings: the call rings on there.
    QTest::newRow("one device of two quits") << "one quits";
    // The member answered and hangs up before the caller's offer came: the call ends with
    // Jingle Message Initiation, no session-terminate for a session no one started.
    QTest::newRow("hung up before the session") << "before session";
    // The partner's answer lists the contents in another order than the offer.
    QTest::newRow("an answer in its own order") << "reordered";
    // The partner's answer names a content the offer did not.
    QTest::newRow("an answer naming another content") << "unknown content";
    // A caller whose presence the member does not see (no buddy): its device is asked while it
    // rings, and the proposal stops once the device no longer answers.
    QTest::newRow("a stranger who goes") << "stranger";
}

void TstXmppCallProtocol::theProtocolsEdges()
{
    QFETCH(QString, how);
    Member *a = m_ann.get();
    const QString memberJid = Jid::make(a->name, QStringLiteral("localhost"));
    std::unique_ptr<HandPartner> partner;
    if (how == QLatin1String("stranger")) {
        const QString stranger = XmppFixture::member(QStringLiteral("sam"));
        auto provisioner = m_fixture->makeClient(stranger);
        QVERIFY(XmppFixture::provision(*provisioner, stranger));
        partner = std::make_unique<HandPartner>(m_server->settings(), 660);
        QVERIFY(partner->signIn(stranger, QLatin1String(XmppFixture::Password)));
        partner->call(memberJid, false);
        QVERIFY(XmppFixture::waitUntil([&] { return a->has(CallStatus::Incoming); }));
        QVERIFY(!(*a)->isAvailable(stranger));
        // Its device answers: the proposal rings on past the first asks.
        QTest::qWait(5000);
        QVERIFY(!a->has(CallStatus::Disconnected));
        QElapsedTimer clock;
        clock.start();
        partner.reset();
        QVERIFY(XmppFixture::waitUntil([&] { return a->has(CallStatus::Disconnected); }));
        qInfo() << "a stranger's proposal stopped ringing" << clock.elapsed() << "ms after its device went";
        QCOMPARE(a->last(CallStatus::Disconnected)->reason, CallReason::Hangup);
        QVERIFY(!a->last(CallStatus::Disconnected)->error);
        return;
    }
    partner = handPartnerOf(*a, m_server->settings());
    QVERIFY(partner);
    if (how == QLatin1String("bounced ringing")) {
        partner->refuseRinging = QStringLiteral("recipient-unavailable");
        partner->call(memberJid, false);
        QVERIFY(XmppFixture::waitUntil([&] { return a->has(CallStatus::Disconnected); }));
        QCOMPARE(a->last(CallStatus::Disconnected)->reason, CallReason::Hangup);
        QVERIFY(!a->last(CallStatus::Disconnected)->error);
        return;
    }
    if (how == QLatin1String("one quits")) {
        partner->waits = true;
        // The partner's second device: it sees the proposal and quits.
        XmppConnection tablet;
        QVERIFY(XmppFixture::open(tablet, m_server->settings(), Jid::node(partner->jid()), QStringLiteral("tablet")));
        connect(&tablet, &XmppConnection::received, &tablet, [&tablet](const XmppStanza &stanza) {
            const std::optional<CallSignal> proposal = XmppMessageCodec::decodeCall(stanza);
            if (!proposal || proposal->action != CallSignal::Action::Propose)
                return;
            CallSignal gone;
            gone.sessionId = proposal->sessionId;
            gone.action = CallSignal::Action::Reject;
            gone.reason = QStringLiteral("gone");
            tablet.send(XmppMessageCodec::encodeCall(stanza.from(), gone));
            // As a quitting app does: what it said goes before its stream closes.
            QTimer::singleShot(0, &tablet, [&tablet] {
                tablet.drain(XmppFixture::WaitMs);
                tablet.close();
            });
        });
        tablet.send(XmppStanza(QStringLiteral("presence")));
        QVERIFY(XmppFixture::waitUntil([&] { return (*a)->isAvailableBesides(partner->jid()); }));
        const QString sessionId = callWith(*a, *partner, true, false);
        QVERIFY(!sessionId.isEmpty());
        QVERIFY(XmppFixture::waitUntil([&] { return !tablet.isOnline(); }));
        QTest::qWait(500);
        QVERIFY(!a->has(CallStatus::Disconnected));
        partner->proceed();
        QVERIFY(XmppFixture::waitUntil([&] { return a->has(CallStatus::Accepted); }));
        QVERIFY(XmppFixture::waitUntil([&] { return a->hears.hears(660, 200); }));
        QVERIFY(!(*a)->endCall(sessionId, CallReason::Hangup));
        QVERIFY(XmppFixture::waitUntil([&] { return a->has(CallStatus::Disconnected); }));
        return;
    }
    if (how == QLatin1String("before session")) {
        partner->offers = false;
        const QString sessionId = callWith(*a, *partner, false, false);
        QVERIFY(!sessionId.isEmpty());
        QVERIFY(XmppFixture::waitUntil([&] { return partner->rang().contains(QStringLiteral("proceed")); }));
        QVERIFY(!(*a)->endCall(sessionId, CallReason::Hangup));
        QVERIFY(XmppFixture::waitUntil([&] { return partner->rang().contains(QStringLiteral("reject cancel")); }));
        QVERIFY(a->has(CallStatus::Disconnected));
        QCOMPARE(a->last(CallStatus::Disconnected)->reason, CallReason::Hangup);
        QTest::qWait(300);
        QVERIFY2(partner->received().isEmpty(), qPrintable(partner->received().join(QLatin1Char(','))));
        return;
    }
    const bool reordered = how == QLatin1String("reordered");
    partner->alter = [reordered](CallDescription &description) {
        if (reordered)
            std::reverse(description.contents.begin(), description.contents.end());
        else
            description.contents.last().name = QStringLiteral("screen");
    };
    const QString sessionId = callWith(*a, *partner, true, reordered);
    QVERIFY(!sessionId.isEmpty());
    if (reordered) {
        // Each stream goes by its content's name: sound and pictures both ways.
        QVERIFY(XmppFixture::waitUntil([&] { return a->has(CallStatus::Accepted); }));
        QVERIFY(XmppFixture::waitUntil([&] { return a->sink.videoFrame().isValid() && partner->sees.videoFrame().isValid(); }));
        QVERIFY(XmppFixture::waitUntil([&] { return a->hears.hears(660, 200) && partner->hears.hears(440, 200); }));
        QVERIFY(!(*a)->endCall(sessionId, CallReason::Hangup));
        QVERIFY(XmppFixture::waitUntil([&] { return a->has(CallStatus::Disconnected); }));
        return;
    }
    QVERIFY(XmppFixture::waitUntil([&] { return a->has(CallStatus::Disconnected); }));
    QCOMPARE(a->last(CallStatus::Disconnected)->session.failure, CallFailure::PartnerFailed);
    QVERIFY(!a->has(CallStatus::Accepted));
    QVERIFY(XmppFixture::waitUntil(
        [&] { return partner->received().contains(QStringLiteral("session-terminate incompatible-parameters")); }));
}

QTEST_MAIN(TstXmppCallProtocol)
#include "tst_xmppcallprotocol.moc"
