#include "platform/kits/UrlOpener.h"

#include "platform/foundation/AppEnvironment.h"
#include "platform/foundation/SharedInstance.h"
#include "platform/kits/SchemeHandlers.h"
#include "platform/ui/AlertView.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>

UrlOpener::UrlOpener()
    : QObject(nullptr)
{
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("xcb") || platform.startsWith(QLatin1String("wayland")))
        m_launcher = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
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
    // Spaces, dashes, dots, brackets and slashes only group the digits. Once the number has
    // begun, any other mark ends it: a pause or an extension (",", ";", "#", "p", "w", "转")
    // and whatever follows are for the member to dial later, not part of the number. A slash
    // after a whole number (seven digits or more) starts another one ("0551-1234/0551-5678"):
    // the first is dialled.
    constexpr int kWholeNumber = 7;
    QString number;
    for (const QChar c : text) {
        if (c.isDigit()) {
            number += QChar(u'0' + c.digitValue());
        } else if (c == QLatin1Char('+') && number.isEmpty()) {
            number += c;
        } else if (c == QLatin1Char('/') && number.size() - number.count(QLatin1Char('+')) >= kWholeNumber) {
            break;
        } else if (c.isSpace() || c.category() == QChar::Punctuation_Dash || c == QLatin1Char('.')
                   || c == QLatin1Char('(') || c == QLatin1Char(')') || c == QLatin1Char('/')) {
            continue;
        } else if (!number.isEmpty() && number != QLatin1String("+")) {
            break;
        }
    }
    if (number == QLatin1String("+"))
        return QString();
    return number;
}

QUrl UrlOpener::dialURL(const QString &number)
{
    QUrl url;
    url.setScheme(QStringLiteral("telprompt"));
    url.setPath(number);
    return url;
}

bool UrlOpener::openWithSystem(const QUrl &url)
{
    const QString scheme = url.scheme();
    if (scheme != QLatin1String("tel") && scheme != QLatin1String("telprompt")) {
        // A link for another app ("geo:", "sms:") counts as opened only when the desktop has an
        // app for it: its launcher would start, say yes, and give the link to a web browser.
        if (!isWebAddress(url) && !url.isLocalFile() && !SchemeHandlers::desktopHandles(scheme))
            return false;
        return launch(url);
    }
    // "tel:123" carries the number as path (dialURL), "tel://123" from elsewhere as host.
    const QString number = dialableNumber(url.host().isEmpty() ? url.path() : url.host());
    if (number.isEmpty())
        return false;
    // A phone asks before it dials.
    auto *alert = new AlertView(number, QString(), QStringLiteral("取消"), {QStringLiteral("呼叫")});
    alert->setObjectName(QStringLiteral("CallPrompt"));
    alert->setHandler(this, [this, number](int index) {
        if (index != 1)
            return;
        // As for "geo:" and "sms:" links, the desktop's launcher is asked only when the desktop
        // has an app for the link; without one the member learns that no call was placed.
        if (SchemeHandlers::desktopHandles(QStringLiteral("tel")) && launch(QUrl(QStringLiteral("tel:") + number)))
            return;
        auto *none = new AlertView(number, QStringLiteral("设备没有通话功能"), QStringLiteral("确定"), {});
        none->setObjectName(QStringLiteral("NoDialler"));
        none->show();
    });
    alert->show();
    return true;
}

bool UrlOpener::launch(const QUrl &url)
{
    if (m_launcher.isEmpty())
        return QDesktopServices::openUrl(url);
    // What main set for the app alone (its GL, theme and media backend) is not the launcher's,
    // nor the browser's or viewer's it starts.
    QProcess process;
    process.setProgram(m_launcher);
    process.setArguments({QString::fromLatin1(url.toEncoded())});
    process.setProcessEnvironment(AppEnvironment::forChildren());
    return process.startDetached();
}
