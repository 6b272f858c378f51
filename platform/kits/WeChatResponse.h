#pragma once

#include <QString>

// What the WeChat app reports back: for a payment, its error code (0 paid, -1 failed,
// -2 cancelled by the member).
struct WeChatResponse {
    enum class Type { Pay, Other };
    Type type = Type::Other;
    int errCode = 0;
    QString errStr;
    // The pay request the response answers (its prepay id).
    QString prepayId;
};
