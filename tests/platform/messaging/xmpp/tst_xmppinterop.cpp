// The app among standard XMPP clients, over a real Prosody: its partner is slixmpp, a client no
// one here wrote. Friend requests both ways; texts both ways with receipts and read markers; the
// device's service discovery and capabilities, checked by the other client; a message sent
// again only to a device of the app's own, never to a standard client, and again where its server
// returns it; a message without an id kept once; faces as Unicode on
// the wire; pictures and files shared by the other client shown as such; voice notes the other
// client plays; read markers only where asked for; the read marks other clients send (as Gajim
// sends them), each message shown read once.
#include "chat/ChatViewController.h"
#include "chat/EMCDDeviceManager.h"
#include "chat/EMChatFileBubbleView.h"
#include "chat/EMChatImageBubbleView.h"
#include "chat/EMChatTextBubbleView.h"
#include "chat/EMChatViewBaseCell.h"
#include "chat/EMChatViewCell.h"
#include "chat/MessageModelManager.h"
#include "platform/foundation/Localization.h"
#include "platform/kits/UrlOpener.h"
#include "platform/media/EMVoiceConverter.h"
#include "platform/media/VoiceNoteCodec.h"
#include "platform/messaging/xmpp/XmppDiscovery.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "tests/platform/messaging/MessagingHarness.h"
#include "tests/chat/ChatQueueWait.h"
#include "tests/platform/messaging/xmpp/SlixmppPeer.h"
#include "tests/platform/messaging/xmpp/XmppFixture.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/UiProbe.h"
#include "tests/support/VoiceFiles.h"

#include <QImage>
#include <QLabel>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <limits>

namespace {
Message textTo(const QString &to, const QString &body)
{
    return Message::make(to, ChatType::Single, MessageBody::forText(body));
}

// The green of the shared picture, give or take what scaling and encoding do to it.
bool isGreen(const QColor &colour)
{
    return colour.red() < 16 && colour.blue() < 16 && qAbs(colour.green() - 128) < 16;
}

XmppStanza peerStanza(const QJsonObject &event)
{
    return XmppStanza::fromXml(event.value(QStringLiteral("xml")).toString().toUtf8());
}

// The child `name` in `xmlns` of a stanza the other client got, null when there is none.
XmppStanza peerChild(const QJsonObject &event, const QString &name, const QString &xmlns)
{
    return peerStanza(event).child(name, xmlns);
}

QJsonObject peerText(const QString &to, const QString &body, const QJsonValue &id, bool markable = true)
{
    return {{QStringLiteral("op"), QStringLiteral("send")}, {QStringLiteral("to"), to},
            {QStringLiteral("body"), body},                 {QStringLiteral("id"), id},
            {QStringLiteral("request"), true},              {QStringLiteral("markable"), markable}};
}
} // namespace

class TstXmppInterop : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void friendRequestsBothWays_data();
    void friendRequestsBothWays();
    void textsBothWaysWithReceiptsAndMarkers();
    void readMarkersOnlyWhereAsked_data();
    void readMarkersOnlyWhereAsked();
    void readMarksOfStandardClients_data();
    void readMarksOfStandardClients();
    void discoveryAndCapabilities();
    void resendsOnlyWhereTheyCannotDuplicate_data();
    void resendsOnlyWhereTheyCannotDuplicate();
    void aResendReturnedFromTheDeviceGoesAgain();
    void aMessageWithoutAnIdIsKeptOnce();
    void facesTravelAsUnicode();
    void filesTheOtherClientShares_data();
    void filesTheOtherClientShares();
    void voiceNotesBothWays();

private:
    // The member signed in on the app (its shared client) and the other client as a member of
    // its own, befriended unless told otherwise; `asApp`: the other client stands in for a
    // device of the app's own (its resource, and the app's node in its capabilities).
    bool meet(SlixmppPeer::Receipts receipts = SlixmppPeer::Receipts::Auto, bool friends = true, bool asApp = false);
    bool startPeer(SlixmppPeer::Receipts receipts, bool asApp = false);
    // The app asks, the other client accepts and asks back (SlixmppPeer::befriend).
    bool befriend();
    bool isFriend(const QString &username) const;
    QString memberJid() const { return Jid::make(m_member, QStringLiteral("localhost")); }
    QString deviceJid() const { return Jid::make(m_member, QStringLiteral("localhost"), XmppClient::resource()); }
    // The app's messages from the other client's account, as they came.
    QList<Message> arrivals() const { return m_log->received + m_log->offline; }
    // What the other client got from the member with `body`.
    int copiesOf(const QString &body) const;
    // What the other client's device `peer` got of the member's message `messageId`.
    int copiesOf(const SlixmppPeer &peer, const QString &messageId) const;
    // A text from the app the other client waits for: everything the app sent before it is there.
    bool barrier(const QString &body);
    // A text from the other client the app waits for: everything it sent before is handled.
    bool peerBarrier(const QString &body);
    // The chat with the other client on the app's screen, its rows loaded.
    ChatViewController *openChat();
    void settleChat();
    EMChatViewBaseCell *lastCell(ChatViewController *chat) const;

    std::unique_ptr<ProsodyServer> m_server;
    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<XmppFixture> m_fixture;
    XmppClient *m_app = nullptr; // the shared client
    std::unique_ptr<EventLog> m_log;
    std::unique_ptr<SlixmppPeer> m_peer;
    QString m_member;
    QString m_partner;
    QTemporaryDir m_files;
};

void TstXmppInterop::initTestCase()
{
    Localization::install();
    m_server = std::make_unique<ProsodyServer>();
    QVERIFY2(m_server->start(), qPrintable(m_server->output()));
}

void TstXmppInterop::cleanupTestCase()
{
    m_server.reset();
}

void TstXmppInterop::init()
{
    m_env = std::make_unique<TestEnvironment>();
    m_fixture = std::make_unique<XmppFixture>(*m_server);
    m_member = XmppFixture::member(QStringLiteral("app"));
    m_partner = XmppFixture::member(QStringLiteral("slix"));
    m_app = m_fixture->makeClient(m_member).release();
    MessagingClient::setShared(m_app);
    m_log = std::make_unique<EventLog>(m_app);
}

void TstXmppInterop::cleanup()
{
    // What the other client saw and said, to tell why a case failed.
    if (QTest::currentTestFailed() && m_peer)
        m_peer->printLog();
    UrlOpener::shared()->setHandler({});
    m_peer.reset();
    m_log.reset();
    // Screens go before the client they show.
    m_env->navigation()->popToRootViewControllerAnimated(false);
    QCoreApplication::sendPostedEvents();
    MessagingClient::resetShared();
    m_app = nullptr;
    m_fixture.reset();
    m_env.reset();
}

bool TstXmppInterop::startPeer(SlixmppPeer::Receipts receipts, bool asApp)
{
    m_peer = asApp ? std::make_unique<SlixmppPeer>(*m_server, m_partner, receipts, XmppClient::resource(),
                                                   XmppDiscovery::node())
                   : std::make_unique<SlixmppPeer>(*m_server, m_partner, receipts);
    if (!m_peer->start()) {
        qWarning().noquote() << "slixmpp did not sign in:" << m_peer->output();
        return false;
    }
    return true;
}

bool TstXmppInterop::meet(SlixmppPeer::Receipts receipts, bool friends, bool asApp)
{
    return XmppFixture::signIn(*m_app, m_member) && startPeer(receipts, asApp) && (!friends || befriend());
}

bool TstXmppInterop::isFriend(const QString &username) const
{
    const QList<Buddy> buddies = m_app->buddies();
    return std::any_of(buddies.cbegin(), buddies.cend(),
                       [&username](const Buddy &buddy) { return buddy.username == username && buddy.isFriend(); });
}

bool TstXmppInterop::befriend()
{
    return m_peer->befriend(*m_app);
}

int TstXmppInterop::copiesOf(const QString &body) const
{
    const QList<QJsonObject> texts = m_peer->textsFrom(m_member);
    return int(std::count_if(texts.cbegin(), texts.cend(),
                             [&body](const QJsonObject &message) { return message.value(QStringLiteral("body")) == body; }));
}

int TstXmppInterop::copiesOf(const SlixmppPeer &peer, const QString &messageId) const
{
    const QList<QJsonObject> texts = peer.textsFrom(m_member);
    return int(std::count_if(texts.cbegin(), texts.cend(), [&messageId](const QJsonObject &message) {
        return message.value(QStringLiteral("id")) == messageId;
    }));
}

bool TstXmppInterop::barrier(const QString &body)
{
    m_app->send(textTo(m_partner, body));
    return XmppFixture::waitUntil([&] { return copiesOf(body) > 0; });
}

bool TstXmppInterop::peerBarrier(const QString &body)
{
    m_peer->call(peerText(memberJid(), body, QUuid::createUuid().toString(QUuid::Id128)));
    return XmppFixture::waitUntil([&] {
        const QList<Message> messages = arrivals();
        return std::any_of(messages.cbegin(), messages.cend(),
                           [&body](const Message &message) { return message.bodies.value(0).text == body; });
    });
}

void TstXmppInterop::settleChat()
{
    waitForChatQueues(m_env->navigation());
}

ChatViewController *TstXmppInterop::openChat()
{
    auto *chat = new ChatViewController(m_partner, ChatType::Single);
    m_env->navigation()->pushViewController(chat, false);
    settleChat();
    return chat;
}

EMChatViewBaseCell *TstXmppInterop::lastCell(ChatViewController *chat) const
{
    return qobject_cast<EMChatViewBaseCell *>(chat->tableView()->cellForRow(int(chat->dataSource().size()) - 1));
}

// --- friends

void TstXmppInterop::friendRequestsBothWays_data()
{
    QTest::addColumn<bool>("appAsks");
    QTest::newRow("the member asks the other client") << true;
    QTest::newRow("the other client asks the member") << false;
}

void TstXmppInterop::friendRequestsBothWays()
{
    QFETCH(bool, appAsks);
    QVERIFY(meet(SlixmppPeer::Receipts::Auto, false));
    if (appAsks) {
        QVERIFY(!XmppFixture::awaitDone(
            [&](QObject *c, MessagingClient::Done d) { m_app->addBuddy(m_partner, QStringLiteral("一起打牌"), c, d); }));
        // The other client sees the request with its note, and accepts it.
        QVERIFY(XmppFixture::waitUntil([&] {
            const QList<QJsonObject> presences = m_peer->events(QStringLiteral("presence"));
            return std::any_of(presences.cbegin(), presences.cend(), [&](const QJsonObject &presence) {
                const XmppStanza stanza = peerStanza(presence);
                return stanza.type() == QLatin1String("subscribe") && Jid::bare(stanza.from()) == memberJid() &&
                    stanza.child(QStringLiteral("status")).text() == QStringLiteral("一起打牌");
            });
        }));
        m_peer->call({{QStringLiteral("op"), QStringLiteral("subscribed")}, {QStringLiteral("to"), memberJid()}});
        QVERIFY(XmppFixture::waitUntil([&] { return m_log->count(QStringLiteral("buddyRequestAnswered")) == 1; }));
        QCOMPARE(m_log->events(QStringLiteral("buddyRequestAnswered")).first().args, (QVariantList{m_partner, true}));
        m_peer->call({{QStringLiteral("op"), QStringLiteral("subscribe")}, {QStringLiteral("to"), memberJid()}});
    } else {
        m_peer->call({{QStringLiteral("op"), QStringLiteral("subscribe")}, {QStringLiteral("to"), memberJid()},
                      {QStringLiteral("status"), QStringLiteral("我是老周")}});
        QVERIFY(XmppFixture::waitUntil([&] { return m_log->count(QStringLiteral("buddyRequestReceived")) == 1; }));
        const QVariantList request = m_log->events(QStringLiteral("buddyRequestReceived")).first().args;
        QCOMPARE(request.value(0).toString(), m_partner);
        QVERIFY(!XmppFixture::awaitDone(
            [&](QObject *c, MessagingClient::Done d) { m_app->answerBuddyRequest(m_partner, true, c, d); }));
        // The member's acceptance asks back; the other client accepts that too.
        QVERIFY(XmppFixture::waitUntil([&] {
            const QList<QJsonObject> presences = m_peer->events(QStringLiteral("presence"));
            return std::any_of(presences.cbegin(), presences.cend(), [&](const QJsonObject &presence) {
                return presence.value(QStringLiteral("type")) == QLatin1String("subscribe");
            });
        }));
        m_peer->call({{QStringLiteral("op"), QStringLiteral("subscribed")}, {QStringLiteral("to"), memberJid()}});
    }
    // Friends both ways: each lists the other and sees the other's device online.
    QVERIFY(XmppFixture::waitUntil([&] { return isFriend(m_partner); }));
    QVERIFY(XmppFixture::waitUntil([&] {
        const QList<QJsonObject> presences = m_peer->events(QStringLiteral("presence"));
        return std::any_of(presences.cbegin(), presences.cend(), [&](const QJsonObject &presence) {
            return presence.value(QStringLiteral("from")) == deviceJid() && presence.value(QStringLiteral("type")).toString().isEmpty();
        });
    }));
    const QList<QJsonObject> subscribed = m_peer->events(QStringLiteral("presence"));
    QVERIFY(std::any_of(subscribed.cbegin(), subscribed.cend(), [&](const QJsonObject &presence) {
        return presence.value(QStringLiteral("type")) == QLatin1String("subscribed") &&
            Jid::bare(presence.value(QStringLiteral("from")).toString()) == memberJid();
    }));
}

// --- texts

void TstXmppInterop::textsBothWaysWithReceiptsAndMarkers()
{
    QVERIFY(meet());
    QSignalSpy receipts(m_app, &XmppClient::deliveryReceiptReceived);

    // The member's text: the other client reads the body, answers the receipt and marks it read.
    const Message sent = m_app->send(textTo(m_partner, QStringLiteral("今晚八点，老地方")));
    QVERIFY(XmppFixture::waitUntil([&] { return m_peer->textsFrom(m_member).size() == 1; }));
    const QJsonObject got = m_peer->textsFrom(m_member).first();
    QCOMPARE(got.value(QStringLiteral("body")).toString(), QStringLiteral("今晚八点，老地方"));
    QCOMPARE(got.value(QStringLiteral("id")).toString(), sent.messageId);
    QVERIFY(!peerChild(got, QStringLiteral("request"), XmppNs::Receipts).isNull());
    QVERIFY(!peerChild(got, QStringLiteral("markable"), XmppNs::Markers).isNull());
    QVERIFY(XmppFixture::waitUntil([&] { return receipts.size() == 1; }));
    QCOMPARE(receipts.first(), (QVariantList{m_partner, sent.messageId}));
    // The receipt is reported at once, the message stored as delivered with the others it came with.
    QVERIFY(XmppFixture::waitUntil(
        [&] { return m_app->message(sent.messageId)->deliveryState == DeliveryState::Delivered; }));
    m_peer->call({{QStringLiteral("op"), QStringLiteral("marker")}, {QStringLiteral("marker"), QStringLiteral("displayed")},
                  {QStringLiteral("to"), memberJid()}, {QStringLiteral("id"), sent.messageId}});
    QVERIFY(XmppFixture::waitUntil([&] { return m_log->count(QStringLiteral("readAckReceived")) == 1; }));
    QCOMPARE(m_log->events(QStringLiteral("readAckReceived")).first().args, (QVariantList{m_partner, sent.messageId}));
    QVERIFY(m_app->message(sent.messageId)->isReadAcked);

    // The other client's text: the member's device receipts it once stored and marks it read.
    m_peer->call(peerText(memberJid(), QStringLiteral("好，不见不散"), QStringLiteral("slix-1")));
    QVERIFY(XmppFixture::waitUntil([&] { return m_log->received.size() == 1; }));
    const Message arrived = m_log->received.first();
    QCOMPARE(arrived.conversationId, m_partner);
    QCOMPARE(arrived.bodies.first().text, QStringLiteral("好，不见不散"));
    const auto answered = [&](const QString &name, const QString &xmlns) {
        const QList<QJsonObject> messages = m_peer->events(QStringLiteral("message"));
        return int(std::count_if(messages.cbegin(), messages.cend(), [&](const QJsonObject &message) {
            return peerChild(message, name, xmlns).attribute(QStringLiteral("id")) == QLatin1String("slix-1");
        }));
    };
    QVERIFY(XmppFixture::waitUntil([&] { return answered(QStringLiteral("received"), XmppNs::Receipts) == 1; }));
    m_app->sendReadAck(arrived);
    QVERIFY(XmppFixture::waitUntil([&] { return answered(QStringLiteral("displayed"), XmppNs::Markers) == 1; }));
    QVERIFY(m_app->message(arrived.messageId)->isReadAcked);
}

void TstXmppInterop::readMarkersOnlyWhereAsked_data()
{
    QTest::addColumn<bool>("markable");
    QTest::newRow("a markable message") << true;
    QTest::newRow("a message that asks for no marker") << false;
}

void TstXmppInterop::readMarkersOnlyWhereAsked()
{
    QFETCH(bool, markable);
    QVERIFY(meet());
    m_peer->call(peerText(memberJid(), QStringLiteral("看到请回"), QStringLiteral("slix-m"), markable));
    QVERIFY(XmppFixture::waitUntil([&] { return m_log->received.size() == 1; }));
    // The chat acknowledges what it shows; a message that asked for nothing comes acknowledged.
    QCOMPARE(m_log->received.first().isReadAcked, !markable);
    m_app->sendReadAck(m_log->received.first());
    QVERIFY(barrier(QStringLiteral("after the marker")));
    const QList<QJsonObject> messages = m_peer->events(QStringLiteral("message"));
    const qsizetype markers = std::count_if(messages.cbegin(), messages.cend(), [](const QJsonObject &message) {
        return peerChild(message, QStringLiteral("displayed"), XmppNs::Markers).attribute(QStringLiteral("id")) ==
            QLatin1String("slix-m");
    });
    QCOMPARE(markers, markable ? 1 : 0);
}

// What other clients send when their member reads, as Gajim 1.7 sends it: a chat marker
// (XEP-0333) naming the message's own id, when its chat gets the focus with messages unread,
// for the last of them only; while its chat is open and focused as they come, it sends only
// delivery receipts (XEP-0184). A marker acknowledges every earlier message too.
void TstXmppInterop::readMarksOfStandardClients_data()
{
    QTest::addColumn<QString>("marker");
    QTest::addColumn<QString>("xmlns");
    QTest::addColumn<QList<int>>("named"); // which of the member's three texts the markers name, in turn
    QTest::addColumn<QList<int>>("read"); // which show 已读
    QTest::addColumn<bool>("asApp"); // the other client stands in for the partner's device of the app

    QTest::newRow("Gajim's chat gets the focus: displayed, naming the last")
        << "displayed" << XmppNs::Markers << QList<int>{2} << QList<int>{0, 1, 2} << false;
    QTest::newRow("Gajim's chat focused as they came: receipts only")
        << "received" << XmppNs::Receipts << QList<int>{0, 1, 2} << QList<int>{} << false;
    QTest::newRow("displayed, naming the second, then the first again")
        << "displayed" << XmppNs::Markers << QList<int>{1, 0} << QList<int>{0, 1} << false;
    QTest::newRow("acknowledged, naming the last")
        << "acknowledged" << XmppNs::Markers << QList<int>{2} << QList<int>{0, 1, 2} << false;
    QTest::newRow("received marker, naming the last")
        << "received" << XmppNs::Markers << QList<int>{2} << QList<int>{} << false;
    // It marks each message it shows, a voice note only once played: its marker names one.
    QTest::newRow("the partner's device of the app: displayed, naming the last")
        << "displayed" << XmppNs::Markers << QList<int>{2} << QList<int>{2} << true;
}

void TstXmppInterop::readMarksOfStandardClients()
{
    QFETCH(QString, marker);
    QFETCH(QString, xmlns);
    QFETCH(QList<int>, named);
    QFETCH(QList<int>, read);
    QFETCH(bool, asApp);
    QVERIFY(meet(SlixmppPeer::Receipts::Auto, true, asApp));
    ChatViewController *chat = openChat();
    QStringList texts;
    for (const QString &text : {QStringLiteral("第一条"), QStringLiteral("第二条"), QStringLiteral("第三条")}) {
        chat->sendTextMessage(text);
        texts.append(text);
    }
    QVERIFY(XmppFixture::waitUntil([&] { return m_peer->textsFrom(m_member).size() == 3; }));
    QStringList ids;
    for (const QJsonObject &got : m_peer->textsFrom(m_member))
        ids.append(got.value(QStringLiteral("id")).toString());
    for (const int index : named) {
        const QJsonObject answer =
            m_peer->call({{QStringLiteral("op"), QStringLiteral("marker")}, {QStringLiteral("marker"), marker},
                          {QStringLiteral("xmlns"), xmlns}, {QStringLiteral("to"), memberJid()},
                          {QStringLiteral("id"), ids.at(index)}});
        QVERIFY2(!answer.contains(QStringLiteral("error")), qPrintable(answer.value(QStringLiteral("error")).toString()));
    }
    // Its text after the markers comes after them.
    QVERIFY(peerBarrier(QStringLiteral("看到了")));
    settleChat();

    // Each read text is reported once, in order, and the member sees 已读 beside it.
    QStringList reported;
    for (const EventLog::Event &event : m_log->events(QStringLiteral("readAckReceived")))
        reported.append(event.args.value(1).toString());
    QStringList expected;
    for (const int index : read)
        expected.append(ids.at(index));
    QCOMPARE(reported, expected);
    for (int index = 0; index < ids.size(); ++index) {
        const QString &id = ids.at(index);
        QCOMPARE(m_app->message(id)->deliveryState, DeliveryState::Delivered);
        QCOMPARE(m_app->message(id)->isReadAcked, read.contains(index));
        EMChatViewCell *cell = nullptr;
        for (int row = 0; row < chat->dataSource().size() && !cell; ++row) {
            const MessageModelPtr model = chat->dataSource().at(row).value<MessageModelPtr>();
            if (model && model->messageId() == id)
                cell = qobject_cast<EMChatViewCell *>(chat->tableView()->cellForRow(row));
        }
        QVERIFY2(cell, qPrintable(texts.at(index)));
        QCOMPARE(cell->hasRead()->isVisibleTo(cell), read.contains(index));
    }
}

// --- discovery

void TstXmppInterop::discoveryAndCapabilities()
{
    QVERIFY(meet());
    // The member's device names its capabilities in its presence.
    XmppStanza caps;
    for (const QJsonObject &presence : m_peer->events(QStringLiteral("presence"))) {
        if (presence.value(QStringLiteral("from")) == deviceJid())
            caps = peerChild(presence, QStringLiteral("c"), QStringLiteral("http://jabber.org/protocol/caps"));
    }
    QVERIFY(!caps.isNull());
    QCOMPARE(caps.attribute(QStringLiteral("hash")), QStringLiteral("sha-1"));
    const QString node = caps.attribute(QStringLiteral("node"));
    const QString ver = caps.attribute(QStringLiteral("ver"));
    QVERIFY(!node.isEmpty() && !ver.isEmpty());

    // The other client asks the device what it speaks, for the capabilities and plainly: the
    // same answer, whose hash slixmpp computes to the string the presence named.
    for (const QString &asked : {node + QLatin1Char('#') + ver, QString()}) {
        QJsonObject request{{QStringLiteral("op"), QStringLiteral("disco")}, {QStringLiteral("jid"), deviceJid()}};
        if (!asked.isEmpty())
            request.insert(QStringLiteral("node"), asked);
        const QJsonObject info = m_peer->call(request);
        QVERIFY2(!info.contains(QStringLiteral("error")), qPrintable(info.value(QStringLiteral("error")).toString()));
        QCOMPARE(info.value(QStringLiteral("ver")).toString(), ver);
        QStringList features;
        for (const QJsonValue &feature : info.value(QStringLiteral("features")).toArray())
            features.append(feature.toString());
        for (const char *feature :
             {"urn:xmpp:jingle:1", "urn:xmpp:jingle:apps:rtp:1", "urn:xmpp:jingle:apps:rtp:audio",
              "urn:xmpp:jingle:apps:rtp:video", "urn:xmpp:jingle:transports:ice-udp:1", "urn:xmpp:jingle:apps:dtls:0",
              "urn:xmpp:jingle-message:0", "urn:xmpp:receipts", "urn:xmpp:chat-markers:0", "jabber:x:oob",
              "urn:xmpp:ping", "http://jabber.org/protocol/caps", "http://jabber.org/protocol/disco#info"})
            QVERIFY2(features.contains(QLatin1String(feature)), feature);
        const QJsonArray identity = info.value(QStringLiteral("identities")).toArray().first().toArray();
        QCOMPARE(identity.at(0).toString(), QStringLiteral("client"));
        QCOMPARE(identity.at(1).toString(), QStringLiteral("phone"));
    }
    // Nodes the device does not have are not found.
    const QJsonObject unknown = m_peer->call({{QStringLiteral("op"), QStringLiteral("disco")},
                                              {QStringLiteral("jid"), deviceJid()},
                                              {QStringLiteral("node"), node + QStringLiteral("#other")}});
    QVERIFY(unknown.value(QStringLiteral("error")).toString().contains(QLatin1String("item-not-found")));
}

// --- resends

void TstXmppInterop::resendsOnlyWhereTheyCannotDuplicate_data()
{
    QTest::addColumn<int>("receipts"); // SlixmppPeer::Receipts
    QTest::addColumn<bool>("asApp"); // the other client stands in for a device of the app's own
    QTest::addColumn<bool>("voiceNote"); // a voice note goes after the texts
    // What the other client does after they came: "away" (and back), "reconnect" (signs in
    // again), "offline" (it was offline when they went), "another device" (a second one signs in).
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("times");
    QTest::addColumn<int>("copies"); // of each message, on the device that got them first
    // The texts were written while the member's own stream was down and went as it came back,
    // before any word of the other client on it.
    QTest::addColumn<bool>("written");

    using R = SlixmppPeer::Receipts;
    // A standard client catches up from the archive: it gets nothing twice, whatever it says.
    QTest::newRow("no receipts, away and back") << int(R::None) << false << false << "away" << 1 << 1 << false;
    QTest::newRow("no receipts, signs in again") << int(R::None) << false << false << "reconnect" << 1 << 1 << false;
    QTest::newRow("silent receipts, away and back") << int(R::Silent) << false << false << "away" << 1 << 1 << false;
    QTest::newRow("silent receipts, signs in again")
        << int(R::Silent) << false << false << "reconnect" << 1 << 1 << false;
    QTest::newRow("silent receipts, offline when sent")
        << int(R::Silent) << false << false << "offline" << 1 << 1 << false;
    QTest::newRow("receipts, away and back") << int(R::Auto) << false << false << "away" << 1 << 1 << false;
    QTest::newRow("receipts for texts only, signs in four times")
        << int(R::Texts) << false << true << "reconnect" << 4 << 1 << false;
    // A second device of the partner: the first got the texts, without receipts.
    QTest::newRow("silent receipts, another device signs in")
        << int(R::Silent) << false << false << "another device" << 1 << 1 << false;
    // A device of the app's own keeps each message once by its id: what it did not receipt may
    // have been lost (a clustered server's node died before delivering), and goes again once,
    // at its next session (a presence of the same session is none).
    QTest::newRow("an app device that lost them, signs in again")
        << int(R::Silent) << true << true << "reconnect" << 1 << 2 << false;
    QTest::newRow("an app device that lost them, signs in twice")
        << int(R::Silent) << true << false << "reconnect" << 2 << 2 << false;
    QTest::newRow("an app device that lost them, away and back")
        << int(R::Silent) << true << false << "away" << 1 << 1 << false;
    QTest::newRow("an app device that receipted, signs in again")
        << int(R::Auto) << true << false << "reconnect" << 1 << 1 << false;
    // Nothing told where the other client was when they went: they wait for receipts all the
    // same, and the device's first word on the stream is no return.
    QTest::newRow("an app device not heard from yet, signs in again")
        << int(R::Silent) << true << false << "reconnect" << 1 << 2 << true;
    QTest::newRow("an app device not heard from yet that receipted, signs in again")
        << int(R::Auto) << true << false << "reconnect" << 1 << 1 << true;
    QTest::newRow("a standard client not heard from yet, signs in again")
        << int(R::Silent) << false << false << "reconnect" << 1 << 1 << true;
}

void TstXmppInterop::resendsOnlyWhereTheyCannotDuplicate()
{
    QFETCH(int, receipts);
    QFETCH(bool, asApp);
    QFETCH(bool, voiceNote);
    QFETCH(QString, change);
    QFETCH(int, times);
    QFETCH(int, copies);
    QFETCH(bool, written);
    QVERIFY(meet(SlixmppPeer::Receipts(receipts), true, asApp));
    // The member's device has heard what the other client's device speaks.
    QVERIFY(peerBarrier(QStringLiteral("ready")));
    const auto presence = [&](const char *show) {
        return m_peer->call({{QStringLiteral("op"), QStringLiteral("presence")}, {QStringLiteral("show"), QLatin1String(show)}});
    };
    if (change == QLatin1String("offline")) {
        m_peer->call({{QStringLiteral("op"), QStringLiteral("quit")}});
        m_peer.reset();
        // The server told the member's device that the other client left before it answers
        // a question asked now.
        QVERIFY(XmppFixture::await<QStringList>([&](QObject *c, MessagingClient::Then<QStringList> d) {
                    m_app->fetchBlockedUsers(c, d);
                }).ok());
    }
    if (written) {
        XmppFixture::cutStreams(m_server->settings().port);
        QVERIFY(XmppFixture::waitUntil([&] { return m_app->connectionState() != ConnectionState::Connected; }));
    }
    QSignalSpy receipted(m_app, &XmppClient::deliveryReceiptReceived);
    QList<Message> sent{m_app->send(textTo(m_partner, QStringLiteral("只发一次"))),
                        m_app->send(textTo(m_partner, QStringLiteral("第二条也是")))};
    if (voiceNote) {
        const QString wav = VoiceFiles::writeWav(m_files.filePath(QStringLiteral("note.wav")), VoiceFiles::sine(16000));
        const QString amr = m_files.filePath(QStringLiteral("note.amr"));
        QCOMPARE(EMVoiceConverter::wavToAmr(wav, amr), 0);
        sent.append(m_app->send(Message::make(m_partner, ChatType::Single, MessageBody::forVoice(amr, 2))));
    }
    QVERIFY(XmppFixture::waitUntil([&] { return m_log->sent.size() >= sent.size(); }, 40000));
    const auto gotAll = [&] {
        return std::all_of(sent.cbegin(), sent.cend(),
                           [&](const Message &message) { return copiesOf(*m_peer, message.messageId) >= 1; });
    };
    std::unique_ptr<SlixmppPeer> second;
    if (change == QLatin1String("offline")) {
        QVERIFY(startPeer(SlixmppPeer::Receipts(receipts), asApp));
    } else {
        QVERIFY(XmppFixture::waitUntil(gotAll));
        // The receipts the other client answers have reached the member's device before it
        // changes: one still on its way out as its stream ends is lost, and the message rightly
        // goes again to a device of the app's own.
        const auto answered = [&](const Message &message) {
            const bool answers = receipts == int(SlixmppPeer::Receipts::Auto) ||
                (receipts == int(SlixmppPeer::Receipts::Texts) && message.bodies.first().kind == BodyKind::Text);
            return !answers || std::any_of(receipted.cbegin(), receipted.cend(), [&message](const QVariantList &receipt) {
                return receipt.value(1).toString() == message.messageId;
            });
        };
        QVERIFY(XmppFixture::waitUntil([&] { return std::all_of(sent.cbegin(), sent.cend(), answered); }));
        if (written) {
            // The other client's first word on the member's new stream sends nothing again.
            QVERIFY(XmppFixture::waitUntil([&] { return m_app->isAvailable(m_partner); }));
            QVERIFY(barrier(QStringLiteral("heard again")));
            for (const Message &message : std::as_const(sent))
                QCOMPARE(copiesOf(*m_peer, message.messageId), 1);
        }
        for (int time = 1; time <= times; ++time) {
            const QString round = QString::number(time);
            if (change == QLatin1String("away")) {
                presence("away");
                QVERIFY(peerBarrier(QStringLiteral("away now ") + round));
                presence("");
                QVERIFY(peerBarrier(QStringLiteral("back again ") + round));
            } else if (change == QLatin1String("reconnect")) {
                m_peer->call({{QStringLiteral("op"), QStringLiteral("reconnect")}});
                QVERIFY(peerBarrier(QStringLiteral("signed in again ") + round));
            } else {
                second = std::make_unique<SlixmppPeer>(*m_server, m_partner, SlixmppPeer::Receipts(receipts),
                                                       QStringLiteral("second"));
                QVERIFY2(second->start(), qPrintable(second->output()));
                second->call(peerText(memberJid(), QStringLiteral("second device"), QStringLiteral("slix-second")));
                QVERIFY(XmppFixture::waitUntil([&] {
                    const QList<Message> messages = arrivals();
                    return std::any_of(messages.cbegin(), messages.cend(), [](const Message &message) {
                        return message.bodies.value(0).text == QStringLiteral("second device");
                    });
                }));
            }
            // What went again at this change has arrived before the next one.
            QVERIFY(barrier(QStringLiteral("after change ") + round));
        }
    }
    QVERIFY(XmppFixture::waitUntil(gotAll));
    // Whatever would go again has gone by the time a text sent now arrives.
    QVERIFY(barrier(QStringLiteral("after the changes")));
    for (const Message &message : std::as_const(sent)) {
        QCOMPARE(copiesOf(*m_peer, message.messageId), copies);
        QCOMPARE(m_app->message(message.messageId)->deliveryState, DeliveryState::Delivered);
        // Nothing came live to a device that signed in after it went.
        if (second)
            QCOMPARE(copiesOf(*second, message.messageId), 0);
    }
}

// A message sent again to a device of the app's own that its server returns from the device's
// address (the node routing it did not know the device's new session yet) goes again a moment
// later, twice at most.
void TstXmppInterop::aResendReturnedFromTheDeviceGoesAgain()
{
    QVERIFY(meet(SlixmppPeer::Receipts::Silent, true, true));
    QVERIFY(peerBarrier(QStringLiteral("ready")));
    const Message sent = m_app->send(textTo(m_partner, QStringLiteral("再送一次")));
    QVERIFY(XmppFixture::waitUntil([&] { return copiesOf(*m_peer, sent.messageId) == 1; }));
    m_peer->call({{QStringLiteral("op"), QStringLiteral("reconnect")}});
    QVERIFY(peerBarrier(QStringLiteral("signed in again")));
    QVERIFY(XmppFixture::waitUntil([&] { return copiesOf(*m_peer, sent.messageId) == 2; }));
    const QJsonObject returned{{QStringLiteral("op"), QStringLiteral("bounce")},
                               {QStringLiteral("to"), Jid::make(m_member, QStringLiteral("localhost"), XmppClient::resource())},
                               {QStringLiteral("id"), sent.messageId}};
    for (int copies = 3; copies <= 4; ++copies) {
        m_peer->call(returned);
        QVERIFY(XmppFixture::waitUntil([&] { return copiesOf(*m_peer, sent.messageId) == copies; }));
    }
    // Returned a third time, it stays where it is (the next try would have gone 6 s later):
    // delivered, as the server confirmed it.
    m_peer->call(returned);
    QVERIFY(barrier(QStringLiteral("after the returns")));
    QTest::qWait(7000);
    QCOMPARE(copiesOf(*m_peer, sent.messageId), 4);
    QCOMPARE(m_app->message(sent.messageId)->deliveryState, DeliveryState::Delivered);
}

// --- ids

void TstXmppInterop::aMessageWithoutAnIdIsKeptOnce()
{
    QVERIFY(meet());
    // Two alike, neither with an id: two messages, each kept once.
    for (int round = 0; round < 2; ++round) {
        const QJsonObject sent = m_peer->call(peerText(memberJid(), QStringLiteral("没有编号"), QJsonValue::Null));
        QVERIFY(!peerStanza(sent).hasAttribute(QStringLiteral("id")));
    }
    QVERIFY(XmppFixture::waitUntil([&] { return m_log->received.size() == 2; }));
    QVERIFY(m_log->received.at(0).messageId != m_log->received.at(1).messageId);
    // Nothing to answer a message without an id by.
    QVERIFY(m_log->received.first().isReadAcked);

    // The archive brings them again at the next sign-in: still two.
    m_log.reset();
    m_app = m_fixture->makeClient(m_member).release();
    MessagingClient::setShared(m_app);
    m_log = std::make_unique<EventLog>(m_app);
    QVERIFY(XmppFixture::signIn(*m_app, m_member));
    QVERIFY(peerBarrier(QStringLiteral("after the catch-up")));
    QCOMPARE(arrivals().size(), 1);
    const QList<Message> kept = m_app->messagesBefore(m_partner, std::numeric_limits<qint64>::max(), 10);
    const qsizetype without = std::count_if(kept.cbegin(), kept.cend(), [](const Message &message) {
        return message.bodies.first().text == QStringLiteral("没有编号");
    });
    QCOMPARE(without, 2);
}

// --- faces

void TstXmppInterop::facesTravelAsUnicode()
{
    QVERIFY(meet());
    // The chat sends faces as the app's codes; other clients get the faces.
    const Message sent = m_app->send(textTo(m_partner, QStringLiteral("[):][(D)] 好牌")));
    QVERIFY(XmppFixture::waitUntil([&] { return m_peer->textsFrom(m_member).size() == 1; }));
    const QJsonObject got = m_peer->textsFrom(m_member).first();
    QCOMPARE(got.value(QStringLiteral("body")).toString(), QStringLiteral("\U0001F60A\U0001F44D 好牌"));
    // The app's own content keeps the codes for the app's peers.
    QCOMPARE(peerChild(got, QStringLiteral("content"), XmppNs::Message).child(QStringLiteral("text")).text(),
             QStringLiteral("[):][(D)] 好牌"));

    m_peer->call(peerText(memberJid(), QStringLiteral("\U0001F603 收到"), QStringLiteral("slix-face")));
    QVERIFY(XmppFixture::waitUntil([&] { return m_log->received.size() == 1; }));
    // The chat shows faces either way.
    QCOMPARE(MessageModelManager::modelWithMessage(m_log->received.first())->content, QStringLiteral("\U0001F603 收到"));
    QCOMPARE(MessageModelManager::modelWithMessage(*m_app->message(sent.messageId))->content,
             QStringLiteral("\U0001F60A\U0001F44D 好牌"));
}

// --- shared files

void TstXmppInterop::filesTheOtherClientShares_data()
{
    QTest::addColumn<QString>("name"); // the file the other client uploads
    QTest::addColumn<bool>("outOfBand"); // its link marked as out-of-band data, else the body alone
    QTest::addColumn<QString>("link"); // where the link goes, when not to the upload
    QTest::addColumn<int>("kind");

    QTest::newRow("a picture") << "table.png" << true << QString() << int(BodyKind::Image);
    QTest::newRow("a picture by its link alone") << "table.png" << false << QString() << int(BodyKind::Image);
    QTest::newRow("a document") << "rules.pdf" << true << QString() << int(BodyKind::File);
    // Not the server's: it stays a link the member may open in a browser.
    QTest::newRow("a picture elsewhere") << QString() << true << "https://elsewhere.example/table.png"
                                         << int(BodyKind::Text);
}

void TstXmppInterop::filesTheOtherClientShares()
{
    QFETCH(QString, name);
    QFETCH(bool, outOfBand);
    QFETCH(QString, link);
    QFETCH(int, kind);
    QVERIFY(meet());
    QImage picture(320, 240, QImage::Format_RGB32);
    picture.fill(QColor(0, 128, 0));
    const QString path = m_files.filePath(name);
    if (name.endsWith(QLatin1String(".png")))
        QVERIFY(picture.save(path));
    else if (!name.isEmpty())
        QVERIFY(VoiceFiles::writeFile(path, QByteArrayLiteral("%PDF-1.4\n% the house rules\n")));
    if (link.isEmpty()) {
        const QJsonObject uploaded = m_peer->call({{QStringLiteral("op"), QStringLiteral("upload")},
                                                   {QStringLiteral("service"), QStringLiteral("upload.localhost")},
                                                   {QStringLiteral("path"), path},
                                                   {QStringLiteral("type"), name.endsWith(QLatin1String(".png"))
                                                                                ? QStringLiteral("image/png")
                                                                                : QStringLiteral("application/pdf")}});
        QVERIFY2(!uploaded.contains(QStringLiteral("error")), qPrintable(uploaded.value(QStringLiteral("error")).toString()));
        link = uploaded.value(QStringLiteral("url")).toString();
    }
    QJsonObject share = peerText(memberJid(), link, QStringLiteral("slix-file"));
    if (outOfBand)
        share.insert(QStringLiteral("oob"), link);
    m_peer->call(share);
    QVERIFY(XmppFixture::waitUntil([&] { return m_log->received.size() == 1; }));
    const Message arrived = m_log->received.first();
    QCOMPARE(int(arrived.kind()), kind);
    if (kind == int(BodyKind::Image)) {
        // Fetched as the app's own pictures are: the thumbnail comes without being asked for.
        QVERIFY(XmppFixture::waitUntil([&] {
            return m_app->message(arrived.messageId)->bodies.first().thumbnailState == DownloadState::Succeeded;
        }));
        const MessageBody body = m_app->message(arrived.messageId)->bodies.first();
        QCOMPARE(body.size, QSize(320, 240));
        QVERIFY(isGreen(QImage(body.localPath).pixelColor(10, 10)));
    }

    // What the member sees: the picture, the file, or the link.
    QList<QUrl> opened;
    UrlOpener::shared()->setHandler([&opened](const QUrl &url) {
        opened.append(url);
        return true;
    });
    ChatViewController *chat = openChat();
    EMChatViewBaseCell *cell = lastCell(chat);
    QVERIFY(cell);
    if (kind == int(BodyKind::Image)) {
        auto *bubble = qobject_cast<EMChatImageBubbleView *>(cell->bubbleView());
        QVERIFY(bubble);
        const QImage shown = bubble->imageView()->grab().toImage();
        QVERIFY(isGreen(shown.pixelColor(shown.rect().center())));
    } else if (kind == int(BodyKind::File)) {
        auto *bubble = qobject_cast<EMChatFileBubbleView *>(cell->bubbleView());
        QVERIFY(bubble);
        QCOMPARE(bubble->nameLabel()->text(), name);
        // A tap fetches it and hands the document to the desktop.
        QVERIFY(UiProbe::tap(bubble));
        QVERIFY(XmppFixture::waitUntil([&] { return !opened.isEmpty(); }));
        QVERIFY(opened.first().isLocalFile());
        QCOMPARE(VoiceFiles::readFile(opened.first().toLocalFile()), VoiceFiles::readFile(path));
    } else {
        QVERIFY(qobject_cast<EMChatTextBubbleView *>(cell->bubbleView()));
        QCOMPARE(arrived.bodies.first().text, link);
    }
}

// --- voice notes

void TstXmppInterop::voiceNotesBothWays()
{
    QVERIFY(meet());
    const QString wav = VoiceFiles::writeWav(m_files.filePath(QStringLiteral("note.wav")), VoiceFiles::sine(16000));
    const QString amr = m_files.filePath(QStringLiteral("note.amr"));
    QCOMPARE(EMVoiceConverter::wavToAmr(wav, amr), 0);

    // The member's note: other clients get Ogg Opus, the app's own content keeps its AMR.
    m_app->send(Message::make(m_partner, ChatType::Single, MessageBody::forVoice(amr, 2)));
    QVERIFY(XmppFixture::waitUntil([&] { return m_peer->textsFrom(m_member).size() == 1; }));
    const QJsonObject got = m_peer->textsFrom(m_member).first();
    const QString shared = got.value(QStringLiteral("body")).toString();
    QCOMPARE(peerChild(got, QStringLiteral("x"), XmppNs::Oob).child(QStringLiteral("url")).text(), shared);
    const QJsonObject fetched = m_peer->call({{QStringLiteral("op"), QStringLiteral("fetch")}, {QStringLiteral("url"), shared}});
    QVERIFY2(!fetched.contains(QStringLiteral("error")), qPrintable(fetched.value(QStringLiteral("error")).toString()));
    QCOMPARE(fetched.value(QStringLiteral("type")).toString(), QStringLiteral("audio/ogg"));
    const QByteArray head = QByteArray::fromBase64(fetched.value(QStringLiteral("head")).toString().toLatin1());
    QVERIFY(head.startsWith("OggS"));
    QVERIFY(head.contains("OpusHead"));
    const QString own = peerChild(got, QStringLiteral("content"), XmppNs::Message)
                            .child(QStringLiteral("voice"))
                            .attribute(QStringLiteral("url"));
    QVERIFY(own.endsWith(QLatin1String(".amr")));

    // The other client's note, Ogg Opus: a voice note the app plays.
    const QString ogg = m_files.filePath(QStringLiteral("reply.ogg"));
    QVERIFY(VoiceNoteCodec::wavToOggOpus(wav, ogg));
    const QJsonObject uploaded = m_peer->call({{QStringLiteral("op"), QStringLiteral("upload")},
                                               {QStringLiteral("service"), QStringLiteral("upload.localhost")},
                                               {QStringLiteral("path"), ogg},
                                               {QStringLiteral("type"), QStringLiteral("audio/ogg")}});
    QVERIFY2(!uploaded.contains(QStringLiteral("error")), qPrintable(uploaded.value(QStringLiteral("error")).toString()));
    QJsonObject reply = peerText(memberJid(), uploaded.value(QStringLiteral("url")).toString(), QStringLiteral("slix-voice"));
    reply.insert(QStringLiteral("oob"), uploaded.value(QStringLiteral("url")));
    m_peer->call(reply);
    QVERIFY(XmppFixture::waitUntil([&] { return m_log->received.size() == 1; }));
    QCOMPARE(m_log->received.first().kind(), BodyKind::Voice);
    // Fetched on arrival, as the app's notes are; its length read from the file.
    QVERIFY(XmppFixture::waitUntil([&] { return !m_log->attachments.isEmpty(); }));
    const MessageBody note = m_app->message(m_log->received.first().messageId)->bodies.first();
    QCOMPARE(note.state, DownloadState::Succeeded);
    QCOMPARE(note.duration, 2);
    const QString played = m_files.filePath(QStringLiteral("played.wav"));
    QVERIFY(EMCDDeviceManager::convertAMRToWAV(note.localPath, played));
    QVERIFY(VoiceFiles::levelDb(VoiceFiles::wavSamples(played)) > -20);
}

QTEST_MAIN(TstXmppInterop)
#include "tst_xmppinterop.moc"
