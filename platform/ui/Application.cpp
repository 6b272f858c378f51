/*
 * Tracks the app's life cycle by combining two inputs: the state the window system reports and
 * whether the followed main window is on screen. setApplicationState and followWindow store their
 * input and call deriveState. deriveState picks the effective state, and applyState emits the
 * life-cycle signals for the move from the old state. Badge number, notification types and
 * termination are plain state with change signals.
 */
#include "platform/ui/Application.h"

#include "platform/foundation/BuildSettings.h"
#include "platform/foundation/SharedInstance.h"
#include "platform/ui/Window.h"

#include <QGuiApplication>
#include <QTimer>

Application::Application()
{
    // Without a QGuiApplication, for example under a bare QCoreApplication, no system state or
    // quit signal is connected and the state stays as set by hand.
    if (auto *gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        connect(gui, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            switch (state) {
            case Qt::ApplicationActive:
                setApplicationState(State::Active);
                break;
            case Qt::ApplicationInactive:
                setApplicationState(State::Inactive);
                break;
            // Hidden and suspended both map to Background, the only state with enter and leave
            // events.
            case Qt::ApplicationHidden:
            case Qt::ApplicationSuspended:
                setApplicationState(State::Background);
                break;
            }
        });
        connect(gui, &QCoreApplication::aboutToQuit, this, &Application::terminate);
    }
}

Application *Application::sharedApplication()
{
    return SharedInstance<Application>::holder().get();
}

QString Application::bundleIdentifier() const
{
    return BuildSettings::value(QStringLiteral("BundleIdentifier"), QStringLiteral("com.velmora.app"));
}

QString Application::bundleVersion() const
{
    return BuildSettings::value(QStringLiteral("BundleVersion"), QStringLiteral(VELMORA_BUNDLE_VERSION));
}

void Application::setApplicationIconBadgeNumber(int number)
{
    // Setting the same number again emits nothing.
    if (m_badge == number)
        return;
    m_badge = number;
    Q_EMIT iconBadgeNumberChanged(number);
}

void Application::registerUserNotificationSettings(int types)
{
    m_notificationTypes = types;
}

void Application::registerForRemoteNotifications()
{
    // Queued, so the failure arrives from the event loop after this call returns, and a listener
    // connected right after the call still receives it.
    QMetaObject::invokeMethod(
        this,
        [this] { Q_EMIT didFailToRegisterForRemoteNotifications(QStringLiteral("remote notifications are not supported on this device")); },
        Qt::QueuedConnection);
}

void Application::setApplicationState(State state)
{
    m_systemState = state;
    deriveState();
}

// Transitions: Active to Background emits willResignActive then didEnterBackground, and Inactive
// to Background emits only the latter. From Background, willEnterForeground comes first, followed
// by didBecomeActive when the new state is Active. Between Active and Inactive, one signal is
// emitted per direction.
void Application::applyState(State state)
{
    if (m_state == state)
        return;
    const State old = m_state;
    m_state = state;
    if (state == State::Background) {
        if (old == State::Active)
            Q_EMIT willResignActive();
        Q_EMIT didEnterBackground();
    } else if (old == State::Background) {
        Q_EMIT willEnterForeground();
        if (state == State::Active)
            Q_EMIT didBecomeActive();
    } else if (state == State::Active) {
        Q_EMIT didBecomeActive();
    } else {
        Q_EMIT willResignActive();
    }
}

void Application::followWindow(Window *window)
{
    // Only the latest window drives the state; the previous window's connection is dropped.
    // Passing nullptr stops following.
    disconnect(m_windowConnection);
    // A window not shown yet counts as on screen: the app is starting, not leaving.
    m_windowOnScreen = !window || !window->isVisible() || window->isOnScreen();
    if (window) {
        m_windowConnection = connect(window, &Window::onScreenChanged, this, [this](bool onScreen) {
            m_windowOnScreen = onScreen;
            deriveState();
        });
    }
    deriveState();
}

void Application::deriveState()
{
    // A window off screen forces Background whatever the system reports; otherwise the system's
    // state applies.
    applyState(m_windowOnScreen ? m_systemState : State::Background);
}

void Application::terminate()
{
    // Runs once: a later aboutToQuit after an explicit terminate emits nothing more.
    if (m_terminated)
        return;
    m_terminated = true;
    Q_EMIT willTerminate();
}
