#pragma once

#include "platform/messaging/Message.h"
#include "platform/messaging/MessagingRobot.h"

#include <QHash>
#include <QList>
#include <QReadWriteLock>
#include <QString>

// Which messaging accounts are robots, what they are called, and how a robot's menu message
// reads. The cache lives for the whole run: filled by the first lookup when empty, replaced by
// every non-empty robot list the robot list screen receives.
//
// Lookups come from the main thread and from search threads; the cache is guarded so that a
// fill never overlaps a lookup. Not a QObject: any thread may make the shared instance.
class RobotManager {
public:
    RobotManager() = default;
    RobotManager(const RobotManager &) = delete;
    RobotManager &operator=(const RobotManager &) = delete;

    // Made by the first call, once, whichever threads call first.
    static RobotManager *sharedInstance();

    // User name in lower case -> robot. A copy.
    QHash<QString, MessagingRobot> robotSource() const;

    // With an empty cache, fills it first from the robot list the messaging service holds
    // (the app makes its messaging client at launch, before any search thread asks).
    bool isRobotWithUsername(const QString &username);
    // The robot's nickname; the name itself when it is no robot or its nickname is empty.
    QString getRobotNickWithUsername(const QString &username) const;
    // Replaces the cache; an empty list changes nothing.
    void addRobotsToMemory(const QList<MessagingRobot> &robots);

    // A menu: "em_robot_message" and a "msgtype" dictionary holding a "choice" dictionary.
    static bool isRobotMenuMessage(const Message &message);
    // The menu's "title" (null without one); "" for any other message.
    static QString getRobotMenuMessageDigest(const Message &message);
    // The "title", then each entry of "list" on a line of its own, then "…" when the menu was
    // "cut" to the lines a menu shows (null without a title); "" for any other message.
    static QString getRobotMenuMessageContent(const Message &message);

private:
    void fill(const QList<MessagingRobot> &robots);

    mutable QReadWriteLock m_lock; // guards m_robotSource
    QHash<QString, MessagingRobot> m_robotSource;
};
