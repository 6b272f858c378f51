#pragma once

#include "tests/support/FakeAppServer.h"
#include "tests/support/ManualScheduler.h"

#include <QSize>
#include <QTemporaryDir>

#include <memory>

class NavigationController;
class Window;

// A clean app for one test case: the app's translations, files under a temporary root, a
// manual clock installed before anything starts a timer, a fake app server as the app server
// and version service, and the app's window at its size (375 x 667) unless told another.
// Everything shared is reset when it goes.
class TestEnvironment {
public:
    explicit TestEnvironment(const QSize &windowSize = {});
    ~TestEnvironment();

    ManualScheduler &clock() { return *m_clock; }
    FakeAppServer &server() { return *m_server; }
    Window &window() { return *m_window; }
    QString root() const { return m_root.path(); }
    // The window's root: a navigation stack on a plain screen titled `rootTitle`, made on
    // first use and taken down with the environment.
    NavigationController *navigation(const QString &rootTitle = QStringLiteral("首页"));

private:
    QTemporaryDir m_root;
    std::unique_ptr<ManualScheduler> m_clock;
    std::unique_ptr<FakeAppServer> m_server;
    std::unique_ptr<Window> m_window;
    std::unique_ptr<NavigationController> m_navigation;
};
