#pragma once

#include "platform/messaging/MessagingRobot.h"
#include "platform/messaging/xmpp/XmppDiscovery.h"

#include <QHash>
#include <QObject>
#include <QStringList>

#include <functional>

class MessagingClient;
class XmppRoster;

// Robots for XmppClient: a contact is a robot when a device of its says, in a service discovery
// answer that its capabilities' hash verifies, that it is an automated client (identity
// category "client", type "bot"); the latest such answer from a device of the contact decides.
// A robot is named by the member's roster name for it, else by its identity's name. The list
// is kept with the member's store, so a robot that is offline is still one; it goes when the
// contact does.
class XmppRobots : public QObject {
    Q_OBJECT
public:
    // The client's buddies and robots, its roster's names, and `keep`, which stores the robot
    // list and tells it.
    XmppRobots(MessagingClient *client, const XmppRoster *roster,
               std::function<void(const QList<MessagingRobot> &)> keep);

    // A device of the contact `username` answered with `capabilities` (empty when nothing
    // could be verified).
    void onCapabilities(const QString &username, const XmppDiscovery::Capabilities &capabilities);

private:
    // The roster's names changed: the robots take them.
    void rename();
    void forget(const QStringList &usernames);
    // The roster's name, else the robot's own, else `otherwise`.
    QString nicknameOf(const QString &username, const QString &otherwise) const;

    MessagingClient *m_client;
    const XmppRoster *m_roster;
    std::function<void(const QList<MessagingRobot> &)> m_keep;
    // The names the robots give themselves, as their devices said this run.
    QHash<QString, QString> m_ownNames;
};
