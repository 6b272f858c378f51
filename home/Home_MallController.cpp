/*
 * Builds the tab strip from the server's product types before any page loads. viewDidLoad requests
 * the types with the waiting indicator up, typesArrived keeps the named ones in m_types and loads
 * tab 0, and reloadDataByItem maps a tab index to that type's "id" for the product page. A page
 * message with a "productId" pushes the product detail screen with the product's name and price.
 */
#include "home/Home_MallController.h"

#include "core/AppConfig.h"
#include "core/AppServer.h"
#include "core/ServerPageURL.h"
#include "home/Home_MallDetailController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SegmentedControl.h"

Home_MallController::Home_MallController(QObject *parent)
    : ServerPageController(WebPageBridge::Rule::Messages, parent)
{
}

void Home_MallController::viewDidLoad()
{
    setUpPage(QStringLiteral("逛商城"), true, Tabs::Strip);
    showPageWaiting();
    ServerRequest request;
    request.path = QStringLiteral("shop/product/productType.ajax");
    // The first page waits for the types; a failure leaves the screen without tabs or page.
    AppServer::send(
        this, request, [this](const ServerReply &reply) { typesArrived(reply.data()); }, [this] { hideHud(); });
}

void Home_MallController::typesArrived(const QVariant &data)
{
    // A type without a name can give no tab; it is dropped, so tab i stays type i.
    QStringList names;
    for (const QVariant &item : AppConfig::ArrayWithJsonString(data).toList()) {
        const QVariantMap type = item.toMap();
        const QString name = WebPageBridge::text(type, QStringLiteral("name"));
        if (name.isEmpty())
            continue;
        m_types.append(type);
        names.append(name);
    }
    // With no named type there is no tab to load, so only the waiting indicator is taken down.
    if (m_types.isEmpty()) {
        hideHud();
        return;
    }
    setButtonNames(names);
    segmentedControlView();
    reloadDataByItem(0);
}

void Home_MallController::reloadDataByItem(int index)
{
    // Ignores tab indexes that come before the types arrive or that fall past the list.
    if (index < 0 || index >= m_types.size())
        return;
    const QString typeId = WebPageBridge::text(m_types.at(index).toMap(), QStringLiteral("id"));
    loadPage(ServerPageURL::jsonForm(QStringLiteral("shop/product/index.html"), {{QStringLiteral("typeId"), typeId}}), true);
}

void Home_MallController::handleBridgeMessage(const QString &url)
{
    const QVariantMap record = WebPageBridge::messageObject(url);
    const QString productId = WebPageBridge::text(record, QStringLiteral("productId"));
    NavigationController *navigation = navigationController();
    // Messages without a product id are ignored, and so is any message while the screen is not on
    // a navigation stack.
    if (productId.isEmpty() || !navigation)
        return;
    auto *detail = new Home_MallDetailController;
    detail->setMallId(productId);
    detail->setMallName(WebPageBridge::text(record, QStringLiteral("name")));
    detail->setMallPrice(WebPageBridge::text(record, QStringLiteral("price")));
    navigation->pushViewController(detail, true);
}
