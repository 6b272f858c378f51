/*
 * Implements WebView on a QWebEngineView. The constructor installs a FilteredPage that routes
 * every navigation request to the delegate's shouldStartLoad, gives it a white background and sets
 * the policy for unknown link schemes. The page's loadingChanged goes through statusOf to the
 * delegate, and runJavaScript drops answers that arrive after the view is gone.
 */
#include "platform/webengine/EngineWebView.h"

#include <QPointer>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineSettings>

namespace {
// The engine asks its page before every navigation; the screen decides.
class FilteredPage : public QWebEnginePage {
public:
    FilteredPage(std::function<bool(const QUrl &)> shouldStartLoad, QObject *parent)
        : QWebEnginePage(parent)
        , m_shouldStartLoad(std::move(shouldStartLoad))
    {
    }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool) override
    {
        // An empty shouldStartLoad refuses every navigation, the first load included.
        return m_shouldStartLoad && m_shouldStartLoad(url);
    }

private:
    std::function<bool(const QUrl &)> m_shouldStartLoad;
};

WebView::LoadStatus statusOf(QWebEngineLoadingInfo::LoadStatus status)
{
    switch (status) {
    case QWebEngineLoadingInfo::LoadStartedStatus:
        return WebView::LoadStatus::Started;
    case QWebEngineLoadingInfo::LoadSucceededStatus:
        return WebView::LoadStatus::Succeeded;
    case QWebEngineLoadingInfo::LoadStoppedStatus:
        return WebView::LoadStatus::Stopped;
    case QWebEngineLoadingInfo::LoadFailedStatus:
        break;
    }
    // LoadFailedStatus, and any value not listed, maps to Failed.
    return WebView::LoadStatus::Failed;
}
} // namespace

EngineWebView::EngineWebView(QWidget *parent, WebEngine::UnknownSchemes unknownSchemes, WebEngine::Delegate delegate)
    : QWebEngineView(parent)
    , m_delegate(std::move(delegate))
{
    // The page holds its own copy of shouldStartLoad and is owned by the view.
    auto *page = new FilteredPage(m_delegate.shouldStartLoad, this);
    page->setBackgroundColor(Qt::white);
    page->settings()->setUnknownUrlSchemePolicy(unknownSchemes == WebEngine::UnknownSchemes::FromUserInteraction
                                                    ? QWebEngineSettings::AllowUnknownUrlSchemesFromUserInteraction
                                                    : QWebEngineSettings::DisallowUnknownUrlSchemes);
    setPage(page);
    connect(page, &QWebEnginePage::loadingChanged, this, &EngineWebView::loadingChanged);
}

void EngineWebView::runJavaScript(const QString &script, std::function<void(const QVariant &)> result)
{
    // Without a result callback the script runs and its value is discarded.
    if (!result) {
        page()->runJavaScript(script);
        return;
    }
    // The engine may answer after the view is gone.
    page()->runJavaScript(script, [view = QPointer<EngineWebView>(this), result = std::move(result)](const QVariant &value) {
        if (view)
            result(value);
    });
}

void EngineWebView::loadingChanged(const QWebEngineLoadingInfo &info)
{
    // Without a loadingChanged callback the progress is dropped.
    if (m_delegate.loadingChanged)
        m_delegate.loadingChanged(statusOf(info.status()), info.url());
}
