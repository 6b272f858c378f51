#include "platform/webengine/WebEnginePlugin.h"

#include "platform/webengine/EngineWebView.h"

#include <QQuickWindow>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>

// The engine's own set-up of its shared GL context, which it runs with the application object
// when it is linked from the start; exported by Qt WebEngine Core for a late start like this one.
namespace QtWebEngineCore {
void initialize();
}

namespace {
const QByteArray kJsonScheme = QByteArrayLiteral("json");

// "json:" links are messages for the screen, never something to load.
class RefusingHandler : public QWebEngineUrlSchemeHandler {
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    void requestStarted(QWebEngineUrlRequestJob *job) override { job->fail(QWebEngineUrlRequestJob::RequestDenied); }
};
} // namespace

WebEnginePlugin::WebEnginePlugin()
{
    // Before the engine's context starts with the first view: the app's own link scheme, so
    // that "json:" links reach the pages' link rule instead of a blank "blocked" page.
    QWebEngineUrlScheme scheme(kJsonScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    QWebEngineUrlScheme::registerScheme(scheme);
    if (!hasGpu()) {
        // GL on the CPU would only copy the pages' pictures about, after loading Mesa and LLVM
        // (half a second to a second at the first page of a busy machine): the engine composites
        // them itself and Qt Quick draws them with its software renderer. The windowing system
        // has no GL here, unless the member chose one (WebEngineModule::leaveGlOutWithoutGpu):
        // the shared context below fails at once, and the engine turns its GPU off.
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    }
    // The engine draws through GL contexts shared with the one this makes (and marks the app's
    // contexts shared). Asked for before the application object, as usual, that context would
    // start the GL stack at every start, page or no page.
    QtWebEngineCore::initialize();
}

WebView *WebEnginePlugin::makeView(QWidget *parent, UnknownSchemes unknownSchemes, Delegate delegate)
{
    QWebEngineProfile *profile = QWebEngineProfile::defaultProfile();
    if (!profile->urlSchemeHandler(kJsonScheme))
        profile->installUrlSchemeHandler(kJsonScheme, new RefusingHandler(profile));
    return new EngineWebView(parent, unknownSchemes, std::move(delegate));
}
