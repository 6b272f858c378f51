#include "orders/SetCityController.h"

#include "platform/ui/NavigationController.h"

void SetCityController::viewDidLoad()
{
    setTitle(QStringLiteral("选择城市"));
}

void SetCityController::chooseCity(const QVariantMap &city, const QVariantMap &province)
{
    if (m_delegateLifetime && m_delegate)
        m_delegate->SetCityCallBackGetCity(city, province);
    if (NavigationController *navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}
