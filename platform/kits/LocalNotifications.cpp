/*
 * Keeps every scheduled notification in order, shows it as a tray message when a QApplication with
 * a tray exists, and emits scheduled. Clicking the message emits opened for the notification shown
 * last.
 */
#include "platform/kits/LocalNotifications.h"

#include "platform/foundation/SharedInstance.h"

#include <QApplication>
#include <QPixmap>
#include <QSystemTrayIcon>

LocalNotifications::LocalNotifications(QObject *parent)
    : QObject(parent)
{
}

LocalNotifications::~LocalNotifications()
{
    // The tray icon is made without a parent, so it is deleted here.
    delete m_tray.data();
}

LocalNotifications *LocalNotifications::shared()
{
    return SharedInstance<LocalNotifications>::holder().get();
}

void LocalNotifications::scheduleLocalNotification(const LocalNotification &notification)
{
    m_delivered.append(notification);
    showOnDesktop(notification);
    Q_EMIT scheduled(notification);
}

void LocalNotifications::open(const LocalNotification &notification)
{
    Q_EMIT opened(notification);
}

void LocalNotifications::showOnDesktop(const LocalNotification &notification)
{
    // QSystemTrayIcon needs a QApplication, so under a QCoreApplication or QGuiApplication nothing
    // is shown.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()) || !QSystemTrayIcon::isSystemTrayAvailable())
        return;
    if (!m_tray) {
        QIcon icon = QApplication::windowIcon();
        // Without a window icon, the tray shows a plain filled 32 by 32 square.
        if (icon.isNull()) {
            QPixmap plain(32, 32);
            plain.fill(QColor(0x00, 0x9e, 0x6f));
            icon = QIcon(plain);
        }
        m_tray = new QSystemTrayIcon(icon);
        m_tray->show();
    }
    // A click opens the message shown last, as a tap on the newest banner would.
    disconnect(m_tray, &QSystemTrayIcon::messageClicked, this, nullptr);
    connect(m_tray, &QSystemTrayIcon::messageClicked, this, [this, notification] { open(notification); });
    m_tray->showMessage(QApplication::applicationDisplayName(), notification.alertBody, QSystemTrayIcon::Information);
}
