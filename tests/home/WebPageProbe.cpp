#include "tests/home/WebPageProbe.h"

#include "tests/support/EventLoopWait.h"

#include <QWebEnginePage>

#include <memory>
#include <optional>

QVariant WebPageProbe::evaluate(QWebEnginePage *page, const QString &script)
{
    auto result = std::make_shared<std::optional<QVariant>>();
    page->runJavaScript(script, [result](const QVariant &value) { *result = value; });
    if (!EventLoopWait::until([&] { return result->has_value(); }, kLoadMs))
        return QStringLiteral("(no answer)");
    return **result;
}

QWebEngineLoadingInfo::LoadStatus WebPageProbe::click(QWebEnginePage *page, const QString &id, const QUrl &link)
{
    auto ended = std::make_shared<std::optional<QWebEngineLoadingInfo::LoadStatus>>();
    const QMetaObject::Connection connection =
        QObject::connect(page, &QWebEnginePage::loadingChanged, page, [ended, link](const QWebEngineLoadingInfo &info) {
            if (info.url() == link && info.status() != QWebEngineLoadingInfo::LoadStartedStatus)
                *ended = info.status();
        });
    evaluate(page, QStringLiteral("document.getElementById('%1').click()").arg(id));
    const bool done = EventLoopWait::until([&] { return ended->has_value(); }, kLoadMs);
    QObject::disconnect(connection);
    return done ? **ended : QWebEngineLoadingInfo::LoadStartedStatus;
}
