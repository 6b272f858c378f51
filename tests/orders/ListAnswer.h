#pragma once

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QVariantList>

// An app-server answer whose "data" is the JSON text of the list `records`.
inline QByteArray listAnswer(const QVariantList &records, const QString &code = QStringLiteral("200"),
                             const QString &info = QString())
{
    const QString data = QString::fromUtf8(QJsonDocument(QJsonArray::fromVariantList(records)).toJson(QJsonDocument::Compact));
    return QJsonDocument(QJsonObject{{QStringLiteral("code"), code}, {QStringLiteral("info"), info}, {QStringLiteral("data"), data}})
        .toJson(QJsonDocument::Compact);
}

// An answer with that code and "info" and no "data".
inline QByteArray plainAnswer(const QString &code, const QString &info = QString())
{
    return QJsonDocument(QJsonObject{{QStringLiteral("code"), code}, {QStringLiteral("info"), info}}).toJson(QJsonDocument::Compact);
}

// An answer with that code (text or number) and "data" exactly as given.
inline QByteArray dataAnswer(const QJsonValue &code, const QString &data)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("code"), code}, {QStringLiteral("data"), data}}).toJson(QJsonDocument::Compact);
}
