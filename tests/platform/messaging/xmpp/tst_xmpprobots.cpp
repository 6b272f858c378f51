// Robots over XMPP, against a real Prosody: a standard bot (slixmpp saying it is one, identity
// client/bot) among the member's contacts is a robot of the app, named by the member's roster or
// else by its own name; its quick responses (XEP-0439) are the robot's menu in the robot chat,
// and a tapped line reaches it as the response's value. A contact whose client says it is a
// person's is no robot.
#include "chat/ChatListCell.h"
#include "chat/ChatListViewController.h"
#include "chat/EMRobotChatTextBubbleView.h"
#include "chat/EMRotbotChatViewCell.h"
#include "chat/RobotChatViewController.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"
#include "tests/chat/ChatQueueWait.h"
#include "tests/platform/messaging/xmpp/SlixmppPeer.h"
#include "tests/platform/messaging/xmpp/XmppFixture.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/UiProbe.h"

#include <QJsonArray>
#include <QTableView>
#include <QUuid>

#include <limits>

namespace {
const QString kTitle = QStringLiteral("您好，请问需要什么帮助？");
const QStringList kLabels{QStringLiteral("预订牌桌"), QStringLiteral("查询订单"), QStringLiteral("联系客服")};
const QStringList kValues{QStringLiteral("book"), QStringLiteral("orders"), QStringLiteral("service")};
} // namespace

class TstXmppRobots : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void aBotIsARobotWithItsMenu_data();
    void aBotIsARobotWithItsMenu();
    void aPersonsClientIsNoRobot();

private:
    // The member signed in on the app (its shared client) and the contact on slixmpp saying it
    // is `identity` (a person's client when empty), befriended.
    bool meet(const QString &identity);
    QString memberJid() const { return Jid::make(m_member, m_server->settings().domain); }
    QString deviceJid() const { return Jid::make(m_member, m_server->settings().domain, XmppClient::resource()); }
    // Runs the event loop until every chat screen's queue is idle.
    void settleChat();

    std::unique_ptr<ProsodyServer> m_server;
    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<XmppFixture> m_fixture;
    XmppClient *m_app = nullptr; // the shared client
    std::unique_ptr<SlixmppPeer> m_contact;
    QString m_member;
    QString m_contactName;
};

void TstXmppRobots::initTestCase()
{
    Localization::install();
    m_server = std::make_unique<ProsodyServer>();
    QVERIFY2(m_server->start(), qPrintable(m_server->output()));
}

void TstXmppRobots::cleanupTestCase()
{
    m_server.reset();
}

void TstXmppRobots::init()
{
    m_env = std::make_unique<TestEnvironment>();
    m_fixture = std::make_unique<XmppFixture>(*m_server);
    m_member = XmppFixture::member(QStringLiteral("app"));
    m_contactName = XmppFixture::member(QStringLiteral("bot"));
    m_app = m_fixture->makeClient(m_member).release();
    MessagingClient::setShared(m_app);
}

void TstXmppRobots::cleanup()
{
    // What the other client saw and said, to tell why a case failed.
    if (QTest::currentTestFailed() && m_contact)
        m_contact->printLog();
    m_contact.reset();
    // Screens go before the client they show.
    m_env->navigation()->popToRootViewControllerAnimated(false);
    QCoreApplication::sendPostedEvents();
    MessagingClient::resetShared();
    m_app = nullptr;
    m_fixture.reset();
    m_env.reset();
}

bool TstXmppRobots::meet(const QString &identity)
{
    if (!XmppFixture::signIn(*m_app, m_member))
        return false;
    m_contact = std::make_unique<SlixmppPeer>(*m_server, m_contactName, SlixmppPeer::Receipts::Auto,
                                              QStringLiteral("slixmpp"), QString(), identity);
    if (!m_contact->start()) {
        qWarning().noquote() << "slixmpp did not sign in:" << m_contact->output();
        return false;
    }
    return m_contact->befriend(*m_app);
}

void TstXmppRobots::settleChat()
{
    waitForChatQueues(m_env->navigation());
}

void TstXmppRobots::aBotIsARobotWithItsMenu_data()
{
    QTest::addColumn<QString>("rosterName"); // what another client of the member named it
    QTest::addColumn<QString>("ownName");    // its identity's name
    QTest::addColumn<QString>("shown");
    QTest::newRow("named by the member's roster") << QStringLiteral("小薇助手") << QStringLiteral("Velmora Bot")
                                                  << QStringLiteral("小薇助手");
    QTest::newRow("named by itself") << QString() << QStringLiteral("小薇") << QStringLiteral("小薇");
}

void TstXmppRobots::aBotIsARobotWithItsMenu()
{
    QFETCH(QString, rosterName);
    QFETCH(QString, ownName);
    QFETCH(QString, shown);
    QVERIFY(meet(QStringLiteral("client/bot/") + ownName));
    const QString botJid = m_contact->bareJid();
    if (!rosterName.isEmpty()) {
        // The member names the bot on another client of his; the server tells every device.
        std::unique_ptr<RawXmppStream> desk = m_fixture->rawStream(m_member, QStringLiteral("desk"));
        QVERIFY(desk);
        desk->sendRaw(QStringLiteral("<iq type='set' id='name-1'><query xmlns='jabber:iq:roster'>"
                                     "<item jid='%1' name='%2'/></query></iq>")
                          .arg(botJid, rosterName));
        QVERIFY2(desk->settle(), qPrintable(desk->error()));
    }
    const QList<MessagingRobot> robot{{m_contactName, shown}};
    QVERIFY(XmppFixture::waitUntil([&] { return m_app->robots() == robot; }));
    const MessagingResult<QList<MessagingRobot>> listed = XmppFixture::await<QList<MessagingRobot>>(
        [&](QObject *c, MessagingClient::Then<QList<MessagingRobot>> then) { m_app->fetchRobots(c, then); });
    QCOMPARE(listed.value, robot);

    // The bot asks with its quick responses: the body the menu's title.
    QJsonArray responses;
    for (qsizetype i = 0; i < kLabels.size(); ++i)
        responses.append(QJsonObject{{QStringLiteral("value"), kValues.at(i)}, {QStringLiteral("label"), kLabels.at(i)}});
    const QJsonObject asked = m_contact->call({{QStringLiteral("op"), QStringLiteral("send")},
                                               {QStringLiteral("to"), memberJid()},
                                               {QStringLiteral("body"), kTitle},
                                               {QStringLiteral("id"), QUuid::createUuid().toString(QUuid::Id128)},
                                               {QStringLiteral("request"), true},
                                               {QStringLiteral("responses"), responses}});
    QVERIFY(!asked.contains(QStringLiteral("error")));
    QVERIFY(XmppFixture::waitUntil([&] {
        const QList<Message> latest = m_app->messagesBefore(m_contactName, std::numeric_limits<qint64>::max(), 1);
        return !latest.isEmpty() && latest.first().bodies.value(0).text == kTitle;
    }));

    // 消息 names it, and its row opens the robot chat.
    auto *list = new ChatListViewController;
    m_env->navigation()->pushViewController(list, false);
    settleChat();
    int row = -1;
    for (int index = 0; index < list->dataSource().size(); ++index) {
        if (list->dataSource().at(index).conversationId == m_contactName)
            row = index;
    }
    QVERIFY(row >= 0);
    QVERIFY(list->cellForRow(row));
    QCOMPARE(list->cellForRow(row)->textLabel()->text(), shown);
    QCOMPARE(list->cellForRow(row)->detailLabel()->text(), kTitle);
    QVERIFY(UiProbe::tapRow(list->tableView(), row));
    settleChat();
    auto *chat = qobject_cast<RobotChatViewController *>(m_env->navigation()->topViewController());
    QVERIFY(chat);
    QCOMPARE(UiProbe::navigationTitle(&m_env->window()), shown);

    // Its menu: the title, then each response's label as a line to tap.
    const int last = int(chat->dataSource().size()) - 1;
    chat->tableView()->scrollToRow(last, TableView::ScrollPosition::Bottom);
    auto *cell = qobject_cast<EMRotbotChatViewCell *>(chat->tableView()->cellForRow(last));
    QVERIFY(cell);
    auto *menu = qobject_cast<EMRobotChatTextBubbleView *>(cell->bubbleView());
    QVERIFY(menu);
    QCOMPARE(menu->model()->content, (QStringList{kTitle} + kLabels).join(u'\n'));
    QStringList lines;
    for (const EMChatTextBubbleView::TappableRange &range : menu->urlMatches())
        lines.append(range.text);
    QCOMPARE(lines, kLabels);

    // A tapped line reaches the bot as its value, a plain body; the member reads the line.
    const QRect character = menu->characterRect(int(menu->model()->content.indexOf(kLabels.at(1))) + 1);
    UiProbe::tapAt(menu->mapTo(&m_env->window(), character.center()), &m_env->window());
    settleChat();
    QVERIFY(XmppFixture::waitUntil([&] { return !m_contact->textsFrom(m_member).isEmpty(); }));
    const QList<QJsonObject> got = m_contact->textsFrom(m_member);
    QCOMPARE(got.size(), 1);
    QCOMPARE(got.first().value(QStringLiteral("body")).toString(), kValues.at(1));
    const Message sent = m_app->messagesBefore(m_contactName, std::numeric_limits<qint64>::max(), 1).value(0);
    QVERIFY(sent.isOutgoing);
    QCOMPARE(sent.bodies.value(0).text, kLabels.at(1));
    QCOMPARE(sent.ext, (QVariantMap{{QStringLiteral("em_robot_message"), true}}));
}

// A person's client (identity client/pc, as Dino's and Gajim's) is no robot, even with quick
// responses in its message.
void TstXmppRobots::aPersonsClientIsNoRobot()
{
    QVERIFY(meet(QString()));
    // The app asked what the contact's device is and it answered; its text after that answer
    // reaches the app after it too.
    QVERIFY(XmppFixture::waitUntil([&] {
        const QList<QJsonObject> answered = m_contact->events(QStringLiteral("disco"));
        return std::any_of(answered.cbegin(), answered.cend(), [this](const QJsonObject &answer) {
            return answer.value(QStringLiteral("to")).toString() == deviceJid();
        });
    }));
    m_contact->call({{QStringLiteral("op"), QStringLiteral("send")},
                     {QStringLiteral("to"), memberJid()},
                     {QStringLiteral("body"), QStringLiteral("今晚打牌吗？")},
                     {QStringLiteral("id"), QUuid::createUuid().toString(QUuid::Id128)},
                     {QStringLiteral("responses"),
                      QJsonArray{QJsonObject{{QStringLiteral("value"), QStringLiteral("好")}}}}});
    QVERIFY(XmppFixture::waitUntil([&] {
        return !m_app->messagesBefore(m_contactName, std::numeric_limits<qint64>::max(), 1).isEmpty();
    }));
    QVERIFY(m_app->robots().isEmpty());
    const MessagingResult<QList<MessagingRobot>> listed = XmppFixture::await<QList<MessagingRobot>>(
        [&](QObject *c, MessagingClient::Then<QList<MessagingRobot>> then) { m_app->fetchRobots(c, then); });
    QVERIFY(listed.ok());
    QVERIFY(listed.value.isEmpty());
    std::unique_ptr<ChatViewController> chat(RobotChatViewController::chatFor(m_contactName, ChatType::Single));
    QVERIFY(!qobject_cast<RobotChatViewController *>(chat.get()));
}

QTEST_MAIN(TstXmppRobots)
#include "tst_xmpprobots.moc"
