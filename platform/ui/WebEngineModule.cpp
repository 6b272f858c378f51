#include "platform/ui/WebEngineModule.h"

#include "platform/foundation/AppEnvironment.h"
#include "platform/ui/WebView.h"

#include <QCoreApplication>
#include <QDebug>
#include <QPluginLoader>

#include <atomic>
#include <cstdio>

namespace {
WebEngine *g_engine = nullptr;
// The handler before ours, set once as ours is installed; and whether the engine is starting,
// whose warnings are dropped meanwhile. Other threads log through ours all the while.
std::atomic<QtMessageHandler> g_next = nullptr;
std::atomic<bool> g_engineStarting = false;

// The engine warns that it starts after the application object, which is the point here, and,
// where it starts without GL, the windowing system that its shared context cannot be made.
void dropLateStartWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (g_engineStarting.load(std::memory_order_relaxed)
        && (message.startsWith(QLatin1String("Qt WebEngine seems to be initialized from a plugin"))
            || message.startsWith(QLatin1String("Attribute Qt::AA_ShareOpenGLContexts must be set before"))
            || message.startsWith(QLatin1String("QXcbIntegration: Cannot create platform OpenGL context"))))
        return;
    if (const QtMessageHandler next = g_next.load(std::memory_order_acquire))
        next(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}
} // namespace

void WebEngineModule::leaveGlOutWithoutGpu()
{
    const char glIntegration[] = "QT_XCB_GL_INTEGRATION";
    if (!WebEngine::hasGpu() && !qEnvironmentVariableIsSet(glIntegration))
        AppEnvironment::setForApp(glIntegration, "none");
}

bool WebEngineModule::isLoaded()
{
    return g_engine;
}

WebEngine *WebEngineModule::shared()
{
    if (g_engine)
        return g_engine;
    // The build puts the module beside each program that may open a page; the loader adds its
    // "lib" and ".so".
    QPluginLoader loader(QCoreApplication::applicationDirPath() + QStringLiteral("/velmora-webengine"));
    // Installed once and left in place: putting the handler back would race the threads that
    // log through it. (A line another thread logs while it is installed, before the handler it
    // replaced is known, goes to the standard error as Qt's own handler writes it.)
    static const bool installed = [] {
        g_next.store(qInstallMessageHandler(dropLateStartWarnings), std::memory_order_release);
        return true;
    }();
    Q_UNUSED(installed)
    g_engineStarting = true;
    g_engine = qobject_cast<WebEngine *>(loader.instance());
    g_engineStarting = false;
    if (!g_engine)
        qWarning().noquote() << "the web engine's module did not load:" << loader.errorString();
    return g_engine;
}
