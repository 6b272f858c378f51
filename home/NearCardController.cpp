/*
 * Lists nearby members on the server page under the tabs 全部, 男 and 女. Nothing loads until
 * FirstPosition reports a position. After that, the arrival and each tab change load the page with
 * the coordinates and, for the last two tabs, an "lx" filter. Locating stops when the page closes.
 */
#include "home/NearCardController.h"

#include "core/NoticeHUD.h"
#include "core/ServerPageURL.h"
#include "home/FirstPosition.h"
#include "platform/foundation/Format.h"
#include "platform/ui/SegmentedControl.h"

NearCardController::NearCardController(QObject *parent)
    : ServerPageController(WebPageBridge::Rule::LoadAllButMessages, parent)
{
}

void NearCardController::viewDidLoad()
{
    setUpPage(QStringLiteral("附近牌友"), true, Tabs::Strip);
    setButtonNames({QStringLiteral("全部"), QStringLiteral("男"), QStringLiteral("女")});
    segmentedControlView();
    m_latitude = QString();
    m_longitude = QString();
    m_locationManager = new FirstPosition(this);
    connect(m_locationManager, &FirstPosition::arrived, this, &NearCardController::positionArrived);
    connect(m_locationManager, &FirstPosition::failed, this, [] { NoticeHUD::showError(QStringLiteral("定位失败")); });
    m_locationManager->start();
}

void NearCardController::didClose()
{
    // The locator exists only once viewDidLoad has run.
    if (m_locationManager)
        m_locationManager->stop();
}

void NearCardController::positionArrived(const QString &latitude, const QString &longitude)
{
    m_latitude = latitude;
    m_longitude = longitude;
    // The tab chosen while waiting stays; the first page shows no waiting indicator.
    load(false);
}

void NearCardController::reloadDataByItem(int index)
{
    _currentPageItem = index;
    // A tab picked before the position arrives loads with empty xpoint and ypoint.
    load(true);
}

void NearCardController::load(bool waiting)
{
    QVariantMap parameters{{QStringLiteral("xpoint"), m_latitude}, {QStringLiteral("ypoint"), m_longitude}};
    // "男" sends 1 and "女" 2, as their indices: everyone without "lx".
    if (_currentPageItem > 0)
        parameters.insert(QStringLiteral("lx"), Format::string(QStringLiteral("%d"), _currentPageItem));
    // For example, tab 2 sends lx "2" along with both coordinates as a JSON form.
    loadPage(ServerPageURL::jsonForm(QStringLiteral("shop/member/nearbyMember.html"), parameters), waiting);
}
