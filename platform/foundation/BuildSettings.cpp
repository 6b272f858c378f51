/*
 * Settings come from four sources in a fixed order: values set in code, then the environment
 * variable VELMORA_<KEY>, then a JSON file read once per process, then the caller's fallback. The
 * host getters feed serverScheme, and the two root getters join scheme, "://", host and a trailing
 * slash. reset clears the values set in code and the set of hosts already warned about.
 */
#include "platform/foundation/BuildSettings.h"

#include <QDebug>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>

namespace {
// Hosts already warned about in this run.
QSet<QString> &warnedHosts()
{
    static QSet<QString> hosts;
    return hosts;
}

// "127.0.0.1:8086", "localhost", "[::1]:80": this machine, where plain http leaves nothing.
bool isLoopback(const QString &host)
{
    QString name = host.toLower();
    if (name.startsWith(QLatin1Char('[')))
        name = name.mid(1, name.indexOf(QLatin1Char(']')) - 1);
    else
        name = name.section(QLatin1Char(':'), 0, 0);
    // Any 127.x.y.z with one to three digits per part matches; the parts are not range-checked.
    static const QRegularExpression ipv4Loopback(QStringLiteral("^127(\\.\\d{1,3}){3}$"));
    return name == QLatin1String("localhost") || name == QLatin1String("::1") || ipv4Loopback.match(name).hasMatch();
}
} // namespace

QVariantMap &BuildSettings::overrides()
{
    static QVariantMap values;
    return values;
}

const QVariantMap &BuildSettings::fileValues()
{
    // Read once, on first use, and kept for the whole run, so later edits to the file are not
    // seen. A missing or unreadable file, or text that is not a JSON object, gives an empty map.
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
    // The key is upper-cased whole: "AppServerHost" is read from VELMORA_APPSERVERHOST.
    const QByteArray env = "VELMORA_" + key.toUpper().toUtf8();
    if (qEnvironmentVariableIsSet(env.constData()))
        return qEnvironmentVariable(env.constData());
    if (fileValues().contains(key))
        return fileValues().value(key).toString();
    return fallback;
}

bool BuildSettings::isSet(const QString &key)
{
    // Checks the same sources as value, and a key present with an empty value still counts as set.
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
    warnedHosts().clear();
}

QString BuildSettings::appServerHost()
{
    return value(QStringLiteral("AppServerHost"), QStringLiteral("127.0.0.1:8086"));
}

QString BuildSettings::versionServiceHost()
{
    return value(QStringLiteral("VersionServiceHost"), QStringLiteral("127.0.0.1:8086"));
}

QString BuildSettings::serverScheme(const QString &host)
{
    // An unset or empty setting, or any word other than "http", gives "https".
    if (value(QStringLiteral("ServerScheme")).compare(QLatin1String("http"), Qt::CaseInsensitive) != 0)
        return QStringLiteral("https");
    // Loopback hosts never warn; any other host warns once, until reset() empties the set.
    if (!isLoopback(host) && !warnedHosts().contains(host)) {
        warnedHosts().insert(host);
        qWarning().noquote() << QStringLiteral("plain http to %1: passwords and personal data travel unencrypted").arg(host);
    }
    return QStringLiteral("http");
}

QString BuildSettings::appServerRoot()
{
    const QString host = appServerHost();
    return serverScheme(host) + QStringLiteral("://") + host + QLatin1Char('/');
}

QString BuildSettings::versionServiceRoot()
{
    const QString host = versionServiceHost();
    return serverScheme(host) + QStringLiteral("://") + host + QLatin1Char('/');
}
