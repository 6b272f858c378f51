/*
 * Builds the text of app-server page URLs from the configured server base. The base and path are
 * escaped character by character, each query value as a whole, and the result is normalised
 * through QUrl. jsonForm, queryForm and pathForm all end in that form. forLog rewrites a URL's
 * query as a redacted description for logging.
 */
#include "core/ServerPageURL.h"

#include "core/AppConfig.h"
#include "core/AppServer.h"
#include "platform/foundation/BuildSettings.h"
#include "platform/foundation/Format.h"

#include <QUrlQuery>

namespace {
bool isHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// One query value: everything but the unreserved characters is escaped, so "&", "=", "#" or
// "+" inside a value cannot cut it short or add parameters.
QString component(const QString &value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}
} // namespace

QString ServerPageURL::escaped(const QString &text)
{
    // Alphanumerics, these characters and an existing "%" followed by two hex digits pass
    // unchanged, so an already-escaped path is not escaped twice. Every other byte of the UTF-8
    // form becomes "%" and two upper-case hex digits; a tab, for example, gives "%09".
    static const QByteArray kept = QByteArrayLiteral("-._~:/?=&");
    const QByteArray bytes = text.toUtf8();
    QByteArray out;
    out.reserve(bytes.size() * 3);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes.at(i);
        const bool alphanumeric = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        const bool escape = c == '%' && i + 2 < bytes.size() && isHex(bytes.at(i + 1)) && isHex(bytes.at(i + 2));
        if (alphanumeric || kept.contains(c) || escape) {
            out += c;
        } else {
            out += '%';
            out += QByteArray::number(uchar(c), 16).rightJustified(2, '0').toUpper();
        }
    }
    return normalised(QUrl(QString::fromLatin1(out), QUrl::StrictMode));
}

QString ServerPageURL::normalised(const QUrl &url)
{
    QUrl copy = url;
    const QString scheme = copy.scheme();
    if ((scheme == QLatin1String("http") && copy.port() == 80) || (scheme == QLatin1String("https") && copy.port() == 443))
        copy.setPort(-1);
    if (!copy.host().isEmpty() && copy.path().isEmpty())
        copy.setPath(QStringLiteral("/"));
    return copy.toString(QUrl::FullyEncoded);
}

QString ServerPageURL::jsonForm(const QString &path, const QVariantMap &parameters)
{
    return escaped(Format::string(QStringLiteral("%@%@?v="), AppServer::ServerBaseURL(), path))
        + component(AppConfig::dictionaryToJson(parameters));
}

QString ServerPageURL::queryForm(const QString &path, const Query &query)
{
    QString text = escaped(AppServer::ServerBaseURL() + path) + QLatin1Char('?');
    for (qsizetype i = 0; i < query.size(); ++i) {
        if (i > 0)
            text += QLatin1Char('&');
        // Pairs keep their order and any repeats; an empty query leaves the text ending in "?".
        text += component(query.at(i).first) + QLatin1Char('=') + component(query.at(i).second);
    }
    return text;
}

QString ServerPageURL::pathForm(const QString &pathWithQuery)
{
    return escaped(Format::string(QStringLiteral("%@%@"), AppServer::ServerBaseURL(), pathWithQuery));
}

QString ServerPageURL::forLog(const QString &url)
{
    const QUrl parsed(url);
    if (!parsed.hasQuery())
        return url;
    QVariantMap items;
    // A key repeated in the query keeps only its last value, since insert replaces.
    for (const auto &[key, value] : QUrlQuery(parsed).queryItems(QUrl::FullyDecoded))
        items.insert(key, value);
    return parsed.toString(QUrl::RemoveQuery | QUrl::FullyEncoded) + QLatin1Char('?')
        + Format::describe(AppServer::redactedForLog(items));
}

QString ServerPageURL::siteRoot()
{
    QString root = BuildSettings::appServerRoot();
    // Drops the root's last character before escaping.
    root.chop(1);
    return escaped(root);
}

void ServerPageURL::addCity(QVariantMap &parameters)
{
    const QVariant city = AppConfig::getCurrentCity();
    // Nothing is added when no current city is set.
    if (city.isValid())
        parameters.insert(QStringLiteral("areName"), Format::describe(city));
}
