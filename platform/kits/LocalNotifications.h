#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

class QSystemTrayIcon;

// A notification the app hands to the system while it is not in front; it is delivered at once.
struct LocalNotification {
    QString alertBody;
    // The text of the button that opens the app.
    QString alertAction;
    // The system's default notification sound, or silent.
    bool playsSound = false;
    // Read back by the app when the member opens the notification.
    QVariantMap userInfo;

    bool operator==(const LocalNotification &other) const = default;
};

// The system's local notifications. Every delivered notification is kept in order, so what the
// member was shown can be read back. On a desktop with a system tray it shows as a tray
// message, whose click opens it; elsewhere nothing is visible.
class LocalNotifications : public QObject {
    Q_OBJECT
public:
    explicit LocalNotifications(QObject *parent = nullptr);
    ~LocalNotifications() override;

    static LocalNotifications *shared();

    void scheduleLocalNotification(const LocalNotification &notification);
    QList<LocalNotification> delivered() const { return m_delivered; }
    void clearDelivered() { m_delivered.clear(); }

    // The member opened `notification` (the tray message was clicked).
    void open(const LocalNotification &notification);

Q_SIGNALS:
    void scheduled(const LocalNotification &notification);
    void opened(const LocalNotification &notification);

private:
    void showOnDesktop(const LocalNotification &notification);

    QList<LocalNotification> m_delivered;
    QPointer<QSystemTrayIcon> m_tray;
};
