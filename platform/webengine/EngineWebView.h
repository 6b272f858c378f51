#pragma once

#include "platform/ui/WebView.h"

#include <QWebEngineView>

class QWebEngineLoadingInfo;

// A page's view on Qt WebEngine: every navigation asks the screen's delegate first, and the
// loads' progress goes to it.
class EngineWebView : public QWebEngineView, public WebView {
    Q_OBJECT
public:
    EngineWebView(QWidget *parent, WebEngine::UnknownSchemes unknownSchemes, WebEngine::Delegate delegate);

    QWidget *widget() override { return this; }
    void load(const QUrl &url) override { QWebEngineView::load(url); }
    void stop() override { QWebEngineView::stop(); }
    QUrl url() const override { return QWebEngineView::url(); }
    QString title() const override { return QWebEngineView::title(); }
    void runJavaScript(const QString &script, std::function<void(const QVariant &)> result) override;

private:
    void loadingChanged(const QWebEngineLoadingInfo &info);

    WebEngine::Delegate m_delegate;
};
