#include "platform/kits/UrlOpener.h"

#include "platform/foundation/SharedInstance.h"
#include "platform/ui/AlertView.h"

#include <QDesktopServices>

UrlOpener::UrlOpener()
    : QObject(nullptr)
{
}

UrlOpener *UrlOpener::shared()
{
    return SharedInstance<UrlOpener>::holder().get();
}

void UrlOpener::setHandler(std::function<bool(const QUrl &url)> handler)
{
    m_handler = std::move(handler);
}

bool UrlOpener::openURL(const QUrl &url)
{
    if (!url.isValid() || url.isEmpty())
        return false;
    if (m_handler)
        return m_handler(url);
    return openWithSystem(url);
}

bool UrlOpener::isWebAddress(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

QString UrlOpener::dialableNumber(const QString &text)
{
    QString number;
    for (const QChar c : text.trimmed()) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            number += c;
        else if (c == QLatin1Char('+') && number.isEmpty())
            number += c;
    }
    if (number == QLatin1String("+"))
        return QString();
    return number;
}

bool UrlOpener::openWithSystem(const QUrl &url)
{
    const QString scheme = url.scheme();
    if (scheme != QLatin1String("tel") && scheme != QLatin1String("telprompt"))
        return QDesktopServices::openUrl(url);
    // "tel://123" carries the number as host, "tel:123" as path.
    const QString number = dialableNumber(url.host().isEmpty() ? url.path() : url.host());
    if (number.isEmpty())
        return false;
    // A phone asks before it dials.
    auto *alert = new AlertView(number, QString(), QStringLiteral("取消"), {QStringLiteral("呼叫")});
    alert->setObjectName(QStringLiteral("CallPrompt"));
    alert->setHandler(this, [number](int index) {
        if (index == 1)
            QDesktopServices::openUrl(QUrl(QStringLiteral("tel:") + number));
    });
    alert->show();
    return true;
}
