/*
 * Shows one invitation's server page with a chat button, a sign-up button and, unless the
 * invitation is the member's own, a report item. viewDidLoad builds these and loads the page from
 * the ids the opener set, so those setters must run before the view loads. Chat, sign-up and
 * report push new screens or send a request. Links from the page arrive at handleBridgeMessage,
 * which opens a profile or a route. A successful sign-up takes this page off the navigation stack
 * through leaveStack, and m_joining stops a second request from going out while one is pending.
 */
#include "home/Home_PYPublishDetailController.h"

#include "core/AppServer.h"
#include "core/NoticeHUD.h"
#include "core/ScreenDirectory.h"
#include "core/Screens.h"
#include "core/ServerPageURL.h"
#include "core/UserProfileManager.h"
#include "home/GPSNaviViewController.h"
#include "home/ReportController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"

#include <QPushButton>

Home_PYPublishDetailController::Home_PYPublishDetailController(QObject *parent)
    : ServerPageController(WebPageBridge::Rule::Messages, parent)
{
}

bool Home_PYPublishDetailController::isOwnInvitation() const
{
    // Only login names are compared; two empty names are equal, so they count as the member's own.
    return m_memberLoginName == m_inviteUserLoginName;
}

void Home_PYPublishDetailController::viewDidLoad()
{
    setUpPage(QStringLiteral("邀请详情"), true);
    // The member's own invitation is not theirs to report (told by the publisher's login name,
    // as chat and sign-up tell it).
    if (!isOwnInvitation()) {
        m_report = new BarButtonItem(QStringLiteral("举报"));
        m_report->setAction(this, [this] { reportPage(); });
        navigationItem()->setRightBarButtonItem(m_report);
    }

    m_chat = makeBarButton(QStringLiteral("聊一聊"), QSize(120, 40), view());
    m_chat->setObjectName(QStringLiteral("chatButton"));
    m_join = makeBarButton(QStringLiteral("报名"), QSize(120, 40), view());
    m_join->setObjectName(QStringLiteral("joinButton"));
    connect(m_chat, &QPushButton::clicked, this, &Home_PYPublishDetailController::toChatViewPage);
    connect(m_join, &QPushButton::clicked, this, &Home_PYPublishDetailController::inviteJoinMethod);
    addTwoButtonBar(m_chat, m_join);

    // The page is keyed by the member and invitation ids as query parameters; true shows the
    // waiting indicator for this first load.
    loadPage(ServerPageURL::queryForm(QStringLiteral("shop/invite/inviteMessage.html"),
                                      {{QStringLiteral("memberId"), m_memberId}, {QStringLiteral("inviteId"), m_inviteId}}),
             true);
}

void Home_PYPublishDetailController::toChatViewPage()
{
    if (isOwnInvitation()) {
        hideHud();
        showHint(QStringLiteral("不能和自己聊天"));
        return;
    }
    NavigationController *navigation = navigationController();
    if (!navigation)
        return;
    // The chat is keyed by the publisher's login name and titled with the nickname the profile
    // manager holds for that name.
    ScreenDirectory::push(navigation,
                          Screen::ChatWith{m_inviteUserLoginName, ChatType::Single,
                                           UserProfileManager::sharedInstance()->getNickNameWithUsername(m_inviteUserLoginName)});
}

void Home_PYPublishDetailController::inviteJoinMethod()
{
    // One sign-up at a time: taps while a request is out send nothing.
    if (m_joining || m_memberId.isEmpty() || m_inviteUserLoginName.isEmpty())
        return;
    if (isOwnInvitation()) {
        hideHud();
        showHint(QStringLiteral("已加入"));
        return;
    }
    ServerRequest request;
    request.path = QStringLiteral("shop/invite/joinInvite.ajax");
    request.parameters = QVariantMap{{QStringLiteral("memberId"), m_memberId},
                                     {QStringLiteral("inviteId"), m_inviteId},
                                     {QStringLiteral("flag"), QStringLiteral("1")}};
    // Set only after every check has passed; both the success and the failure callbacks clear it,
    // so the button works again whatever the answer.
    m_joining = true;
    AppServer::send(
        this, request,
        [this](const ServerReply &) {
            m_joining = false;
            NoticeHUD::showSuccess(QStringLiteral("报名成功"));
            leaveStack();
        },
        [this] { m_joining = false; });
}

void Home_PYPublishDetailController::leaveStack()
{
    // The page goes back to the one below it; a chat, profile or report the member opened over
    // it while the answer was out stays where it is, and leads back to that page.
    NavigationController *navigation = navigationController();
    if (!navigation)
        return;
    QList<ViewController *> stack = navigation->viewControllers();
    const qsizetype index = stack.indexOf(this);
    // -1 means this page is no longer on the stack and 0 means it is the root; in either case
    // nothing is removed.
    if (index <= 0)
        return;
    // When this page is on top, it is an ordinary pop to the screen below. Otherwise it is cut out
    // of the middle without animation: for a stack of list, detail, chat, the detail at index 1 is
    // removed and the chat then leads back to the list.
    if (index == stack.size() - 1) {
        popToScreenBelow(1);
        return;
    }
    stack.removeAt(index);
    navigation->setViewControllers(stack, false);
}

void Home_PYPublishDetailController::reportPage()
{
    NavigationController *navigation = navigationController();
    if (!navigation)
        return;
    auto *report = new ReportController;
    report->setFlag(1);
    // The invitation id is what the report receives through setOpMemeberId.
    report->setOpMemeberId(m_inviteId);
    navigation->pushViewController(report, true);
}

void Home_PYPublishDetailController::handleBridgeMessage(const QString &url)
{
    const QVariantMap record = WebPageBridge::messageObject(url);
    NavigationController *navigation = navigationController();
    // Without a navigation controller every message is dropped, including the failure hints below.
    if (!navigation)
        return;
    // Only "userInfo" opens a profile; a message of any other type is read as a place with
    // coordinates.
    if (WebPageBridge::text(record, QStringLiteral("type")) == QLatin1String("userInfo")) {
        const QString loginName = WebPageBridge::text(record, QStringLiteral("loginName"));
        if (loginName.isEmpty()) {
            hideHud();
            showHint(QStringLiteral("获取个人信息失败"));
            return;
        }
        ScreenDirectory::push(navigation, Screen::ProfileOf{loginName});
        return;
    }
    // The page spells the longitude "xpiont".
    const QString longitude = WebPageBridge::text(record, QStringLiteral("xpiont"));
    const QString latitude = WebPageBridge::text(record, QStringLiteral("ypoint"));
    if (longitude.isEmpty() || latitude.isEmpty()) {
        hideHud();
        showHint(QStringLiteral("获取位置信息失败"));
        return;
    }
    // Both coordinates are passed on as text, with the record's "name" as the place name.
    auto *route = new GPSNaviViewController;
    route->setMallName(WebPageBridge::text(record, QStringLiteral("name")));
    route->setMallXpoint(longitude);
    route->setMallYpoint(latitude);
    navigation->pushViewController(route, true);
}
