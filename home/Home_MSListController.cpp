/*
 * Shows the server's teacher list in a web page under four tabs. The tab index goes out as the
 * "flag" parameter together with the city. viewDidLoad picks and loads the first tab, later tab
 * changes come through reloadDataByItem, and a page message carrying an "id" pushes that teacher's
 * detail screen.
 */
#include "home/Home_MSListController.h"

#include "core/ServerPageURL.h"
#include "home/Home_MSDetailController.h"
#include "platform/foundation/Format.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SegmentedControl.h"

namespace {
// Index of "推荐", the fourth of the four tab names set in viewDidLoad.
constexpr int kRecommended = 3;
}

Home_MSListController::Home_MSListController(QObject *parent)
    : ServerPageController(WebPageBridge::Rule::Messages, parent)
{
}

void Home_MSListController::viewDidLoad()
{
    setUpPage(QStringLiteral("拜名师"), true, Tabs::Strip);
    setButtonNames({QStringLiteral("本地"), QStringLiteral("级别"), QStringLiteral("评分"), QStringLiteral("推荐")});
    // Chosen in code, so the strip loads nothing itself: the one first page loads below.
    const int first = m_homeComeOn ? kRecommended : 0;
    segmentedControlView()->setSelectedSegmentIndex(first);
    reloadDataByItem(first);
}

void Home_MSListController::reloadDataByItem(int index)
{
    // The flag is the tab index as text: "评分", at index 2, sends "2".
    QVariantMap parameters{{QStringLiteral("flag"), Format::string(QStringLiteral("%d"), index)}};
    ServerPageURL::addCity(parameters);
    loadPage(ServerPageURL::jsonForm(QStringLiteral("shop/teacher/index.html"), parameters), true);
}

void Home_MSListController::handleBridgeMessage(const QString &url)
{
    const QVariantMap record = WebPageBridge::messageObject(url);
    NavigationController *navigation = navigationController();
    // A message without "id" is ignored, as is any message while the screen is not on a navigation
    // stack.
    if (!WebPageBridge::has(record, QStringLiteral("id")) || !navigation)
        return;
    auto *detail = new Home_MSDetailController;
    detail->setTeacherId(WebPageBridge::text(record, QStringLiteral("id")));
    detail->setTeacherTitle(WebPageBridge::text(record, QStringLiteral("name")));
    navigation->pushViewController(detail, true);
}
