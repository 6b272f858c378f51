#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>

struct Notification {
    QString name;
    QVariant object;
    QVariantMap userInfo;
};

// Named notifications between screens and services. An observer is a QObject: its
// registrations end when it is destroyed, so observers that never remove themselves cannot
// be called after they are gone.
class NotificationCenter : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(const Notification &)>;

    explicit NotificationCenter(QObject *parent = nullptr);

    static NotificationCenter *defaultCenter();
    static void resetDefaultCenter();

    void addObserver(QObject *observer, const QString &name, Handler handler);
    void removeObserver(QObject *observer);
    void removeObserver(QObject *observer, const QString &name);

    // Calls every handler registered for `name`, in registration order, on this thread.
    void postNotification(const QString &name, const QVariant &object = {}, const QVariantMap &userInfo = {});

    int observerCount(const QString &name) const;

private:
    struct Entry {
        QPointer<QObject> observer;
        QString name;
        Handler handler;
        quint64 id;
    };
    void watch(QObject *observer);

    QList<Entry> m_entries;
    quint64 m_nextId = 0;
};
