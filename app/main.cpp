// velmora: the card players' phone client.
#include "member/AppUrlSchemes.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QLabel>
#include <QVBoxLayout>

int main(int argc, char *argv[])
{
    // Web pages' own link schemes must be known before the application object exists.
    AppUrlSchemes::registerSchemes();
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Velmora"));
    QCoreApplication::setApplicationName(QStringLiteral("Velmora"));
    Localization::install();

    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption screenshot(QStringLiteral("screenshot"),
                                        QStringLiteral("Render the window to FILE once shown, then quit."),
                                        QStringLiteral("FILE"));
    parser.addOption(screenshot);
    parser.process(app);

    Window window;
    window.setWindowTitle(QStringLiteral("Velmora"));
    // Start-up proper (services, guide, login) replaces this first screen.
    auto *first = new ViewController;
    first->setTitle(QStringLiteral("Velmora"));
    auto *navigation = new NavigationController(first, &app);
    window.setRootViewController(navigation);
    window.show();

    if (parser.isSet(screenshot)) {
        const bool saved = window.grab().save(parser.value(screenshot));
        return saved ? 0 : 1;
    }
    return app.exec();
}
