/*
 * Keeps one process-wide RobotManager behind a mutex and drops it whenever the shared-instance
 * registry resets. Robot lookups are answered from a lower-case username cache guarded by a
 * read-write lock. That cache is filled lazily from the messaging client, and a received robot
 * list replaces it whole. All menu helpers go through one parser that pulls the "choice"
 * dictionary out of a message's ext map.
 */
#include "core/RobotManager.h"

#include "platform/foundation/SharedInstance.h"
#include "platform/messaging/MessagingClient.h"

#include <QMutex>
#include <QMutexLocker>

#include <memory>
#include <optional>

namespace {
struct Holder {
    QMutex mutex;
    std::unique_ptr<RobotManager> instance;
};

Holder &holder()
{
    static Holder shared;
    return shared;
}

// Registered before main() runs, so tests start each case with an empty cache like the others.
[[maybe_unused]] const bool kRegistered = [] {
    SharedInstanceRegistry::add([] {
        // Deleting the instance under the same mutex that sharedInstance takes means the next call
        // there makes a fresh, empty manager.
        QMutexLocker locker(&holder().mutex);
        holder().instance.reset();
    });
    return true;
}();

std::optional<QVariantMap> menuChoice(const Message &message)
{
    const QVariantMap &ext = message.ext;
    // Only the key's presence counts; its value is never read. A message also fails when "msgtype"
    // or its "choice" is not a dictionary.
    if (!ext.contains(QStringLiteral("em_robot_message")))
        return std::nullopt;
    const QVariant type = ext.value(QStringLiteral("msgtype"));
    if (type.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariant choice = type.toMap().value(QStringLiteral("choice"));
    if (choice.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return choice.toMap();
}
} // namespace

RobotManager *RobotManager::sharedInstance()
{
    QMutexLocker locker(&holder().mutex);
    if (!holder().instance)
        holder().instance = std::make_unique<RobotManager>();
    return holder().instance.get();
}

QHash<QString, MessagingRobot> RobotManager::robotSource() const
{
    QReadLocker locker(&m_lock);
    return m_robotSource;
}

bool RobotManager::isRobotWithUsername(const QString &username)
{
    const QString key = username.toLower();
    {
        QReadLocker locker(&m_lock);
        // A non-empty cache is taken as complete: the service is asked only while nothing has been
        // cached.
        if (!m_robotSource.isEmpty())
            return m_robotSource.contains(key);
    }
    // Read outside the lock: the service guards its own list.
    const QList<MessagingRobot> local = MessagingClient::shared()->robots();
    // The read lock is released before the write lock is taken, since a QReadWriteLock cannot
    // upgrade one to the other.
    QWriteLocker locker(&m_lock);
    // Another thread may have filled it meanwhile; its list is as good.
    if (m_robotSource.isEmpty())
        fill(local);
    return m_robotSource.contains(key);
}

QString RobotManager::getRobotNickWithUsername(const QString &username) const
{
    QReadLocker locker(&m_lock);
    const QString nickname = m_robotSource.value(username.toLower()).nickname;
    return nickname.isEmpty() ? username : nickname;
}

void RobotManager::addRobotsToMemory(const QList<MessagingRobot> &robots)
{
    if (robots.isEmpty())
        return;
    QWriteLocker locker(&m_lock);
    // Clearing and refilling under one write lock means no reader ever sees a half-built cache.
    m_robotSource.clear();
    fill(robots);
}

// Both callers hold m_lock for writing. Of two records whose names differ only in case, the later
// one stays, as QHash::insert replaces.
void RobotManager::fill(const QList<MessagingRobot> &robots)
{
    for (const MessagingRobot &robot : robots) {
        // A record without a name is no robot anybody can chat with.
        if (!robot.username.isEmpty())
            m_robotSource.insert(robot.username.toLower(), robot);
    }
}

bool RobotManager::isRobotMenuMessage(const Message &message)
{
    return menuChoice(message).has_value();
}

QString RobotManager::getRobotMenuMessageDigest(const Message &message)
{
    const std::optional<QVariantMap> choice = menuChoice(message);
    if (!choice)
        return QStringLiteral("");
    return choice->value(QStringLiteral("title")).toString();
}

QString RobotManager::getRobotMenuMessageContent(const Message &message)
{
    const std::optional<QVariantMap> choice = menuChoice(message);
    if (!choice)
        return QStringLiteral("");
    if (!choice->contains(QStringLiteral("title")))
        return {};
    QString content = choice->value(QStringLiteral("title")).toString();
    // Example: title "Pick", list ["A", "B"] and cut true give "Pick", "A", "B" and "…" on four
    // lines; a missing list adds nothing.
    for (const QVariant &entry : choice->value(QStringLiteral("list")).toList())
        content += u'\n' + entry.toString();
    if (choice->value(QStringLiteral("cut")).toBool())
        content += QStringLiteral("\n…");
    return content;
}
