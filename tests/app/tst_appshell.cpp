/*
 * Tests launch and sign-in as the member sees them. It covers the first-run guide, a push payload
 * at launch, messaging server settings, the switch between the login screen and the tab bar on
 * loginStateChange, and the login form against the fake app server or a spawned sample server.
 * Each test gets a fresh TestEnvironment with translations, messaging keys and the member's
 * account on the shared embedded server, and it builds its own AppDelegate through launch. cleanup
 * destroys the app before the environment. Longer tests go on to registration, a chat message to a
 * sample member, and the member's own nickname and picture after signing in again.
 */
#include "app/AppDelegate.h"
#include "app/LoginController.h"
#include "app/MainController.h"
#include "app/RegisterController.h"
#include "app/StartController.h"
#include "chat/ChatViewController.h"
#include "chat/DXMessageToolBar.h"
#include "contacts/ChatGroupDetailViewController.h"
#include "contacts/ContactView.h"
#include "contacts/Main_CardFriendsController.h"
#include "contacts/OccupantGridView.h"
#include "core/AppConfig.h"
#include "core/AppServer.h"
#include "core/BaseTableViewCell.h"
#include "core/MemberLogout.h"
#include "core/UserProfileManager.h"
#include "member/MemberInfoChange.h"
#include "tests/app/ContactRows.h"
#include "platform/foundation/BuildSettings.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/messaging/EmbeddedServer.h"
#include "platform/messaging/MessagingClient.h"
#include "platform/messaging/RemotePeer.h"
#include "platform/net/PasswordHash.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/RemoteImageCache.h"
#include "platform/ui/ViewTag.h"
#include "platform/ui/Window.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/SampleServerProcess.h"
#include "tests/support/TestPaths.h"
#include "tests/support/UiProbe.h"

#include <QJsonDocument>
#include <QAbstractButton>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QToolButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>

namespace {
// These are the same name and password as the account init creates on the embedded server.
const QString kMember = QStringLiteral("13800000000");
const QString kPassword = QStringLiteral("123456");

QByteArray loginAnswer(const QString &password)
{
    // The inner JSON is escaped twice. The C++ literal \\\" yields \" in the outer JSON string,
    // which parses back to a plain quote when the app reads "data" as JSON a second time.
    const QString data = QStringLiteral("{\\\"id\\\":\\\"7\\\",\\\"loginName\\\":\\\"%1\\\",\\\"memberName\\\":\\\"牌友老张\\\",\\\"passWord\\\":\\\"%2\\\"}")
                             .arg(kMember, password);
    // The outer answer carries code "200" and the escaped record text as its "data" string.
    return QStringLiteral("{\"code\":\"200\",\"data\":\"%1\"}").arg(data).toUtf8();
}

QString jsonText(const QJsonObject &object)
{
    // Compact JSON text of an object, passed to loginAnswerWith as the inner data.
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// A "200" login answer whose "data" is `data`, JSON text the app parses a second time.
QByteArray loginAnswerWith(const QString &data)
{
    return QJsonDocument(QJsonObject{{"code", "200"}, {"data", data}}).toJson(QJsonDocument::Compact);
}

// The first capture of `pattern` in what `process` prints, waited for; empty when it never comes.
QString printed(QProcess &process, const QString &pattern)
{
    const QRegularExpression expression(pattern);
    QByteArray output;
    QRegularExpressionMatch match;
    // Output is added to across polls, so a line split between two reads still matches. The wait
    // gives up after 20000 ms.
    const bool found = QTest::qWaitFor(
        [&] {
            output += process.readAllStandardOutput();
            match = expression.match(QString::fromUtf8(output));
            return match.hasMatch();
        },
        20000);
    // Returns capture group 1 of the pattern, such as the six digits of the SMS-code line.
    return found ? match.captured(1) : QString();
}

// Signs the messaging client in directly, as an earlier run would have left it.
void signInMessaging(bool autoLogin)
{
    bool done = false;
    QObject context;
    // The local context object is the callback's receiver. QTRY_VERIFY spins the event loop until
    // done is set, and on timeout it returns early, before auto-login is set.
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

    // The first controller on the window's navigation stack, or null when the root is not a
    // NavigationController or the stack is empty.
    ViewController *rootScreen() const
    {
        auto *navigation = qobject_cast<NavigationController *>(app->window()->rootViewController());
        return navigation ? navigation->viewControllers().value(0) : nullptr;
    }

    void launch(const QVariantMap &options = {})
    {
        // The new delegate is built before the assignment destroys any earlier one, so for a
        // moment both exist; callers that need the old one gone reset app first.
        app = std::make_unique<AppDelegate>();
        QVERIFY(app->applicationDidFinishLaunchingWithOptions(options));
    }

    void post(const QVariant &object)
    {
        NotificationCenter::defaultCenter()->postNotification(QStringLiteral("loginStateChange"), object);
    }

    void markGuideSeen()
    {
        // With firstLaunch true, the next launch skips the guide.
        UserDefaults::standardUserDefaults()->setBool(true, QStringLiteral("firstLaunch"));
    }

private Q_SLOTS:
    void init()
    {
        env = std::make_unique<TestEnvironment>();
        Localization::install();
        // The settings and the account are written after the fresh environment exists, so each
        // test starts from the same values.
        BuildSettings::setValue(QStringLiteral("MessagingAppKey"), QStringLiteral("velmora#cardplay"));
        // A private-server launch copies these demo values for the app key, IM server and REST
        // server into user defaults.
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
        // firstLaunch is unset here, so the guide becomes the root, and launch has already written
        // the flag before the button is tapped.
        launch();
        QVERIFY(app->startController());
        QCOMPARE(rootScreen(), app->startController());
        QVERIFY(UserDefaults::standardUserDefaults()->boolForKey(QStringLiteral("firstLaunch")));
        QVERIFY(app->startController()->navigationController()->isNavigationBarHidden());

        // The button lives on the third page only.
        QPushButton *start = app->startController()->startButton();
        const int w = app->window()->width();
        const int h = app->window()->height();
        // The guide pages sit side by side, so the third page starts at 2w. Heights scale by h/568
        // in integer steps. For example, in a 320x568 window the button sits at (690, 488) and
        // measures 220x50.
        QCOMPARE(start->geometry(), QRect(2 * w + 50, h - 80 * h / 568, w - 100, 50 * h / 568));
        UiProbe::tap(start);
        QVERIFY(qobject_cast<LoginController *>(rootScreen()));

        // The next launch goes straight to the root switch.
        app.reset();
        // app is reset before this second launch, so the first delegate is gone before the next
        // one starts.
        launch();
        QVERIFY(!app->startController());
        QVERIFY(qobject_cast<LoginController *>(rootScreen()));
    }

    void pushPayloadAlertFirst()
    {
        markGuideSeen();
        const QVariantMap payload{{QStringLiteral("aps"), QVariantMap{{QStringLiteral("alert"), QStringLiteral("新消息")}}}};
        // The push payload arrives in the launch options under the remote-notification key, as an
        // aps map holding the alert text.
        launch({{QLatin1String(AppDelegate::kLaunchRemoteNotificationKey), payload}});
        AlertView *alert = UiProbe::alert(app->window());
        QVERIFY(alert);
        // The alert is already showing right after launch, before any loginStateChange is posted.
        QCOMPARE(alert->title(), Localization::text("apns.content"));
        QVERIFY(alert->message().contains(QStringLiteral("新消息")));
        QCOMPARE(alert->buttonTitles(), QStringList{Localization::text("ok")});
    }

    void privateServerDefaultsWrittenBack()
    {
        markGuideSeen();
        UserDefaults *defaults = UserDefaults::standardUserDefaults();
        // identifier_enable together with an import port selects the private-server path. Launch
        // then fills the appkey and server keys from the demo build settings and keeps the port.
        defaults->setBool(true, QStringLiteral("identifier_enable"));
        defaults->setObject(QStringLiteral("9000"), QStringLiteral("identifier_import"));
        launch();
        QVERIFY(app->isSpecifyServer());
        // A second UserDefaults reads the same file, which shows the values reached the file and
        // not just memory.
        const UserDefaults stored(defaults->filePath());
        QCOMPARE(stored.stringForKey(QStringLiteral("identifier_appkey")), QStringLiteral("sandbox#demoapp42"));
        QCOMPARE(stored.stringForKey(QStringLiteral("identifier_imserver")), QStringLiteral("im.sandbox.test"));
        QCOMPARE(stored.stringForKey(QStringLiteral("identifier_restserver")), QStringLiteral("rest.sandbox.test"));
        QCOMPARE(stored.stringForKey(QStringLiteral("identifier_import")), QStringLiteral("9000"));
        const ServerConfig config = MessagingClient::shared()->configuration();
        QCOMPARE(config.appKey, QStringLiteral("sandbox#demoapp42"));
        // On this path the push certificate name is the part of the app key after '#', here
        // demoapp42. The own-server path below uses a fixed name instead.
        QCOMPARE(config.pushCertificateName, QStringLiteral("demoapp42"));
        QCOMPARE(config.imPort, 9000);
        // The use-IP switch is not created on this path, only on the own-server path, which the
        // next test checks.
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
        // The own-server launch writes the switch as true into the defaults file.
        QCOMPARE(UserDefaults(defaults->filePath()).objectForKey(QStringLiteral("identifier_userip_enable")), QVariant(true));

        // Even after setUseIp(false) on the client, a new launch sets useIp back to true.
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
        // With auto-login on, any posted object leads to the tab bar. Without auto-login, only
        // true does, while false or a null QVariant leaves the login screen.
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
        // The messaging sign-in happens before launch, as an earlier run would have left it.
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
        // A QPointer watches the first tab bar so that its deletion can be seen later.
        QPointer<MainController> first = app->mainController();
        QVERIFY(first);
        // A second true keeps the same tab bar instead of building another one.
        post(true);
        QCOMPARE(app->mainController(), first.data());

        post(false);
        QVERIFY(qobject_cast<LoginController *>(rootScreen()));
        // The service reports a lost connection while signed out.
        Q_EMIT MessagingClient::shared()->connectionStateChanged(ConnectionState::Disconnected);
        // The rebuilt tab bar takes the connection state that was reported while no tab bar
        // existed.
        post(true);
        QVERIFY(app->mainController());
        QVERIFY(app->mainController() != first.data());
        QCOMPARE(app->mainController()->connectionState(), ConnectionState::Disconnected);
        // The old tab bar goes through a deferred delete, which is delivered here before the
        // pointer is checked.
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
        // The fake app server answers the login path with a member record whose password is
        // kPassword.
        env->server().reply(QStringLiteral("shop/member/login.html"), loginAnswer(kPassword));
        login->username()->setText(kMember);
        login->password()->setText(kPassword);
        UiProbe::tap(login->loginButton());

        // The login goes first to the app server and then to the messaging service, so the root is
        // polled rather than read once.
        QTRY_VERIFY(qobject_cast<MainController *>(rootScreen()));
        const RecordedRequest sent = env->server().lastRequest(QStringLiteral("shop/member/login.html"));
        // The request body carries loginName and passWord exactly as they were typed.
        QCOMPARE(sent.v.toMap(), (QVariantMap{{QStringLiteral("loginName"), kMember}, {QStringLiteral("passWord"), kPassword}}));
        // A successful login turns auto-login on and remembers the name both in LoginController
        // and in the em_lastLogin_username default.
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

        // Empty fields are refused before any request is sent. The other rows reach the server and
        // fail on its answer. The last row fails on the messaging login that follows, after the
        // member record has already been stored.
        QTest::newRow("empty name") << QString() << kPassword << 200 << QByteArray() << "请输入11位用户名" << false << false;
        QTest::newRow("empty password") << kMember << QString() << 200 << QByteArray() << "请输入密码" << false << false;
        QTest::newRow("not json") << kMember << kPassword << 200 << QByteArray("<html/>")
                                  << "服务器返回的数据有误，请稍后再试" << true << false;
        QTest::newRow("refused") << kMember << kPassword << 200 << QByteArray("{\"code\":\"301\",\"info\":\"用户名或密码错误\"}")
                                 << "用户名或密码错误" << true << false;
        // A 503 status gives the generic request-failed toast whatever the body holds.
        QTest::newRow("network") << kMember << kPassword << 503 << QByteArray("{}") << "请求失败，请稍后再试" << true
                                 << false;
        QTest::newRow("messaging refuses") << kMember << kPassword << 200 << loginAnswer(kPassword)
                                           << "聊天服务登录失败，请稍后再试" << true << true;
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
        // The embedded server fails the next messaging login. Only the last row gets that far; the
        // other rows stop earlier.
        EmbeddedServer::shared()->failNext(QStringLiteral("login"),
                                           MessagingError{MessagingErrorCode::AuthenticationFailed, QStringLiteral("refused")});
        login->username()->setText(name);
        login->password()->setText(password);
        UiProbe::tap(login->loginButton());

        // For rows that send a request, the toast comes only after the answer, so it is waited
        // for. The other rows toast at once.
        if (sent)
            QTRY_VERIFY(!UiProbe::toastText(app->window()).isNull());
        // A failed messaging login says why instead of leaving the member with nothing.
        QVERIFY2(UiProbe::toastText(app->window()).startsWith(toast), qPrintable(UiProbe::toastText(app->window())));
        QVERIFY(!UiProbe::toastText(app->window()).isEmpty());
        // Each sent row makes exactly one request, and rows refused on the form make none.
        QCOMPARE(env->server().requests(QStringLiteral("shop/member/login.html")).size(), sent ? 1 : 0);
        QVERIFY(qobject_cast<LoginController *>(rootScreen()));
        // No waiting hint is left on the login view after any of these failures.
        QVERIFY(UiProbe::waitingHints(login->view()).isEmpty());
        QCOMPARE(!AppConfig::getUserInfo().isEmpty(), recordStored);
        // Auto-login stays off whichever way the login failed.
        QVERIFY(!MessagingClient::shared()->isAutoLoginEnabled());
    }

    // Only an object with an "id" is a member record; anything else signs nobody in.
    void loginAnswerNeedsAMemberRecord_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("signedIn");
        // An id given as a string or as a number signs the member in. Empty text, an empty object
        // or array, a missing, empty or object id, or no data field at all do not.
        QTest::newRow("record with id") << loginAnswer(kPassword) << true;
        QTest::newRow("numeric id") << loginAnswerWith(jsonText({{"id", 7}, {"loginName", kMember}})) << true;
        QTest::newRow("empty text") << loginAnswerWith(QString()) << false;
        QTest::newRow("empty object") << loginAnswerWith(QStringLiteral("{}")) << false;
        QTest::newRow("empty array") << loginAnswerWith(QStringLiteral("[]")) << false;
        QTest::newRow("no id") << loginAnswerWith(jsonText({{"loginName", kMember}})) << false;
        QTest::newRow("empty id") << loginAnswerWith(jsonText({{"id", ""}})) << false;
        QTest::newRow("id an object") << loginAnswerWith(jsonText({{"id", QJsonObject()}})) << false;
        QTest::newRow("no data") << QByteArray("{\"code\":\"200\"}") << false;
    }

    void loginAnswerNeedsAMemberRecord()
    {
        QFETCH(QByteArray, answer);
        QFETCH(bool, signedIn);
        markGuideSeen();
        launch();
        auto *login = qobject_cast<LoginController *>(rootScreen());
        env->server().reply(QStringLiteral("shop/member/login.html"), answer);
        login->username()->setText(kMember);
        login->password()->setText(kPassword);
        UiProbe::tap(login->loginButton());

        if (signedIn) {
            QTRY_VERIFY(qobject_cast<MainController *>(rootScreen()));
            QVERIFY(!AppConfig::getUserInfoByKey(QStringLiteral("id")).toString().isEmpty());
            return;
        }
        // Every refused shape ends in the same toast, with no stored record and no messaging
        // login.
        QTRY_COMPARE(UiProbe::toastText(app->window()), QStringLiteral("登录失败"));
        QVERIFY(qobject_cast<LoginController *>(rootScreen()));
        QVERIFY(AppConfig::getUserInfo().isEmpty());
        QVERIFY(MessagingClient::shared()->loginInfo().isEmpty());
        QVERIFY(!MessagingClient::shared()->isAutoLoginEnabled());
    }

    // The messaging service holds whatever account the app server accepted, before the sign-in.
    void loginProvisionsTheMessagingAccount_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("existingPassword"); // none when empty
        QTest::newRow("new member") << QStringLiteral("13912345678") << QString();
        QTest::newRow("password changed on the app server") << kMember << kPassword;
        QTest::newRow("same password") << kMember << QStringLiteral("abc123");
    }

    void loginProvisionsTheMessagingAccount()
    {
        QFETCH(QString, name);
        QFETCH(QString, existingPassword);
        const QString password = QStringLiteral("abc123");
        EmbeddedServer *server = EmbeddedServer::shared();
        // kMember is always provisioned, with kPassword when the row gives no password. So the new
        // member's name starts with no account, while the other rows start with one holding
        // kPassword or abc123.
        server->provisionAccount(kMember, existingPassword.isEmpty() ? kPassword : existingPassword);
        QCOMPARE(server->hasAccount(name), !existingPassword.isEmpty());

        markGuideSeen();
        launch();
        auto *login = qobject_cast<LoginController *>(rootScreen());
        env->server().reply(QStringLiteral("shop/member/login.html"),
                            loginAnswerWith(jsonText({{"id", "9"}, {"loginName", name}})));
        login->username()->setText(name);
        login->password()->setText(password);
        UiProbe::tap(login->loginButton());

        QTRY_VERIFY(qobject_cast<MainController *>(rootScreen()));
        QCOMPARE(MessagingClient::shared()->loginInfo().username, name);
        // After sign-in, the messaging account answers to the typed abc123 and not to kPassword,
        // whether the account was created, changed or already matched.
        QVERIFY(server->login(name, password).ok());
        QVERIFY(!server->login(name, kPassword).ok());
    }

    void provisioningRefusedKeepsTheLoginScreen()
    {
        markGuideSeen();
        launch();
        auto *login = qobject_cast<LoginController *>(rootScreen());
        env->server().reply(QStringLiteral("shop/member/login.html"), loginAnswer(kPassword));
        // Making the messaging account fails once, so even a login the app server accepts must
        // leave the login screen in place.
        EmbeddedServer::shared()->failNext(QStringLiteral("provisionAccount"),
                                           MessagingError{MessagingErrorCode::Network, QStringLiteral("refused")});
        login->username()->setText(kMember);
        login->password()->setText(kPassword);
        UiProbe::tap(login->loginButton());

        QTRY_VERIFY(!UiProbe::toastText(app->window()).isNull());
        QVERIFY(qobject_cast<LoginController *>(rootScreen()));
        QVERIFY(UiProbe::waitingHints(login->view()).isEmpty());
        // No messaging login took place.
        QVERIFY(MessagingClient::shared()->loginInfo().isEmpty());
    }

    // A new number registers, signs in with what it registered and reaches a sample member:
    // against answers scripted on the fake app server, and against the sample server itself,
    // which prints the SMS code on its console and answers everything else a sign-in asks.
    void registeredMemberSignsInAndChats_data()
    {
        QTest::addColumn<bool>("sampleServer");
        QTest::newRow("fake app server") << false;
        QTest::newRow("sample server") << true;
    }

    void registeredMemberSignsInAndChats()
    {
        QFETCH(bool, sampleServer);
        const QString number = QStringLiteral("13912345678");
        const QString password = QStringLiteral("abc123");
        const QString sample = QStringLiteral("13800000001");
        EmbeddedServer::shared()->createAccount(sample, kPassword);
        // The sample member gets a messaging account and a peer, which later reads the chat
        // message.
        RemotePeer friendPeer = EmbeddedServer::shared()->peer(sample);

        QProcess server;
        // The guard stops the sample server on every exit from the test, including a failed check.
        // It kills the process if terminate has not ended it within waitForFinished's default 30
        // seconds.
        const auto stopServer = qScopeGuard([&server] {
            server.terminate();
            if (!server.waitForFinished())
                server.kill();
        });
        if (sampleServer) {
            // start returns the port the server listens on, or zero when it could not start.
            const quint16 port = SampleServerProcess::start(server, {QStringLiteral("--root"), TestPaths::sampleRoot()});
            QVERIFY2(port, qPrintable(server.errorString()));
            // The sample run's loopback server, over plain http as scripts/run has it.
            BuildSettings::setValue(QStringLiteral("AppServerHost"), QStringLiteral("127.0.0.1:%1").arg(port));
        }

        markGuideSeen();
        launch();
        auto *login = qobject_cast<LoginController *>(rootScreen());
        UiProbe::tap(login->registerButton());
        auto *form = qobject_cast<RegisterController *>(login->navigationController()->topViewController());
        QVERIFY(form);
        // The server texts the code and does not return it.
        if (!sampleServer)
            env->server().replyJson(QStringLiteral("shop/member/sendRegisterMessage.ajax"), {{"code", "200"}, {"data", ""}});
        // The number must be in the form before the code button is tapped.
        form->username()->setText(number);
        UiProbe::tap(form->getyzm());
        // Tapping for the code starts the countdown at kCountdownTicks, and then one clock second
        // passes.
        QTRY_COMPARE(form->countdown(), SmsCodeController::kCountdownTicks);
        env->clock().advance(1000);
        // Against the sample server, the code is read off its console line. Against the fake
        // server, any six digits do, since its register answer is scripted.
        const QString code =
            sampleServer ? printed(server, QStringLiteral("SMS code for %1: (\\d{6})\n").arg(number)) : QStringLiteral("246810");
        QVERIFY(!code.isEmpty());
        form->yzm()->setText(code);
        form->password()->setText(password);
        form->newpwd()->setText(password);
        // The agreement box is ticked before the form is sent.
        UiProbe::tap(form->agreed());
        if (!sampleServer)
            env->server().replyJson(QStringLiteral("shop/member/register.html"), {{"code", "200"}, {"info", ""}});
        UiProbe::tap(form->registerButton());
        QTRY_COMPARE(UiProbe::toastText(app->window()), QStringLiteral("注册成功"));
        if (!sampleServer)
            QCOMPARE(env->server().lastRequest(QStringLiteral("shop/member/register.html")).v.toMap(),
                     (QVariantMap{{"loginName", number}, {"passWord", password}, {"code", code}}));
        // Registration also leads to a messaging account for the number, which may come after the
        // toast, so it is polled.
        QTRY_VERIFY(EmbeddedServer::shared()->hasAccount(number));
        // The form closes after kCloseDelayMs on the test clock, which brings back the login
        // screen.
        env->clock().advance(RegisterController::kCloseDelayMs);
        QTRY_COMPARE(login->navigationController()->topViewController(), login);

        if (!sampleServer)
            env->server().reply(QStringLiteral("shop/member/login.html"),
                                loginAnswerWith(jsonText({{"id", "1001"}, {"loginName", number}})));
        // The member signs in with the credentials just registered.
        login->username()->setText(number);
        login->password()->setText(password);
        UiProbe::tap(login->loginButton());
        QTRY_VERIFY(qobject_cast<MainController *>(rootScreen()));
        // The tab bar's navigation title confirms the root switched after this sign-in.
        QCOMPARE(UiProbe::navigationTitle(app->window()), QStringLiteral("Velmora"));
        QCOMPARE(AppConfig::getUserInfoByKey(QStringLiteral("loginName")).toString(), number);
        QVERIFY(!AppConfig::getUserInfoByKey(QStringLiteral("id")).toString().isEmpty());

        // A chat with the sample member, as the profile page's "发消息" opens it.
        auto *chat = new ChatViewController(sample, ChatType::Single);
        // The chat is pushed onto the tab bar's navigation stack without animation.
        app->mainController()->navigationController()->pushViewController(chat, false);
        chat->chatToolBar()->inputTextView()->setPlainText(QStringLiteral("你好"));
        // Return in the input field sends the typed text.
        QTest::keyClick(chat->chatToolBar()->inputTextView(), Qt::Key_Return);
        // The sample member's peer receives the message through the embedded server.
        QTRY_COMPARE(friendPeer.receivedMessages().size(), 1);
        const Message received = friendPeer.receivedMessages().first();
        QCOMPARE(received.from, number);
        QCOMPARE(received.bodies.value(0).text, QStringLiteral("你好"));
    }

    // The member who gave himself a nickname and a picture sees them on his own row of 通讯录
    // and on his tile in a group after signing in again, against the sample server, where the
    // sign-in answer is what names him: not his number and the default picture.
    void ownNameAndPictureAfterSigningInAgain_data()
    {
        QTest::addColumn<QString>("member");
        QTest::newRow("a member the friend lists leave out") << kMember;
        // The app server's friends of every sample member hold him as first registered.
        QTest::newRow("a member the friend lists hold") << QStringLiteral("13800000001");
    }

    void ownNameAndPictureAfterSigningInAgain()
    {
        QFETCH(QString, member);
        QProcess server;
        const auto stopServer = qScopeGuard([&server] {
            server.terminate();
            if (!server.waitForFinished())
                server.kill();
        });
        const quint16 port = SampleServerProcess::start(server, {QStringLiteral("--root"), TestPaths::sampleRoot()});
        QVERIFY2(port, qPrintable(server.errorString()));
        BuildSettings::setValue(QStringLiteral("AppServerHost"), QStringLiteral("127.0.0.1:%1").arg(port));
        markGuideSeen();
        launch();
        // Signs in through the form and is used for both sign-ins. The sample server answers the
        // login, and the test waits for the tab bar.
        const auto signIn = [this, &member] {
            auto *login = qobject_cast<LoginController *>(rootScreen());
            QVERIFY(login);
            login->username()->setText(member);
            login->password()->setText(kPassword);
            UiProbe::tap(login->loginButton());
            QTRY_VERIFY(qobject_cast<MainController *>(rootScreen()));
        };
        signIn();
        // Saved as the profile page saves them.
        const QString nickname = QStringLiteral("掼蛋老张");
        const QString head = QStringLiteral("upload/head/102.png");
        bool saved = false;
        // Sends the new nickname and picture path for the stored member id. The callback merges
        // the sent values into the stored record and reports whether that worked.
        MemberInfoChange::send(app->mainController(), AppConfig::getUserInfoByKey(QStringLiteral("id")).toString(),
                               {{QStringLiteral("memberName"), nickname}, {QStringLiteral("head"), head}},
                               [&saved, &member](const QVariantMap &sent) { saved = MemberInfoChange::mergeIntoStoredRecord(member, sent); });
        QTRY_VERIFY(saved);
        // Logging out returns to the login screen, and the second sign-in then names the member
        // from the sample server's answer.
        MemberLogout::logOut(app->mainController());
        QTRY_VERIFY(qobject_cast<LoginController *>(rootScreen()));
        signIn();

        MainController *main = app->mainController();
        // The contacts tab is opened by tapping its tagged button on the tab bar.
        UiProbe::tap(qobject_cast<QAbstractButton *>(ViewTag::viewWithTag(main->cardFriendsView(), MainController::kCardFriendsButtonTag)));
        Main_CardFriendsController *friends = main->contactsVC();
        QVERIFY(friends);
        // The sign-in's fill of the friends' names has come in and the list is drawn again with
        // them: the rows stand as they will.
        QTRY_VERIFY(UserProfileManager::sharedInstance()->getUserProfileByUsername(QStringLiteral("13800000003")));
        // Posted events are delivered once more, so the redraw that the fill queued has run before
        // the row is read.
        QCoreApplication::sendPostedEvents();
        BaseTableViewCell *row = ContactRows::drawn(friends, member);
        QVERIFY(row);
        // The member's own row shows the saved nickname and the picture's full app-server URL.
        QCOMPARE(row->textLabel()->text(), nickname);
        QCOMPARE(RemoteImageCache::imageURL(row->imageView()), AppServer::urlForPath(head));

        bool made = false;
        QString groupId;
        GroupDraft draft;
        draft.subject = QStringLiteral("周三牌局");
        draft.style = GroupStyle::PrivateOnlyOwnerInvite;
        // The member creates a group in which he is the only member, with app.get() as the
        // callback's context.
        MessagingClient::shared()->createGroup(draft, app.get(), [&](const MessagingResult<MessagingGroup> &result) {
            made = result.ok();
            groupId = result.value.groupId;
        });
        QTRY_VERIFY(made);
        auto *detail = new ChatGroupDetailViewController(groupId);
        main->navigationController()->pushViewController(detail, false);
        // The tiles fill in asynchronously, so they are polled.
        QTRY_VERIFY(!detail->scrollView()->tiles().isEmpty());
        ContactView *tile = detail->scrollView()->tiles().first();
        // The tile keeps the username as its remark but shows the nickname.
        QCOMPARE(tile->remark(), member);
        QCOMPARE(tile->remarkLabel()->text(), nickname);
        QCOMPARE(RemoteImageCache::imageURL(tile->imageView()), AppServer::urlForPath(head));
    }

    void otherButtons()
    {
        markGuideSeen();
        launch();
        auto *login = qobject_cast<LoginController *>(rootScreen());
        // wjPwd only shows a toast, while the register button pushes the form.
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
        // Each field's clear button is its QToolButton child. Clearing the password leaves the
        // name alone, but clearing the name clears both fields.
        UiProbe::tap(login->password()->findChild<QToolButton *>());
        QVERIFY(login->password()->text().isEmpty());
        QCOMPARE(login->username()->text(), kMember);
        login->password()->setText(kPassword);
        UiProbe::tap(login->username()->findChild<QToolButton *>());
        QVERIFY(login->username()->text().isEmpty());
        QVERIFY(login->password()->text().isEmpty());
    }
};

QTEST_MAIN(TestAppShell)
#include "tst_appshell.moc"
