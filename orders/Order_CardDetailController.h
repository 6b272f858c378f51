#pragma once

#include "orders/OrderDetailController.h"

// One card-hall order: the hall, the package booked, the consumer code and the order's state.
class Order_CardDetailController : public OrderDetailController {
    Q_OBJECT
public:
    explicit Order_CardDetailController(QObject *parent = nullptr);

    // The page's copy of the order; empty until it loaded.
    QVariantMap cardInfo() const { return record().values(); }

protected:
    QString paymentName() const override;
    ViewController *subjectPage() const override;
};
