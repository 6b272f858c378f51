#pragma once

// What the MainController*.cpp files share; no other file includes it.

#include "platform/messaging/MessagingClient.h"

#include <QDebug>
#include <QString>

namespace {
inline void log(const QString &line)
{
    qDebug().noquote() << line;
}

inline MessagingClient *client()
{
    return MessagingClient::shared();
}
} // namespace
