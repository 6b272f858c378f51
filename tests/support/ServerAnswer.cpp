/*
 * Builds the fake server's reply body: a compact JSON object that always has "code" and "info",
 * with "data" set according to the kind of QVariant given.
 */
#include "tests/support/ServerAnswer.h"

#include <QJsonDocument>
#include <QJsonObject>

QByteArray serverAnswer(const QVariant &data, const QJsonValue &code, const QString &info)
{
    QJsonObject object{{QStringLiteral("code"), code}, {QStringLiteral("info"), info}};
    const int type = data.typeId();
    // A map or list is stored as a JSON string, so a reader parses "data" a second time.
    if (type == QMetaType::QVariantMap || type == QMetaType::QVariantList)
        object.insert(QStringLiteral("data"), QString::fromUtf8(QJsonDocument::fromVariant(data).toJson(QJsonDocument::Compact)));
    else if (data.isValid())
        object.insert(QStringLiteral("data"), QJsonValue::fromVariant(data));
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}
