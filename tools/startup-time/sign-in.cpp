// Signs a member in once through the login screen, against the app server the settings name,
// and waits until the home tab has stored its page: later runs of the app on the same data root
// ("DataRoot") start signed in and draw the home tab from what was stored.
//
//     velmora-sign-in MEMBER PASSWORD
#include "app/AppDelegate.h"
#include "app/LoginController.h"
#include "core/AppConfig.h"
#include "platform/foundation/AppPaths.h"
#include "platform/foundation/BuildSettings.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/messaging/EmbeddedServer.h"
#include "platform/messaging/SampleMessagingData.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QTimer>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Velmora"));
    QCoreApplication::setApplicationName(QStringLiteral("Velmora"));
    const QStringList arguments = app.arguments();
    if (arguments.size() != 3 || !BuildSettings::isSet(QStringLiteral("DataRoot"))) {
        std::fprintf(stderr, "usage: VELMORA_DATAROOT=DIR velmora-sign-in MEMBER PASSWORD\n");
        return 2;
    }
    Localization::install();
    AppPaths::setRoot(BuildSettings::value(QStringLiteral("DataRoot")));
    SampleMessagingData::seed(EmbeddedServer::shared());
    // Past the guide, as after a first start.
    UserDefaults::standardUserDefaults()->setBool(true, QStringLiteral("firstLaunch"));

    AppDelegate delegate;
    delegate.applicationDidFinishLaunchingWithOptions({});
    auto *root = qobject_cast<NavigationController *>(delegate.window()->rootViewController());
    auto *login = root ? qobject_cast<LoginController *>(root->topViewController()) : nullptr;
    if (!login) {
        std::fprintf(stderr, "the app did not open on the login screen\n");
        return 1;
    }
    login->username()->setText(arguments.at(1));
    login->password()->setText(arguments.at(2));
    login->loginButton()->click();

    const QDeadlineTimer deadline(30000);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &app, [&] {
        if (deadline.hasExpired() || (delegate.mainController() && AppConfig::getHomePageData().isValid()))
            app.quit();
    });
    poll.start(100);
    app.exec();
    if (!delegate.mainController() || !AppConfig::getHomePageData().isValid()) {
        std::fprintf(stderr, "not signed in, or the home page was not stored, within 30 s\n");
        return 1;
    }
    return 0;
}
