/*
 * Sorts the URLs a screen's web view asks for into load, message, dial or refuse, and reads
 * "json:" messages into maps or lists. decide checks the error page first, then refuses local
 * schemes, then applies the screen's rule. messageObject and messageArray both go through parsed,
 * which decodes the text with messageText, parses it as JSON and logs a masked copy. text and has
 * then read single values from a parsed message.
 */
#include "core/WebPageBridge.h"

#include "core/AppConfig.h"
#include "core/AppServer.h"
#include "platform/foundation/Format.h"

#include <QDebug>
#include <QUrl>

namespace {
// isMessage compares this prefix case-sensitively, so "JSON:" is not a message and falls to the
// other checks.
const QString kMessage = QStringLiteral("json:");

QVariant parsed(const QString &url)
{
    const QVariant message = AppConfig::dictionaryWithJsonString(WebPageBridge::messageText(url));
    // A page's message may carry a name or an address: the log gets it masked.
    qDebug().noquote() << Format::string(QStringLiteral("=====_str:%@"), AppServer::redactedForLog(message));
    return message;
}
} // namespace

bool WebPageBridge::isMessage(const QString &url)
{
    return url.startsWith(kMessage);
}

WebPageBridge::Decision WebPageBridge::decide(const QString &url, const QString &pageURL, Rule rule,
                                              const QString &errorPageURL)
{
    // The error page is matched before the scheme check, so a "file:" error page still loads. An
    // empty errorPageURL matches nothing.
    if (!errorPageURL.isEmpty() && url == errorPageURL)
        return Decision::Load;
    // Local content: a page's link must not show the member's files, nor run or make a page
    // of its own.
    for (const QLatin1String scheme : {QLatin1String("file:"), QLatin1String("data:"), QLatin1String("javascript:")}) {
        // The match ignores case, so "FILE:" and "JavaScript:" are refused too.
        if (url.startsWith(scheme, Qt::CaseInsensitive))
            return Decision::Refuse;
    }
    switch (rule) {
    case Rule::LoadAll:
        return Decision::Load;
    case Rule::LoadAllButMessages:
        // Web pages only: other schemes would leave the app (mail, file shares).
        if ((!pageURL.isEmpty() && url == pageURL) || url.startsWith(QLatin1String("http:"))
            || url.startsWith(QLatin1String("https:")))
            return Decision::Load;
        // "tel:" in any case goes to the dialler; a "json:" link reaches the Refuse below unread.
        if (url.startsWith(QLatin1String("tel:"), Qt::CaseInsensitive))
            return Decision::Dial;
        return Decision::Refuse;
    case Rule::Messages:
    case Rule::RefuseMessages:
        // Messages and RefuseMessages share the steps below, and only Messages turns a "json:"
        // link into a Message.
        break;
    }
    if (!pageURL.isEmpty() && url == pageURL)
        return Decision::Load;
    if (isMessage(url) && rule == Rule::Messages)
        return Decision::Message;
    return Decision::Refuse;
}

QString WebPageBridge::messageText(const QString &url)
{
    // kMessage.size() is 5, so "json:%7B%22a%22%3A1%7D" gives {"a":1}. A URL without the prefix
    // gives an empty string.
    return isMessage(url) ? QUrl::fromPercentEncoding(url.mid(kMessage.size()).toUtf8()) : QString();
}

QVariantMap WebPageBridge::messageObject(const QString &url)
{
    const QVariant message = parsed(url);
    // A valid JSON array or scalar gives an empty map here, just as malformed text does.
    return message.typeId() == QMetaType::QVariantMap ? message.toMap() : QVariantMap();
}

QVariantList WebPageBridge::messageArray(const QString &url)
{
    const QVariant message = parsed(url);
    // A JSON object or scalar gives an empty list.
    return message.typeId() == QMetaType::QVariantList ? message.toList() : QVariantList();
}

QString WebPageBridge::text(const QVariantMap &record, const QString &key)
{
    const QVariant value = record.value(key);
    // A present value of any type becomes text through Format::describe; only a null or missing
    // value gives an empty string.
    return value.isNull() ? QString() : Format::describe(value);
}

bool WebPageBridge::has(const QVariantMap &record, const QString &key)
{
    // A value that is null counts as missing, like an absent key.
    return !record.value(key).isNull();
}
