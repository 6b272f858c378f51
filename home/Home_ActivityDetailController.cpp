/*
 * Shows one activity's server page above a bottom bar that holds the "报名" button, and sends the
 * sign-up request when that button is tapped. The page URL carries the activity id and the
 * logged-in member's id. m_signingUp is held from the tap until the answer, and a successful
 * answer shows a notice and leaves the screen.
 */
#include "home/Home_ActivityDetailController.h"

#include "core/AppConfig.h"
#include "core/AppServer.h"
#include "core/NoticeHUD.h"
#include "core/ServerPageURL.h"

#include <QHBoxLayout>

Home_ActivityDetailController::Home_ActivityDetailController(QObject *parent)
    : ServerPageController(WebPageBridge::Rule::RefuseMessages, parent)
{
}

void Home_ActivityDetailController::viewDidLoad()
{
    setUpPage(QStringLiteral("活动详情"), true);
    QHBoxLayout *bar = addBottomBar();
    m_signUp = makeBarButton(QStringLiteral("报名"), QSize(120, 40), view());
    m_signUp->setObjectName(QStringLiteral("signUp"));
    connect(m_signUp, &QPushButton::clicked, this, &Home_ActivityDetailController::baomingMethod);
    // The stretch pushes the button to the right end of the bar, and the 10 px spacing keeps it
    // off the edge.
    bar->addStretch();
    bar->addWidget(m_signUp);
    bar->addSpacing(10);

    const QString memberId = WebPageBridge::text(AppConfig::getUserInfo(), QStringLiteral("id"));
    loadPage(ServerPageURL::queryForm(QStringLiteral("shop/activity/details.html"),
                                      {{QStringLiteral("id"), m_activityId}, {QStringLiteral("memberId"), memberId}}),
             true);
}

void Home_ActivityDetailController::baomingMethod()
{
    // One sign-up at a time: a second tap before the answer would sign up twice.
    if (m_activityId.isEmpty() || m_signingUp)
        return;
    // Set before sending and cleared in both handlers, so either answer lets the button work
    // again.
    m_signingUp = true;
    ServerRequest request;
    request.path = QStringLiteral("shop/activity/signActivity.html");
    request.parameters = QVariantMap{{QStringLiteral("memberId"), AppConfig::getUserInfoByKey(QStringLiteral("id"))},
                                     {QStringLiteral("activityId"), m_activityId},
                                     {QStringLiteral("flag"), QStringLiteral("1")}};
    AppServer::send(
        this, request,
        [this](const ServerReply &) {
            m_signingUp = false;
            NoticeHUD::showSuccess(QStringLiteral("报名成功"));
            // Only this screen closes, and only while it is still on the stack.
            popToScreenBelow();
        },
        [this] { m_signingUp = false; });
}
