#pragma once

#include "orders/PaymentHandoff.h"

#include <QString>

// An Alipay order as the payment page fills it. Its order string is what gets signed.
class AlipayOrder {
public:
    // From the settings "Alipay_partner" and "Alipay_seller", the hand-off and the app server's
    // notify path.
    static AlipayOrder fromHandoff(const PaymentHandoff &handoff);

    // key="value" pairs in their fixed order, joined by "&"; a missing (null) value is left
    // out. Null when a value holds a double quote or "&", which would end its field and
    // smuggle in another.
    QString description() const;

    // The payment string for the kit: the order string with its signature and sign type.
    static QString paymentString(const QString &orderText, const QString &signedString);

    QString partner;
    QString sellerId;
    QString outTradeNo;
    QString subject;
    QString body;
    QString totalFee;
    QString notifyUrl;
    QString service;
    QString paymentType;
    QString inputCharset;
    QString itBPay;
};
