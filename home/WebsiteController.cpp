/*
 * Opens the app server's site root in a server page whose link rule loads every link.
 */
#include "home/WebsiteController.h"

#include "core/ServerPageURL.h"

WebsiteController::WebsiteController(QObject *parent)
    : ServerPageController(WebPageBridge::Rule::LoadAll, parent)
{
}

void WebsiteController::viewDidLoad()
{
    setUpPage(QStringLiteral("Velmora官网"), false);
    loadPage(ServerPageURL::siteRoot(), false);
}
