/*
 * Sets up and tears down one test case's app, in an order that keeps dependencies alive: shared
 * state is reset before anything is built, and again after the window goes.
 */
#include "tests/support/TestEnvironment.h"

#include "platform/foundation/AppPaths.h"
#include "platform/foundation/BuildSettings.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/SharedInstance.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

#include <QCoreApplication>

// Members are built in declaration order, so the temporary root, clock and server exist before the
// window is made.
TestEnvironment::TestEnvironment(const QSize &windowSize)
    : m_clock(std::make_unique<ManualScheduler>())
    , m_server(std::make_unique<FakeAppServer>())
{
    SharedInstanceRegistry::resetAll();
    BuildSettings::reset();
    // Screens speak as they do in the app, whose start installs the same table.
    Localization::install();
    AppPaths::setRoot(m_root.path());
    m_server->useAsAppServer();
    m_server->useAsVersionService();
    m_window = std::make_unique<Window>(windowSize);
    m_window->show();
}

NavigationController *TestEnvironment::navigation(const QString &rootTitle)
{
    // Made once; later calls return the same stack and ignore rootTitle.
    if (!m_navigation) {
        auto *first = new ViewController;
        first->setTitle(rootTitle);
        m_navigation = std::make_unique<NavigationController>(first);
        m_window->setRootViewController(m_navigation.get());
    }
    return m_navigation.get();
}

// The root controller is detached before the stack it points to is freed, the window goes before
// the server and clock, and the path root is cleared while the temporary directory still exists.
TestEnvironment::~TestEnvironment()
{
    m_window->setRootViewController(nullptr);
    m_navigation.reset();
    m_window.reset();
    SharedInstanceRegistry::resetAll();
    // Let closed screens and replies scheduled for deletion go before the next case.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_server.reset();
    BuildSettings::reset();
    AppPaths::setRoot(QString());
    m_clock.reset();
}
