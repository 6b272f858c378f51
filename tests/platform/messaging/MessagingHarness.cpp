/*
 * Supplies the messaging tests with an in-memory `EmbeddedServer`, accounts sharing one password,
 * and `EmbeddedClient`s that each keep their data in a folder of the harness's temporary
 * directory. Asynchronous work is driven by `settle`, which delivers posted events for a fixed
 * number of rounds instead of running an event loop, so `signIn` and `awaitDone` return once their
 * callbacks have run. `EventLog` connects to many `MessagingClient` signals and records each one
 * as a named event with a short argument list. It also keeps full `Message` values for offline,
 * received, sent and attachment signals; tests read the log back by `names()` or `events(name)`.
 */
#include "tests/platform/messaging/MessagingHarness.h"

#include "platform/foundation/AppPaths.h"

#include <QCoreApplication>

MessagingHarness::MessagingHarness()
{
    // Set first, before the server or any client exists, so anything built afterwards that asks
    // `AppPaths` for its root gets the temporary directory.
    AppPaths::setRoot(m_dir.path());
    m_server = std::make_unique<EmbeddedServer>(QStringLiteral(":memory:"));
}

MessagingHarness::~MessagingHarness()
{
    // Delivers whatever is still posted before the members, server included, are destroyed after
    // this body.
    settle();
}

void MessagingHarness::addAccounts(const QStringList &usernames)
{
    // Every account gets the same `Password`, which `signIn` relies on.
    for (const QString &username : usernames)
        m_server->createAccount(username, QLatin1String(Password));
}

std::unique_ptr<EmbeddedClient> MessagingHarness::makeClient(const QString &device)
{
    // The folder is named after `device`, so two clients made with the same name share their
    // stored data.
    return std::make_unique<EmbeddedClient>(m_server.get(), m_dir.filePath(device));
}

bool MessagingHarness::signIn(EmbeddedClient &client, const QString &username)
{
    bool ok = false;
    // The client doubles as the callback's context. If the answer has not arrived by the end of
    // `settle`, `ok` stays `false` and the sign-in counts as failed.
    client.login(username, QLatin1String(Password), &client,
                 [&ok](const MessagingResult<LoginInfo> &result) { ok = result.ok(); });
    settle();
    return ok;
}

void MessagingHarness::settle()
{
    // Each round delivers the events posted so far, including those posted by the previous round's
    // handlers, so a chain of up to 50 hops completes. Nothing here waits for time to pass.
    for (int round = 0; round < 50; ++round)
        QCoreApplication::sendPostedEvents();
}

EventLog::EventLog(MessagingClient *client)
    : m_client(client)
{
    // Every connection uses the log as its context, so the connections end when the log is
    // destroyed.
    const auto record = [this](const QString &name, const QVariantList &args) { note(name, args); };
    connect(client, &MessagingClient::autoLoginStarted, this,
            [record](const LoginInfo &info, const MessagingStatus &error) {
                // A status converts to true only when it holds an error, so 0 stands for success
                // in every recorded error number.
                record(QStringLiteral("autoLoginStarted"), {info.username, error ? error->number() : 0});
            });
    connect(client, &MessagingClient::autoLoginFinished, this,
            [record](const LoginInfo &info, const MessagingStatus &error) {
                record(QStringLiteral("autoLoginFinished"), {info.username, error ? error->number() : 0});
            });
    connect(client, &MessagingClient::loginFinished, this,
            [record](const LoginInfo &info, const MessagingStatus &error) {
                record(QStringLiteral("loginFinished"), {info.username, error ? error->number() : 0});
            });
    connect(client, &MessagingClient::connectionStateChanged, this,
            [record](ConnectionState state) { record(QStringLiteral("connectionStateChanged"), {int(state)}); });
    connect(client, &MessagingClient::reconnected, this, [record] { record(QStringLiteral("reconnected"), {}); });
    connect(client, &MessagingClient::loggedInElsewhere, this,
            [record] { record(QStringLiteral("loggedInElsewhere"), {}); });
    connect(client, &MessagingClient::removedFromServer, this,
            [record] { record(QStringLiteral("removedFromServer"), {}); });
    connect(client, &MessagingClient::conversationListChanged, this,
            [record] { record(QStringLiteral("conversationListChanged"), {}); });
    connect(client, &MessagingClient::unreadCountChanged, this,
            [record] { record(QStringLiteral("unreadCountChanged"), {}); });
    connect(client, &MessagingClient::offlineMessagesReceived, this, [this, record](const QList<Message> &messages) {
        // Appends rather than replaces, so several offline batches add up in `offline`.
        offline += messages;
        record(QStringLiteral("offlineMessagesReceived"), {int(messages.size())});
    });
    connect(client, &MessagingClient::messageReceived, this, [this, record](const Message &message) {
        received.append(message);
        record(QStringLiteral("messageReceived"), {message.messageId, message.conversationId});
    });
    connect(client, &MessagingClient::commandMessageReceived, this, [record](const Message &message) {
        record(QStringLiteral("commandMessageReceived"), {message.bodies.value(0).text});
    });
    connect(client, &MessagingClient::messageSent, this,
            [this, record](const Message &message, const MessagingStatus &error) {
                // Each sent message is kept together with its status, so tests can check a
                // failure's detail.
                sent.append({message, error});
                record(QStringLiteral("messageSent"),
                       {message.messageId, int(message.deliveryState), error ? error->number() : 0});
            });
    connect(client, &MessagingClient::readAckReceived, this, [record](const QString &conversation, const QString &id) {
        record(QStringLiteral("readAckReceived"), {conversation, id});
    });
    connect(client, &MessagingClient::attachmentStateChanged, this,
            [this, record](const Message &message, const MessagingStatus &error) {
                attachments.append(message);
                record(QStringLiteral("attachmentStateChanged"), {message.messageId, error ? error->number() : 0});
            });
    connect(client, &MessagingClient::buddyRequestReceived, this,
            [record](const QString &from, const std::optional<QString> &message) {
                // A missing request message is recorded as an invalid `QVariant`, which stays
                // distinct from an empty string.
                record(QStringLiteral("buddyRequestReceived"), {from, message ? QVariant(*message) : QVariant()});
            });
    connect(client, &MessagingClient::buddyListChanged, this,
            [record](const QList<Buddy> &, const QStringList &changed, bool added) {
                record(QStringLiteral("buddyListChanged"), {changed, added});
            });
    connect(client, &MessagingClient::removedByBuddy, this,
            [record](const QString &user) { record(QStringLiteral("removedByBuddy"), {user}); });
    connect(client, &MessagingClient::buddyRequestAnswered, this, [record](const QString &user, bool accepted) {
        record(QStringLiteral("buddyRequestAnswered"), {user, accepted});
    });
    connect(client, &MessagingClient::blockListChanged, this,
            [record](const QStringList &blocked) { record(QStringLiteral("blockListChanged"), {blocked}); });
    connect(client, &MessagingClient::groupInvitationReceived, this,
            [record](const QString &groupId, const QString &inviter, const QString &message) {
                record(QStringLiteral("groupInvitationReceived"), {groupId, inviter, message});
            });
    connect(client, &MessagingClient::joinedGroupByInvitation, this,
            [record](const MessagingGroup &group, const MessagingStatus &error) {
                // Unlike the other handlers, this one records the error's description, and an
                // empty string on success.
                record(QStringLiteral("joinedGroupByInvitation"),
                       {group.groupId, error ? error->description : QString()});
            });
    connect(client, &MessagingClient::groupInvitationDeclined, this,
            [record](const MessagingGroup &group, const QString &invitee, const QString &reason) {
                record(QStringLiteral("groupInvitationDeclined"), {group.groupId, invitee, reason});
            });
    connect(client, &MessagingClient::joinApplicationReceived, this,
            [record](const QString &groupId, const QString &groupName, const QString &applicant, const QString &reason,
                     const MessagingStatus &) {
                record(QStringLiteral("joinApplicationReceived"), {groupId, groupName, applicant, reason});
            });
    connect(client, &MessagingClient::joinApplicationAnswered, this,
            [record](const QString &groupId, const QString &groupName, bool accepted, const QString &reason) {
                record(QStringLiteral("joinApplicationAnswered"), {groupId, groupName, accepted, reason});
            });
    connect(client, &MessagingClient::leftGroup, this,
            [record](const MessagingGroup &group, LeaveReason reason, const MessagingStatus &) {
                record(QStringLiteral("leftGroup"), {group.groupId, int(reason)});
            });
    connect(client, &MessagingClient::groupUpdated, this,
            [record](const MessagingGroup &group, const MessagingStatus &) {
                record(QStringLiteral("groupUpdated"), {group.groupId, group.occupants});
            });
    connect(client, &MessagingClient::groupListChanged, this,
            [record](const QList<MessagingGroup> &groups, const MessagingStatus &) {
                record(QStringLiteral("groupListChanged"), {int(groups.size())});
            });
    connect(client, &MessagingClient::ignoredGroupsChanged, this,
            [record](const QStringList &ids) { record(QStringLiteral("ignoredGroupsChanged"), {ids}); });
    connect(client, &MessagingClient::chatroomInvitationReceived, this,
            [record](const QString &room, const QString &inviter, const QString &) {
                record(QStringLiteral("chatroomInvitationReceived"), {room, inviter});
            });
    connect(client, &MessagingClient::leftChatroom, this, [record](const MessagingChatroom &room, LeaveReason reason) {
        record(QStringLiteral("leftChatroom"), {room.chatroomId, int(reason)});
    });
    connect(client, &MessagingClient::chatroomMemberJoined, this,
            [record](const MessagingChatroom &room, const QString &user) {
                record(QStringLiteral("chatroomMemberJoined"), {room.chatroomId, user});
            });
    connect(client, &MessagingClient::chatroomMemberLeft, this,
            [record](const MessagingChatroom &room, const QString &user) {
                record(QStringLiteral("chatroomMemberLeft"), {room.chatroomId, user});
            });
    connect(client, &MessagingClient::callStatusChanged, this,
            [record](const CallSession &session, CallReason reason, const MessagingStatus &) {
                record(QStringLiteral("callStatusChanged"),
                       {session.sessionId, int(session.status), int(reason), int(session.connectType)});
            });
}

// Names come back in the order the signals arrived, with repeats kept.
QStringList EventLog::names() const
{
    QStringList list;
    for (const Event &event : m_events)
        list.append(event.name);
    return list;
}

// Returns matching events in arrival order, or an empty list when none match.
QList<EventLog::Event> EventLog::events(const QString &name) const
{
    QList<Event> list;
    for (const Event &event : m_events) {
        if (event.name == name)
            list.append(event);
    }
    return list;
}

MessagingStatus EventLog::awaitDone(const std::function<void(QObject *, MessagingClient::Done)> &call)
{
    // Starts as a General "no answer" error, so a call whose completion never runs within `settle`
    // reads as a failure, not a success.
    MessagingStatus outcome = MessagingError{MessagingErrorCode::General, QStringLiteral("no answer")};
    call(m_client, [this, &outcome](const MessagingStatus &error) {
        outcome = error;
        // Logging "completion" lets tests see where the completion falls among the signals
        // recorded around it.
        note(QStringLiteral("completion"));
    });
    MessagingHarness::settle();
    return outcome;
}
