// Robots over XMPP, against a real Prosody: a standard bot (slixmpp saying it is one, identity
// client/bot) among the member's contacts is a robot of the app, named by the member's roster or
// else by its own name; its quick responses (XEP-0439) are the robot's menu in the robot chat,
// and a tapped line reaches it as the response's value; every road to it opens that chat. A
// contact whose client says it is a person's is no robot.
#include "chat/ChatListCell.h"
#include "chat/ChatListViewController.h"
#include "chat/ChatScreens.h"
#include "chat/EMChatTextBubbleView.h"
#include "chat/EMChatViewCell.h"
#include "chat/RobotChatViewController.h"
#include "contacts/Main_CardFriendsController.h"
#include "contacts/UserProfileViewController.h"
#include "core/BaseTableViewCell.h"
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
#include <QPushButton>
#include <QStandardItemModel>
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
    void everyRoadOpensTheRobotChat_data();
    void everyRoadOpensTheRobotChat();
    void aPersonsClientIsNoRobot();

private:
    // The member signed in on the app (its shared client) and the contact on slixmpp saying it
    // is `identity` (a person's client when empty), befriended.
    bool meet(const QString &identity);
    QString memberJid() const { return Jid::make(m_member, m_server->settings().domain); }
    QString deviceJid() const { return Jid::make(m_member, m_server->settings().domain, XmppClient::resource()); }
    // The member names the bot on another client of his; the server tells every device.
    bool nameOnAnotherDevice(const QString &name);
    // The bot asks `title` with these quick responses.
    bool ask(const QString &title, const QStringList &labels, const QStringList &values);
    // Runs the event loop until every chat screen's queue is idle.
    void settleChat();
    // The bubble of the chat's last row, scrolled into view; null when it is no text.
    static EMChatTextBubbleView *lastBubble(ChatViewController *chat);
    // The lines a bubble offers to tap, in order.
    static QStringList tappableLines(const EMChatTextBubbleView *bubble);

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
    ChatScreens::registerMakers();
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

bool TstXmppRobots::nameOnAnotherDevice(const QString &name)
{
    std::unique_ptr<RawXmppStream> desk = m_fixture->rawStream(m_member, QStringLiteral("desk"));
    if (!desk)
        return false;
    desk->sendRaw(QStringLiteral("<iq type='set' id='name-1'><query xmlns='jabber:iq:roster'>"
                                 "<item jid='%1' name='%2'/></query></iq>")
                      .arg(m_contact->bareJid(), name));
    if (!desk->settle()) {
        qWarning().noquote() << "the roster name was not set:" << desk->error();
        return false;
    }
    return true;
}

bool TstXmppRobots::ask(const QString &title, const QStringList &labels, const QStringList &values)
{
    QJsonArray responses;
    for (qsizetype i = 0; i < labels.size(); ++i)
        responses.append(QJsonObject{{QStringLiteral("value"), values.at(i)}, {QStringLiteral("label"), labels.at(i)}});
    const QJsonObject asked = m_contact->call({{QStringLiteral("op"), QStringLiteral("send")},
                                               {QStringLiteral("to"), memberJid()},
                                               {QStringLiteral("body"), title},
                                               {QStringLiteral("id"), QUuid::createUuid().toString(QUuid::Id128)},
                                               {QStringLiteral("request"), true},
                                               {QStringLiteral("responses"), responses}});
    if (asked.contains(QStringLiteral("error")))
        return false;
    return XmppFixture::waitUntil([&] {
        const QList<Message> latest = m_app->messagesBefore(m_contactName, std::numeric_limits<qint64>::max(), 1);
        return !latest.isEmpty() && latest.first().bodies.value(0).text == title;
    });
}

void TstXmppRobots::settleChat()
{
    waitForChatQueues(m_env->navigation());
}

EMChatTextBubbleView *TstXmppRobots::lastBubble(ChatViewController *chat)
{
    const int last = int(chat->dataSource().size()) - 1;
    chat->tableView()->scrollToRow(last, TableView::ScrollPosition::Bottom);
    auto *cell = qobject_cast<EMChatViewCell *>(chat->tableView()->cellForRow(last));
    return cell ? qobject_cast<EMChatTextBubbleView *>(cell->bubbleView()) : nullptr;
}

QStringList TstXmppRobots::tappableLines(const EMChatTextBubbleView *bubble)
{
    QStringList lines;
    for (const EMChatTextBubbleView::TappableRange &range : bubble->urlMatches())
        lines.append(range.text);
    return lines;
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
    if (!rosterName.isEmpty())
        QVERIFY(nameOnAnotherDevice(rosterName));
    const QList<MessagingRobot> robot{{m_contactName, shown}};
    QVERIFY(XmppFixture::waitUntil([&] { return m_app->robots() == robot; }));
    const MessagingResult<QList<MessagingRobot>> listed = XmppFixture::await<QList<MessagingRobot>>(
        [&](QObject *c, MessagingClient::Then<QList<MessagingRobot>> then) { m_app->fetchRobots(c, then); });
    QCOMPARE(listed.value, robot);

    // The bot asks with its quick responses: the body the menu's title.
    QVERIFY(ask(kTitle, kLabels, kValues));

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
    EMChatTextBubbleView *menu = lastBubble(chat);
    QVERIFY(menu);
    QCOMPARE(menu->model()->content, (QStringList{kTitle} + kLabels).join(u'\n'));
    QCOMPARE(tappableLines(menu), kLabels);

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

void TstXmppRobots::everyRoadOpensTheRobotChat_data()
{
    QTest::addColumn<bool>("viaProfile"); // else 通讯录's row
    QTest::newRow("通讯录's row") << false;
    QTest::newRow("a profile's 发消息") << true;
}

// 通讯录 lists the bot by its roster name under that name's letter; its row, and its profile's
// 发消息, open the robot chat under that name, where a menu longer than a menu shows ends in
// "…" and its lines are tapped.
void TstXmppRobots::everyRoadOpensTheRobotChat()
{
    QFETCH(bool, viaProfile);
    const QString name = QStringLiteral("订桌助手");
    QVERIFY(meet(QStringLiteral("client/bot/Velmora Bot")));
    QVERIFY(nameOnAnotherDevice(name));
    const QList<MessagingRobot> robot{{m_contactName, name}};
    QVERIFY(XmppFixture::waitUntil([&] { return m_app->robots() == robot; }));
    QStringList labels;
    QStringList values;
    for (int i = 1; i <= 40; ++i) {
        labels.append(QStringLiteral("第%1桌").arg(i));
        values.append(QStringLiteral("table-%1").arg(i));
    }
    QVERIFY(ask(kTitle, labels, values));

    auto *contacts = new Main_CardFriendsController;
    m_env->navigation()->pushViewController(contacts, false);
    settleChat();
    const int row = contacts->rowOfUsername(m_contactName);
    QVERIFY(row >= 0);
    contacts->tableView()->scrollTo(contacts->model()->index(row, 0));
    settleChat();
    QWidget *widget = contacts->tableView()->indexWidget(contacts->model()->index(row, 0));
    auto *cell = qobject_cast<BaseTableViewCell *>(widget);
    QVERIFY(cell);
    QCOMPARE(cell->textLabel()->text(), name);
    int header = row - 1;
    while (header >= 0 && contacts->model()->index(header, 0).data(BuddyListController::KindRole).toInt() !=
                              BuddyListController::HeaderRow)
        --header;
    QVERIFY(header >= 0);
    QCOMPARE(contacts->model()->index(header, 0).data().toString(), QStringLiteral("D"));

    if (viaProfile) {
        auto *profile = new UserProfileViewController(m_contactName);
        m_env->navigation()->pushViewController(profile, false);
        settleChat();
        // A robot is no member of the app server: the page tells so once the server answers,
        // then the button is free.
        QVERIFY(XmppFixture::waitUntil([&] { return !UiProbe::noticeText(&m_env->window()).isEmpty(); }));
        for (int waited = 0; waited < 10000 && UiProbe::noticeShown(&m_env->window()); waited += 500)
            m_env->clock().advance(500);
        QVERIFY(!UiProbe::noticeShown(&m_env->window()));
        QCOMPARE(profile->addFriend()->text(), QStringLiteral("发消息"));
        QVERIFY(UiProbe::tap(profile->addFriend()));
    } else {
        QVERIFY(UiProbe::tapRow(contacts->tableView(), row));
    }
    settleChat();
    QVERIFY(XmppFixture::waitUntil([&] {
        return qobject_cast<RobotChatViewController *>(m_env->navigation()->topViewController()) != nullptr;
    }));
    auto *chat = qobject_cast<RobotChatViewController *>(m_env->navigation()->topViewController());
    settleChat();
    QCOMPARE(UiProbe::navigationTitle(&m_env->window()), name);

    // The first 32 lines, each to tap, then "…" for the rest.
    EMChatTextBubbleView *menu = lastBubble(chat);
    QVERIFY(menu);
    QCOMPARE(menu->model()->content, (QStringList{kTitle} + labels.mid(0, 32) + QStringList{QStringLiteral("…")}).join(u'\n'));
    QCOMPARE(tappableLines(menu), labels.mid(0, 32));

    // "…" is no choice; the line above it is, and reaches the bot as its value.
    const auto tapCharacter = [&](int index) {
        const QRect character = menu->characterRect(index);
        QVERIFY(!character.isEmpty());
        const QPoint point = menu->mapTo(&m_env->window(), character.center());
        QWidget *list = chat->tableView()->viewport();
        QVERIFY(QRect(list->mapTo(&m_env->window(), QPoint()), list->size()).contains(point));
        UiProbe::tapAt(point, &m_env->window());
        settleChat();
    };
    tapCharacter(int(menu->model()->content.size()) - 1);
    tapCharacter(int(menu->model()->content.lastIndexOf(labels.at(31))) + 1);
    QVERIFY(XmppFixture::waitUntil([&] { return !m_contact->textsFrom(m_member).isEmpty(); }));
    const QList<QJsonObject> got = m_contact->textsFrom(m_member);
    QCOMPARE(got.size(), 1);
    QCOMPARE(got.first().value(QStringLiteral("body")).toString(), values.at(31));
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
