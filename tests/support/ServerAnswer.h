#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <QVariant>

// The app server's envelope {"code", "info", "data"} as the fake server hands it out.
// A map or list goes into "data" as its JSON text, the way the server writes records; any other
// value goes in as it stands; an invalid QVariant leaves "data" out.
QByteArray serverAnswer(const QVariant &data, const QJsonValue &code = QStringLiteral("200"), const QString &info = QString());
