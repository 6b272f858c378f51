/*
 * Shows the teachers and halls the member follows as app-server pages under a two-tab strip: tab 0
 * is teachers, tab 1 is halls. viewDidLoad adds a one-pixel rule and loads tab 0. reloadDataByItem
 * records the chosen tab and loads its URL. handleBridgeMessage reads that recorded tab to choose
 * which native page a tapped record opens.
 */
#include "member/My_FocusController.h"

#include "core/AppConfig.h"
#include "core/ScreenDirectory.h"
#include "core/Screens.h"
#include "core/ServerPageURL.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PlainLabel.h"

#include <QLabel>
#include <QVBoxLayout>

My_FocusController::My_FocusController(QObject *parent)
    : ServerPageController(WebPageBridge::Rule::Messages, parent)
{
}

QString My_FocusController::pageURL(int item)
{
    // The member id is read at each call, so each list follows the member signed in at load time.
    const QString memberId = AppConfig::getUserInfoByKey(QStringLiteral("id")).toString();
    // The hall list is not sorted by distance here: both coordinates stay "0.0".
    if (item == 1) {
        return ServerPageURL::queryForm(QStringLiteral("shop/brand/index.html"),
                                        {{QStringLiteral("ypoint"), QStringLiteral("0.0")},
                                         {QStringLiteral("xpoint"), QStringLiteral("0.0")},
                                         {QStringLiteral("flag"), QStringLiteral("0")},
                                         {QStringLiteral("sort"), QStringLiteral("0")},
                                         {QStringLiteral("memberId"), memberId}});
    }
    // Any item other than 1, for example 0, gives the teacher list.
    return ServerPageURL::queryForm(QStringLiteral("shop/teacher/index.html"),
                                    {{QStringLiteral("flag"), QStringLiteral("0")},
                                     {QStringLiteral("sort"), QStringLiteral("0")},
                                     {QStringLiteral("memberId"), memberId}});
}

void My_FocusController::viewDidLoad()
{
    setUpPage(QStringLiteral("我的关注"), true, Tabs::Strip);
    setButtonNames({QStringLiteral("名师"), QStringLiteral("牌馆")});
    segmentedControlView();
    // The thin dark line under the tab strip.
    auto *rule = new PlainLabel(view());
    rule->setFixedHeight(1);
    rule->setStyleSheet(QStringLiteral("background: rgba(0, 0, 0, 0.2);"));
    // Position 1 of the page layout places the rule before the list page loads below.
    pageLayout()->insertWidget(1, rule);
    loadPage(pageURL(0), true);
}

void My_FocusController::reloadDataByItem(int index)
{
    // Only 0 and 1 load; other indices keep the current tab and page.
    if (index < 0 || index > 1)
        return;
    m_currentPageItem = index;
    loadPage(pageURL(index), true);
}

void My_FocusController::handleBridgeMessage(const QString &url)
{
    const QVariantMap record = WebPageBridge::messageObject(url);
    // A link without a record opens nothing rather than an empty detail page.
    NavigationController *navigation = navigationController();
    if (record.isEmpty() || !navigation)
        return;
    const QString id = WebPageBridge::text(record, QStringLiteral("id"));
    const QString name = WebPageBridge::text(record, QStringLiteral("name"));
    // m_currentPageItem must match the list being shown. A hall record also passes its "tel"; a
    // teacher record passes only id and name.
    if (m_currentPageItem == 1)
        ScreenDirectory::push(navigation, Screen::HallPage{id, name, WebPageBridge::text(record, QStringLiteral("tel"))});
    else
        ScreenDirectory::push(navigation, Screen::TeacherPage{id, name});
}
