// What a peer's stanza may change: a member on a raw XMPP stream sends what a client of ours
// never would, and the member it aims at keeps its data.
#include "platform/messaging/xmpp/XmppDiscovery.h"
#include "platform/messaging/xmpp/XmppMessageCodec.h"
#include "tests/platform/messaging/MessagingHarness.h"
#include "tests/platform/messaging/xmpp/XmppFixture.h"

#include <QDeadlineTimer>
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
    void aTakenIdMakesAMessageOfItsOwn_data();
    void aTakenIdMakesAMessageOfItsOwn();
    void forgedCapabilitiesDriveNoResend_data();
    void forgedCapabilitiesDriveNoResend();
    void aDeviceBackAtOnceIsAskedAgain();
    void onlyTheOwnerNamesTheGroup();
    void forgedGroupAnswersChangeNothing();
    void aGroupsOwnerIsWhomTheRoomSays();
    void invitationsCountFromWhoRunsTheGroup();
    void archivedGroupMessagesNameTheirRealSender();
    void aTakenNicknameKeepsNobodyOut();

private:
    // The victim (our client), its partner (our client) and the attacker (a raw stream).
    struct Scene {
        QString victim;
        QString partner;
        QString attacker;
        std::unique_ptr<XmppClient> victimClient;
        std::unique_ptr<XmppClient> partnerClient;
        std::unique_ptr<RawXmppStream> raw;
    };
    Scene scene();
    static QString message(const QString &to, const QString &inner);
    // Makes the room `roomJid` on the raw stream, entering it as `nick`, with the room
    // configuration `fields`; true once the room took the configuration.
    static bool makeRoom(RawXmppStream &raw, const QString &roomJid, const QString &nick,
                         const QList<std::pair<QString, QString>> &fields);
    // Enters the room on the raw stream as `nick`, trying again while its holder is still
    // leaving; true once the room says the raw stream is in under it.
    static bool enterAs(RawXmppStream &raw, const QString &roomJid, const QString &nick);
    // Signs `client` off and waits until the server has taken it: its rooms free its nickname.
    static void leaveForNow(std::unique_ptr<XmppClient> &client);
    // A group of the partner's with the victim (and `alsoInvited`) invited to it, except to an
    // open group, whose invitations a test sends itself; its id.
    QString partnersGroup(Scene &s, GroupStyle style, const QStringList &alsoInvited = {});
    // Sends `xml` and waits until the server has passed on everything sent before a ping.
    static void sendAndSettle(RawXmppStream &raw, const QString &xml, XmppClient &target);
    // Answers with `answer` every service discovery question put to the raw stream since the
    // `answered` first ones; how many it has answered now.
    static int answerDiscovery(RawXmppStream &raw, const XmppStanza &answer, int answered);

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
    s.raw = m_fixture->rawStream(s.attacker);
    return s;
}

QString TstXmppSafety::message(const QString &to, const QString &inner)
{
    return QStringLiteral("<message to='%1' type='chat' id='%2'>%3</message>").arg(to, Message::makeId(), inner);
}

bool TstXmppSafety::makeRoom(RawXmppStream &raw, const QString &roomJid, const QString &nick,
                             const QList<std::pair<QString, QString>> &fields)
{
    raw.sendRaw(QStringLiteral("<presence to='%1/%2'><x xmlns='http://jabber.org/protocol/muc'/></presence>")
                    .arg(roomJid, nick));
    const auto heard = [&raw](const std::function<bool(const QByteArray &)> &match) {
        const QList<QByteArray> received = raw.received();
        return std::any_of(received.cbegin(), received.cend(), match);
    };
    // The room takes its configuration once it has told its maker he is in (ejabberd makes the
    // room a moment after the presence).
    const QByteArray self = QStringLiteral("from=\"%1/%2\"").arg(roomJid, nick).toUtf8();
    if (!XmppFixture::waitUntil([&] {
            return heard([&self](const QByteArray &stanza) {
                return stanza.startsWith("<presence") && stanza.contains(self) && stanza.contains("code=\"110\"");
            });
        }))
        return false;
    QString form = QStringLiteral("<field var='FORM_TYPE'><value>http://jabber.org/protocol/muc#roomconfig</value></field>");
    for (const auto &[var, value] : fields)
        form += QStringLiteral("<field var='%1'><value>%2</value></field>").arg(var, value);
    const QString id = Message::makeId();
    raw.sendRaw(QStringLiteral("<iq type='set' id='%1' to='%2'><query xmlns='http://jabber.org/protocol/muc#owner'>"
                               "<x xmlns='jabber:x:data' type='submit'>%3</x></query></iq>")
                    .arg(id, roomJid, form));
    const QByteArray answer = QStringLiteral("id=\"%1\"").arg(id).toUtf8();
    return XmppFixture::waitUntil([&] {
        return heard([&answer](const QByteArray &stanza) {
            return stanza.contains(answer) && stanza.contains("type=\"result\"");
        });
    });
}

bool TstXmppSafety::enterAs(RawXmppStream &raw, const QString &roomJid, const QString &nick)
{
    const QByteArray self = QStringLiteral("from=\"%1/%2\"").arg(roomJid, nick).toUtf8();
    const auto entered = [&raw, &self] {
        const QList<QByteArray> received = raw.received();
        return std::any_of(received.cbegin(), received.cend(), [&self](const QByteArray &stanza) {
            return stanza.startsWith("<presence") && stanza.contains(self) && stanza.contains("code=\"110\"") &&
                !stanza.contains("type=\"");
        });
    };
    // The room refuses the nickname while its holder's leaving is on its way: the join goes
    // again, one wait after another, until the room lets the stream in.
    const QDeadlineTimer deadline(XmppFixture::WaitMs);
    while (!entered() && !deadline.hasExpired()) {
        raw.sendRaw(QStringLiteral("<presence to='%1/%2'><x xmlns='http://jabber.org/protocol/muc'/></presence>")
                        .arg(roomJid, nick));
        raw.settle();
        QTest::qWait(100);
    }
    return entered();
}

void TstXmppSafety::leaveForNow(std::unique_ptr<XmppClient> &client)
{
    XmppFixture::awaitDone([&](QObject *c, MessagingClient::Done d) { client->logoff(false, c, d); });
    client.reset();
}

QString TstXmppSafety::partnersGroup(Scene &s, GroupStyle style, const QStringList &alsoInvited)
{
    GroupDraft draft;
    draft.subject = QStringLiteral("牌友");
    draft.invitees = style == GroupStyle::PublicOpenJoin ? alsoInvited : QStringList{s.victim} + alsoInvited;
    draft.style = style;
    const MessagingResult<MessagingGroup> created = XmppFixture::await<MessagingGroup>(
        [&](QObject *c, MessagingClient::Then<MessagingGroup> d) { s.partnerClient->createGroup(draft, c, d); });
    if (!created.ok())
        return {};
    if (style != GroupStyle::PublicOpenJoin &&
        !XmppFixture::waitUntil([&] { return !s.victimClient->groups().isEmpty(); }))
        return {};
    return created.value.groupId;
}

void TstXmppSafety::sendAndSettle(RawXmppStream &raw, const QString &xml, XmppClient &target)
{
    raw.sendRaw(xml);
    raw.settle();
    XmppFixture::settle(target);
}

int TstXmppSafety::answerDiscovery(RawXmppStream &raw, const XmppStanza &answer, int answered)
{
    int seen = 0;
    for (const QByteArray &xml : raw.received()) {
        const XmppStanza iq = XmppStanza::fromXml(xml);
        if (iq.name() != QLatin1String("iq") || iq.type() != QLatin1String("get") ||
            iq.child(QStringLiteral("query"), XmppNs::DiscoInfo).isNull() || ++seen <= answered)
            continue;
        XmppStanza reply = answer;
        reply.setAttribute(QStringLiteral("node"), iq.child(QStringLiteral("query"), XmppNs::DiscoInfo).attribute(QStringLiteral("node")));
        raw.sendRaw(QStringLiteral("<iq type='result' id='%1' to='%2'>%3</iq>")
                        .arg(iq.id().toHtmlEscaped(), iq.from().toHtmlEscaped(), QString::fromUtf8(reply.toXml())));
    }
    return seen;
}

void TstXmppSafety::forgedAcknowledgementsChangeNothing_data()
{
    QTest::addColumn<QString>("kind");

    QTest::newRow("read marker") << "displayed";
    QTest::newRow("acknowledged marker") << "acknowledged";
    QTest::newRow("delivery receipt") << "received";
}

void TstXmppSafety::forgedAcknowledgementsChangeNothing()
{
    QFETCH(QString, kind);
    Scene s = scene();
    QVERIFY(s.raw && s.raw->isOnline());
    EventLog log(s.victimClient.get());
    QSignalSpy receipts(s.victimClient.get(), &XmppClient::deliveryReceiptReceived);
    // The partner is away: nobody but the attacker could acknowledge it now.
    s.partnerClient.reset();
    const Message sent = s.victimClient->send(
        Message::make(s.partner, ChatType::Single, MessageBody::forText(QStringLiteral("for pal only"))));
    QVERIFY(XmppFixture::waitUntil([&] { return log.sent.size() == 1; }));
    receipts.clear();

    const QString ns = kind == QLatin1String("received") ? XmppNs::Receipts : XmppNs::Markers;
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
    QVERIFY(s.raw && s.raw->isOnline());
    QVERIFY(!XmppFixture::awaitDone(
        [&](QObject *c, MessagingClient::Done d) { s.victimClient->setBlocked(s.attacker, true, c, d); }));
    QVERIFY(!XmppFixture::awaitDone(
        [&](QObject *c, MessagingClient::Done d) { s.victimClient->setBlocked(s.attacker, false, c, d); }));
    QVERIFY(!XmppFixture::awaitDone(
        [&](QObject *c, MessagingClient::Done d) { s.victimClient->setBlocked(s.partner, true, c, d); }));
    const QList<Buddy> buddiesBefore = s.victimClient->buddies();
    QString text = stanza;
    text.replace(QStringLiteral("%1"), s.victim).replace(QStringLiteral("%2"), s.attacker);
    sendAndSettle(*s.raw, text, *s.victimClient);
    QCOMPARE(s.victimClient->buddies(), buddiesBefore);
    QCOMPARE(s.victimClient->blockedUsers(), QStringList{s.partner});
    QVERIFY(!s.victimClient->message(QStringLiteral("planted")));
}

void TstXmppSafety::malformedMessagesAreDropped_data()
{
    QTest::addColumn<QString>("inner");
    QTest::addColumn<QString>("warning"); // the one log line of a drop, if any

    const QString ns = XmppNs::Message;
    const QString malformed = QStringLiteral("dropped a malformed message");
    QTest::newRow("script link")
        << QStringLiteral("<content xmlns='%1'><image url='javascript:alert(1)'/></content>").arg(ns) << malformed;
    QTest::newRow("local file")
        << QStringLiteral("<content xmlns='%1'><voice url='file:///etc/passwd' duration='1'/></content>").arg(ns)
        << malformed;
    QTest::newRow("unknown kind") << QStringLiteral("<content xmlns='%1'><hologram/></content>").arg(ns) << malformed;
    QTest::newRow("broken ext") << QStringLiteral("<content xmlns='%1'><text>x</text><ext>{</ext></content>").arg(ns)
                                << malformed;
    // Well formed, but no call of the victim's: ignored.
    QTest::newRow("forged call end")
        << QStringLiteral("<retract xmlns='%1' id='not-yours'><reason xmlns='urn:xmpp:jingle:1'><cancel/></reason>"
                          "</retract>")
               .arg(XmppNs::CallInvite)
        << QString();
    // Nested as deep as the server's 256 KiB stanza limit lets it (without a text, which the
    // server would archive and cannot): read, it would take a recursion per level.
    const int depth = 36000;
    QTest::newRow("nested to the server's limit")
        << QStringLiteral("<a>").repeated(depth) + QStringLiteral("</a>").repeated(depth)
        << QStringLiteral("dropped a stanza nested deeper than %1 levels").arg(XmppStanza::MaxDepth);
}

void TstXmppSafety::malformedMessagesAreDropped()
{
    QFETCH(QString, inner);
    QFETCH(QString, warning);
    Scene s = scene();
    QVERIFY(s.raw && s.raw->isOnline());
    EventLog log(s.victimClient.get());
    if (!warning.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, qPrintable(warning));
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

void TstXmppSafety::aTakenIdMakesAMessageOfItsOwn_data()
{
    QTest::addColumn<ChatType>("chatType");

    QTest::newRow("a friend's text") << ChatType::Single;
    QTest::newRow("a friend's group message") << ChatType::Group;
}

void TstXmppSafety::aTakenIdMakesAMessageOfItsOwn()
{
    QFETCH(ChatType, chatType);
    Scene s = scene();
    QVERIFY(s.raw && s.raw->isOnline());
    // As the victim sees it, and where the partner sends.
    QString conversation = s.partner;
    QString target = s.victim;
    if (chatType == ChatType::Group) {
        GroupDraft draft;
        draft.subject = QStringLiteral("牌友");
        draft.invitees = {s.victim};
        const MessagingResult<MessagingGroup> created = XmppFixture::await<MessagingGroup>(
            [&](QObject *c, MessagingClient::Then<MessagingGroup> d) { s.partnerClient->createGroup(draft, c, d); });
        QVERIFY(created.ok());
        conversation = created.value.groupId;
        target = conversation;
        QVERIFY(XmppFixture::waitUntil([&] { return !s.victimClient->groups().isEmpty(); }));
    }
    EventLog victimLog(s.victimClient.get());
    EventLog partnerLog(s.partnerClient.get());
    QSignalSpy receipts(s.partnerClient.get(), &XmppClient::deliveryReceiptReceived);

    // The attacker's message comes first, with the id the friend's will have.
    const QString id = Message::makeId();
    sendAndSettle(*s.raw,
                  QStringLiteral("<message to='%1@localhost' type='chat' id='%2'><body>planted</body>"
                                 "<request xmlns='urn:xmpp:receipts'/></message>")
                      .arg(s.victim, id),
                  *s.victimClient);
    QVERIFY(XmppFixture::waitUntil([&] { return victimLog.received.size() == 1; }));
    Message text = Message::make(target, chatType, MessageBody::forText(QStringLiteral("真的是我")));
    text.messageId = id;
    s.partnerClient->send(text);
    QVERIFY(XmppFixture::waitUntil([&] { return victimLog.received.size() == 2 && partnerLog.sent.size() == 1; }));
    QVERIFY(!partnerLog.sent.first().second);

    const Message planted = victimLog.received.at(0);
    const Message real = victimLog.received.at(1);
    QCOMPARE(planted.conversationId, s.attacker);
    QCOMPARE(planted.bodies.first().text, QStringLiteral("planted"));
    QCOMPARE(real.conversationId, conversation);
    QCOMPARE(real.chatType, chatType);
    QCOMPARE(real.bodies.first().text, QStringLiteral("真的是我"));
    QVERIFY(real.messageId != planted.messageId);
    QCOMPARE(s.victimClient->message(real.messageId)->bodies.first().text, QStringLiteral("真的是我"));
    QCOMPARE(s.victimClient->message(planted.messageId)->conversationId, s.attacker);
    if (chatType == ChatType::Single) {
        // The friend hears of it as the message it sent.
        QVERIFY(XmppFixture::waitUntil([&] { return receipts.size() == 1; }));
        QCOMPARE(receipts.first(), (QVariantList{s.victim, id}));
        s.victimClient->sendReadAck(real);
        QVERIFY(XmppFixture::waitUntil([&] { return partnerLog.count(QStringLiteral("readAckReceived")) == 1; }));
        QCOMPARE(partnerLog.events(QStringLiteral("readAckReceived")).first().args, (QVariantList{s.victim, id}));
    }
}

void TstXmppSafety::forgedCapabilitiesDriveNoResend_data()
{
    QTest::addColumn<QStringList>("named"); // the features of the answer its capabilities hash
    QTest::addColumn<QStringList>("answered"); // the features it answers
    QTest::addColumn<int>("copies");

    const QStringList app = XmppDiscovery::features();
    // As a device of the app says it: a text it did not receipt goes again at its next session.
    QTest::newRow("an answer that matches its hash") << app << app << 2;
    QTest::newRow("an answer that does not match its hash") << app << app + QStringList{QStringLiteral("urn:example:more")} << 1;
    // {"a<b"} would hash as {"a", "b"} if the "<" went unescaped.
    QTest::newRow("an answer with two features run together")
        << app + QStringList{QStringLiteral("urn:example:a"), QStringLiteral("urn:example:b")}
        << app + QStringList{QStringLiteral("urn:example:a<urn:example:b")} << 1;
    // {"a&lt;b"} would hash as {"a<b"} if a factor could hold the escape.
    QTest::newRow("an answer spelling out the escape")
        << app + QStringList{QStringLiteral("urn:example:a<b")} << app + QStringList{QStringLiteral("urn:example:a&lt;b")}
        << 1;
}

// A partner that says it is a device of the app (its resource, the app's node) but answers
// what its capabilities' hash does not match is taken for a standard client: what it did not
// receipt is not sent again.
void TstXmppSafety::forgedCapabilitiesDriveNoResend()
{
    QFETCH(QStringList, named);
    QFETCH(QStringList, answered);
    QFETCH(int, copies);
    const QString victim = XmppFixture::member(QStringLiteral("vic"));
    const QString attacker = XmppFixture::member(QStringLiteral("eve"));
    std::unique_ptr<XmppClient> client = m_fixture->makeClient(victim);
    QVERIFY(XmppFixture::signIn(*client, victim));
    std::unique_ptr<RawXmppStream> raw = m_fixture->rawStream(attacker, XmppClient::resource());
    QVERIFY(raw && raw->isOnline());
    // Available, so that texts to its account reach it; the victim hears of it only by the
    // presences it is sent below.
    raw->sendRaw(QStringLiteral("<presence/>"));
    const auto answer = [](const QStringList &features) {
        XmppStanza query(QStringLiteral("query"), XmppNs::DiscoInfo);
        query.addChild(XmppDiscovery::info().child(QStringLiteral("identity")));
        for (const QString &feature : features)
            query.addChild(XmppStanza(QStringLiteral("feature"))).setAttribute(QStringLiteral("var"), feature);
        return query;
    };
    const QString ver = XmppDiscovery::verification(answer(named));
    const XmppStanza reply = answer(answered);
    const QString presence = QStringLiteral("<presence to='%1@localhost'%2><c xmlns='http://jabber.org/protocol/caps' "
                                            "hash='sha-1' node='%3' ver='%4'/></presence>");
    const auto comeOnline = [&](int answeredBefore) {
        raw->sendRaw(presence.arg(victim, QString(), XmppDiscovery::node(), ver));
        // The victim's device asks what it speaks, unless it has a verified answer for the hash.
        int answeredNow = answeredBefore;
        XmppFixture::waitUntil([&] {
            answeredNow = answerDiscovery(*raw, reply, answeredNow);
            return answeredNow > answeredBefore;
        }, 3000);
        sendAndSettle(*raw, QStringLiteral("<message to='%1@localhost' type='chat' id='%2'/>").arg(victim, Message::makeId()),
                      *client);
        return answeredNow;
    };
    const auto copiesOf = [&](const QString &messageId) {
        const QList<QByteArray> received = raw->received();
        return int(std::count_if(received.cbegin(), received.cend(), [&](const QByteArray &xml) {
            const XmppStanza stanza = XmppStanza::fromXml(xml);
            return stanza.name() == QLatin1String("message") && stanza.id() == messageId &&
                !stanza.child(QStringLiteral("body")).isNull();
        }));
    };

    int answeredNow = comeOnline(0);
    const Message sent = client->send(Message::make(attacker, ChatType::Single, MessageBody::forText(QStringLiteral("收到请回"))));
    QVERIFY(XmppFixture::waitUntil([&] { return copiesOf(sent.messageId) == 1; }));
    // Never receipted; the device leaves and signs in again.
    raw->sendRaw(presence.arg(victim, QStringLiteral(" type='unavailable'"), XmppDiscovery::node(), ver));
    comeOnline(answeredNow);
    // What would go again went as the victim heard of its coming back, before this.
    const Message after = client->send(Message::make(attacker, ChatType::Single, MessageBody::forText(QStringLiteral("之后"))));
    QVERIFY(XmppFixture::waitUntil([&] { return copiesOf(after.messageId) == 1; }));
    QCOMPARE(copiesOf(sent.messageId), copies);
}

// A device of the app that leaves before answering what it speaks, and signs in again at once,
// is asked in its new session, which gets what the one before did not receipt: the question to
// the session that went is no one's.
void TstXmppSafety::aDeviceBackAtOnceIsAskedAgain()
{
    const QString member = XmppFixture::member(QStringLiteral("vic"));
    const QString partner = XmppFixture::member(QStringLiteral("pal"));
    std::unique_ptr<XmppClient> client = m_fixture->makeClient(member);
    QVERIFY(XmppFixture::signIn(*client, member));
    const QString presence =
        QStringLiteral("<presence to='%1@localhost'><c xmlns='http://jabber.org/protocol/caps' hash='sha-1' node='%2' "
                       "ver='%3'/></presence>")
            .arg(member, XmppDiscovery::node(), XmppDiscovery::caps().attribute(QStringLiteral("ver")));
    const auto comeOnline = [&]() {
        std::unique_ptr<RawXmppStream> device = m_fixture->rawStream(partner, XmppClient::resource());
        if (device) {
            device->sendRaw(QStringLiteral("<presence/>"));
            device->sendRaw(presence);
        }
        return device;
    };
    const auto copiesOf = [](RawXmppStream &device, const QString &messageId) {
        const QList<QByteArray> received = device.received();
        return int(std::count_if(received.cbegin(), received.cend(), [&](const QByteArray &xml) {
            const XmppStanza stanza = XmppStanza::fromXml(xml);
            return stanza.name() == QLatin1String("message") && stanza.id() == messageId &&
                !stanza.child(QStringLiteral("body")).isNull();
        }));
    };
    const auto asked = [](RawXmppStream &device) {
        const QList<QByteArray> received = device.received();
        return std::any_of(received.cbegin(), received.cend(), [](const QByteArray &xml) {
            const XmppStanza iq = XmppStanza::fromXml(xml);
            return iq.name() == QLatin1String("iq") && !iq.child(QStringLiteral("query"), XmppNs::DiscoInfo).isNull();
        });
    };
    // Asked what it speaks, it keeps silent; a text reaches it, unreceipted.
    std::unique_ptr<RawXmppStream> first = comeOnline();
    QVERIFY(first && first->isOnline());
    QVERIFY(XmppFixture::waitUntil([&] { return asked(*first); }));
    const Message sent = client->send(Message::make(partner, ChatType::Single, MessageBody::forText(QStringLiteral("收到请回"))));
    QVERIFY(XmppFixture::waitUntil([&] { return copiesOf(*first, sent.messageId) == 1; }));
    first->close();
    // Back at once: asked again, it answers, and the text comes again.
    std::unique_ptr<RawXmppStream> second = comeOnline();
    QVERIFY(second && second->isOnline());
    QVERIFY(XmppFixture::waitUntil([&] { return answerDiscovery(*second, XmppDiscovery::info(), 0) == 1; }));
    QVERIFY(XmppFixture::waitUntil([&] { return copiesOf(*second, sent.messageId) == 1; }));
}

void TstXmppSafety::onlyTheOwnerNamesTheGroup()
{
    Scene s = scene();
    QVERIFY(s.raw && s.raw->isOnline());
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
    s.raw->sendRaw(QStringLiteral("<presence to='%1/%2'><x xmlns='http://jabber.org/protocol/muc'/></presence>")
                       .arg(room, s.attacker));
    sendAndSettle(*s.raw,
                  QStringLiteral("<message to='%1' type='groupchat'><subject>hijacked</subject></message>").arg(room),
                  *s.partnerClient);
    QCOMPARE(s.partnerClient->groups().first().subject, QStringLiteral("original"));
    QCOMPARE(log.count(QStringLiteral("groupUpdated")), 0);
    // A message the attacker sends to the group is an ordinary one, from it.
    sendAndSettle(*s.raw,
                  QStringLiteral("<message to='%1' type='groupchat' id='g1'><body>hi</body></message>").arg(room),
                  *s.partnerClient);
    QVERIFY(XmppFixture::waitUntil([&] { return log.received.size() == 1; }));
    QCOMPARE(log.received.first().groupSender, s.attacker);
}

void TstXmppSafety::forgedGroupAnswersChangeNothing()
{
    Scene s = scene();
    QVERIFY(s.raw && s.raw->isOnline());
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

void TstXmppSafety::aGroupsOwnerIsWhomTheRoomSays()
{
    Scene s = scene();
    QVERIFY(s.raw && s.raw->isOnline());
    EventLog log(s.victimClient.get());
    // The attacker makes a group whose id names the victim, and invites it.
    const QString groupId = s.victim + QStringLiteral("-5f3a9c");
    const QString room = groupId + QStringLiteral("@groups.localhost");
    QVERIFY(makeRoom(*s.raw, room, s.attacker,
                     {{QStringLiteral("muc#roomconfig_roomname"), QStringLiteral("victim's own")},
                      {QStringLiteral("muc#roomconfig_persistentroom"), QStringLiteral("1")},
                      {QStringLiteral("muc#roomconfig_membersonly"), QStringLiteral("1")},
                      {QStringLiteral("muc#roomconfig_whois"), QStringLiteral("anyone")}}));
    s.raw->sendRaw(QStringLiteral("<message to='%1'><x xmlns='http://jabber.org/protocol/muc#user'>"
                                  "<invite to='%2@localhost'/></x></message>")
                       .arg(room, s.victim));
    QVERIFY(s.raw->settle());
    QVERIFY(XmppFixture::waitUntil([&] { return log.count(QStringLiteral("joinedGroupByInvitation")) == 1; }));
    const MessagingGroup group = s.victimClient->groups().first();
    QCOMPARE(group.groupId, groupId);
    QCOMPARE(group.owner, s.attacker);
    QCOMPARE(group.occupants, (QStringList{s.attacker, s.victim}));
    // Not the victim's group: it cannot dissolve it, and leaves it.
    QCOMPARE(XmppFixture::awaitDone([&](QObject *c, MessagingClient::Done d) {
                 s.victimClient->leaveGroup(groupId, true, c, d);
             })->code,
             MessagingErrorCode::NotAllowed);
    QVERIFY(!XmppFixture::awaitDone(
        [&](QObject *c, MessagingClient::Done d) { s.victimClient->leaveGroup(groupId, false, c, d); }));
    QVERIFY(s.victimClient->groups().isEmpty());
}

void TstXmppSafety::invitationsCountFromWhoRunsTheGroup()
{
    Scene s = scene();
    QVERIFY(s.raw && s.raw->isOnline());
    const QString groupId = partnersGroup(s, GroupStyle::PublicOpenJoin);
    QVERIFY(!groupId.isEmpty());
    const QString room = groupId + QStringLiteral("@groups.localhost");
    EventLog log(s.victimClient.get());
    // Anyone in an open group can have the room pass an invitation on: the attacker's first.
    s.raw->sendRaw(QStringLiteral("<presence to='%1/%2'><x xmlns='http://jabber.org/protocol/muc'/></presence>")
                       .arg(room, s.attacker));
    // ejabberd's rooms pass on no invitation of a member's unless the room allows it (this one
    // does not): the victim never sees it. Prosody's pass it on, and the victim's device drops it.
    if (!ProsodyServer::isEjabberd())
        QTest::ignoreMessage(QtWarningMsg, "ignored an invitation from someone who does not run the group");
    sendAndSettle(*s.raw,
                  QStringLiteral("<message to='%1'><x xmlns='http://jabber.org/protocol/muc#user'>"
                                 "<invite to='%2@localhost'><reason>from me</reason></invite></x></message>")
                      .arg(room, s.victim),
                  *s.victimClient);
    // Then its owner's.
    QVERIFY(XmppFixture::await<MessagingGroup>([&](QObject *c, MessagingClient::Then<MessagingGroup> d) {
                s.partnerClient->changeOccupants(groupId, MessagingClient::OccupantChange::Add, {s.victim},
                                                 QStringLiteral("来玩"), c, d);
            }).ok());
    QVERIFY(XmppFixture::waitUntil([&] { return log.count(QStringLiteral("joinedGroupByInvitation")) == 1; }));
    QTest::qWait(500);
    QCOMPARE(log.count(QStringLiteral("groupInvitationReceived")), 1);
    QCOMPARE(log.events(QStringLiteral("groupInvitationReceived")).first().args,
             (QVariantList{groupId, s.partner, QStringLiteral("来玩")}));
    QCOMPARE(s.victimClient->groups().first().owner, s.partner);
}

void TstXmppSafety::archivedGroupMessagesNameTheirRealSender()
{
    Scene s = scene();
    QVERIFY(s.raw && s.raw->isOnline());
    const QString groupId = partnersGroup(s, GroupStyle::PrivateMemberCanInvite, {s.attacker});
    QVERIFY(!groupId.isEmpty());
    // The victim is away while the partner speaks, then the partner goes.
    leaveForNow(s.victimClient);
    EventLog partnerLog(s.partnerClient.get());
    s.partnerClient->send(Message::make(groupId, ChatType::Group, MessageBody::forText(QStringLiteral("我说的"))));
    QVERIFY(XmppFixture::waitUntil([&] { return partnerLog.sent.size() == 1; }));
    leaveForNow(s.partnerClient);
    // The attacker takes the nickname the partner spoke under.
    QVERIFY(enterAs(*s.raw, groupId + QStringLiteral("@groups.localhost"), s.partner));

    auto back = m_fixture->makeClient(s.victim);
    EventLog log(back.get());
    QVERIFY(XmppFixture::signIn(*back, s.victim));
    QVERIFY(XmppFixture::waitUntil([&] { return log.offline.size() == 1; }));
    QCOMPARE(log.offline.first().bodies.first().text, QStringLiteral("我说的"));
    QCOMPARE(log.offline.first().groupSender, s.partner);
    QCOMPARE(log.offline.first().from, s.partner);
}

void TstXmppSafety::aTakenNicknameKeepsNobodyOut()
{
    Scene s = scene();
    QVERIFY(s.raw && s.raw->isOnline());
    const QString groupId = partnersGroup(s, GroupStyle::PrivateMemberCanInvite, {s.attacker});
    QVERIFY(!groupId.isEmpty());
    // While the victim is away, the attacker enters under the victim's name.
    leaveForNow(s.victimClient);
    QVERIFY(enterAs(*s.raw, groupId + QStringLiteral("@groups.localhost"), s.victim));

    auto back = m_fixture->makeClient(s.victim);
    EventLog log(back.get());
    QVERIFY(XmppFixture::signIn(*back, s.victim));
    EventLog partnerLog(s.partnerClient.get());
    s.partnerClient->send(Message::make(groupId, ChatType::Group, MessageBody::forText(QStringLiteral("在吗"))));
    QVERIFY(XmppFixture::waitUntil([&] { return log.received.size() == 1; }));
    QCOMPARE(log.received.first().groupSender, s.partner);
    back->send(Message::make(groupId, ChatType::Group, MessageBody::forText(QStringLiteral("在"))));
    QVERIFY(XmppFixture::waitUntil([&] { return log.sent.size() == 1 && partnerLog.received.size() == 1; }));
    QVERIFY(!log.sent.first().second);
    QCOMPARE(partnerLog.received.first().groupSender, s.victim);
}

QTEST_GUILESS_MAIN(TstXmppSafety)
#include "tst_xmppsafety.moc"
