#include "orders/AlipayOrder.h"

#include "core/AppConfig.h"
#include "core/AppServer.h"

#include <QList>
#include <QPair>

AlipayOrder AlipayOrder::fromHandoff(const PaymentHandoff &handoff)
{
    AlipayOrder order;
    order.partner = AppConfig::getStringByUserConfigInfo(QStringLiteral("Alipay_partner")).toString();
    order.sellerId = AppConfig::getStringByUserConfigInfo(QStringLiteral("Alipay_seller")).toString();
    order.outTradeNo = handoff.orderNoValue;
    order.subject = handoff.orderTypeValue;
    if (!handoff.orderNoValue.isNull())
        order.body = QStringLiteral("订单号:%1").arg(handoff.orderNoValue);
    order.totalFee = handoff.orderPriceValue;
    order.notifyUrl = AppServer::ServerBaseURL() + QStringLiteral("shop/order/payZfbCorrection.ajax");
    order.service = QStringLiteral("mobile.securitypay.pay");
    order.paymentType = QStringLiteral("1");
    order.inputCharset = QStringLiteral("utf-8");
    order.itBPay = QStringLiteral("30m");
    return order;
}

QString AlipayOrder::description() const
{
    const QList<QPair<QString, QString>> fields = {
        {QStringLiteral("partner"), partner},         {QStringLiteral("seller_id"), sellerId},
        {QStringLiteral("out_trade_no"), outTradeNo}, {QStringLiteral("subject"), subject},
        {QStringLiteral("body"), body},               {QStringLiteral("total_fee"), totalFee},
        {QStringLiteral("notify_url"), notifyUrl},    {QStringLiteral("service"), service},
        {QStringLiteral("payment_type"), paymentType}, {QStringLiteral("_input_charset"), inputCharset},
        {QStringLiteral("it_b_pay"), itBPay},
    };
    QStringList parts;
    for (const auto &[key, value] : fields) {
        if (value.isNull())
            continue;
        if (value.contains(QLatin1Char('"')) || value.contains(QLatin1Char('&')))
            return {};
        parts.append(key + QStringLiteral("=\"") + value + QLatin1Char('"'));
    }
    return parts.join(QLatin1Char('&'));
}

QString AlipayOrder::paymentString(const QString &orderText, const QString &signedString)
{
    return orderText + QStringLiteral("&sign=\"") + signedString + QStringLiteral("\"&sign_type=\"RSA\"");
}
