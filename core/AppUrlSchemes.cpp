/*
 * Makes "json:" known to the web engine and gives each profile a handler that fails every such
 * request with RequestDenied, so these links never load content.
 */
#include "core/AppUrlSchemes.h"

#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>

namespace {
const QByteArray kJsonScheme = QByteArrayLiteral("json");

// "json:" links are messages for the screen, never something to load.
class RefusingHandler : public QWebEngineUrlSchemeHandler {
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    void requestStarted(QWebEngineUrlRequestJob *job) override { job->fail(QWebEngineUrlRequestJob::RequestDenied); }
};
} // namespace

void AppUrlSchemes::registerSchemes()
{
    // The first call registers the scheme; the static flag makes later calls return at once.
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    QWebEngineUrlScheme scheme(kJsonScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    QWebEngineUrlScheme::registerScheme(scheme);
}

void AppUrlSchemes::installHandlers(QWebEngineProfile *profile)
{
    // An existing handler on the profile is kept. The new handler is parented to the profile,
    // which owns it.
    if (!profile->urlSchemeHandler(kJsonScheme))
        profile->installUrlSchemeHandler(kJsonScheme, new RefusingHandler(profile));
}
