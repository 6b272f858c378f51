/*
 * Brings the app up and keeps its root screen in step with the sign-in state. Launch builds the
 * window and the bar look, subscribes to the root-switch notification and configures the messaging
 * client, either directly or from a server chosen in the settings. It then shows the start guide
 * or runs the root switch. loginStateChange picks the login screen or the main tab bar, and
 * setRoot swaps the window's root and lets the old one go when idle. Signals from the messaging
 * client pass the connection state to the main controller, file friend and group requests in the
 * invitation list, and raise alerts. URL-scheme returns are routed by host to the payment and
 * sharing kits.
 */
#include "app/AppDelegate.h"

#include "app/LoginController.h"
#include "app/MainController.h"
#include "app/StartController.h"
#include "chat/ChatScreens.h"
#include "chat/ChatSendHelper.h"
#include "contacts/ContactsScreens.h"
#include "contacts/InvitationManager.h"
#include "core/AppConfig.h"
#include "core/FormStyle.h"
#include "core/UserProfileManager.h"
#include "core/WechatPayReturn.h"
#include "core/showAlertWithoutTitle.h"
#include "home/HomeScreens.h"
#include "member/MemberScreens.h"
#include "orders/OrdersScreens.h"
#include "platform/foundation/BuildSettings.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/SharedInstance.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/kits/AlipayKit.h"
#include "platform/kits/Analytics.h"
#include "platform/kits/LocalNotifications.h"
#include "platform/kits/LocalObjectStore.h"
#include "platform/kits/LocationServices.h"
#include "platform/kits/ShareKit.h"
#include "platform/kits/SpeechSynthesizer.h"
#include "platform/kits/UrlSchemeRouter.h"
#include "platform/kits/WeChatKit.h"
#include "platform/profiles/ProfileStore.h"
#include "platform/text/Pinyin.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/FirstFrame.h"
#include "platform/ui/Application.h"
#include "platform/ui/ImageLibrary.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>

namespace {
// Every AppDelegate still alive, in construction order. Each is held by a QPointer, so a destroyed
// one turns null rather than dangling, and current() prunes those nulls.
QList<QPointer<AppDelegate>> &delegates()
{
    static QList<QPointer<AppDelegate>> list;
    // The comma expression registers the clearing callback only once, on the first call, as a side
    // effect of initialising a static. When shared instances are reset, the list is emptied.
    [[maybe_unused]] static const bool resettable = (SharedInstanceRegistry::add([] { list.clear(); }), true);
    return list;
}

// Service keys and ids are settings of the installation, never part of the code.
QString setting(const char *key)
{
    return BuildSettings::value(QLatin1String(key));
}

// The subsystems open each other's screens through the directory of screens only.
void registerScreens()
{
    // Called first at launch, before the window or any root screen is made.
    ChatScreens::registerMakers();
    ContactsScreens::registerMakers();
    HomeScreens::registerMakers();
    MemberScreens::registerMakers();
    OrdersScreens::registerMakers();
}

// The root switch listens under this name. The notification's object, read as a bool, says whether
// the member signed in; autoLoginFinished and autoLoginFailed post false.
const QString kLoginStateNotification = QStringLiteral("loginStateChange");
const QString kPushCertificateName = QStringLiteral("ostrandPro");
const QString kDefaultIMPort = QStringLiteral("443");
// Alerts, badges and sounds are asked for together when the notification settings are registered.
constexpr int kAllNotificationTypes = Application::Alert | Application::Badge | Application::Sound;
// The longest wait before the session resumes when no frame has been drawn.
constexpr int kSessionResumeAtLatestMs = 1000;
} // namespace

AppDelegate::AppDelegate(QObject *parent)
    : QObject(parent)
{
    // Appended last, so current() returns the newest delegate still alive.
    delegates().append(this);
}

AppDelegate::~AppDelegate()
{
    // Removed by hand because the QPointer only turns null once QObject's own destructor runs.
    // Until then, current() could still hand out this half-destroyed delegate.
    delegates().removeAll(this);
    // The window goes first, so no screen it shows outlives it unowned.
    if (m_window)
        m_window->setRootViewController(nullptr);
    m_window.reset();
}

AppDelegate *AppDelegate::current()
{
    // Drops the entries whose object is gone, so the last one left is the newest live delegate.
    // With none left, the result is null.
    delegates().removeAll(nullptr);
    return delegates().isEmpty() ? nullptr : delegates().last().data();
}

MainController *AppDelegate::mainController() const
{
    // May be null: the QPointer clears when the controller is destroyed, and signing out sets it
    // to null.
    return m_mainController;
}

StartController *AppDelegate::startController() const
{
    return _startController;
}

bool AppDelegate::applicationDidFinishLaunchingWithOptions(const QVariantMap &launchOptions)
{
    // Screen makers are registered before anything can ask for a screen.
    registerScreens();
    m_window = std::make_unique<Window>();
    FormStyle::setBackground(m_window.get(), Qt::white);
    // A minimised or hidden window is the desktop's background.
    Application::sharedApplication()->followWindow(m_window.get());

    // The appearance is a shared reference. These settings apply to navigation bars made from here
    // on: white title and tint over the named image, with no shadow line.
    NavigationBar::Appearance &look = NavigationBar::appearance();
    look.backgroundImage = ImageLibrary::named(QStringLiteral("bj"));
    look.shadowHidden = true;
    look.tintColor = Qt::white;
    look.titleColor = Qt::white;

    // Every later root switch comes through this observer. The launch path below calls
    // loginStateChange directly with a null notification instead.
    NotificationCenter::defaultCenter()->addObserver(this, kLoginStateNotification,
                                                     [this](const Notification &n) { loginStateChange(&n); });
    // The chat screen's picker flag outlives a run that ended while a picker was open; left
    // standing it would refuse every later incoming call. Written only then: the write waits
    // for the disk.
    UserDefaults *defaults = UserDefaults::standardUserDefaults();
    if (defaults->boolForKey(QStringLiteral("isShowPicker"))) {
        defaults->removeObjectForKey(QStringLiteral("isShowPicker"));
        defaults->synchronize();
    }
    // Files the chat staged for sending in an earlier run (the service holds its own copies).
    ChatSendHelper::clearStagedFiles();
    setupMetrix();
    // The letter lists' pinyin needs a transliterator that takes a good part of a second to
    // make: made off the UI thread once the first frame is drawn (rather than on the first
    // list shown), so that it takes no processor from that frame.
    FirstFrame::then(m_window.get(), this, [] { QThreadPool::globalInstance()->start([] { Pinyin::warmUp(); }); });
    // Assumed connected until the client reports otherwise. A main controller made before the
    // first report is handed this value.
    _connectionState = ConnectionState::Connected;
    // The client is configured and its resume scheduled before the profile store starts and before
    // the root switch below reads the client's sign-in state and member name.
    chatlineApplication(launchOptions);
    profiloApplication(launchOptions);
    LocationServices::shared()->setApiKey(setting("LocationApiKey"));
    SpeechSynthesizer::shared()->useSystemVoice();

    ShareKit *share = ShareKit::shared();
    share->setAppKey(setting("ShareAppKey"));
    // The app server's root, without the "mirvo" segment.
    const QString root = BuildSettings::appServerRoot();
    // Both sharing targets are given the same server root.
    share->setQQ(setting("QQAppId"), setting("QQAppKey"), root);
    share->setWeChat(setting("WeChatAppId"), setting("WeChatAppSecret"), root);
    share->hideNotInstalledPlatforms(
        {QStringLiteral("qq"), QStringLiteral("qzone"), QStringLiteral("wxsession"), QStringLiteral("wxtimeline")});

    // The wallets and the sharing targets come back through the app's URL schemes.
    UrlSchemeRouter *router = UrlSchemeRouter::shared();
    // The WeChat app id is itself a scheme. The QQ scheme is the id prefixed with "tencent", and
    // it is added only when a QQ id is configured, so the bare prefix is never registered.
    router->addScheme(share->weChatAppId());
    if (!share->qqAppId().isEmpty())
        router->addScheme(QStringLiteral("tencent") + share->qqAppId());
    // Every URL the router receives goes through applicationOpenURL, with an empty source
    // application and annotation.
    router->setReceiver(this, [this](const QUrl &url) { return applicationOpenURL(url, QString(), QVariant()); });
    // A return from another app brings this window to the front. The connection's context is the
    // window, so it ends when the window does.
    connect(router, &UrlSchemeRouter::activationRequested, m_window.get(), [window = m_window.get()] {
        window->raise();
        window->activateWindow();
    });

    // Shown before the root is chosen, so the FirstFrame callbacks registered above can fire once
    // it draws.
    m_window->show();
    // With the firstLaunch flag set, the guide is skipped and the root switch runs with no
    // notification, so the client's auto-login flag alone decides. Otherwise the start guide
    // becomes the root, without a navigation bar.
    if (UserDefaults::standardUserDefaults()->boolForKey(QStringLiteral("firstLaunch"))) {
        loginStateChange(nullptr);
    } else {
        _startController = new StartController;
        auto *guide = new NavigationController(_startController, this);
        guide->setNavigationBarHidden(true);
        setRoot(guide);
    }
    // Launch reports success in every case.
    return true;
}

void AppDelegate::setRoot(NavigationController *root)
{
    // The outgoing root is held by a QPointer, so a root that is already destroyed is not touched.
    QPointer<NavigationController> old = m_root;
    m_root = root;
    m_window->setRootViewController(root);
    // The main tab bar's navigation controller is reused on a repeated sign-in; every other
    // root that leaves is closed.
    if (old && old != root)
        old->releaseWhenIdle();
}

void AppDelegate::loginStateChange(const Notification *notification)
{
    MessagingClient *client = MessagingClient::shared();
    // At launch the notification is null and only auto-login counts. Example: with auto-login off,
    // a posted true gives the tab bar, while a posted false or a launch gives the login screen.
    const bool signedIn = client->isAutoLoginEnabled() || (notification && notification->object.toBool());
    NavigationController *root = nullptr;
    if (signedIn) {
        // The request list is loaded for the signed-in or resuming member before the main
        // controller is reused or made.
        InvitationManager::sharedInstance()->loadDataSourceFromLocalDB(memberName());
        // A repeated sign-in reuses the existing tab bar and its navigation controller. setRoot
        // then sees the same root and does not release it.
        if (m_mainController && m_mainController->navigationController()) {
            root = m_mainController->navigationController();
        } else {
            m_mainController = new MainController;
            // A new main controller starts with the last state seen, because
            // connectionStateChanged only forwards the state to a controller that exists.
            m_mainController->networkChanged(_connectionState);
            root = new NavigationController(m_mainController, this);
        }
        initProfilo();
    } else {
        // Clearing the pointer makes later connection, request and notification events skip the
        // tab bar. The old root itself is released by setRoot.
        m_mainController = nullptr;
        root = new NavigationController(new LoginController, this);
        // Nothing of the member who left stays for the next one.
        InvitationManager::sharedInstance()->clear();
        clearProfilo();
    }
    setRoot(root);
}

void AppDelegate::chatlineApplication(const QVariantMap &launchOptions)
{
    // A push message that started the app is shown before the client is configured.
    const QVariant payload = launchOptions.value(QLatin1String(kLaunchRemoteNotificationKey));
    if (payload.isValid())
        didReceiveRemoteNotification(payload.toMap());
    _connectionState = ConnectionState::Connected;
    registerRemoteNotification();

    MessagingClient *client = MessagingClient::shared();
    ServerConfig config = client->configuration();
    // When a server is chosen in the settings, isSpecifyServer also configures the client with it.
    if (!isSpecifyServer()) {
        // Without a chosen server, the build settings' app key and the fixed push certificate name
        // are used, with console logging on.
        config.appKey = setting("MessagingAppKey");
        config.pushCertificateName = kPushCertificateName;
        config.consoleLogging = true;
    } else {
        // Read again because isSpecifyServer has just configured the client. The copy taken above
        // predates that, and only autoFetchBuddyList is added to the fresh copy.
        config = client->configuration();
    }
    config.autoFetchBuddyList = true;
    client->configure(config);
    // Connected before the resume is scheduled, so the auto-login signals it causes have a
    // receiver.
    registerChatlineNotification();
    resumeSessionAfterFirstFrame();
    setupNotifiers();
}

void AppDelegate::resumeSessionAfterFirstFrame()
{
    // Resuming opens the service's and the member's stores (SQLite): the first frame needs
    // neither (the tab bar shows the unread count it remembered, the requests are kept apart),
    // so it waits for that frame, or at most a second for a window not drawn (started minimised).
    const auto resume = [this] {
        // Whichever trigger fires first sets the flag, so the session resumes once.
        if (m_sessionResumeStarted)
            return;
        m_sessionResumeStarted = true;
        MessagingClient::shared()->resumeSession();
    };
    FirstFrame::then(m_window.get(), this, resume);
    // The fallback for a window not drawn within the second. The timer is bound to this object and
    // does not fire after it is destroyed.
    QTimer::singleShot(kSessionResumeAtLatestMs, this, resume);
}

void AppDelegate::registerRemoteNotification()
{
    Application *application = Application::sharedApplication();
    // The app icon's badge is cleared each time registration runs.
    application->setApplicationIconBadgeNumber(0);
    application->registerUserNotificationSettings(kAllNotificationTypes);
    // Qt::UniqueConnection keeps a repeated call from connecting the handlers twice.
    connect(application, &Application::didRegisterForRemoteNotifications, this,
            &AppDelegate::didRegisterForRemoteNotificationsWithDeviceToken, Qt::UniqueConnection);
    connect(application, &Application::didFailToRegisterForRemoteNotifications, this,
            &AppDelegate::didFailToRegisterForRemoteNotificationsWithError, Qt::UniqueConnection);
    // Asked only after both outcomes are connected, so neither result goes unheard.
    application->registerForRemoteNotifications();
}

void AppDelegate::didRegisterForRemoteNotificationsWithDeviceToken(const QByteArray &deviceToken)
{
    MessagingClient::shared()->setPushDeviceToken(deviceToken);
}

void AppDelegate::didFailToRegisterForRemoteNotificationsWithError(const QString &error)
{
    // The failure is logged only; the member sees nothing.
    qDebug().noquote() << Format::string(QStringLiteral("=====apns.failToRegisterApns:%@"),
                                         Localization::text("apns.failToRegisterApns") + QStringLiteral(" ") + error);
}

void AppDelegate::registerChatlineNotification()
{
    // Dropping every earlier connection from the client to this object first leaves exactly one
    // connection per signal, however often this runs.
    unRegisterChatlineNotification();
    MessagingClient *client = MessagingClient::shared();
    // The login info is dropped; only the status is passed on.
    connect(client, &MessagingClient::autoLoginStarted, this,
            [this](const LoginInfo &, const MessagingStatus &error) { autoLoginStarted(error); });
    connect(client, &MessagingClient::autoLoginFinished, this,
            [this](const LoginInfo &, const MessagingStatus &error) { autoLoginFinished(error); });
    connect(client, &MessagingClient::connectionStateChanged, this, &AppDelegate::connectionStateChanged);
    connect(client, &MessagingClient::buddyRequestReceived, this, &AppDelegate::buddyRequestReceived);
    connect(client, &MessagingClient::joinApplicationReceived, this, &AppDelegate::joinApplicationReceived);
    connect(client, &MessagingClient::joinApplicationAnswered, this, &AppDelegate::joinApplicationAnswered);
    connect(client, &MessagingClient::joinedGroupByInvitation, this, &AppDelegate::joinedGroupByInvitation);
    connect(client, &MessagingClient::leftGroup, this,
            [this](const MessagingGroup &group, LeaveReason reason) { leftGroup(group, reason); });
    connect(client, &MessagingClient::pushBindingFinished, this, &AppDelegate::pushBindingFinished);
}

void AppDelegate::autoLoginStarted(const MessagingStatus &error)
{
    if (error) {
        autoLoginFailed();
        return;
    }
    // The service has its stored data in place by the time it reports the start.
    qDebug().noquote() << Format::string(QStringLiteral("=====prompt:%@"), Localization::text("login.beginAutoLogin"));
}

void AppDelegate::autoLoginFinished(const MessagingStatus &error)
{
    // Nothing kept to sign in again with (no secret store took the credential): the login
    // screen, without a failure to report.
    if (error && error->code == MessagingErrorCode::NotLoggedIn) {
        // Posting false hands the decision to the client's auto-login flag in the root switch.
        NotificationCenter::defaultCenter()->postNotification(kLoginStateNotification, false);
        return;
    }
    if (error) {
        autoLoginFailed();
        return;
    }
    MessagingClient *client = MessagingClient::shared();
    // A successful automatic login refreshes the member's groups.
    client->fetchMyGroups(client, {});
    qDebug().noquote() << Format::string(QStringLiteral("=====prompt:%@"), Localization::text("login.endAutoLogin"));
}

void AppDelegate::autoLoginFailed()
{
    // The root switch runs before the alert is made, so the alert shows over the screen it picks.
    NotificationCenter::defaultCenter()->postNotification(kLoginStateNotification, false);
    (new AlertView(Localization::text("prompt"), Localization::text("login.errorAutoLogin"), Localization::text("ok"), {}))
        ->show();
}

void AppDelegate::connectionStateChanged(ConnectionState state)
{
    // Kept so that a main controller made later starts with the current state.
    _connectionState = state;
    if (m_mainController)
        m_mainController->networkChanged(state);
}

void AppDelegate::fileRequest(const QVariantMap &applyInfo)
{
    // Filed under the signed-in member. When the tab bar exists, it recounts the untreated
    // requests so its badge follows.
    InvitationManager::sharedInstance()->addNewApply(applyInfo, MessagingClient::shared()->loginInfo().username);
    if (m_mainController)
        m_mainController->setupUntreatedApplyCount();
}

void AppDelegate::buddyRequestReceived(const QString &username, const std::optional<QString> &message)
{
    // An event with no sender is dropped.
    if (username.isEmpty())
        return;
    // applyStyle 0 marks a friend request and 2 a group application. Without a message, the text
    // is the localized template filled with the username.
    fileRequest({{QStringLiteral("title"), username},
                 {QStringLiteral("username"), username},
                 {QStringLiteral("applyMessage"),
                  message ? *message : Format::string(Localization::text("friend.somebodyAddWithName"), username)},
                 {QStringLiteral("applyStyle"), 0}});
}

void AppDelegate::joinApplicationReceived(const QString &groupId, const QString &groupName, const QString &applicant,
                                          const QString &reason, const MessagingStatus &error)
{
    // Applications missing the group or the applicant are ignored.
    if (groupId.isEmpty() || applicant.isEmpty())
        return;
    // An empty reason uses the shorter template. Otherwise the reason is added after the applicant
    // and group name.
    const QString message = reason.isEmpty()
        ? Format::string(Localization::text("group.applyJoin"), applicant, groupName)
        : Format::string(Localization::text("group.applyJoinWithName"), applicant, groupName, reason);
    // An application that arrives with an error is reported in an alert and not filed.
    if (error) {
        (new AlertView(Localization::text("error"),
                       Format::string(Localization::text("group.sendApplyFail"), message, error->description),
                       Localization::text("ok"), {}))
            ->show();
        return;
    }
    // Group applications also carry the group's id and name, and take the group name as title.
    fileRequest({{QStringLiteral("title"), groupName},
                 {QStringLiteral("username"), applicant},
                 {QStringLiteral("applyMessage"), message},
                 {QStringLiteral("applyStyle"), 2},
                 {QStringLiteral("groupId"), groupId},
                 {QStringLiteral("groupname"), groupName}});
}

void AppDelegate::joinApplicationAnswered(const QString &groupId, const QString &groupName, bool accepted,
                                          const QString &reason)
{
    // An accepted application passes silently; only a refusal is told, with the refuser's reason
    // when there is one.
    if (accepted)
        return;
    // A group whose name nobody could give is named by its id, as when joining by invitation.
    const QString message = reason.isEmpty()
        ? Format::string(Localization::text("group.beRefusedToJoin"), groupName.isEmpty() ? groupId : groupName)
        : reason;
    (new AlertView(Localization::text("prompt"), message, Localization::text("ok"), {}))->show();
}

void AppDelegate::joinedGroupByInvitation(const MessagingGroup &group, const MessagingStatus &error)
{
    // An invitation the service could not follow (its group's room would not let the member in)
    // is told too, naming the group and why.
    const QString name = group.subject.isEmpty() ? group.groupId : group.subject;
    const QString message = error ? Format::string(Localization::text("group.invitationJoinFail"), name, error->description)
                                  : Format::string(Localization::text("group.agreedAndJoined"), name);
    (new AlertView(Localization::text("prompt"), message, Localization::text("ok"), {}))->show();
}

void AppDelegate::leftGroup(const MessagingGroup &group, LeaveReason reason)
{
    // Only removal from a group is told; any other way of leaving passes silently.
    if (reason != LeaveReason::Removed)
        return;
    QString name = group.subject;
    // An event without a subject takes the name of the known group with the same id. If none
    // matches, the name stays empty.
    if (name.isEmpty()) {
        for (const MessagingGroup &known : MessagingClient::shared()->groups()) {
            if (known.groupId == group.groupId) {
                name = known.subject;
                break;
            }
        }
    }
    showAlertWithoutTitle(Format::string(Localization::text("group.beKicked"), name));
}

void AppDelegate::pushBindingFinished(const MessagingStatus &error)
{
    // Only a failed binding is told to the member.
    if (error)
        showAlertWithoutTitle(Localization::text("apns.failToBindDeviceToken"));
}

void AppDelegate::applicationDidReceiveRemoteNotification(const QVariantMap &)
{
    // A push message while the app runs opens the chat list when the tab bar exists. The payload
    // is not read.
    if (m_mainController)
        m_mainController->jumpToChatList();
}

void AppDelegate::applicationDidReceiveLocalNotification(const LocalNotification &notification)
{
    if (m_mainController)
        m_mainController->didReceiveLocalNotification(notification);
}

void AppDelegate::callBackReloadMainController(const LocalNotification &notification)
{
    // Handled the same way as a local notification the member opened.
    applicationDidReceiveLocalNotification(notification);
}

void AppDelegate::unRegisterChatlineNotification()
{
    // A null signal and slot disconnect every connection from the client to this object, including
    // the lambdas that use this as context.
    disconnect(MessagingClient::shared(), nullptr, this, nullptr);
}

void AppDelegate::setupNotifiers()
{
    Application *application = Application::sharedApplication();
    // Qt::UniqueConnection lets set-up run again without doubling the handlers.
    connect(application, &Application::didEnterBackground, this, &AppDelegate::appDidEnterBackgroundNotif,
            Qt::UniqueConnection);
    connect(application, &Application::willEnterForeground, this, &AppDelegate::appWillEnterForeground,
            Qt::UniqueConnection);
    connect(application, &Application::didBecomeActive, this, &AppDelegate::appDidBecomeActiveNotif,
            Qt::UniqueConnection);
    connect(application, &Application::willTerminate, this, &AppDelegate::applicationWillTerminate,
            Qt::UniqueConnection);
    connect(LocalNotifications::shared(), &LocalNotifications::opened, this,
            &AppDelegate::applicationDidReceiveLocalNotification, Qt::UniqueConnection);
}

void AppDelegate::appDidEnterBackgroundNotif()
{
    MessagingClient::shared()->setApplicationActive(false);
}

void AppDelegate::appWillEnterForeground()
{
    // willEnterForeground and didBecomeActive both mark the client active, so either one alone
    // restores it.
    MessagingClient::shared()->setApplicationActive(true);
}

void AppDelegate::appDidBecomeActiveNotif()
{
    MessagingClient::shared()->setApplicationActive(true);
}

bool AppDelegate::isSpecifyServer()
{
    UserDefaults *defaults = UserDefaults::standardUserDefaults();
    // With the switch on, each of four values is read from the defaults. A missing value is filled
    // from the build settings, or port 443, and written back so later runs read the same value.
    if (defaults->boolForKey(QStringLiteral("identifier_enable"))) {
        const auto valueOrDefault = [defaults](const QString &key, const QString &fallback) {
            QString value = defaults->stringForKey(key);
            if (value.isEmpty()) {
                value = fallback;
                defaults->setObject(value, key);
            }
            return value;
        };
        const QString demoAppKey = setting("MessagingDemoAppKey");
        const QString appKey = valueOrDefault(QStringLiteral("identifier_appkey"), demoAppKey);
        const QString imServer = valueOrDefault(QStringLiteral("identifier_imserver"), setting("MessagingDemoIMServer"));
        const QString imPort = valueOrDefault(QStringLiteral("identifier_import"), kDefaultIMPort);
        const QString restServer = valueOrDefault(QStringLiteral("identifier_restserver"), setting("MessagingDemoRestServer"));
        // All the fills reach the disk in one write.
        defaults->synchronize();

        ServerConfig config;
        config.appKey = appKey;
        // Everything after the demo key's first '#', for example "x#y#z" gives "y#z". A key
        // without '#' gives an empty name.
        config.pushCertificateName = demoAppKey.section(QLatin1Char('#'), 1);
        config.restHost = restServer;
        config.imHost = imServer;
        config.groupDomain = setting("MessagingGroupDomain");
        config.chatDomain = setting("MessagingChatDomain");
        // A port that is not a number becomes 0.
        config.imPort = imPort.toInt();
        MessagingClient::shared()->configure(config);
        m_specifiedServer = true;
        return true;
    }
    const QString useIp = QStringLiteral("identifier_userip_enable");
    // A stored use-IP choice is handed to the client. A missing one is stored as true without
    // being handed to the client during this run.
    if (defaults->contains(useIp)) {
        MessagingClient::shared()->setUseIp(defaults->boolForKey(useIp));
    } else {
        defaults->setBool(true, useIp);
        defaults->synchronize();
    }
    m_specifiedServer = false;
    return false;
}

void AppDelegate::didReceiveRemoteNotification(const QVariantMap &payload)
{
    // The payload is shown to the member as indented JSON text.
    const QString text = QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(payload)).toJson(QJsonDocument::Indented));
    (new AlertView(Localization::text("apns.content"), text, Localization::text("ok"), {}))->show();
}

void AppDelegate::setupMetrix()
{
    const QString demoIdentifier = setting("MessagingDemoBundleIdentifier");
    // Analytics starts only when a demo bundle identifier is configured and matches this app's;
    // otherwise nothing is started.
    if (demoIdentifier.isEmpty() || Application::sharedApplication()->bundleIdentifier() != demoIdentifier)
        return;
    Analytics *analytics = Analytics::shared();
    analytics->start(setting("AnalyticsAppKey"), 1, QString());
    analytics->setLogEnabled(false);
}

void AppDelegate::profiloApplication(const QVariantMap &)
{
    ProfileStore::shared()->start();
}

void AppDelegate::initProfilo()
{
    UserProfileManager::sharedInstance()->initProfilo(memberName());
}

QString AppDelegate::memberName()
{
    // Until the stored session resumes, just after the first frame, the member is the one it
    // signs in again.
    MessagingClient *client = MessagingClient::shared();
    const QString signedIn = client->loginInfo().username;
    return signedIn.isEmpty() ? client->resumingUsername() : signedIn;
}

void AppDelegate::clearProfilo()
{
    UserProfileManager::sharedInstance()->clearProfilo();
}

void AppDelegate::applicationDidEnterBackground()
{
    MessagingClient::shared()->setApplicationActive(false);
}

void AppDelegate::applicationWillEnterForeground()
{
    MessagingClient::shared()->setApplicationActive(true);
}

void AppDelegate::applicationWillTerminate()
{
    MessagingClient::shared()->setApplicationActive(false);
    // The local object store is saved after the client has been told the app is inactive.
    saveContext();
}

void AppDelegate::saveContext()
{
    QString error;
    // A failed save is logged with its error and otherwise ignored.
    if (!LocalObjectStore::saveContext(&error))
        qDebug().noquote() << Format::string(QStringLiteral("Unresolved error %@, %@"), error, QString());
}

bool AppDelegate::applicationOpenURL(const QUrl &url, const QString &, const QVariant &)
{
    // Each host goes to one kit. The two Alipay hosts report through the logging callback and then
    // return true. The pay host returns the WeChat kit's answer, and the two share hosts the share
    // kit's. Any other host also returns true.
    const QString host = UrlSchemeRouter::hostOf(url);
    const auto standby = [](const QVariantMap &result) {
        qDebug().noquote() << Format::string(QStringLiteral("result = %@"), result);
    };
    if (host == QLatin1String("safepay"))
        AlipayKit::shared()->processOrderWithPaymentResult(url, standby);
    if (host == QLatin1String("platformapi"))
        AlipayKit::shared()->processAuthResult(url, standby);
    if (host == QLatin1String("pay"))
        return WeChatKit::shared()->handleOpenURL(url, this);
    if (host == QLatin1String("platformid=wechat") || host == QLatin1String("response_from_qq"))
        return ShareKit::shared()->handleOpenURL(url);
    return true;
}

bool AppDelegate::applicationHandleOpenURL(const QUrl &url)
{
    return WeChatKit::shared()->handleOpenURL(url, this);
}

void AppDelegate::onResp(const WeChatResponse &response)
{
    // Share results come back here too; only payments go on.
    if (response.type != WeChatResponse::Type::Pay)
        return;
    // An errCode of 0 is logged as a payment success and any other code as an error. In both cases
    // the prepay id and code go to the waiting delegate.
    if (response.errCode != 0)
        qDebug().noquote() << Format::string(QStringLiteral("错误，retcode = %d, retstr = %@"), response.errCode,
                                             response.errStr);
    else
        qDebug().noquote() << Format::string(QStringLiteral("支付成功－PaySuccess，retcode = %d"), response.errCode);
    WechatPayReturn::shared()->deliver(response.prepayId, response.errCode);
}

void AppDelegate::setCustomWechatPayDelegate(CustomWechatPayDelegate *delegate, const QString &requestId)
{
    // The delegate and its request id are kept in WechatPayReturn rather than here, so onResp and
    // the paying screen meet there.
    WechatPayReturn::shared()->setDelegate(delegate, requestId);
}

CustomWechatPayDelegate *AppDelegate::customWechatPayDelegate() const
{
    return WechatPayReturn::shared()->delegate();
}
