// The tab bar: its tabs, badges, city, alerts, calls and version check; messaging events are in MainControllerEvents.cpp.

#include "app/MainController.h"

#include "app/MainControllerParts.h"
#include "chat/CallViewController.h"
#include "chat/ChatListViewController.h"
#include "chat/ChatViewController.h"
#include "contacts/InvitationManager.h"
#include "contacts/Main_CardFriendsController.h"
#include "core/AppConfig.h"
#include "core/FormStyle.h"
#include "core/MemberLogout.h"
#include "core/WidthWatcher.h"
#include "home/FoundController.h"
#include "home/HomeController.h"
#include "member/MyController.h"
#include "orders/SetCityController.h"
#include "platform/foundation/BuildSettings.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/kits/MediaPermissions.h"
#include "platform/kits/UrlOpener.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/FirstFrame.h"
#include "platform/ui/ImageLibrary.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/PlainLabel.h"
#include "platform/ui/ViewTag.h"
#include "platform/ui/Window.h"

#include <QDebug>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QIcon>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QLabel>
#include <QStackedLayout>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QVersionNumber>

#include <utility>

namespace {
const QString kDefaultCity = QStringLiteral("合肥");

struct Tab {
    const char *title;
    const char *image;
};
constexpr Tab kTabs[] = {{"首页", "bottom_menu_1"}, {"消息", "bottom_menu_2"}, {"发现", "bottom_menu_3"}, {"我的", "bottom_menu_4"}};
constexpr int kMessagesTab = 1;
constexpr int kTabBarHeight = 50;

QString badgeStyle()
{
    return QStringLiteral("QLabel { background: red; color: white; border-radius: 10px; font-size: 13px; }");
}

QLabel *makeBadge(QWidget *parent, int tag)
{
    auto *badge = new PlainLabel(QStringLiteral("0"), parent);
    ViewTag::set(badge, tag);
    badge->setAlignment(Qt::AlignCenter);
    badge->setStyleSheet(badgeStyle());
    badge->hide();
    return badge;
}

// A version code as a member reads it: "1.2.3" above "1.2", "1.10" above "1.9", and text
// without a leading number as nothing at all.
QVersionNumber versionOf(const QString &text)
{
    return QVersionNumber::fromString(text.trimmed()).normalized();
}
} // namespace

MainController::MainController(QObject *parent)
    : ViewController(parent)
{
    // What the first frame shows of the bars and the home tab is decoded off the UI thread
    // while the bars are built, in the order they are built.
    QStringList images{QStringLiteral("up"), QStringLiteral("tabbar_contacts")};
    for (const Tab &tab : kTabs)
        images << QLatin1String(tab.image) << QLatin1String(tab.image) + QLatin1String("_checked");
    ImageLibrary::preload(images);
    HomeController::preloadFirstFrame();
}

QList<ViewController *> MainController::viewControllers() const
{
    QList<ViewController *> list;
    for (const auto &tab : m_tabs)
        list.append(tab);
    return list;
}

ChatListViewController *MainController::chatListVC() const
{
    return _chatListVC;
}

Main_CardFriendsController *MainController::contactsVC() const
{
    return _contactsVC;
}

QAbstractButton *MainController::cityButton() const
{
    return m_cityButton;
}

ViewController *MainController::childForAppearance() const
{
    return m_tabs.value(m_selectedIndex);
}

QSize MainController::sizeForChild(const ViewController *) const
{
    const QSize own = viewSize();
    return QSize(own.width(), qMax(0, own.height() - kTabBarHeight));
}

void MainController::viewDidLoad()
{
    setTitle(QStringLiteral("Velmora"));
    createNavBarUI();

    auto *content = new QWidget(view());
    m_tabContent = new QStackedLayout(content);
    auto *column = new QVBoxLayout(view());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(content, 1);
    createTabBarUI();
    column->addWidget(m_tabBarView);

    _chatListVC = new ChatListViewController;
    _chatListVC->networkChanged(m_connectionState);
    for (ViewController *tab : std::initializer_list<ViewController *>{new HomeController, _chatListVC.data(),
                                                                       new FoundController, new MyController}) {
        tab->setParent(this);
        tab->setParentViewController(this);
        m_tabs.append(tab);
    }
    setSelectedIndex(0);

    registerNotifications();
    NotificationCenter *center = NotificationCenter::defaultCenter();
    center->addObserver(this, QStringLiteral("setupUntreatedApplyCount"),
                        [this](const Notification &) { setupUntreatedApplyCount(); });
    center->addObserver(this, QStringLiteral("callOutWithChatter"),
                        [this](const Notification &n) { callOutWithChatter(n); });
    center->addObserver(this, QStringLiteral("callControllerClose"),
                        [this](const Notification &n) { callControllerClose(n); });
    // A call record is stored once here, however many chats are open (each shows only its own).
    center->addObserver(this, QStringLiteral("insertCallMessage"), [](const Notification &n) {
        if (n.object.metaType() == QMetaType::fromType<Message>() && !client()->loginInfo().isEmpty())
            client()->insertMessage(n.object.value<Message>());
    });

    setupUnreadMessageCount();
    setupUntreatedApplyCount();
    connect(Application::sharedApplication(), &Application::willTerminate, this, &MainController::keepUnreadCount);
    // The stored record holds a password hash and personal fields: its id only.
    log(Format::string(QStringLiteral("=======getUserInfo: id %@"), AppConfig::getUserInfoByKey(QStringLiteral("id"))));
    // The version check's answer has nothing for the first frame.
    FirstFrame::then(view(), this, [this] { aboutCheck(); });
}

// --- tabs and badges

void MainController::createNavBarUI()
{
    m_cityButton = new QToolButton;
    m_cityButton->setObjectName(QStringLiteral("cityButton"));
    m_cityButton->setIcon(QIcon(ImageLibrary::named(QStringLiteral("up"))));
    m_cityButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // The arrow stands to the right of the text.
    m_cityButton->setLayoutDirection(Qt::RightToLeft);
    m_cityButton->setStyleSheet(QStringLiteral("QToolButton { color: white; border: none; font-size: 13px; text-align: left; }"));
    connect(m_cityButton, &QToolButton::clicked, this, &MainController::toSetCity);
    // The city server pages are sent, so the button and the pages agree from the start.
    const QVariant storedCity = AppConfig::getCurrentCity();
    const QString city = storedCity.isValid() ? Format::describe(storedCity) : QString();
    layoutCityButton(city.isEmpty() ? kDefaultCity : city);
    navigationItem()->setLeftBarButtonItem(new BarButtonItem(m_cityButton));

    // A desktop view clips what lies outside it: the container reaches over the badge.
    m_cardFriendsView = new QWidget;
    m_cardFriendsView->setObjectName(QStringLiteral("cardFriendsView"));
    m_cardFriendsView->setFixedSize(44 + 20 - 5, 44);
    auto *button = new QToolButton(m_cardFriendsView);
    ViewTag::set(button, kCardFriendsButtonTag);
    button->setGeometry(0, 0, 44, 44);
    button->setText(QStringLiteral("牌友"));
    const QPixmap image = ImageLibrary::named(QStringLiteral("tabbar_contacts"));
    button->setIcon(QIcon(image));
    button->setIconSize(image.deviceIndependentSize().toSize());
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setStyleSheet(QStringLiteral("QToolButton { color: white; border: none; font-size: 12px; }"));
    connect(button, &QToolButton::clicked, this, &MainController::toCardFriendsPage);
    makeBadge(m_cardFriendsView, kApplyBadgeTag)->setGeometry(44 - 5, 0, 20, 20);
    navigationItem()->setRightBarButtonItem(new BarButtonItem(m_cardFriendsView));
}

void MainController::layoutCityButton(const QString &city)
{
    QFont font = m_cityButton->font();
    font.setPixelSize(13);
    const int tw = QFontMetrics(font).boundingRect(QRect(0, 0, 10000, 100), Qt::TextSingleLine, city).width();
    const int iw = qRound(ImageLibrary::named(QStringLiteral("up")).deviceIndependentSize().width());
    m_cityButton->setFixedSize(tw + iw + 10, 44);
    m_cityButton->setText(city);
}

void MainController::createTabBarUI()
{
    m_tabBarView = new QWidget(view());
    m_tabBarView->setObjectName(QStringLiteral("tabBarView"));
    m_tabBarView->setFixedHeight(kTabBarHeight);
    FormStyle::setBackground(m_tabBarView, Qt::white);

    auto *row = new QHBoxLayout(m_tabBarView);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (int i = 0; i < 4; ++i) {
        const QString name = QLatin1String(kTabs[i].image);
        const QPixmap normal = ImageLibrary::named(name);
        QIcon icon(normal);
        icon.addPixmap(ImageLibrary::named(Format::string(QStringLiteral("%@_checked"), name)), QIcon::Normal, QIcon::On);
        auto *button = new QToolButton(m_tabBarView);
        ViewTag::set(button, kTabButtonTag + i);
        button->setCheckable(true);
        button->setText(QString::fromUtf8(kTabs[i].title));
        button->setIcon(icon);
        button->setIconSize(normal.deviceIndependentSize().toSize());
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        button->setFixedHeight(kTabBarHeight);
        button->setStyleSheet(QStringLiteral("QToolButton { color: #454545; border: none; font-size: 12px; }"
                                             "QToolButton:checked { color: #009e6f; }"));
        button->setChecked(i == 0);
        connect(button, &QToolButton::clicked, this, [this, button] { tabbarButtonClick(button); });
        row->addWidget(button);
        if (i == kMessagesTab)
            m_messagesIconWidth = qRound(normal.deviceIndependentSize().width());
    }
    m_tabBarLine = new QWidget(m_tabBarView);
    m_tabBarLine->setStyleSheet(QStringLiteral("background: #acacac;"));
    QLabel *badge = makeBadge(m_tabBarView, kUnreadBadgeTag);
    badge->resize(20, 20);
    badge->raise();
    // The line and the badge stand where the bar's width puts them.
    WidthWatcher::follow(m_tabBarView, this, [this] { layoutTabBar(); });
    layoutTabBar();
}

void MainController::layoutTabBar()
{
    const int w = m_tabBarView->width();
    m_tabBarLine->setGeometry(0, 0, w, 1);
    // The badge begins at the right edge of the Messages icon.
    const double r = w / 8.0 - m_messagesIconWidth / 2.0;
    if (QWidget *badge = ViewTag::viewWithTag(m_tabBarView, kUnreadBadgeTag))
        badge->move(qRound(w / 2.0 - r), 2);
}


void MainController::tabbarButtonClick(QAbstractButton *button)
{
    const int tag = ViewTag::tag(button);
    for (int i = 0; i < 4; ++i) {
        if (auto *other = qobject_cast<QAbstractButton *>(ViewTag::viewWithTag(m_tabBarView, kTabButtonTag + i)))
            other->setChecked(kTabButtonTag + i == tag);
    }
    setSelectedIndex(tag - kTabButtonTag);
}

void MainController::setSelectedIndex(int index)
{
    ViewController *next = m_tabs.value(index);
    if (!next)
        return;
    ViewController *previous = m_tabs.value(m_selectedIndex);
    const bool changes = previous != next && isAppeared();
    if (changes) {
        if (previous)
            previous->beginAppearance(false, false);
        next->beginAppearance(true, false);
    }
    m_selectedIndex = index;
    QWidget *page = next->view();
    if (m_tabContent->indexOf(page) < 0)
        m_tabContent->addWidget(page);
    m_tabContent->setCurrentWidget(page);
    if (changes) {
        if (previous)
            previous->endAppearance(false, false);
        next->endAppearance(true, false);
    }
}

void MainController::selectMessagesTab()
{
    navigationController()->popToViewController(this, false);
    tabbarButtonClick(qobject_cast<QAbstractButton *>(ViewTag::viewWithTag(m_tabBarView, kTabButtonTag + kMessagesTab)));
}

void MainController::toSetCity()
{
    auto *picker = new SetCityController;
    picker->setSetCityDelegate(this);
    picker->setIsMainPage(true);
    picker->setDefaultCity(AppConfig::getCurrentCity().toString());
    navigationController()->pushViewController(picker, true);
}

void MainController::SetCityCallBackGetCity(const QVariantMap &city, const QVariantMap &)
{
    const QString name = Format::string(QStringLiteral("%@"), city.value(QStringLiteral("name")));
    layoutCityButton(name);
    AppConfig::saveCurrentCity(name);
}

void MainController::toCardFriendsPage()
{
    if (!_contactsVC) {
        _contactsVC = new Main_CardFriendsController(this);
        m_contactsHold = _contactsVC->hold();
    }
    navigationController()->pushViewController(_contactsVC, true);
}

void MainController::setupUnreadMessageCount()
{
    MessagingClient *service = client();
    const QString member = service->loginInfo().username;
    UserDefaults *defaults = UserDefaults::standardUserDefaults();
    int unread = 0;
    if (member.isEmpty()) {
        // The stored session resumes just after the first frame: until then the badge shows the
        // count the member last had, without reading the conversations.
        unread = defaults->dictionaryForKey(MemberLogout::unreadCountKey()).value(service->resumingUsername()).toInt();
    } else {
        for (const Conversation &conversation : service->conversations())
            unread += conversation.unreadCount;
        const QVariantMap remembered{{member, unread}};
        if (defaults->dictionaryForKey(MemberLogout::unreadCountKey()) != remembered) {
            defaults->setObject(remembered, MemberLogout::unreadCountKey()); // written by keepUnreadCount()
            m_unreadCountToKeep = true;
        }
    }
    log(Format::string(QStringLiteral("=====unreadCount:%d"), unread));
    if (_chatListVC && m_tabBarView) {
        if (auto *badge = qobject_cast<QLabel *>(ViewTag::viewWithTag(m_tabBarView, kUnreadBadgeTag))) {
            if (unread <= 0) {
                badge->clear();
                badge->hide();
            } else {
                const int n = int(QString::number(unread).size());
                badge->resize(7 * n < 20 ? 20 : 7 * n + 10, badge->height());
                badge->setText(QString::number(unread));
                badge->show();
            }
        }
    }
    Application::sharedApplication()->setApplicationIconBadgeNumber(unread);
}

void MainController::keepUnreadCount()
{
    // The count changes with every message, so it is written once, when the app ends, and only
    // when it changed.
    if (std::exchange(m_unreadCountToKeep, false))
        UserDefaults::standardUserDefaults()->synchronize();
}

void MainController::setupUntreatedApplyCount()
{
    const int count = int(InvitationManager::sharedInstance()->dataSource().size());
    auto *badge = m_cardFriendsView ? qobject_cast<QLabel *>(ViewTag::viewWithTag(m_cardFriendsView, kApplyBadgeTag))
                                    : nullptr;
    if (!badge)
        return;
    if (count <= 0) {
        badge->hide();
        badge->clear();
    } else {
        badge->setText(QString::number(count));
        badge->show();
    }
}

// --- alerts

void MainController::showAlert(int tag, const QString &title, const QString &message, const QString &cancel,
                               const QStringList &others)
{
    auto *alert = new AlertView(title, message, cancel, others);
    alert->setTag(tag);
    alert->setHandler(this, [this, alert](int index) { alertView(alert, index); });
    alert->show();
}

void MainController::alertView(ButtonOverlay *alertView, int clickedButtonAtIndex)
{
    switch (alertView->tag()) {
    case kReconnectAlertTag:
        if (clickedButtonAtIndex == alertView->cancelButtonIndex())
            return;
        client()->logoff(true, this, [](const MessagingStatus &) { MemberLogout::afterLogOff(); });
        return;
    case kLoginElsewhereAlertTag:
    case kRemovedAlertTag:
        // The service logged the account off before the alert.
        MemberLogout::afterLogOff();
        return;
    case kVersionAlertTag:
        if (clickedButtonAtIndex == 1) {
            // The answer comes from outside: only a web address goes to the desktop, never a
            // local file or a handler of another scheme.
            const QUrl download(m_updateAppURL, QUrl::StrictMode);
            if (UrlOpener::isWebAddress(download))
                UrlOpener::shared()->openURL(download);
            else
                log(QStringLiteral("download address refused: not http or https"));
        } else if (clickedButtonAtIndex == 2) {
            log(QStringLiteral("＝＝＝＝记录忽略的版本号"));
            AppConfig::saveVersion(m_versionNum);
        }
        return;
    default:
        return;
    }
}

// --- calls

bool MainController::canRecord()
{
    if (MediaPermissions::shared()->microphone() != MediaPermissions::Permission::Denied)
        return true;
    showAlert(0, Localization::text("setting.microphoneNoAuthority"), Localization::text("setting.microphoneAuthority"),
              Localization::text("ok"), {});
    return false;
}

void MainController::startListeningToCalls()
{
    if (m_callListening || m_ended)
        return;
    m_callListening = connect(client(), &MessagingClient::callStatusChanged, this,
                              [this](const CallSession &session) { callStatusChanged(session); });
}

void MainController::stopListeningToCalls()
{
    disconnect(m_callListening);
    m_callListening = {};
}

void MainController::callOutWithChatter(const Notification &notification)
{
    if (notification.object.typeId() != QMetaType::QVariantMap || !canRecord())
        return;
    const QVariantMap info = notification.object.toMap();
    const QString chatter = info.value(QStringLiteral("chatter")).toString();
    const int type = info.value(QStringLiteral("type")).toInt();
    if (type != int(CallType::Voice) && type != int(CallType::Video))
        return;
    if (type == int(CallType::Video) && !CallViewController::canVideo())
        return;
    client()->startCall(chatter, CallType(type), kCallTimeout, this, [this](const MessagingResult<CallSession> &result) {
        if (result.error) {
            (new AlertView(Localization::text("error"), result.error->description, Localization::text("ok"), {}))->show();
            return;
        }
        if (result.value.sessionId.isEmpty())
            return;
        stopListeningToCalls();
        auto *call = new CallViewController(result.value, false);
        call->settingUserNameAndHeadImage();
        presentViewController(call, false);
        bringWindowToFront();
    });
}

void MainController::callStatusChanged(const CallSession &session)
{
    // While this screen listens, the only calls waiting to be answered are incoming ones.
    if (session.status != CallStatus::Incoming)
        return;
    bool accept = !UserDefaults::standardUserDefaults()->boolForKey(QStringLiteral("isShowPicker")) && canRecord();
    // A visible window without the focus still takes a video call; a minimised or hidden one
    // does not.
    if (accept && session.type == CallType::Video)
        accept = Application::sharedApplication()->applicationState() != Application::State::Background
            && CallViewController::canVideo();
    if (!accept) {
        client()->endCall(session.sessionId, CallReason::Hangup);
        return;
    }
    stopListeningToCalls();
    presentViewController(new CallViewController(session, true), false);
    bringWindowToFront();
    if (NavigationController *navigation = navigationController()) {
        if (auto *chat = qobject_cast<ChatViewController *>(navigation->topViewController()))
            chat->setIsInvisible(true);
    }
}

void MainController::bringWindowToFront()
{
    // A call screen behind other windows, or in a minimised one, would ring unseen.
    if (auto *window = qobject_cast<Window *>(view()->window()))
        window->bringToFront();
}

void MainController::callControllerClose(const Notification &)
{
    startListeningToCalls();
}

// --- version check

void MainController::aboutCheck()
{
    const QString installed = Application::sharedApplication()->bundleVersion();
    const QUrl url(BuildSettings::versionServiceRoot()
                   + QStringLiteral("checkVersion?entity.appCode=Velmora&entity.appType=1"));
    HttpClient::shared()->postForm(
        url, {}, this, [this, installed](const QByteArray &body) { versionAnswered(body, installed); },
        [](const HttpError &error) { log(Format::string(QStringLiteral("====error:%@"), error.description)); });
}

void MainController::versionAnswered(const QByteArray &body, const QString &installed)
{
    QJsonParseError error{};
    const QJsonDocument answer = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError) {
        log(Format::string(QStringLiteral("====error:%@"), error.errorString()));
        return;
    }
    const QVariantMap info = answer.object().toVariantMap();
    if (!answer.isObject() || info.isEmpty()) {
        log(QStringLiteral("获取版本信息失败"));
        return;
    }
    m_versionNum = Format::string(QStringLiteral("%@"), info.value(QStringLiteral("versionCode")));
    m_updateAppURL = info.value(QStringLiteral("downUrl")).toString();
    const QVersionNumber latest = versionOf(m_versionNum);
    if (latest > versionOf(installed) && latest > versionOf(AppConfig::getVersion())) {
        showAlert(kVersionAlertTag, QStringLiteral("版本检测"),
                  Format::string(QStringLiteral("最新版本：%@"), info.value(QStringLiteral("versionName"))),
                  QStringLiteral("取消"), {QStringLiteral("更新"), QStringLiteral("忽略此版本")});
    } else {
        log(QStringLiteral("当前版本已经是最新版本"));
    }
}
