#pragma once

#include <QString>

// A signed pay request for the WeChat app, from the pay request dictionary of the merchant's
// unified order.
struct WeChatPayRequest {
    QString openID;     // the app id
    QString partnerId;  // the merchant id
    QString prepayId;
    QString nonceStr;
    quint32 timeStamp = 0;
    QString package;
    QString sign;
};
