#pragma once

#include "orders/OrderDetailController.h"

// One goods purchase: the product, the receiver and delivery address, and the order's state.
// No page to open from the picture, no phone.
class Order_MallDetailController : public OrderDetailController {
    Q_OBJECT
public:
    explicit Order_MallDetailController(QObject *parent = nullptr);

    QVariantMap mallInfo() const { return record().values(); }

protected:
    QString paymentName() const override;
    ViewController *subjectPage() const override { return nullptr; }
};
