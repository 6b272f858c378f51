#pragma once

#include "core/ServerPageController.h"

#include <QVariantList>

// "逛商城": asks the app server for the product types, then shows a tab per type over the
// server's product list of the chosen type; a product on the page opens its detail page.
class Home_MallController : public ServerPageController {
    Q_OBJECT
public:
    explicit Home_MallController(QObject *parent = nullptr);

    // The named types of the answer, in its order; tab i shows types()[i].
    QVariantList types() const { return m_types; }

    void reloadDataByItem(int index) override;
    void handleBridgeMessage(const QString &url) override;

protected:
    void viewDidLoad() override;

private:
    void typesArrived(const QVariant &data);

    QVariantList m_types;
};
