/*
 * Shared helpers for the embedded server sources: they tag a JSON object with its type and build
 * failed statuses or results whose value is default-constructed.
 */
#pragma once

// What the EmbeddedServer*.cpp files share; no other file includes it.

#include "platform/messaging/MessagingError.h"

#include <QJsonObject>

namespace {
inline QJsonObject envelope(const char *type, QJsonObject fields = {})
{
    fields.insert(QStringLiteral("type"), QLatin1String(type));
    return fields;
}

inline MessagingStatus fail(MessagingErrorCode code, const char *description)
{
    return messagingFailure(code, QLatin1String(description));
}

template<typename T>
MessagingResult<T> failed(MessagingErrorCode code, const char *description)
{
    // The value is T{}, so a caller that reads value after a failure gets an empty object.
    return MessagingResult<T>{T{}, fail(code, description)};
}

template<typename T>
MessagingResult<T> failed(const MessagingStatus &status)
{
    return MessagingResult<T>{T{}, status};
}
} // namespace
