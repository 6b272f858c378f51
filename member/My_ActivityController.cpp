/*
 * Shows the activity lists as app-server pages under a three-tab strip. The first load uses
 * firstPageURL, with flag 0 and sort 0. Each later tab choice goes through reloadDataByItem, which
 * records the index and loads pageURL. A bridge message from the page opens the native activity
 * page by id.
 */
#include "member/My_ActivityController.h"

#include "core/AppConfig.h"
#include "core/ScreenDirectory.h"
#include "core/Screens.h"
#include "core/ServerPageURL.h"
#include "platform/foundation/Format.h"
#include "platform/ui/NavigationController.h"

#include <QDebug>

namespace {
const QString kPath = QStringLiteral("shop/activity/index.html");
} // namespace

My_ActivityController::My_ActivityController(QObject *parent)
    : ServerPageController(WebPageBridge::Rule::Messages, parent)
{
}

QString My_ActivityController::firstPageURL()
{
    // The member id is read from the stored record at each call, so the URL follows whoever is
    // signed in when the list loads.
    const QString memberId = AppConfig::getUserInfoByKey(QStringLiteral("id")).toString();
    return ServerPageURL::queryForm(kPath, {{QStringLiteral("flag"), QStringLiteral("0")},
                                            {QStringLiteral("sort"), QStringLiteral("0")},
                                            {QStringLiteral("memberId"), memberId}});
}

QString My_ActivityController::pageURL(int item)
{
    // A segment chosen later asks by its area alone: "本地" is flag 3 (not the first load's 0,
    // and without "sort"), "周边" 1, "全国" 2.
    const int flag = item == 0 ? 3 : item;
    const QString memberId = AppConfig::getUserInfoByKey(QStringLiteral("id")).toString();
    return ServerPageURL::queryForm(kPath, {{QStringLiteral("flag"), QString::number(flag)},
                                            {QStringLiteral("memberId"), memberId}});
}

void My_ActivityController::viewDidLoad()
{
    setUpPage(QStringLiteral("享赛事"), true, Tabs::Strip);
    setButtonNames({QStringLiteral("本地"), QStringLiteral("周边"), QStringLiteral("全国")});
    segmentedControlView();
    loadPage(firstPageURL(), true);
}

void My_ActivityController::reloadDataByItem(int index)
{
    // Only the three tabs 0 to 2 load; any other index leaves m_currentPageItem and the page
    // unchanged.
    if (index < 0 || index > 2)
        return;
    // Logs the chosen tab index before the reload.
    qDebug().noquote() << Format::string(QStringLiteral("=====_currentPageItem:%d"), index);
    m_currentPageItem = index;
    loadPage(pageURL(index), true);
}

void My_ActivityController::handleBridgeMessage(const QString &url)
{
    const QVariantMap record = WebPageBridge::messageObject(url);
    // A link without a record opens nothing rather than an empty detail page.
    NavigationController *navigation = navigationController();
    if (record.isEmpty() || !navigation)
        return;
    // Only the record's "id", read as text, is passed to the activity page.
    ScreenDirectory::push(navigation, Screen::ActivityPage{WebPageBridge::text(record, QStringLiteral("id"))});
}
