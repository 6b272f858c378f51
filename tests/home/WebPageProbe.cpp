/*
 * Helpers that wait on the event loop for a server page's web view, run script in it and follow
 * the navigation a click starts. Both evaluate and click go through view, which waits up to
 * kLoadMs. Each keeps its answer in an optional held by a shared pointer that the callback
 * captures, so an answer arriving after the wait has given up still writes into storage that
 * exists.
 */
#include "tests/home/WebPageProbe.h"

#include "tests/support/EventLoopWait.h"

#include <memory>
#include <optional>

WebView *WebPageProbe::view(ServerPageController *page)
{
    EventLoopWait::until([page] { return page->webView() != nullptr; }, kLoadMs);
    return page->webView();
}

QString WebPageProbe::title(ServerPageController *page)
{
    return page->webView() ? page->webView()->title() : QString();
}

QUrl WebPageProbe::url(ServerPageController *page)
{
    return page->webView() ? page->webView()->url() : QUrl();
}

QVariant WebPageProbe::evaluate(ServerPageController *page, const QString &script)
{
    WebView *web = view(page);
    if (!web)
        return QStringLiteral("(no web view)");
    auto result = std::make_shared<std::optional<QVariant>>();
    web->runJavaScript(script, [result](const QVariant &value) { *result = value; });
    // A marker string comes back instead of a value when the engine does not answer in time, so a
    // caller's comparison fails showing that marker.
    if (!EventLoopWait::until([&] { return result->has_value(); }, kLoadMs))
        return QStringLiteral("(no answer)");
    return **result;
}

WebView::LoadStatus WebPageProbe::click(ServerPageController *page, const QString &id, const QUrl &link)
{
    auto ended = std::make_shared<std::optional<WebView::LoadStatus>>();
    // Connected before the click so that an early end signal is not missed. Started events and
    // loads of other addresses are skipped, so only the end of the navigation to `link` is
    // recorded.
    const QMetaObject::Connection connection = QObject::connect(
        page, &ServerPageController::loadingChanged, page, [ended, link](WebView::LoadStatus status, const QUrl &url) {
            if (url == link && status != WebView::LoadStatus::Started)
                *ended = status;
        });
    evaluate(page, QStringLiteral("document.getElementById('%1').click()").arg(id));
    const bool done = EventLoopWait::until([&] { return ended->has_value(); }, kLoadMs);
    QObject::disconnect(connection);
    // Started here means the navigation did not end within kLoadMs.
    return done ? **ended : WebView::LoadStatus::Started;
}
