/*
 * Shows the server's activity list under three area tabs and opens an activity's detail page when
 * the page sends a message naming it. The tab index is not sent: index 0, 1 and 2 look up flag
 * "3", "1" and "2" in kFlags.
 */
#include "home/Home_ActivityController.h"

#include "core/ServerPageURL.h"
#include "home/Home_ActivityDetailController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SegmentedControl.h"

namespace {
// The flag of each tab, by index: not the index itself.
const QStringList kFlags = {QStringLiteral("3"), QStringLiteral("1"), QStringLiteral("2")};
} // namespace

Home_ActivityController::Home_ActivityController(QObject *parent)
    : ServerPageController(WebPageBridge::Rule::Messages, parent)
{
}

void Home_ActivityController::viewDidLoad()
{
    setUpPage(QStringLiteral("享赛事"), true, Tabs::Strip);
    setButtonNames({QStringLiteral("本地"), QStringLiteral("本省"), QStringLiteral("全国")});
    segmentedControlView();
    // The first tab, index 0, loads with flag "3".
    reloadDataByItem(0);
}

void Home_ActivityController::reloadDataByItem(int index)
{
    // An index outside the three tabs loads nothing and leaves the current page as it is.
    if (index < 0 || index >= kFlags.size())
        return;
    loadPage(ServerPageURL::jsonForm(QStringLiteral("shop/activity/index.html"), {{QStringLiteral("flag"), kFlags.at(index)}}), true);
}

void Home_ActivityController::handleBridgeMessage(const QString &url)
{
    const QString id = WebPageBridge::text(WebPageBridge::messageObject(url), QStringLiteral("id"));
    NavigationController *navigation = navigationController();
    // A message without an "id", or a screen that is not on a navigation stack, opens nothing.
    if (id.isEmpty() || !navigation)
        return;
    auto *detail = new Home_ActivityDetailController;
    detail->setActivityId(id);
    navigation->pushViewController(detail, true);
}
