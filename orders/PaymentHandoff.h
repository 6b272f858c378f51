#pragma once

#include <QString>

// What an opener hands the payment page before pushing it: the order as the server knows it
// and the texts shown while paying.
struct PaymentHandoff {
    QString orderNoValue;     // the server's order number
    QString orderTypeValue;   // "牌馆订单", "名师订单" or "商城订单"; the payment's subject
    QString orderNameValue;   // the description shown on the page
    QString orderPriceValue;  // yuan as decimal text ("37.50")
};
