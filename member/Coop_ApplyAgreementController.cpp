#include "member/Coop_ApplyAgreementController.h"

#include "core/ServerPageURL.h"

Coop_ApplyAgreementController::Coop_ApplyAgreementController(QObject *parent)
    : ServerPageController(WebPageBridge::Rule::RefuseMessages, parent)
{
}

void Coop_ApplyAgreementController::viewDidLoad()
{
    setUpPage(m_webViewTitle, true);
    // Joined before escaping, so a path with Chinese text loads too.
    loadPage(ServerPageURL::pathForm(webViewURL()), true);
}
