#include "app/AppDelegate.h"

#include "app/AppConfig.h"
#include "app/LoginController.h"
#include "app/MainController.h"
#include "app/StartController.h"
#include "contacts/InvitationManager.h"
#include "contacts/UserProfileManager.h"
#include "platform/foundation/BuildSettings.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/kits/Analytics.h"
#include "platform/kits/LocalObjectStore.h"
#include "platform/kits/LocationSource.h"
#include "platform/kits/ShareKit.h"
#include "platform/profiles/ProfileStore.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/ImageLibrary.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QUrl>

namespace {
QList<QPointer<AppDelegate>> &delegates()
{
    static QList<QPointer<AppDelegate>> list;
    return list;
}

// Service keys and ids are settings of the installation, never part of the code.
QString setting(const char *key)
{
    return BuildSettings::value(QLatin1String(key));
}

const QString kLoginStateChange = QStringLiteral("loginStateChange");
const QString kPushCertificateName = QStringLiteral("ostrandPro");
const QString kDefaultIMPort = QStringLiteral("443");
constexpr int kAllNotificationTypes = Application::Alert | Application::Badge | Application::Sound;
} // namespace

AppDelegate::AppDelegate(QObject *parent)
    : QObject(parent)
{
    delegates().append(this);
}

AppDelegate::~AppDelegate()
{
    delegates().removeAll(this);
    // The window goes first, so no screen it shows outlives it unowned.
    if (m_window)
        m_window->setRootViewController(nullptr);
    m_window.reset();
}

AppDelegate *AppDelegate::current()
{
    delegates().removeAll(nullptr);
    return delegates().isEmpty() ? nullptr : delegates().last().data();
}

MainController *AppDelegate::mainController() const
{
    return m_mainController;
}

StartController *AppDelegate::startController() const
{
    return _startController;
}

bool AppDelegate::applicationDidFinishLaunchingWithOptions(const QVariantMap &launchOptions)
{
    m_window = std::make_unique<Window>();
    QPalette palette = m_window->palette();
    palette.setColor(QPalette::Window, Qt::white);
    m_window->setPalette(palette);

    NavigationBar::Appearance &look = NavigationBar::appearance();
    look.backgroundImage = ImageLibrary::named(QStringLiteral("bj"));
    look.shadowHidden = true;
    look.tintColor = Qt::white;
    look.titleColor = Qt::white;

    NotificationCenter::defaultCenter()->addObserver(this, kLoginStateChange,
                                                     [this](const Notification &n) { loginStateChange(&n); });
    setupMetrix();
    _connectionState = ConnectionState::Connected;
    chatlineApplication(launchOptions);
    profiloApplication(launchOptions);
    LocationSource::shared()->setApiKey(setting("LocationApiKey"));

    ShareKit *share = ShareKit::shared();
    share->setAppKey(setting("ShareAppKey"));
    // The app server's root, without the "mirvo" segment.
    const QString root = QStringLiteral("http://") + BuildSettings::appServerHost() + QLatin1Char('/');
    share->setQQ(setting("QQAppId"), setting("QQAppKey"), root);
    share->setWeChat(setting("WeChatAppId"), setting("WeChatAppSecret"), root);
    share->hideNotInstalledPlatforms(
        {QStringLiteral("qq"), QStringLiteral("qzone"), QStringLiteral("wxsession"), QStringLiteral("wxtimeline")});

    m_window->show();
    if (UserDefaults::standardUserDefaults()->boolForKey(QStringLiteral("firstLaunch"))) {
        loginStateChange(nullptr);
    } else {
        _startController = new StartController;
        auto *guide = new NavigationController(_startController, this);
        guide->setNavigationBarHidden(true);
        setRoot(guide);
    }
    return true;
}

void AppDelegate::setRoot(NavigationController *root)
{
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
    const bool signedIn = client->isAutoLoginEnabled() || (notification && notification->object.toBool());
    NavigationController *root = nullptr;
    if (signedIn) {
        InvitationManager::sharedInstance()->loadDataSourceFromLocalDB(client->loginInfo().username);
        if (m_mainController && m_mainController->navigationController()) {
            root = m_mainController->navigationController();
        } else {
            m_mainController = new MainController;
            m_mainController->networkChanged(_connectionState);
            root = new NavigationController(m_mainController, this);
        }
        initProfilo();
    } else {
        m_mainController = nullptr;
        root = new NavigationController(new LoginController, this);
        clearProfilo();
    }
    setRoot(root);
}

void AppDelegate::chatlineApplication(const QVariantMap &launchOptions)
{
    const QVariant payload = launchOptions.value(QLatin1String(kLaunchRemoteNotificationKey));
    if (payload.isValid())
        didReceiveRemoteNotification(payload.toMap());
    _connectionState = ConnectionState::Connected;
    registerRemoteNotification();

    MessagingClient *client = MessagingClient::shared();
    ServerConfig config = client->configuration();
    if (!isSpecifyServer()) {
        config.appKey = setting("MessagingAppKey");
        config.pushCertificateName = kPushCertificateName;
        config.consoleLogging = true;
    } else {
        config = client->configuration();
    }
    config.autoFetchBuddyList = true;
    client->configure(config);
    registerChatlineNotification();
    client->resumeSession();
    setupNotifiers();
}

void AppDelegate::registerRemoteNotification()
{
    Application *application = Application::sharedApplication();
    application->setApplicationIconBadgeNumber(0);
    application->registerUserNotificationSettings(kAllNotificationTypes);
    connect(application, &Application::didRegisterForRemoteNotifications, this,
            &AppDelegate::didRegisterForRemoteNotificationsWithDeviceToken, Qt::UniqueConnection);
    connect(application, &Application::didFailToRegisterForRemoteNotifications, this,
            &AppDelegate::didFailToRegisterForRemoteNotificationsWithError, Qt::UniqueConnection);
    application->registerForRemoteNotifications();
}

void AppDelegate::didRegisterForRemoteNotificationsWithDeviceToken(const QByteArray &deviceToken)
{
    MessagingClient::shared()->setPushDeviceToken(deviceToken);
}

void AppDelegate::didFailToRegisterForRemoteNotificationsWithError(const QString &error)
{
    qDebug().noquote() << Format::string(QStringLiteral("=====apns.failToRegisterApns:%@"),
                                         Localization::text("apns.failToRegisterApns") + QStringLiteral(" ") + error);
}

void AppDelegate::registerChatlineNotification()
{
    unRegisterChatlineNotification();
    connect(MessagingClient::shared(), &MessagingClient::connectionStateChanged, this,
            [this](ConnectionState state) { _connectionState = state; });
}

void AppDelegate::unRegisterChatlineNotification()
{
    disconnect(MessagingClient::shared(), nullptr, this, nullptr);
}

void AppDelegate::setupNotifiers()
{
    Application *application = Application::sharedApplication();
    connect(application, &Application::didEnterBackground, this, &AppDelegate::appDidEnterBackgroundNotif,
            Qt::UniqueConnection);
    connect(application, &Application::willEnterForeground, this, &AppDelegate::appWillEnterForeground,
            Qt::UniqueConnection);
    connect(application, &Application::didBecomeActive, this, &AppDelegate::appDidBecomeActiveNotif,
            Qt::UniqueConnection);
    connect(application, &Application::willTerminate, this, &AppDelegate::applicationWillTerminate,
            Qt::UniqueConnection);
}

void AppDelegate::appDidEnterBackgroundNotif()
{
    MessagingClient::shared()->setApplicationActive(false);
}

void AppDelegate::appWillEnterForeground()
{
    MessagingClient::shared()->setApplicationActive(true);
}

void AppDelegate::appDidBecomeActiveNotif()
{
    MessagingClient::shared()->setApplicationActive(true);
}

bool AppDelegate::isSpecifyServer()
{
    UserDefaults *defaults = UserDefaults::standardUserDefaults();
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
        defaults->synchronize();

        ServerConfig config;
        config.appKey = appKey;
        config.pushCertificateName = demoAppKey.section(QLatin1Char('#'), 1);
        config.restHost = restServer;
        config.imHost = imServer;
        config.groupDomain = setting("MessagingGroupDomain");
        config.chatDomain = setting("MessagingChatDomain");
        config.imPort = imPort.toInt();
        MessagingClient::shared()->configure(config);
        m_specifiedServer = true;
        return true;
    }
    const QString useIp = QStringLiteral("identifier_userip_enable");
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
    const QString text = QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(payload)).toJson(QJsonDocument::Indented));
    (new AlertView(Localization::text("apns.content"), text, Localization::text("ok"), {}))->show();
}

void AppDelegate::setupMetrix()
{
    const QString demoIdentifier = setting("MessagingDemoBundleIdentifier");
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
    UserProfileManager::sharedInstance()->initProfilo(MessagingClient::shared()->loginInfo().username);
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
    saveContext();
}

void AppDelegate::saveContext()
{
    QString error;
    if (!LocalObjectStore::saveContext(&error))
        qDebug().noquote() << Format::string(QStringLiteral("Unresolved error %@, %@"), error, QString());
}
