/*
 * Shows the server's map page with a "确定" bar button, keeps the latest valid pick that the page's
 * bridge messages carry, and on confirm hands it to the delegate, if it still exists, before
 * leaving the screen.
 */
#include "core/MapWebView.h"

#include "core/ServerPageURL.h"
#include "core/WebPageBridge.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"

#include <QWidget>

MapWebView::MapWebView(QObject *parent)
    : ServerPageController(WebPageBridge::Rule::Messages, parent)
{
}

void MapWebView::viewDidLoad()
{
    setUpPage(QStringLiteral("地图"), false);
    auto *confirm = new BarButtonItem(QStringLiteral("确定"));
    confirm->setAction(this, [this] { submitButtonClick(); });
    navigationItem()->setRightBarButtonItem(confirm);
    loadPage(ServerPageURL::pathForm(QStringLiteral("map/map.jsp")), true);
}

void MapWebView::handleBridgeMessage(const QString &url)
{
    const QVariantMap message = WebPageBridge::messageObject(url);
    // The record needs all three texts: a pick without an address is no pick.
    if (!WebPageBridge::has(message, QStringLiteral("address")) || !WebPageBridge::has(message, QStringLiteral("lnglat")))
        return;
    // "39.9,116.4" splits into two texts that become the new pick; "39.9" or "1,2,3" is dropped
    // and the previous pick stays.
    const QStringList parts = WebPageBridge::text(message, QStringLiteral("lnglat")).split(QLatin1Char(','));
    if (parts.size() != 2)
        return;
    m_addr = MapPointRecord{WebPageBridge::text(message, QStringLiteral("address")), parts.at(0), parts.at(1)};
}

void MapWebView::submitButtonClick()
{
    // With nothing picked yet, a hint is shown and the screen stays.
    if (!m_addr) {
        showHint(QStringLiteral("请在地图上选择地点"));
        return;
    }
    if (MapWebViewControllerDelegate *delegate = mapWebViewDelegate())
        delegate->callBackMapWebViewRetuanAddr(*m_addr);
    // Only this screen closes, and only while it is still on the stack.
    popToScreenBelow();
}
