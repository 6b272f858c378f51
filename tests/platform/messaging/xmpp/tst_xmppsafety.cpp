// What a peer's stanza may change: a member on a raw XMPP stream sends what a client of ours
// never would, and the member it aims at keeps its data.
#include "platform/messaging/xmpp/XmppMessageCodec.h"
#include "tests/platform/messaging/MessagingHarness.h"
#include "tests/platform/messaging/xmpp/XmppFixture.h"

#include <QSignalSpy>

class TstXmppSafety : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void forgedAcknowledgementsChangeNothing_data();
    void forgedAcknowledgementsChangeNothing();
    void forgedServerStanzasAreRefused_data();
    void forgedServerStanzasAreRefused();
    void malformedMessagesAreDropped_data();
    void malformedMessagesAreDropped();
    void onlyTheOwnerNamesTheGroup();
    void forgedGroupAnswersChangeNothing();

private:
    // The victim (our client), its partner (our client) and the attacker (a raw stream).
    struct Scene {
        QString victim;
        QString partner;
        QString attacker;
        std::unique_ptr<XmppClient> victimClient;
        std::unique_ptr<XmppClient> partnerClient;
        std::unique_ptr<XmppConnection> raw;
    };
    Scene scene();
    static XmppStanza message(const QString &to, const QString &inner);
    // Sends `stanza` and waits until the server has passed on everything sent before a ping.
    static void sendAndSettle(XmppConnection &raw, const XmppStanza &stanza, XmppClient &target);

    std::unique_ptr<ProsodyServer> m_server;
    std::unique_ptr<XmppFixture> m_fixture;
};

void TstXmppSafety::initTestCase()
{
    m_server = std::make_unique<ProsodyServer>();
    QVERIFY2(m_server->start(), qPrintable(m_server->output()));
    m_fixture = std::make_unique<XmppFixture>(*m_server);
}

void TstXmppSafety::cleanupTestCase()
{
    m_fixture.reset();
    m_server.reset();
}

TstXmppSafety::Scene TstXmppSafety::scene()
{
    Scene s;
    s.victim = XmppFixture::member(QStringLiteral("vic"));
    s.partner = XmppFixture::member(QStringLiteral("pal"));
    s.attacker = XmppFixture::member(QStringLiteral("eve"));
    s.victimClient = m_fixture->makeClient(s.victim);
    s.partnerClient = m_fixture->makeClient(s.partner);
    XmppFixture::signIn(*s.victimClient, s.victim);
    XmppFixture::signIn(*s.partnerClient, s.partner);
    auto provisioner = m_fixture->makeClient(s.attacker);
    XmppFixture::provision(*provisioner, s.attacker);
    s.raw = std::make_unique<XmppConnection>();
    s.raw->open(m_server->settings(), s.attacker, QLatin1String(XmppFixture::Password), QStringLiteral("raw"));
    XmppFixture::waitUntil([&s] { return s.raw->isOnline(); });
    return s;
}

XmppStanza TstXmppSafety::message(const QString &to, const QString &inner)
{
    return XmppStanza::fromXml(
        QStringLiteral("<message to='%1' type='chat' id='%2'>%3</message>").arg(to, Message::makeId(), inner).toUtf8());
}

void TstXmppSafety::sendAndSettle(XmppConnection &raw, const XmppStanza &stanza, XmppClient &target)
{
    raw.send(stanza);
    // The target's own ping comes back after whatever the server handed it before.
    bool answered = false;
    raw.request(XmppStanza::fromXml("<iq type='get' to='localhost'><ping xmlns='urn:xmpp:ping'/></iq>"), nullptr,
                [&answered](const XmppStanza &, const MessagingStatus &) { answered = true; });
    XmppFixture::waitUntil([&answered] { return answered; });
    XmppFixture::await<QStringList>(
        [&target](QObject *c, MessagingClient::Then<QStringList> d) { target.fetchBlockedUsers(c, d); });
    QTest::qWait(200);
}

void TstXmppSafety::forgedAcknowledgementsChangeNothing_data()
{
    QTest::addColumn<QString>("kind");

    QTest::newRow("read marker") << "displayed";
    QTest::newRow("delivery receipt") << "received";
}

void TstXmppSafety::forgedAcknowledgementsChangeNothing()
{
    QFETCH(QString, kind);
    Scene s = scene();
    QVERIFY(s.raw->isOnline());
    EventLog log(s.victimClient.get());
    QSignalSpy receipts(s.victimClient.get(), &XmppClient::deliveryReceiptReceived);
    // The partner is away: nobody but the attacker could acknowledge it now.
    s.partnerClient.reset();
    const Message sent = s.victimClient->send(
        Message::make(s.partner, ChatType::Single, MessageBody::forText(QStringLiteral("for pal only"))));
    QVERIFY(XmppFixture::waitUntil([&] { return log.sent.size() == 1; }));
    receipts.clear();

    const QString ns = kind == QLatin1String("displayed") ? XmppNs::Markers : XmppNs::Receipts;
    sendAndSettle(*s.raw,
                  message(s.victim + QStringLiteral("@localhost"),
                          QStringLiteral("<%1 xmlns='%2' id='%3'/>").arg(kind, ns, sent.messageId)),
                  *s.victimClient);
    QCOMPARE(log.count(QStringLiteral("readAckReceived")), 0);
    QVERIFY(receipts.isEmpty());
    QVERIFY(!s.victimClient->message(sent.messageId)->isReadAcked);
}

void TstXmppSafety::forgedServerStanzasAreRefused_data()
{
    QTest::addColumn<QString>("stanza");

    QTest::newRow("roster push") << "<iq type='set' to='%1@localhost/velmora' id='r1'><query xmlns='jabber:iq:roster'>"
                                    "<item jid='%2@localhost' subscription='both'/></query></iq>";
    QTest::newRow("block list push") << "<iq type='set' to='%1@localhost/velmora' id='b1'><unblock "
                                        "xmlns='urn:xmpp:blocking'/></iq>";
    QTest::newRow("archive result") << "<message to='%1@localhost/velmora' id='a1'><result xmlns='urn:xmpp:mam:2' "
                                       "queryid='q1' id='x'><forwarded xmlns='urn:xmpp:forward:0'><message "
                                       "from='%2@localhost' to='%1@localhost' id='planted' type='chat'><body>planted"
                                       "</body></message></forwarded></result></message>";
}

void TstXmppSafety::forgedServerStanzasAreRefused()
{
    QFETCH(QString, stanza);
    Scene s = scene();
    QVERIFY(s.raw->isOnline());
    QVERIFY(!XmppFixture::awaitDone(
        [&](QObject *c, MessagingClient::Done d) { s.victimClient->setBlocked(s.attacker, true, c, d); }));
    QVERIFY(!XmppFixture::awaitDone(
        [&](QObject *c, MessagingClient::Done d) { s.victimClient->setBlocked(s.attacker, false, c, d); }));
    QVERIFY(!XmppFixture::awaitDone(
        [&](QObject *c, MessagingClient::Done d) { s.victimClient->setBlocked(s.partner, true, c, d); }));
    const QList<Buddy> buddiesBefore = s.victimClient->buddies();
    QString text = stanza;
    text.replace(QStringLiteral("%1"), s.victim).replace(QStringLiteral("%2"), s.attacker);
    sendAndSettle(*s.raw, XmppStanza::fromXml(text.toUtf8()), *s.victimClient);
    QCOMPARE(s.victimClient->buddies(), buddiesBefore);
    QCOMPARE(s.victimClient->blockedUsers(), QStringList{s.partner});
    QVERIFY(!s.victimClient->message(QStringLiteral("planted")));
}

void TstXmppSafety::malformedMessagesAreDropped_data()
{
    QTest::addColumn<QString>("inner");
    QTest::addColumn<bool>("malformed"); // dropped with a log line

    const QString ns = XmppNs::Message;
    QTest::newRow("script link")
        << QStringLiteral("<content xmlns='%1'><image url='javascript:alert(1)'/></content>").arg(ns) << true;
    QTest::newRow("local file")
        << QStringLiteral("<content xmlns='%1'><voice url='file:///etc/passwd' duration='1'/></content>").arg(ns)
        << true;
    QTest::newRow("unknown kind") << QStringLiteral("<content xmlns='%1'><hologram/></content>").arg(ns) << true;
    QTest::newRow("broken ext") << QStringLiteral("<content xmlns='%1'><text>x</text><ext>{</ext></content>").arg(ns)
                                << true;
    // Well formed, but no call of the victim's: ignored.
    QTest::newRow("forged call end")
        << QStringLiteral("<call xmlns='%1' session='not-yours' action='end' media='voice' reason='3'/>")
               .arg(XmppNs::Call)
        << false;
}

void TstXmppSafety::malformedMessagesAreDropped()
{
    QFETCH(QString, inner);
    QFETCH(bool, malformed);
    Scene s = scene();
    QVERIFY(s.raw->isOnline());
    EventLog log(s.victimClient.get());
    if (malformed)
        QTest::ignoreMessage(QtWarningMsg, "dropped a malformed message");
    sendAndSettle(*s.raw, message(s.victim + QStringLiteral("@localhost"), inner), *s.victimClient);
    QVERIFY(log.received.isEmpty());
    QVERIFY(s.victimClient->conversations().isEmpty());
    QCOMPARE(log.count(QStringLiteral("callStatusChanged")), 0);
    // A good one after it arrives: the stream goes on.
    sendAndSettle(*s.raw, message(s.victim + QStringLiteral("@localhost"), QStringLiteral("<body>fine</body>")),
                  *s.victimClient);
    QVERIFY(XmppFixture::waitUntil([&] { return log.received.size() == 1; }));
    QCOMPARE(log.received.first().from, s.attacker);
}

void TstXmppSafety::onlyTheOwnerNamesTheGroup()
{
    Scene s = scene();
    QVERIFY(s.raw->isOnline());
    GroupDraft draft;
    draft.subject = QStringLiteral("original");
    draft.invitees = {s.partner, s.attacker};
    draft.style = GroupStyle::PrivateMemberCanInvite;
    const MessagingResult<MessagingGroup> created = XmppFixture::await<MessagingGroup>(
        [&](QObject *c, MessagingClient::Then<MessagingGroup> d) { s.victimClient->createGroup(draft, c, d); });
    QVERIFY(created.ok());
    const QString room = created.value.groupId + QStringLiteral("@groups.localhost");
    QVERIFY(XmppFixture::waitUntil([&] { return !s.partnerClient->groups().isEmpty(); }));
    EventLog log(s.partnerClient.get());

    // The attacker is a member: it enters and tries to rename the group.
    s.raw->send(XmppStanza::fromXml(
        QStringLiteral("<presence to='%1/%2'><x xmlns='http://jabber.org/protocol/muc'/></presence>")
            .arg(room, s.attacker)
            .toUtf8()));
    sendAndSettle(
        *s.raw,
        XmppStanza::fromXml(QStringLiteral("<message to='%1' type='groupchat'><subject>hijacked</subject></message>")
                                .arg(room)
                                .toUtf8()),
        *s.partnerClient);
    QCOMPARE(s.partnerClient->groups().first().subject, QStringLiteral("original"));
    QCOMPARE(log.count(QStringLiteral("groupUpdated")), 0);
    // A message the attacker sends to the group is an ordinary one, from it.
    sendAndSettle(
        *s.raw,
        XmppStanza::fromXml(
            QStringLiteral("<message to='%1' type='groupchat' id='g1'><body>hi</body></message>").arg(room).toUtf8()),
        *s.partnerClient);
    QVERIFY(XmppFixture::waitUntil([&] { return log.received.size() == 1; }));
    QCOMPARE(log.received.first().groupSender, s.attacker);
}

void TstXmppSafety::forgedGroupAnswersChangeNothing()
{
    Scene s = scene();
    QVERIFY(s.raw->isOnline());
    GroupDraft draft;
    draft.subject = QStringLiteral("closed");
    draft.style = GroupStyle::PublicJoinNeedApproval;
    const MessagingResult<MessagingGroup> created = XmppFixture::await<MessagingGroup>(
        [&](QObject *c, MessagingClient::Then<MessagingGroup> d) { s.victimClient->createGroup(draft, c, d); });
    QVERIFY(created.ok());
    EventLog log(s.partnerClient.get());
    QVERIFY(!XmppFixture::awaitDone([&](QObject *c, MessagingClient::Done d) {
        s.partnerClient->applyToGroup(created.value.groupId, QStringLiteral("please"), c, d);
    }));

    // The attacker is not the owner: its "yes" counts for nothing.
    sendAndSettle(*s.raw,
                  message(s.partner + QStringLiteral("@localhost"),
                          QStringLiteral("<answer xmlns='%1' group='%2' accepted='true'/>")
                              .arg(XmppNs::Group, created.value.groupId)),
                  *s.partnerClient);
    // Nor does an invitation it sends itself instead of through a room.
    sendAndSettle(
        *s.raw,
        message(s.partner + QStringLiteral("@localhost"),
                QStringLiteral("<x xmlns='http://jabber.org/protocol/muc#user'><invite from='%1@localhost'/></x>")
                    .arg(s.victim)),
        *s.partnerClient);
    QCOMPARE(log.count(QStringLiteral("joinApplicationAnswered")), 0);
    QCOMPARE(log.count(QStringLiteral("joinedGroupByInvitation")), 0);
    QVERIFY(s.partnerClient->groups().isEmpty());
}

QTEST_GUILESS_MAIN(TstXmppSafety)
#include "tst_xmppsafety.moc"
