#include "app/AppDelegate.h"
#include "app/LoginController.h"
#include "app/MainController.h"
#include "app/RegisterController.h"
#include "app/StartController.h"
#include "core/AppConfig.h"
#include "platform/foundation/BuildSettings.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/messaging/EmbeddedServer.h"
#include "platform/messaging/MessagingClient.h"
#include "platform/net/PasswordHash.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/UiProbe.h"

#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QTest>

namespace {
const QString kMember = QStringLiteral("13800000000");
const QString kPassword = QStringLiteral("123456");

QByteArray loginAnswer(const QString &password)
{
    const QString data = QStringLiteral("{\\\"id\\\":\\\"7\\\",\\\"loginName\\\":\\\"%1\\\",\\\"memberName\\\":\\\"牌友老张\\\",\\\"passWord\\\":\\\"%2\\\"}")
                             .arg(kMember, password);
    return QStringLiteral("{\"code\":\"200\",\"data\":\"%1\"}").arg(data).toUtf8();
}

// Signs the messaging client in directly, as an earlier run would have left it.
void signInMessaging(bool autoLogin)
{
    bool done = false;
    QObject context;
    MessagingClient::shared()->login(kMember, kPassword, &context,
                                     [&done](const MessagingResult<LoginInfo> &) { done = true; });
    QTRY_VERIFY(done);
    MessagingClient::shared()->setAutoLoginEnabled(autoLogin);
}
} // namespace

// Start-up, the root switch, the guide and login, as the member sees them.
class TestAppShell : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> env;
    std::unique_ptr<AppDelegate> app;

    ViewController *rootScreen() const
    {
        auto *navigation = qobject_cast<NavigationController *>(app->window()->rootViewController());
        return navigation ? navigation->viewControllers().value(0) : nullptr;
    }

    void launch(const QVariantMap &options = {})
    {
        app = std::make_unique<AppDelegate>();
        QVERIFY(app->applicationDidFinishLaunchingWithOptions(options));
    }

    void post(const QVariant &object)
    {
        NotificationCenter::defaultCenter()->postNotification(QStringLiteral("loginStateChange"), object);
    }

    void markGuideSeen()
    {
        UserDefaults::standardUserDefaults()->setBool(true, QStringLiteral("firstLaunch"));
    }

private Q_SLOTS:
    void init()
    {
        env = std::make_unique<TestEnvironment>();
        Localization::install();
        BuildSettings::setValue(QStringLiteral("MessagingAppKey"), QStringLiteral("velmora#cardplay"));
        BuildSettings::setValue(QStringLiteral("MessagingDemoAppKey"), QStringLiteral("sandbox#demoapp42"));
        BuildSettings::setValue(QStringLiteral("MessagingDemoIMServer"), QStringLiteral("im.sandbox.test"));
        BuildSettings::setValue(QStringLiteral("MessagingDemoRestServer"), QStringLiteral("rest.sandbox.test"));
        EmbeddedServer::shared()->createAccount(kMember, kPassword);
    }

    void cleanup()
    {
        app.reset();
        env.reset();
    }

    void guideShownOnceAndMarkedAtOnce()
    {
        launch();
        QVERIFY(app->startController());
        QCOMPARE(rootScreen(), app->startController());
        QVERIFY(UserDefaults::standardUserDefaults()->boolForKey(QStringLiteral("firstLaunch")));
        QVERIFY(app->startController()->navigationController()->isNavigationBarHidden());

        // The button lives on the third page only.
        QPushButton *start = app->startController()->startButton();
        const int w = app->window()->width();
        const int h = app->window()->height();
        QCOMPARE(start->geometry(), QRect(2 * w + 50, h - 80 * h / 568, w - 100, 50 * h / 568));
        start->click();
        QVERIFY(qobject_cast<LoginController *>(rootScreen()));

        // The next launch goes straight to the root switch.
        app.reset();
        launch();
        QVERIFY(!app->startController());
        QVERIFY(qobject_cast<LoginController *>(rootScreen()));
    }

    void pushPayloadAlertFirst()
    {
        markGuideSeen();
        const QVariantMap payload{{QStringLiteral("aps"), QVariantMap{{QStringLiteral("alert"), QStringLiteral("新消息")}}}};
        launch({{QLatin1String(AppDelegate::kLaunchRemoteNotificationKey), payload}});
        AlertView *alert = UiProbe::alert(app->window());
        QVERIFY(alert);
        QCOMPARE(alert->title(), Localization::text("apns.content"));
        QVERIFY(alert->message().contains(QStringLiteral("新消息")));
        QCOMPARE(alert->buttonTitles(), QStringList{Localization::text("ok")});
    }

    void privateServerDefaultsWrittenBack()
    {
        markGuideSeen();
        UserDefaults *defaults = UserDefaults::standardUserDefaults();
        defaults->setBool(true, QStringLiteral("identifier_enable"));
        defaults->setObject(QStringLiteral("9000"), QStringLiteral("identifier_import"));
        launch();
        QVERIFY(app->isSpecifyServer());
        const UserDefaults stored(defaults->filePath());
        QCOMPARE(stored.stringForKey(QStringLiteral("identifier_appkey")), QStringLiteral("sandbox#demoapp42"));
        QCOMPARE(stored.stringForKey(QStringLiteral("identifier_imserver")), QStringLiteral("im.sandbox.test"));
        QCOMPARE(stored.stringForKey(QStringLiteral("identifier_restserver")), QStringLiteral("rest.sandbox.test"));
        QCOMPARE(stored.stringForKey(QStringLiteral("identifier_import")), QStringLiteral("9000"));
        const ServerConfig config = MessagingClient::shared()->configuration();
        QCOMPARE(config.appKey, QStringLiteral("sandbox#demoapp42"));
        QCOMPARE(config.pushCertificateName, QStringLiteral("demoapp42"));
        QCOMPARE(config.imPort, 9000);
        QVERIFY(!stored.contains(QStringLiteral("identifier_userip_enable")));
    }

    void ownServerCreatesTheUseIpSwitch()
    {
        markGuideSeen();
        launch();
        const ServerConfig config = MessagingClient::shared()->configuration();
        QCOMPARE(config.appKey, QStringLiteral("velmora#cardplay"));
        QCOMPARE(config.pushCertificateName, QStringLiteral("ostrandPro"));
        QVERIFY(config.consoleLogging);
        QVERIFY(config.autoFetchBuddyList);
        UserDefaults *defaults = UserDefaults::standardUserDefaults();
        QCOMPARE(UserDefaults(defaults->filePath()).objectForKey(QStringLiteral("identifier_userip_enable")), QVariant(true));

        MessagingClient::shared()->setUseIp(false);
        app.reset();
        launch();
        QVERIFY(MessagingClient::shared()->useIp());
    }

    void rootSwitch_data()
    {
        QTest::addColumn<bool>("autoLogin");
        QTest::addColumn<QVariant>("object");
        QTest::addColumn<bool>("signedIn");
        QTest::newRow("auto-login, YES") << true << QVariant(true) << true;
        QTest::newRow("auto-login, NO") << true << QVariant(false) << true;
        QTest::newRow("auto-login, none") << true << QVariant() << true;
        QTest::newRow("no auto-login, YES") << false << QVariant(true) << true;
        QTest::newRow("no auto-login, NO") << false << QVariant(false) << false;
        QTest::newRow("no auto-login, none") << false << QVariant() << false;
    }

    void rootSwitch()
    {
        QFETCH(bool, autoLogin);
        QFETCH(QVariant, object);
        QFETCH(bool, signedIn);
        markGuideSeen();
        signInMessaging(autoLogin);
        launch();
        post(object);
        QCOMPARE(qobject_cast<MainController *>(rootScreen()) != nullptr, signedIn);
        QCOMPARE(qobject_cast<LoginController *>(rootScreen()) != nullptr, !signedIn);
        QCOMPARE(app->mainController() != nullptr, signedIn);
    }

    void mainControllerKeptThenRebuilt()
    {
        markGuideSeen();
        launch();
        post(true);
        QPointer<MainController> first = app->mainController();
        QVERIFY(first);
        post(true);
        QCOMPARE(app->mainController(), first.data());

        post(false);
        QVERIFY(qobject_cast<LoginController *>(rootScreen()));
        // The service reports a lost connection while signed out.
        Q_EMIT MessagingClient::shared()->connectionStateChanged(ConnectionState::Disconnected);
        post(true);
        QVERIFY(app->mainController());
        QVERIFY(app->mainController() != first.data());
        QCOMPARE(app->mainController()->connectionState(), ConnectionState::Disconnected);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY2(first.isNull(), "the old tab bar is gone");
    }

    void loginReachesTheTabBar()
    {
        markGuideSeen();
        launch();
        auto *login = qobject_cast<LoginController *>(rootScreen());
        QVERIFY(login);
        QCOMPARE(UiProbe::navigationTitle(app->window()), QStringLiteral("登录"));
        env->server().reply(QStringLiteral("shop/member/login.html"), loginAnswer(kPassword));
        login->username()->setText(kMember);
        login->password()->setText(kPassword);
        UiProbe::tap(login->loginButton());

        QTRY_VERIFY(qobject_cast<MainController *>(rootScreen()));
        const RecordedRequest sent = env->server().lastRequest(QStringLiteral("shop/member/login.html"));
        QCOMPARE(sent.v.toMap(), (QVariantMap{{QStringLiteral("loginName"), kMember}, {QStringLiteral("passWord"), kPassword}}));
        QVERIFY(MessagingClient::shared()->isAutoLoginEnabled());
        QCOMPARE(LoginController::lastLoginUsername(), kMember);
        QCOMPARE(UserDefaults::standardUserDefaults()->stringForKey(QStringLiteral("em_lastLogin_username")), kMember);

        // The record is kept, its password only as a salted hash that still checks.
        const QVariantMap record = AppConfig::getUserInfo();
        QCOMPARE(record.value(QStringLiteral("memberName")).toString(), QStringLiteral("牌友老张"));
        const QString stored = record.value(QStringLiteral("passWord")).toString();
        QVERIFY(stored != kPassword);
        QVERIFY(PasswordHash::matches(stored, kPassword));
        QVERIFY(!PasswordHash::matches(stored, QStringLiteral("654321")));
    }

    void loginFailures_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<bool>("sent");
        QTest::addColumn<bool>("recordStored");

        QTest::newRow("empty name") << QString() << kPassword << 200 << QByteArray() << "请输入11位用户名" << false << false;
        QTest::newRow("empty password") << kMember << QString() << 200 << QByteArray() << "请输入密码" << false << false;
        QTest::newRow("not json") << kMember << kPassword << 200 << QByteArray("<html/>")
                                  << "The data couldn’t be read" << true << false;
        QTest::newRow("refused") << kMember << kPassword << 200 << QByteArray("{\"code\":\"301\",\"info\":\"用户名或密码错误\"}")
                                 << "用户名或密码错误" << true << false;
        QTest::newRow("network") << kMember << kPassword << 503 << QByteArray("{}") << "Error transferring" << true
                                 << false;
        QTest::newRow("messaging refuses") << kMember << QStringLiteral("wrong1") << 200 << loginAnswer(QStringLiteral("wrong1"))
                                           << "" << true << true;
    }

    void loginFailures()
    {
        QFETCH(QString, name);
        QFETCH(QString, password);
        QFETCH(int, status);
        QFETCH(QByteArray, answer);
        QFETCH(QString, toast);
        QFETCH(bool, sent);
        QFETCH(bool, recordStored);

        markGuideSeen();
        launch();
        auto *login = qobject_cast<LoginController *>(rootScreen());
        env->server().reply(QStringLiteral("shop/member/login.html"), answer, status);
        login->username()->setText(name);
        login->password()->setText(password);
        UiProbe::tap(login->loginButton());

        if (sent)
            QTRY_VERIFY(!UiProbe::toastText(app->window()).isNull());
        // A failed messaging login says why instead of leaving the member with nothing.
        QVERIFY2(UiProbe::toastText(app->window()).startsWith(toast), qPrintable(UiProbe::toastText(app->window())));
        QVERIFY(!UiProbe::toastText(app->window()).isEmpty());
        QCOMPARE(env->server().requests(QStringLiteral("shop/member/login.html")).size(), sent ? 1 : 0);
        QVERIFY(qobject_cast<LoginController *>(rootScreen()));
        QVERIFY(UiProbe::waitingHints(login->view()).isEmpty());
        QCOMPARE(!AppConfig::getUserInfo().isEmpty(), recordStored);
        QVERIFY(!MessagingClient::shared()->isAutoLoginEnabled());
    }

    void otherButtons()
    {
        markGuideSeen();
        launch();
        auto *login = qobject_cast<LoginController *>(rootScreen());
        UiProbe::tap(login->wjPwd());
        QCOMPARE(UiProbe::toastText(app->window()), QStringLiteral("敬请等待"));
        UiProbe::tap(login->registerButton());
        QVERIFY(qobject_cast<RegisterController *>(login->navigationController()->topViewController()));
    }

    void clearingTheNameClearsThePassword()
    {
        markGuideSeen();
        launch();
        auto *login = qobject_cast<LoginController *>(rootScreen());
        login->username()->setText(kMember);
        login->password()->setText(kPassword);
        login->password()->findChild<QToolButton *>()->click();
        QVERIFY(login->password()->text().isEmpty());
        QCOMPARE(login->username()->text(), kMember);
        login->password()->setText(kPassword);
        login->username()->findChild<QToolButton *>()->click();
        QVERIFY(login->username()->text().isEmpty());
        QVERIFY(login->password()->text().isEmpty());
    }
};

QTEST_MAIN(TestAppShell)
#include "tst_appshell.moc"
