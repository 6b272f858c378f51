#include "app/AppDelegate.h"
#include "app/LoginController.h"
#include "app/MainController.h"
#include "chat/CallViewController.h"
#include "contacts/InvitationManager.h"
#include "core/MemberLogout.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/SharedInstance.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/messaging/EmbeddedServer.h"
#include "platform/messaging/MessagingClient.h"
#include "platform/messaging/SampleMessagingData.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/UiProbe.h"

#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <limits>

namespace {
const QString kNewcomer = QStringLiteral("13911112222");
const QString kNewcomerPassword = QStringLiteral("abc123");
const QString kOpenGroup = QStringLiteral("全城牌友会");

QString sample(int index)
{
    return SampleMessagingData::friendNames().at(index);
}

// What a conversation holds, oldest first: each text, or "[image]".
QStringList contents(const QString &conversationId)
{
    QStringList shown;
    const QList<Message> messages =
        MessagingClient::shared()->messagesBefore(conversationId, std::numeric_limits<qint64>::max(), 100);
    for (const Message &message : messages)
        shown.append(message.kind() == BodyKind::Image ? QStringLiteral("[image]") : message.bodies.value(0).text);
    return shown;
}
} // namespace

// The launcher's default mode: the embedded messaging service with its sample members, the
// app started as `scripts/run` starts it. What a member sends a sample member reaches that
// number's next sign-in on the device, as it would any member's, and the sample side that
// answers calls still does.
class TestSampleMembers : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> env;
    std::unique_ptr<AppDelegate> app;

    // As the app starts in the sample run: the sample data first, then the app.
    void start()
    {
        SampleMessagingData::seed(EmbeddedServer::shared());
        app = std::make_unique<AppDelegate>();
        QVERIFY(app->applicationDidFinishLaunchingWithOptions({}));
        settle();
    }

    // The app quits and starts again on the same machine: only what is stored stays.
    void restart()
    {
        app.reset();
        SharedInstanceRegistry::resetAll();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        start();
    }

    static void settle()
    {
        for (int round = 0; round < 50; ++round)
            QCoreApplication::sendPostedEvents();
    }

    ViewController *rootScreen() const
    {
        auto *navigation = qobject_cast<NavigationController *>(app->window()->rootViewController());
        return navigation ? navigation->viewControllers().value(0) : nullptr;
    }

    // Signs in on the login screen, the app server accepting the number.
    void signIn(const QString &number, const QString &password, const QString &memberId)
    {
        auto *login = qobject_cast<LoginController *>(rootScreen());
        QVERIFY(login);
        env->server().forget(QStringLiteral("shop/member/login.html"));
        const QJsonObject record{{"id", memberId}, {"loginName", number}, {"passWord", password}};
        env->server().replyJson(
            QStringLiteral("shop/member/login.html"),
            {{"code", "200"}, {"data", QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Compact))}});
        login->username()->setText(number);
        login->password()->setText(password);
        UiProbe::tap(login->loginButton());
        QTRY_VERIFY(qobject_cast<MainController *>(rootScreen()));
        QCOMPARE(MessagingClient::shared()->loginInfo().username, number);
        settle();
    }

    // Logs out as the settings page does.
    void signOut()
    {
        MemberLogout::logOut(app->mainController());
        QTRY_VERIFY(qobject_cast<LoginController *>(rootScreen()));
        settle();
    }

    QString groupId(const QString &subject) const
    {
        for (const MessagingGroup &group : EmbeddedServer::shared()->groupsOf(sample(0))) {
            if (group.subject == subject)
                return group.groupId;
        }
        return {};
    }

private Q_SLOTS:
    void initTestCase() { Localization::install(); }

    void init()
    {
        env = std::make_unique<TestEnvironment>();
        UserDefaults::standardUserDefaults()->setBool(true, QStringLiteral("firstLaunch"));
        start();
    }

    void cleanup()
    {
        app.reset();
        env.reset();
    }

    void sentToASampleMemberReachesItsSignIn_data()
    {
        QTest::addColumn<bool>("restartFirst");
        QTest::newRow("same run") << false;
        QTest::newRow("after a restart") << true;
    }

    // A newcomer asks the first sample member for his friendship, sends him two texts and a
    // picture, and a text to his public group; signed in as that sample member on the same
    // machine, each of them shows, once and in order.
    void sentToASampleMemberReachesItsSignIn()
    {
        QFETCH(bool, restartFirst);
        const QString first = sample(0);
        const QString group = groupId(kOpenGroup);
        QVERIFY(!group.isEmpty());

        signIn(kNewcomer, kNewcomerPassword, QStringLiteral("1001"));
        MessagingClient *client = MessagingClient::shared();
        const QString request = Format::string(QStringLiteral("%@：%@"), kNewcomer, QStringLiteral("周六来打牌吗"));
        bool asked = false;
        client->addBuddy(first, request, client, [&asked](const MessagingStatus &error) { asked = !error; });
        bool joined = false;
        client->joinPublicGroup(group, client, [&joined](const MessagingResult<MessagingGroup> &result) { joined = result.ok(); });
        settle();
        QVERIFY(asked);
        QVERIFY(joined);
        const QString picture = env->root() + QStringLiteral("/table.png");
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        QVERIFY(image.save(picture));
        for (const MessageBody &body : {MessageBody::forText(QStringLiteral("你好")), MessageBody::forText(QStringLiteral("周六晚上有空吗")),
                                        MessageBody::forImage(picture, 64.0 / 48)}) {
            const Message sent = client->send(Message::make(first, ChatType::Single, body));
            QVERIFY(sent.deliveryState != DeliveryState::Failed);
            settle();
        }
        client->send(Message::make(group, ChatType::Group, MessageBody::forText(QStringLiteral("大家好"))));
        settle();
        QCOMPARE(contents(first), (QStringList{QStringLiteral("你好"), QStringLiteral("周六晚上有空吗"), QStringLiteral("[image]")}));
        signOut();
        if (restartFirst)
            restart();

        signIn(first, SampleMessagingData::memberPassword(), QStringLiteral("101"));
        const QList<ApplyEntity> requests = InvitationManager::sharedInstance()->dataSource();
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.first().applicantUsername, kNewcomer);
        QCOMPARE(requests.first().reason, request);
        QCOMPARE(contents(kNewcomer), (QStringList{QStringLiteral("你好"), QStringLiteral("周六晚上有空吗"), QStringLiteral("[image]")}));
        QCOMPARE(contents(group), QStringList{QStringLiteral("大家好")});

        // Nothing comes a second time: not at the next start, not at the next sign-in.
        signOut();
        restart();
        signIn(first, SampleMessagingData::memberPassword(), QStringLiteral("101"));
        QCOMPARE(InvitationManager::sharedInstance()->dataSource().size(), 1);
        QCOMPARE(contents(kNewcomer).size(), 3);
        QCOMPARE(contents(group).size(), 1);
    }

    void theAnsweringSampleMemberStillAnswers_data()
    {
        QTest::addColumn<bool>("restartFirst");
        QTest::newRow("first run") << false;
        QTest::newRow("after a restart") << true;
    }

    // The second sample member, signed in nowhere, picks up a call after 3 s.
    void theAnsweringSampleMemberStillAnswers()
    {
        QFETCH(bool, restartFirst);
        if (restartFirst)
            restart();
        signIn(kNewcomer, kNewcomerPassword, QStringLiteral("1001"));
        NotificationCenter::defaultCenter()->postNotification(
            QStringLiteral("callOutWithChatter"), QVariantMap{{QStringLiteral("chatter"), sample(1)}, {QStringLiteral("type"), 0}});
        settle();
        auto *call = qobject_cast<CallViewController *>(app->mainController()->navigationController()->presentedViewController());
        QVERIFY(call);
        QCOMPARE(call->statusLabel()->text(), Localization::text("call.connecting"));
        env->clock().advance(3000);
        settle();
        QCOMPARE(call->statusLabel()->text(), Localization::text("call.speak.direct"));
    }
};

QTEST_MAIN(TestSampleMembers)
#include "tst_samplemembers.moc"
