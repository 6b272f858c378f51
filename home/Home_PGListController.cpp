/*
 * Shows the server's hall list for the member's position. viewDidLoad sets up three tabs and
 * starts FirstPosition; each position it reports stores the coordinates and reloads the page.
 * reloadDataByItem turns a tab into its flag and reloads. load sends the coordinates, the flag,
 * the city and, in picker mode, "inviteFlag". Page messages with a "type" go to the delegate and
 * close the list; others with an "id" push the hall's detail screen.
 */
#include "home/Home_PGListController.h"

#include "core/NoticeHUD.h"
#include "core/ServerPageURL.h"
#include "home/FirstPosition.h"
#include "home/Home_PGDetailController.h"
#include "platform/foundation/Format.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SegmentedControl.h"

namespace {
// "推荐" 0, "距离" 2, "好评" 3: no tab sends 1.
int flagOf(int index)
{
    // Tab 0 sends 0, tab 1 sends 2 and tab 2 sends 3.
    return index == 0 ? 0 : index + 1;
}
} // namespace

Home_PGListController::Home_PGListController(QObject *parent)
    : ServerPageController(WebPageBridge::Rule::Messages, parent)
{
}

void Home_PGListController::viewDidLoad()
{
    setUpPage(QStringLiteral("订牌馆"), true, Tabs::Strip);
    setButtonNames({QStringLiteral("推荐"), QStringLiteral("距离"), QStringLiteral("好评")});
    segmentedControlView();
    showPageWaiting();
    m_latitude = QString();
    m_longitude = QString();
    m_locationManager = new FirstPosition(this);
    connect(m_locationManager, &FirstPosition::arrived, this, &Home_PGListController::positionArrived);
    connect(m_locationManager, &FirstPosition::failed, this, &Home_PGListController::positionFailed);
    m_locationManager->start();
}

void Home_PGListController::didClose()
{
    // Stops the position source when the screen closes, so a late position cannot reload a closed
    // list.
    if (m_locationManager)
        m_locationManager->stop();
}

void Home_PGListController::positionArrived(const QString &latitude, const QString &longitude)
{
    m_latitude = latitude;
    m_longitude = longitude;
    // The tab chosen while waiting stays: its order is what the member asked for.
    load();
}

void Home_PGListController::positionFailed()
{
    // The source keeps trying and a later position still loads the page; the indicator
    // would otherwise stay up until then, perhaps for ever.
    hideHud();
    NoticeHUD::showError(QStringLiteral("定位失败"));
}

void Home_PGListController::reloadDataByItem(int index)
{
    _currentPageItem = flagOf(index);
    load();
}

void Home_PGListController::load()
{
    // The longitude goes out as "ypoint" and the latitude as "xpoint". Both are empty strings
    // until the first position arrives.
    QVariantMap parameters{{QStringLiteral("ypoint"), m_longitude},
                           {QStringLiteral("xpoint"), m_latitude},
                           {QStringLiteral("flag"), Format::string(QStringLiteral("%d"), _currentPageItem)}};
    ServerPageURL::addCity(parameters);
    // Only the value 1 counts as picker mode.
    if (m_selectPG == 1)
        parameters.insert(QStringLiteral("inviteFlag"), QStringLiteral("1"));
    loadPage(ServerPageURL::jsonForm(QStringLiteral("shop/brand/index.html"), parameters), true);
}

void Home_PGListController::handleBridgeMessage(const QString &url)
{
    const QVariantMap record = WebPageBridge::messageObject(url);
    if (record.contains(QStringLiteral("type"))) {
        // A choice; in list mode it only closes the list.
        if (Home_PGListControllerDelegate *delegate = pgListDelegate())
            delegate->callBackPGDic(record);
        popToScreenBelow();
        return;
    }
    NavigationController *navigation = navigationController();
    if (!WebPageBridge::has(record, QStringLiteral("id")) || !navigation)
        return;
    auto *detail = new Home_PGDetailController;
    detail->setBrandId(WebPageBridge::text(record, QStringLiteral("id")));
    detail->setBrandTitle(WebPageBridge::text(record, QStringLiteral("name")));
    detail->setBrandPhone(WebPageBridge::text(record, QStringLiteral("tel")));
    navigation->pushViewController(detail, true);
}
