/*
 * Registrations are kept in a flat list, each holding an observer through QPointer, a name, a
 * handler and a unique increasing id. Posting matches names exactly and calls handlers by id, so
 * registrations that end during a post are skipped. An observer's destruction removes its
 * registrations through a destroyed connection made when it first registers.
 */
#include "platform/foundation/NotificationCenter.h"

#include "platform/foundation/SharedInstance.h"

NotificationCenter::NotificationCenter(QObject *parent)
    : QObject(parent)
{
}

NotificationCenter *NotificationCenter::defaultCenter()
{
    return SharedInstance<NotificationCenter>::holder().get();
}

void NotificationCenter::resetDefaultCenter()
{
    SharedInstance<NotificationCenter>::holder().reset();
}

void NotificationCenter::watch(QObject *observer)
{
    // Connects only if the observer has no registration yet; addObserver calls this before
    // appending, so the first registration connects.
    for (const Entry &entry : std::as_const(m_entries)) {
        if (entry.observer == observer)
            return;
    }
    connect(observer, &QObject::destroyed, this, [this, observer] { removeObserver(observer); });
}

void NotificationCenter::addObserver(QObject *observer, const QString &name, Handler handler)
{
    Q_ASSERT(observer);
    watch(observer);
    m_entries.append(Entry{observer, name, std::move(handler), m_nextId++});
}

void NotificationCenter::removeObserver(QObject *observer)
{
    // Also drops any registration whose observer is already gone.
    m_entries.removeIf([observer](const Entry &entry) { return entry.observer.isNull() || entry.observer == observer; });
}

void NotificationCenter::removeObserver(QObject *observer, const QString &name)
{
    m_entries.removeIf([observer, &name](const Entry &entry) {
        return entry.observer.isNull() || (entry.observer == observer && entry.name == name);
    });
}

void NotificationCenter::postNotification(const QString &name, const QVariant &object, const QVariantMap &userInfo)
{
    const Notification notification{name, object, userInfo};
    // Handlers may add or remove observers: call a snapshot, skipping entries removed meanwhile.
    QList<quint64> ids;
    for (const Entry &entry : std::as_const(m_entries)) {
        if (entry.name == name)
            ids.append(entry.id);
    }
    for (quint64 id : std::as_const(ids)) {
        auto it = std::find_if(m_entries.cbegin(), m_entries.cend(), [id](const Entry &e) { return e.id == id; });
        if (it == m_entries.cend() || it->observer.isNull())
            continue;
        // Copied before the call: a handler that removes its own registration would otherwise
        // destroy the function it is running in.
        const Handler handler = it->handler;
        handler(notification);
    }
}

int NotificationCenter::observerCount(const QString &name) const
{
    // Counts registrations, not distinct observers.
    return int(std::count_if(m_entries.cbegin(), m_entries.cend(),
                             [&name](const Entry &e) { return e.name == name && !e.observer.isNull(); }));
}
