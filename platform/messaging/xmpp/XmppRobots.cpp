/*
 * Keeps the client's robot list in step with discovery answers, roster names and the buddy list.
 * onCapabilities adds, updates or drops a contact's robot entry from the latest answer and records
 * the name it gives itself. rename works out every nickname again when the roster's names change,
 * and forget drops the robots of removed buddies. Each change passes the whole new list to the
 * keep callback.
 */
#include "platform/messaging/xmpp/XmppRobots.h"

#include "platform/messaging/MessagingClient.h"
#include "platform/messaging/xmpp/XmppRoster.h"

#include <algorithm>

namespace {
bool isBot(const XmppDiscovery::Identity &identity)
{
    return identity.category == QLatin1String("client") && identity.type == QLatin1String("bot");
}
} // namespace

XmppRobots::XmppRobots(MessagingClient *client, const XmppRoster *roster,
                       std::function<void(const QList<MessagingRobot> &)> keep)
    : QObject(client)
    , m_client(client)
    , m_roster(roster)
    , m_keep(std::move(keep))
{
    connect(roster, &XmppRoster::namesChanged, this, &XmppRobots::rename);
    connect(client, &MessagingClient::buddyListChanged, this,
            [this](const QList<Buddy> &, const QStringList &changed, bool added) {
                // Only removals matter here; a new buddy becomes a robot only through its
                // capabilities.
                if (!added)
                    forget(changed);
            });
}

void XmppRobots::onCapabilities(const QString &username, const XmppDiscovery::Capabilities &capabilities)
{
    const QList<Buddy> buddies = m_client->buddies();
    const bool contact = std::any_of(buddies.cbegin(), buddies.cend(), [&username](const Buddy &buddy) {
        // Only friend buddies count; an answer from anyone else is ignored.
        return buddy.username == username && buddy.isFriend();
    });
    // An answer that says nothing of what the device is changes nothing.
    if (!contact || capabilities.identities.isEmpty())
        return;
    QList<MessagingRobot> robots = m_client->robots();
    const auto known = std::find_if(robots.begin(), robots.end(),
                                    [&username](const MessagingRobot &robot) { return robot.username == username; });
    const auto bot = std::find_if(capabilities.identities.cbegin(), capabilities.identities.cend(), isBot);
    if (bot == capabilities.identities.cend()) {
        // A non-bot answer clears the robot's own name and removes its entry, calling keep only if
        // it was listed.
        m_ownNames.remove(username);
        if (known != robots.end()) {
            robots.erase(known);
            m_keep(robots);
        }
        return;
    }
    // The first bot identity's name, with whitespace collapsed and cut to the roster's maximum
    // name length.
    m_ownNames.insert(username, bot->name.simplified().left(XmppRoster::MaxNameLength));
    // The fallback is empty, so the name is the roster's, else the own name just stored.
    const MessagingRobot robot{username, nicknameOf(username, {})};
    if (known == robots.end())
        robots.append(robot);
    else
        *known = robot;
    m_keep(robots);
}

void XmppRobots::rename()
{
    QList<MessagingRobot> robots = m_client->robots();
    for (MessagingRobot &robot : robots)
        robot.nickname = nicknameOf(robot.username, robot.nickname);
    m_keep(robots);
}

void XmppRobots::forget(const QStringList &usernames)
{
    QList<MessagingRobot> robots = m_client->robots();
    const qsizetype removed = robots.removeIf(
        [&usernames](const MessagingRobot &robot) { return usernames.contains(robot.username); });
    if (removed > 0)
        m_keep(robots);
}

QString XmppRobots::nicknameOf(const QString &username, const QString &otherwise) const
{
    const QString rostered = m_roster->rosterName(username);
    if (!rostered.isEmpty())
        return rostered;
    return m_ownNames.value(username, otherwise);
}
