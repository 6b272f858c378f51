#include "platform/ui/WebEngineModule.h"

#include "platform/foundation/AppEnvironment.h"
#include "platform/ui/WebView.h"

#include <QCoreApplication>
#include <QDebug>
#include <QPluginLoader>

#include <cstdio>

namespace {
WebEngine *g_engine = nullptr;
QtMessageHandler g_handler = nullptr;

// The engine warns that it starts after the application object, which is the point here, and,
// where it starts without GL, the windowing system that its shared context cannot be made.
void dropLateStartWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message.startsWith(QLatin1String("Qt WebEngine seems to be initialized from a plugin"))
        || message.startsWith(QLatin1String("Attribute Qt::AA_ShareOpenGLContexts must be set before"))
        || message.startsWith(QLatin1String("QXcbIntegration: Cannot create platform OpenGL context")))
        return;
    if (g_handler)
        g_handler(type, context, message);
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
    g_handler = qInstallMessageHandler(dropLateStartWarnings);
    g_engine = qobject_cast<WebEngine *>(loader.instance());
    qInstallMessageHandler(g_handler);
    if (!g_engine)
        qWarning().noquote() << "the web engine's module did not load:" << loader.errorString();
    return g_engine;
}
