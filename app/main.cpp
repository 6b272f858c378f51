// velmora: the card players' phone client.
#include "app/AppDelegate.h"
#include "app/MainController.h"
#include "platform/foundation/AppPaths.h"
#include "platform/foundation/BuildSettings.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/LogKeeper.h"
#include "platform/foundation/ProcessHeap.h"
#include "platform/foundation/QuitSignals.h"
#include "platform/kits/UrlSchemeRouter.h"
#include "platform/media/AudioBackend.h"
#include "platform/messaging/EmbeddedServer.h"
#include "platform/messaging/SampleMessagingData.h"
#include "platform/messaging/xmpp/XmppClient.h"
#include "platform/ui/FileChooser.h"
#include "platform/ui/FirstFrame.h"
#include "platform/ui/FontWarmUp.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WebEngineModule.h"
#include "platform/ui/Window.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>

#include <cstdio>

namespace {
// The screenshot after the home tab's first drawn frame, once the event loop has drawn it;
// prints the milliseconds from main() to that frame. Fails when no member is signed in.
int timedScreenshot(QApplication &app, AppDelegate &delegate, const QElapsedTimer &clock, const QString &file)
{
    MainController *tabs = delegate.mainController();
    ViewController *home = tabs ? tabs->viewControllers().value(0) : nullptr;
    if (!home) {
        std::fprintf(stderr, "no member signed in: no home tab to time\n");
        return 1;
    }
    qint64 ms = -1;
    const FirstFrame frame(home->view(), clock, [&](qint64 elapsed) {
        ms = elapsed;
        app.quit();
    });
    app.exec();
    std::printf("first frame: %lld ms\n", static_cast<long long>(ms));
    return delegate.window()->grab().save(file) ? 0 : 1;
}
} // namespace

int main(int argc, char *argv[])
{
    QElapsedTimer clock;
    clock.start();
    // Before any thread starts: the calls' media threads share a few arenas.
    ProcessHeap::limitArenas();
    // The environment is written here only, before the first thread: another thread's getenv
    // may read it as it changes. The platform theme is chosen with the application object, the
    // windowing system's GL at its first use, Qt Multimedia's backend at its first use. They are
    // the app's alone: AppEnvironment gives the programs it starts the member's own.
    FileChooser::preferDesktopPortal();
    WebEngineModule::leaveGlOutWithoutGpu();
    AudioBackend::chooseMediaBackend();
    // Read while the application object and the window are made, not when the first text is.
    FontWarmUp::start();
    // The recent log is kept from the first line on, for the member to hand over.
    LogKeeper::install();
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Velmora"));
    QCoreApplication::setApplicationName(QStringLiteral("Velmora"));
    // Ctrl+C, a shutdown or a closed terminal quit as the window does: calls end, the stream closes.
    QObject::connect(QuitSignals::install(), &QuitSignals::received, &app, &QCoreApplication::quit);
    Localization::install();

    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption screenshot(QStringLiteral("screenshot"),
                                        QStringLiteral("Render the window to FILE once shown, then quit."),
                                        QStringLiteral("FILE"));
    parser.addOption(screenshot);
    const QCommandLineOption frameTime(
        QStringLiteral("frame-time"),
        QStringLiteral("With --screenshot: print the milliseconds from main() to the home tab's first drawn frame."));
    parser.addOption(frameTime);
    parser.process(app);

    // "DataRoot" keeps a trial run's files apart from the member's own.
    if (BuildSettings::isSet(QStringLiteral("DataRoot")))
        AppPaths::setRoot(BuildSettings::value(QStringLiteral("DataRoot")));
    // The member's records, messages and password hash are no one else's to read.
    AppPaths::makePrivate();
    // "XmppDomain" (with "XmppHost", "XmppPort", "XmppCaFile") puts the messaging service on an
    // XMPP server; without it the embedded service runs, and the sample run brings its own
    // members to chat with.
    const XmppSettings xmpp = XmppSettings::fromBuildSettings();
    if (xmpp.isValid())
        MessagingClient::setShared(new XmppClient(xmpp));
    else if (BuildSettings::value(QStringLiteral("SeedSampleData")) == QLatin1String("1"))
        SampleMessagingData::seed(EmbeddedServer::shared());

    // One instance per member: a later start (a wallet's return URL, say) hands its URLs over.
    if (!parser.isSet(screenshot) && !UrlSchemeRouter::shared()->startInstance(app.arguments()))
        return 0;

    AppDelegate delegate;
    delegate.applicationDidFinishLaunchingWithOptions({});
    if (parser.isSet(screenshot) && parser.isSet(frameTime))
        return timedScreenshot(app, delegate, clock, parser.value(screenshot));
    if (parser.isSet(screenshot))
        return delegate.window()->grab().save(parser.value(screenshot)) ? 0 : 1;
    return app.exec();
}
