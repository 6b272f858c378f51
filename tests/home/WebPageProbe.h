#pragma once

#include <QObject>
#include <QUrl>
#include <QVariant>
#include <QWebEngineLoadingInfo>

class QWebEnginePage;

// Drives a web view the way a member would and reports what its engine did.
class WebPageProbe {
public:
    // The first load starts the web engine, which takes a while under the sanitizers.
    static constexpr int kLoadMs = 60000;

    static QVariant evaluate(QWebEnginePage *page, const QString &script);
    // Clicks the element with that id and waits until the navigation to `link` it starts has
    // ended: how it ended (still "started" if it never did).
    static QWebEngineLoadingInfo::LoadStatus click(QWebEnginePage *page, const QString &id, const QUrl &link);
};
