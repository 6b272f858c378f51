#include "platform/foundation/BuildSettings.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

QVariantMap &BuildSettings::overrides()
{
    static QVariantMap values;
    return values;
}

const QVariantMap &BuildSettings::fileValues()
{
    static const QVariantMap values = [] {
        QString path = qEnvironmentVariable("VELMORA_SETTINGS");
        if (path.isEmpty())
            path = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                + QStringLiteral("/velmora/settings.json");
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return QVariantMap();
        return QJsonDocument::fromJson(file.readAll()).object().toVariantMap();
    }();
    return values;
}

QString BuildSettings::value(const QString &key, const QString &fallback)
{
    if (overrides().contains(key))
        return overrides().value(key).toString();
    const QByteArray env = "VELMORA_" + key.toUpper().toUtf8();
    if (qEnvironmentVariableIsSet(env.constData()))
        return qEnvironmentVariable(env.constData());
    if (fileValues().contains(key))
        return fileValues().value(key).toString();
    return fallback;
}

bool BuildSettings::isSet(const QString &key)
{
    return overrides().contains(key)
        || qEnvironmentVariableIsSet(("VELMORA_" + key.toUpper().toUtf8()).constData())
        || fileValues().contains(key);
}

void BuildSettings::setValue(const QString &key, const QString &value)
{
    overrides().insert(key, value);
}

void BuildSettings::reset()
{
    overrides().clear();
}

QString BuildSettings::appServerHost()
{
    return value(QStringLiteral("AppServerHost"), QStringLiteral("127.0.0.1:8086"));
}

QString BuildSettings::versionServiceHost()
{
    return value(QStringLiteral("VersionServiceHost"), QStringLiteral("127.0.0.1:8086"));
}
