#include "platform/messaging/CallSession.h"

QJsonObject CallSession::toJson() const
{
    return QJsonObject{
        {QStringLiteral("id"), sessionId},
        {QStringLiteral("peer"), peer},
        {QStringLiteral("type"), int(type)},
        {QStringLiteral("status"), int(status)},
        {QStringLiteral("connectType"), int(connectType)},
    };
}

CallSession CallSession::fromJson(const QJsonObject &json)
{
    CallSession session;
    session.sessionId = json.value(QStringLiteral("id")).toString();
    session.peer = json.value(QStringLiteral("peer")).toString();
    session.type = CallType(json.value(QStringLiteral("type")).toInt());
    session.status = CallStatus(json.value(QStringLiteral("status")).toInt());
    session.connectType = CallConnectType(json.value(QStringLiteral("connectType")).toInt());
    return session;
}
