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
        return m_shouldStartLoad && m_shouldStartLoad(url);
    }

private:
    std::function<bool(const QUrl &)> m_shouldStartLoad;
};
} // namespace

EngineWebView::EngineWebView(QWidget *parent, WebEngine::UnknownSchemes unknownSchemes, WebEngine::Delegate delegate)
    : QWebEngineView(parent)
    , m_delegate(std::move(delegate))
{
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
    if (!m_delegate.loadingChanged)
        return;
    switch (info.status()) {
    case QWebEngineLoadingInfo::LoadStartedStatus:
        m_delegate.loadingChanged(WebView::LoadStatus::Started, info.url());
        return;
    case QWebEngineLoadingInfo::LoadSucceededStatus:
        m_delegate.loadingChanged(WebView::LoadStatus::Succeeded, info.url());
        return;
    case QWebEngineLoadingInfo::LoadStoppedStatus:
        m_delegate.loadingChanged(WebView::LoadStatus::Stopped, info.url());
        return;
    case QWebEngineLoadingInfo::LoadFailedStatus:
        m_delegate.loadingChanged(WebView::LoadStatus::Failed, info.url());
        return;
    }
}
