/*
 * Converts a call session to and from a JSON object and turns a call failure into a status. The
 * status's description is already localized text. The JSON carries the id, partner, type, status
 * and connect type, but not `failure`, so a session read back always has failure None.
 */
#include "platform/messaging/CallSession.h"

#include "platform/foundation/Localization.h"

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

// A missing key reads as 0 for the numeric fields and as an empty string for the text ones. An
// empty object therefore gives a voice call that is Disconnected with connect type None.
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

// None gives an empty status, which means no error. Each other failure gets an error code for its
// kind: partner and connection problems are Network, refusals and key mismatches are NotAllowed,
// and device or codec problems are General.
MessagingStatus callFailureStatus(CallFailure failure)
{
    // Already in the member's words: not a service reason for memberText() to translate.
    const auto made = [](MessagingErrorCode code, const char *key) {
        return MessagingStatus(MessagingError{code, Localization::text(key)});
    };
    switch (failure) {
    case CallFailure::None:
        return {};
    case CallFailure::NoMicrophone:
        return made(MessagingErrorCode::General, "call.noMicrophone");
    case CallFailure::NoSpeaker:
        return made(MessagingErrorCode::General, "call.noSpeaker");
    case CallFailure::Media:
        return made(MessagingErrorCode::Network, "call.mediaFailed");
    case CallFailure::PartnerGone:
        return made(MessagingErrorCode::Network, "call.partnerGone");
    case CallFailure::PartnerKey:
        return made(MessagingErrorCode::NotAllowed, "call.partnerKey");
    case CallFailure::NoCommonCodec:
        return made(MessagingErrorCode::General, "call.noCommonCodec");
    case CallFailure::Refused:
        return made(MessagingErrorCode::NotAllowed, "call.refused");
    case CallFailure::ConnectionLost:
        return made(MessagingErrorCode::Network, "call.connectionLost");
    case CallFailure::PartnerFailed:
        return made(MessagingErrorCode::General, "call.partnerFailed");
    case CallFailure::DeviceFailed:
        return made(MessagingErrorCode::General, "call.deviceFailed");
    }
    // Reached only by a value that matches no case of the switch, and treated as no failure.
    return {};
}
