#pragma once

#include "core/ServerPageController.h"
#include "platform/ui/WebView.h"

#include <QString>
#include <QUrl>
#include <QVariant>

// Drives a server page's web view the way a member would and reports what its engine did.
class WebPageProbe {
public:
    // The first load starts the web engine, which takes a while under the sanitizers.
    static constexpr int kLoadMs = 60000;

    // The page's web view, waited for: the first page of a run makes it once the engine's module
    // is loaded. Null if it never comes.
    static WebView *view(ServerPageController *page);
    // The view's title and address; empty while there is no view.
    static QString title(ServerPageController *page);
    static QUrl url(ServerPageController *page);

    static QVariant evaluate(ServerPageController *page, const QString &script);
    // Clicks the element with that id and waits until the navigation to `link` it starts has
    // ended: how it ended (still "started" if it never did).
    static WebView::LoadStatus click(ServerPageController *page, const QString &id, const QUrl &link);
};
