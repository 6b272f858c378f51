/*
 * Implements the messaging client in-process against an EmbeddedServer; when none is given it uses
 * the shared one. Local state lives in the stored-client base, which holds the message store and
 * the session settings. Login or resume opens the account and saves the user and token, then
 * connectSession attaches to the server and copies the block list, robots and, optionally, the
 * roster. Most requests first check unavailable() or unavailableFor(), call the server
 * synchronously, update the local copies, and report through complete() or through answer(), which
 * the server may defer. The server pushes envelopes into receive(), which updates the store,
 * queues signals with later(), and finally tells the server which waiting rows it took.
 */
#include "platform/messaging/EmbeddedClient.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/messaging/AttachmentFiles.h"
#include "platform/messaging/EmbeddedServer.h"
#include "platform/messaging/MessageStore.h"

#include <QFileInfo>
#include <QJsonArray>

namespace {
// Session key for the server's login token. login writes it, resumeSession needs it together with
// the last user, and logoff removes it.
const QString kToken = QStringLiteral("token");

// Any value that is not an object, such as a missing key or null, counts as success. Otherwise the
// object's integer code is cast to the error code and paired with its description.
MessagingStatus errorFrom(const QJsonValue &value)
{
    if (!value.isObject())
        return {};
    const QJsonObject error = value.toObject();
    return MessagingError{MessagingErrorCode(error.value(QStringLiteral("code")).toInt()),
                          error.value(QStringLiteral("description")).toString()};
}
} // namespace

// A null server falls back to the shared one, so m_server is non-null here unless shared() itself
// returns null.
EmbeddedClient::EmbeddedClient(EmbeddedServer *server, const QString &storePath, QObject *parent)
    : StoredMessagingClient(storePath, parent)
    , m_server(server ? server : EmbeddedServer::shared())
{
}

EmbeddedClient::~EmbeddedClient()
{
    // Detaching is keyed by the user name, so it happens only while an account is open.
    if (m_server && !username().isEmpty())
        m_server->detach(username(), this);
}

// --- delivery of answers and signals

template<typename T>
void EmbeddedClient::answer(const QString &operation, QObject *context, const Then<T> &completion,
                            const MessagingResult<T> &result)
{
    // The server may hold the answer back. The deferred copy keeps only a guarded pointer to this
    // client, so an answer that fires after the client is destroyed is dropped. The completion is
    // bound to its context through heldBy, which is why the deferred call passes a null context.
    // When deferAnswer returns false, or there is no server, the answer is delivered right away.
    const QPointer<EmbeddedClient> self(this);
    const auto deferred = [self, held = heldBy(context, completion), result] {
        if (self)
            self->complete(nullptr, held, result);
    };
    if (!m_server || !m_server->deferAnswer(operation, deferred))
        complete(context, completion, result);
}

void EmbeddedClient::answer(const QString &operation, QObject *context, const Done &completion,
                            const MessagingStatus &status)
{
    // Same deferral as the value form above, for completions that carry only a status.
    const QPointer<EmbeddedClient> self(this);
    const auto deferred = [self, held = heldBy(context, completion), status] {
        if (self)
            self->complete(nullptr, held, status);
    };
    if (!m_server || !m_server->deferAnswer(operation, deferred))
        complete(context, completion, status);
}

// Connection problems come first. Only once they pass is the server asked for a failure set up for
// this operation's name, and by then m_server is known to be non-null.
MessagingStatus EmbeddedClient::unavailableFor(const QString &operation) const
{
    if (MessagingStatus error = unavailable())
        return error;
    return m_server->injectedFailure(operation);
}

MessagingStatus EmbeddedClient::unavailable() const
{
    // The order matters: a member without an open account or store gets NotLoggedIn even when the
    // server is also missing.
    if (username().isEmpty() || !store())
        return messagingFailure(MessagingErrorCode::NotLoggedIn, QStringLiteral("not logged in"));
    // Connected is not enough on its own; the server must also still list this client as attached
    // for the user. After a detach, requests therefore fail with Network.
    if (!m_server || m_connection != ConnectionState::Connected || !m_server->isAttached(username(), this))
        return messagingFailure(MessagingErrorCode::Network, QStringLiteral("not connected to the server"));
    return {};
}

// --- account and connection

void EmbeddedClient::configure(const ServerConfig &config)
{
    // Only a change to the app key, the REST host, the IM host or the IM port counts, and only
    // while logged in. Other settings, such as auto-fetching the buddy list, replace the stored
    // config silently.
    const bool changed =
        !username().isEmpty() && (config.appKey != m_config.appKey || config.restHost != m_config.restHost ||
                                  config.imHost != m_config.imHost || config.imPort != m_config.imPort);
    m_config = config;
    if (changed)
        later([this] { Q_EMIT serviceConfigurationChanged(); });
}

ServerConfig EmbeddedClient::configuration() const
{
    return m_config;
}

void EmbeddedClient::provisionAccount(const QString &username, const QString &password, QObject *context,
                                      Done completion)
{
    // Without a server this fails with Network, and the failure still goes through answer() like a
    // server result.
    const MessagingStatus status = m_server ? m_server->provisionAccount(username, password)
                                            : messagingFailure(MessagingErrorCode::Network, QStringLiteral("no server"));
    answer(QStringLiteral("provisionAccount"), context, completion, status);
}

void EmbeddedClient::endSession()
{
    // The detach needs the user name, so it runs before the account is closed.
    if (m_server && !username().isEmpty())
        m_server->detach(username(), this);
    m_connection = ConnectionState::Disconnected;
    closeAccount();
}

// Joins the server with the open account and brings the lists up to date.
void EmbeddedClient::connectSession()
{
    // Expects an open account and a non-null server; login and resumeSession call it only after
    // the server accepted the member. The signals are queued with later(), but the block list,
    // robots and roster are copied synchronously, so they are already in place when the queued
    // signals reach listeners.
    m_connection = ConnectionState::Connected;
    m_server->attach(username(), this);
    later([this] {
        Q_EMIT connectionStateChanged(ConnectionState::Connected);
        Q_EMIT conversationListChanged();
        if (hasPushToken())
            Q_EMIT pushBindingFinished({});
    });
    setBlockedLocally(m_server->blockedUsers(username()));
    // Known from the start, so every screen names a robot and opens its chat.
    setRobotsLocally(m_server->robots());
    if (m_config.autoFetchBuddyList)
        applyRoster(m_server->roster(username()));
}

void EmbeddedClient::login(const QString &username, const QString &password, QObject *context,
                           Then<LoginInfo> completion)
{
    // A missing server is reported as a Network failure in the same shape as a refused login.
    MessagingResult<QString> token =
        m_server
            ? m_server->login(username, password)
            : MessagingResult<QString>{{}, messagingFailure(MessagingErrorCode::Network, QStringLiteral("no server"))};
    // On failure no account is touched: the completion gets the error now and loginFinished
    // follows later.
    if (!token.ok()) {
        complete(context, completion, MessagingResult<LoginInfo>{{}, token.error});
        later([this, error = token.error] { Q_EMIT loginFinished({}, error); });
        return;
    }
    // Logging in while another account is open ends that session first, so the old user is
    // detached from the server before the new account opens.
    if (!this->username().isEmpty())
        endSession();
    openAccount(username);
    // Saving the user and token lets resumeSession later restore this session without the
    // password.
    session()->setObject(username, lastUserKey());
    session()->setObject(token.value, kToken);
    session()->synchronize();
    const LoginInfo info{username};
    // The completion and loginFinished carry the info before connectSession runs, while its own
    // signals arrive through later().
    complete(context, completion, MessagingResult<LoginInfo>{info, {}});
    later([this, info] { Q_EMIT loginFinished(info, {}); });
    connectSession();
}

void EmbeddedClient::resumeSession()
{
    // Runs only when auto-login is on and no account is open yet, so a second call during a
    // session does nothing.
    if (!isAutoLoginEnabled() || !username().isEmpty())
        return;
    const QString username = session()->stringForKey(lastUserKey());
    const QString token = session()->stringForKey(kToken);
    const LoginInfo info{username};
    // Without both a saved user and a saved token there is nothing to resume. Auto-login is
    // switched off so the next start does not try again.
    if (username.isEmpty() || token.isEmpty()) {
        setAutoLoginEnabled(false);
        const MessagingStatus error =
            messagingFailure(MessagingErrorCode::AuthenticationFailed, QStringLiteral("no stored session"));
        later([this, info, error] { Q_EMIT autoLoginFinished(info, error); });
        return;
    }
    // Local data first, so the screens have something to show while the session resumes.
    openAccount(username);
    later([this, info] { Q_EMIT autoLoginStarted(info, {}); });
    const MessagingStatus error = m_server ? m_server->resume(username, token)
                                           : messagingFailure(MessagingErrorCode::Network, QStringLiteral("no server"));
    // On any error the opened account is closed again. Only AuthenticationFailed turns auto-login
    // off; a Network failure keeps it on, so a later start retries.
    if (error) {
        endSession();
        if (error->code == MessagingErrorCode::AuthenticationFailed)
            setAutoLoginEnabled(false);
        later([this, info, error] { Q_EMIT autoLoginFinished(info, error); });
        return;
    }
    later([this, info] { Q_EMIT autoLoginFinished(info, {}); });
    connectSession();
}

// The boolean parameter is ignored. A server-injected failure for "logoff" leaves the session
// fully intact.
void EmbeddedClient::logoff(bool, QObject *context, Done completion)
{
    if (username().isEmpty()) {
        complete(context, completion,
                 messagingFailure(MessagingErrorCode::NotLoggedIn, QStringLiteral("not logged in")));
        return;
    }
    if (MessagingStatus failure = m_server ? m_server->injectedFailure(QStringLiteral("logoff")) : MessagingStatus()) {
        complete(context, completion, failure);
        return;
    }
    endSession();
    // Only the token is removed. The last user name stays in the session, but resumeSession still
    // refuses because it needs both values.
    session()->removeObjectForKey(kToken);
    setAutoLoginEnabled(false);
    complete(context, completion, MessagingStatus());
}

ConnectionState EmbeddedClient::connectionState() const
{
    return m_connection;
}

void EmbeddedClient::setApplicationActive(bool)
{
    // In-process there is no socket to suspend.
}

QString EmbeddedClient::version() const
{
    return QStringLiteral("Velmora embedded messaging 1.0");
}

// --- push options

void EmbeddedClient::setGroupPushIgnored(const QString &groupId, bool ignored, QObject *context, Done completion)
{
    // Removing first and then appending keeps each group id in the list at most once. For example,
    // ignoring an already ignored group leaves a single entry.
    const QString operation = QStringLiteral("setGroupPushIgnored");
    if (MessagingStatus error = unavailableFor(operation)) {
        answer(operation, context, completion, error);
        return;
    }
    QStringList ids = ignoredGroupIds();
    ids.removeAll(groupId);
    if (ignored)
        ids.append(groupId);
    answer(operation, context, completion, MessagingStatus());
    storeIgnoredGroups(ids);
}

// --- messages

Message EmbeddedClient::send(const Message &message)
{
    return submit(message);
}

Message EmbeddedClient::resend(const Message &message)
{
    // Prefers the stored copy of the message, with its current bodies and states, over the
    // caller's copy. The caller's copy is used when there is no store or the id is unknown.
    const std::optional<Message> stored = store() ? store()->message(message.messageId) : std::nullopt;
    return submit(stored.value_or(message));
}

Message EmbeddedClient::submit(Message message)
{
    // The connection problem is found first and passed to makeOutgoing together with the message.
    MessagingStatus problem = unavailable();
    makeOutgoing(message, problem);
    // Uploads only bodies that have an attachment and no remote path yet. After the first problem
    // the remaining bodies are skipped, so that problem is the one stored with the message.
    for (MessageBody &body : message.bodies) {
        if (!problem && body.hasAttachment() && body.remotePath.isEmpty())
            problem = m_server->upload(body);
    }
    // The server receives the message only when storeOutgoing returns true. The returned copy
    // carries every change made to the message here.
    if (storeOutgoing(message, problem))
        m_server->send(username(), message);
    return message;
}

void EmbeddedClient::sendReadAck(const Message &message)
{
    // Only incoming one-to-one messages get a read acknowledgement, and only while connected.
    // Group, room and the member's own messages are ignored without any signal.
    if (message.isOutgoing || message.chatType != ChatType::Single || unavailable())
        return;
    m_server->readAck(username(), message.messageId);
    if (std::optional<Message> stored = store()->message(message.messageId)) {
        stored->isReadAcked = true;
        store()->updateMessage(*stored);
    }
}

// Fetches the thumbnails (or, with `thumbnails` false, the files) of the message's bodies.
MessagingStatus EmbeddedClient::download(Message &message, bool thumbnails)
{
    // Holds the last failure. A failed body does not stop the others, so some files can succeed
    // while the result still reports FileUnavailable.
    MessagingStatus result;
    for (MessageBody &body : message.bodies) {
        if (!body.hasAttachment())
            continue;
        const QString remote = thumbnails ? body.thumbnailRemotePath : body.remotePath;
        if (remote.isEmpty())
            continue;
        // References select either the thumbnail fields or the file fields, so the code below
        // updates the right state and path for either mode.
        DownloadState &state = thumbnails ? body.thumbnailState : body.state;
        QString &local = thumbnails ? body.thumbnailLocalPath : body.localPath;
        // A body counts as done only if its state is Succeeded and its file still exists. A
        // deleted file is fetched again.
        if (state == DownloadState::Succeeded && QFileInfo::exists(local))
            continue;
        const std::optional<QByteArray> data = m_server ? m_server->blob(remote) : std::nullopt;
        // Each download gets a fresh local path from AttachmentFiles instead of a name taken from
        // the message.
        const QString path = AttachmentFiles::newPath(store()->filesPath(), body, thumbnails);
        if (!data || !AttachmentFiles::write(path, *data)) {
            state = DownloadState::Failed;
            result = messagingFailure(MessagingErrorCode::FileUnavailable, QStringLiteral("attachment unavailable"));
            continue;
        }
        local = path;
        state = DownloadState::Succeeded;
    }
    // The message is written back even when nothing changed. Callers must have checked that a
    // store exists, since it is used without a null check.
    store()->updateMessage(message);
    return result;
}

// Received thumbnails and voice files come without being asked for.
void EmbeddedClient::fetchOnArrival(const QString &messageId)
{
    if (!store())
        return;
    std::optional<Message> stored = store()->message(messageId);
    if (!stored || stored->bodies.isEmpty())
        return;
    const BodyKind kind = stored->kind();
    // Voice messages fetch the audio file itself; every other kind fetches only thumbnails. The
    // signal is emitted directly rather than through later().
    const MessagingStatus error = download(*stored, kind != BodyKind::Voice);
    Q_EMIT attachmentStateChanged(*stored, error);
}

void EmbeddedClient::fetchThumbnail(const Message &message, QObject *context, Then<Message> completion)
{
    fetchStored(message, true, context, std::move(completion));
}

void EmbeddedClient::fetchAttachment(const Message &message, QObject *context, Then<Message> completion)
{
    fetchStored(message, false, context, std::move(completion));
}

void EmbeddedClient::fetchStored(const Message &message, bool thumbnail, QObject *context, Then<Message> completion)
{
    // A message is looked up only while connected. When the lookup finds nothing, the error is the
    // connection problem if there is one, else NotFound, and the caller's own message is returned.
    std::optional<Message> stored = unavailable() ? std::nullopt : store()->message(message.messageId);
    if (!stored) {
        complete(context, completion,
                 MessagingResult<Message>{message,
                                          unavailable().value_or(MessagingError{MessagingErrorCode::NotFound,
                                                                                QStringLiteral("message not found")})});
        return;
    }
    const QString operation = thumbnail ? QStringLiteral("fetchThumbnail") : QStringLiteral("fetchAttachment");
    // A server-injected failure for this operation returns the stored message unchanged, without
    // downloading.
    if (MessagingStatus failure = m_server ? m_server->injectedFailure(operation) : MessagingStatus()) {
        complete(context, completion, MessagingResult<Message>{*stored, failure});
        return;
    }
    const MessagingStatus error = download(*stored, thumbnail);
    complete(context, completion, MessagingResult<Message>{*stored, error});
    // The completion gets the updated message first; listeners hear of the new attachment state
    // afterwards, through later().
    later([this, updated = *stored, error] { Q_EMIT attachmentStateChanged(updated, error); });
}

// --- buddies, block list, robots

void EmbeddedClient::fetchBuddies(QObject *context, Then<QList<Buddy>> completion)
{
    // On failure the local buddy list is returned with the error. Only the connection is checked
    // here, with no injected failure.
    if (MessagingStatus error = unavailable()) {
        complete(context, completion, MessagingResult<QList<Buddy>>{buddies(), error});
        return;
    }
    const QList<Buddy> roster = m_server->roster(username());
    // The completion sees the server's roster before applyRoster copies it locally.
    complete(context, completion, MessagingResult<QList<Buddy>>{roster, {}});
    applyRoster(roster);
}

void EmbeddedClient::fetchBlockedUsers(QObject *context, Then<QStringList> completion)
{
    // On failure the local block list is returned together with the error.
    if (MessagingStatus error = unavailableFor(QStringLiteral("fetchBlockedUsers"))) {
        complete(context, completion, MessagingResult<QStringList>{blockedUsers(), error});
        return;
    }
    const QStringList blocked = m_server->blockedUsers(username());
    complete(context, completion, MessagingResult<QStringList>{blocked, {}});
    setBlockedLocally(blocked);
}

void EmbeddedClient::addBuddy(const QString &username, const QString &message, QObject *context, Done completion)
{
    MessagingStatus error = unavailable();
    // After a successful request the whole roster is read again, so a new pending request shows up
    // in the local list.
    if (!error)
        error = m_server->requestBuddy(this->username(), username, message);
    complete(context, completion, error);
    if (!error)
        applyRoster(m_server->roster(this->username()));
}

void EmbeddedClient::removeBuddy(const QString &username, QObject *context, Done completion)
{
    MessagingStatus error = unavailable();
    if (!error)
        error = m_server->removeBuddy(this->username(), username);
    complete(context, completion, error);
    if (!error)
        applyRoster(m_server->roster(this->username()));
}

void EmbeddedClient::answerBuddyRequest(const QString &username, bool accept, QObject *context, Done completion)
{
    MessagingStatus error = unavailable();
    if (!error)
        error = m_server->answerBuddyRequest(this->username(), username, accept);
    // Unlike addBuddy and removeBuddy, this answer can be deferred by the server.
    answer(QStringLiteral("answerBuddyRequest"), context, completion, error);
    if (!error)
        applyRoster(m_server->roster(this->username()));
}

void EmbeddedClient::setBlocked(const QString &username, bool blocked, QObject *context, Done completion)
{
    MessagingStatus error = unavailable();
    if (!error)
        error = m_server->setBlocked(this->username(), username, blocked);
    complete(context, completion, error);
    // The full block list is read back from the server rather than edited locally.
    if (!error)
        setBlockedLocally(m_server->blockedUsers(this->username()));
}

void EmbeddedClient::fetchRobots(QObject *context, Then<QList<MessagingRobot>> completion)
{
    if (MessagingStatus error = unavailable()) {
        complete(context, completion, MessagingResult<QList<MessagingRobot>>{{}, error});
        return;
    }
    const QList<MessagingRobot> list = m_server->robots();
    // The robots are stored locally before the completion runs, so the completion already finds
    // them there.
    setRobotsLocally(list);
    complete(context, completion, MessagingResult<QList<MessagingRobot>>{list, {}});
}

// --- groups

void EmbeddedClient::fetchMyGroups(QObject *context, Then<QList<MessagingGroup>> completion)
{
    const QString operation = QStringLiteral("fetchMyGroups");
    // On failure the local groups are returned with the error.
    if (MessagingStatus error = unavailableFor(operation)) {
        answer(operation, context, completion, MessagingResult<QList<MessagingGroup>>{groups(), error});
        return;
    }
    // The local group list is replaced with the server's list, and the reply and the signal both
    // use the list read back afterwards.
    setGroupsLocally(m_server->groupsOf(username()));
    const QList<MessagingGroup> list = groups();
    answer(operation, context, completion, MessagingResult<QList<MessagingGroup>>{list, {}});
    later([this, list] { Q_EMIT groupListChanged(list, {}); });
}

void EmbeddedClient::fetchGroup(const QString &groupId, QObject *context, Then<MessagingGroup> completion)
{
    const QString operation = QStringLiteral("fetchGroup");
    // The result starts as a group with just the id, so a failure still tells the caller which
    // group it was.
    MessagingResult<MessagingGroup> result{MessagingGroup::withId(groupId), unavailableFor(operation)};
    if (!result.error)
        result = m_server->group(username(), groupId);
    if (result.ok()) {
        // The push flag is local: it is true unless the member chose to ignore this group.
        result.value.isPushNotificationEnabled = !ignoredGroupIds().contains(groupId);
        // Only groups the member belongs to are kept locally, so looking at another group does not
        // add it to the member's list.
        if (result.value.occupants.contains(username()))
            keepGroup(result.value);
    }
    answer(operation, context, completion, result);
}

void EmbeddedClient::createGroup(const GroupDraft &draft, QObject *context, Then<MessagingGroup> completion)
{
    MessagingResult<MessagingGroup> result{{}, unavailable()};
    if (!result.error)
        result = m_server->createGroup(username(), draft);
    if (result.ok())
        keepGroup(result.value);
    answer(QStringLiteral("createGroup"), context, completion, result);
    if (result.ok())
        later([this, list = groups()] { Q_EMIT groupListChanged(list, {}); });
}

void EmbeddedClient::changeOccupants(const QString &groupId, OccupantChange change, const QStringList &usernames,
                                     const QString &welcomeMessage, QObject *context, Then<MessagingGroup> completion)
{
    MessagingResult<MessagingGroup> result{MessagingGroup::withId(groupId), unavailable()};
    if (!result.error) {
        // Remove and Ban use the same server call; the last argument decides whether removed users
        // are also banned.
        switch (change) {
        case OccupantChange::Add:
            result = m_server->addOccupants(username(), groupId, usernames, welcomeMessage);
            break;
        case OccupantChange::Remove:
            result = m_server->removeOccupants(username(), groupId, usernames, false);
            break;
        case OccupantChange::Ban:
            result = m_server->removeOccupants(username(), groupId, usernames, true);
            break;
        case OccupantChange::Unban:
            result = m_server->unbanOccupants(username(), groupId, usernames);
            break;
        }
    }
    if (result.ok()) {
        result.value.isPushNotificationEnabled = !ignoredGroupIds().contains(groupId);
        keepGroup(result.value);
    }
    answer(QStringLiteral("changeOccupants"), context, completion, result);
}

void EmbeddedClient::fetchGroupBans(const QString &groupId, QObject *context, Then<MessagingGroup> completion)
{
    const QString operation = QStringLiteral("fetchGroupBans");
    MessagingResult<MessagingGroup> result{MessagingGroup::withId(groupId), unavailableFor(operation)};
    if (!result.error)
        result = m_server->group(username(), groupId);
    // Only the owner may see the bans. This is checked here after the group is read, so anyone
    // else gets NotAllowed and nothing is kept.
    if (result.ok() && result.value.owner != username())
        result.error = messagingFailure(MessagingErrorCode::NotAllowed, QStringLiteral("only the owner sees the bans"));
    if (result.ok()) {
        result.value.isPushNotificationEnabled = !ignoredGroupIds().contains(groupId);
        keepGroup(result.value);
    }
    answer(operation, context, completion, result);
}

void EmbeddedClient::setGroupSubject(const QString &groupId, const QString &subject, QObject *context,
                                     Then<MessagingGroup> completion)
{
    const QString operation = QStringLiteral("setGroupSubject");
    MessagingResult<MessagingGroup> result{MessagingGroup::withId(groupId), unavailableFor(operation)};
    if (!result.error)
        result = m_server->setGroupSubject(username(), groupId, subject);
    if (result.ok()) {
        result.value.isPushNotificationEnabled = !ignoredGroupIds().contains(groupId);
        keepGroup(result.value);
    }
    answer(operation, context, completion, result);
    if (result.ok())
        later([this, group = result.value] { Q_EMIT groupUpdated(group, {}); });
}

void EmbeddedClient::leaveGroup(const QString &groupId, bool destroy, QObject *context, Done completion)
{
    MessagingStatus error = unavailable();
    if (!error)
        error = m_server->leaveGroup(username(), groupId, destroy);
    // The destroy flag goes to the server unchanged. The local group is dropped only after the
    // server agrees.
    answer(QStringLiteral("leaveGroup"), context, completion, error);
    if (error)
        return;
    dropGroup(groupId);
    later([this, list = groups()] { Q_EMIT groupListChanged(list, {}); });
}

void EmbeddedClient::setGroupBlocked(const QString &groupId, bool blocked, QObject *context, Done completion)
{
    MessagingResult<MessagingGroup> result{{}, unavailable()};
    if (!result.error)
        result = m_server->setGroupBlocked(username(), groupId, blocked);
    if (result.ok())
        keepGroup(result.value);
    // Only the status reaches the caller. On success the group returned by the server replaces the
    // local copy.
    answer(QStringLiteral("setGroupBlocked"), context, completion, result.error);
}

void EmbeddedClient::answerJoinApplication(const QString &groupId, const QString &applicant, bool accept,
                                           const QString &reason, QObject *context, Done completion)
{
    MessagingStatus error = unavailable();
    if (!error)
        error = m_server->answerJoinApplication(username(), groupId, applicant, accept, reason);
    // After accepting an applicant, the group is read again so the local copy includes the new
    // member.
    if (!error && accept)
        keepGroup(m_server->group(username(), groupId).value);
    complete(context, completion, error);
}

void EmbeddedClient::declineGroupInvitation(const QString &groupId, const QString &inviter, const QString &reason,
                                            QObject *context, Done completion)
{
    MessagingStatus error = unavailable();
    if (!error)
        error = m_server->declineGroupInvitation(username(), groupId, inviter, reason);
    complete(context, completion, error);
    if (error)
        return;
    // Drops the group that receive() kept when the invitation arrived.
    dropGroup(groupId);
    later([this, list = groups()] { Q_EMIT groupListChanged(list, {}); });
}

void EmbeddedClient::fetchPublicGroups(const QString &cursor, int pageSize, QObject *context,
                                       Then<GroupPage> completion)
{
    const QString operation = QStringLiteral("fetchPublicGroups");
    MessagingResult<GroupPage> result{{}, unavailableFor(operation)};
    if (!result.error)
        result = m_server->publicGroups(cursor, pageSize);
    answer(operation, context, completion, result);
}

void EmbeddedClient::findPublicGroup(const QString &groupId, QObject *context, Then<MessagingGroup> completion)
{
    const QString operation = QStringLiteral("findPublicGroup");
    MessagingResult<MessagingGroup> result{MessagingGroup::withId(groupId), unavailableFor(operation)};
    if (!result.error)
        result = m_server->group(username(), groupId);
    // A group that exists but is not public is reported as NotFound, the same as a missing group.
    if (result.ok() && !result.value.isPublic)
        result = {MessagingGroup::withId(groupId),
                  messagingFailure(MessagingErrorCode::NotFound, QStringLiteral("group not found"))};
    answer(operation, context, completion, result);
}

void EmbeddedClient::joinPublicGroup(const QString &groupId, QObject *context, Then<MessagingGroup> completion)
{
    MessagingResult<MessagingGroup> result{MessagingGroup::withId(groupId), unavailable()};
    if (!result.error)
        result = m_server->joinPublicGroup(username(), groupId);
    if (result.ok())
        keepGroup(result.value);
    answer(QStringLiteral("joinPublicGroup"), context, completion, result);
    if (result.ok())
        later([this, list = groups()] { Q_EMIT groupListChanged(list, {}); });
}

void EmbeddedClient::applyToGroup(const QString &groupId, const QString &message, QObject *context, Done completion)
{
    MessagingStatus error = unavailable();
    if (!error)
        error = m_server->applyToGroup(username(), groupId, message);
    answer(QStringLiteral("applyToGroup"), context, completion, error);
}

// --- chatrooms

void EmbeddedClient::fetchChatrooms(QObject *context, Then<QList<MessagingChatroom>> completion)
{
    const QString operation = QStringLiteral("fetchChatrooms");
    MessagingResult<QList<MessagingChatroom>> result{{}, unavailableFor(operation)};
    if (!result.error)
        result.value = m_server->chatrooms();
    answer(operation, context, completion, result);
}

void EmbeddedClient::fetchChatroom(const QString &chatroomId, QObject *context, Then<MessagingChatroom> completion)
{
    const QString operation = QStringLiteral("fetchChatroom");
    MessagingResult<MessagingChatroom> result{MessagingChatroom::withId(chatroomId), unavailableFor(operation)};
    if (!result.error)
        result = m_server->chatroom(chatroomId);
    answer(operation, context, completion, result);
}

void EmbeddedClient::joinChatroom(const QString &chatroomId, QObject *context, Then<MessagingChatroom> completion)
{
    MessagingResult<MessagingChatroom> result{MessagingChatroom::withId(chatroomId), unavailable()};
    if (!result.error)
        result = m_server->joinChatroom(username(), chatroomId);
    answer(QStringLiteral("joinChatroom"), context, completion, result);
}

void EmbeddedClient::leaveChatroom(const QString &chatroomId, QObject *context, Done completion)
{
    MessagingStatus error = unavailable();
    if (!error)
        error = m_server->leaveChatroom(username(), chatroomId);
    complete(context, completion, error);
}

// --- calls

void EmbeddedClient::startCall(const QString &username, CallType type, int timeoutSeconds, QObject *context,
                               Then<CallSession> completion)
{
    MessagingResult<CallSession> result{{}, unavailable()};
    if (!result.error)
        result = m_server->startCall(this->username(), username, type, timeoutSeconds);
    complete(context, completion, result);
}

void EmbeddedClient::answerCall(const QString &sessionId)
{
    // Fails without any report when not connected.
    if (!unavailable())
        m_server->answerCall(username(), sessionId);
}

MessagingStatus EmbeddedClient::endCall(const QString &sessionId, CallReason reason)
{
    if (MessagingStatus error = unavailable())
        return error;
    return m_server->endCall(username(), sessionId, reason);
}

// None of the media methods here do any work, because no media runs in-process.
void EmbeddedClient::setCallMuted(const QString &, bool)
{
    // No media runs in-process.
}

void EmbeddedClient::setRemoteVideoSink(const QString &, QVideoSink *, QSize)
{
}

// Returns false: there is no local video to show.
bool EmbeddedClient::setLocalVideoSink(const QString &, QVideoSink *, QSize)
{
    return false;
}

void EmbeddedClient::pushLocalVideoFrame(const QString &sessionId, const QByteArray &i420, int width, int height)
{
    // Counts the frames pushed and keeps only the last one with its session and size; each push
    // replaces the previous frame.
    ++m_localVideoFrames;
    m_lastLocalVideoFrame = {sessionId, i420, width, height};
}

CallStats EmbeddedClient::callStats(const QString &) const
{
    // All-zero statistics, since no media runs in-process.
    return {};
}

// --- envelopes from the server

void EmbeddedClient::receive(const QJsonObject &envelope)
{
    const QString type = envelope.value(QStringLiteral("type")).toString();
    const auto text = [&envelope](const char *key) { return envelope.value(QLatin1String(key)).toString(); };
    const auto groupIn = [&envelope, this] {
        MessagingGroup group = MessagingGroup::fromJson(envelope.value(QStringLiteral("group")).toObject());
        group.isPushNotificationEnabled = !ignoredGroupIds().contains(group.groupId);
        return group;
    };
    const auto roomIn = [&envelope] {
        return MessagingChatroom::fromJson(envelope.value(QStringLiteral("room")).toObject());
    };

    // The session-level envelopes are handled before the store check, so they still work when no
    // store is open.
    if (type == QLatin1String("loggedInElsewhere") || type == QLatin1String("removedFromServer")) {
        // The state is set to Disconnected at once. The signals follow later:
        // connectionStateChanged first, then the signal for the reason.
        m_connection = ConnectionState::Disconnected;
        const bool elsewhere = type == QLatin1String("loggedInElsewhere");
        later([this, elsewhere] {
            Q_EMIT connectionStateChanged(ConnectionState::Disconnected);
            if (elsewhere)
                Q_EMIT loggedInElsewhere();
            else
                Q_EMIT removedFromServer();
        });
        return;
    }
    if (type == QLatin1String("connection")) {
        const bool connected = envelope.value(QStringLiteral("connected")).toBool();
        m_connection = connected ? ConnectionState::Connected : ConnectionState::Disconnected;
        // When connected, listeners hear reconnecting, then the new state, then reconnected. When
        // disconnected, they hear only the state change.
        later([this, connected] {
            if (connected)
                Q_EMIT reconnecting();
            Q_EMIT connectionStateChanged(connected ? ConnectionState::Connected : ConnectionState::Disconnected);
            if (connected)
                Q_EMIT reconnected({});
        });
        return;
    }
    if (!store())
        return;

    // What waited for the member in the server's store (its rows) is taken there once it is kept
    // here and the screens were told: a stop before that has it come again, which the store
    // keeps once by its id.
    const QJsonArray rows = envelope.value(QStringLiteral("rows")).toArray();
    // Rows of the server's waiting store that this envelope has finished with; they are handed
    // back at the end.
    QList<qint64> taken;
    if (type == QLatin1String("message")) {
        receiveMessages({Message::fromJson(envelope.value(QStringLiteral("message")).toObject())}, false);
    } else if (type == QLatin1String("offline")) {
        QList<Message> messages;
        for (const QJsonValue &value : envelope.value(QStringLiteral("messages")).toArray())
            messages.append(Message::fromJson(value.toObject()));
        receiveMessages(messages, true);
        // Messages and rows are paired by index, and only as many pairs as the shorter list holds
        // are checked. A row is taken only when its message is a command or the store reports that
        // the message arrived. Other rows stay waiting and come again.
        for (qsizetype i = 0; i < messages.size() && i < rows.size(); ++i) {
            // Commands are never kept.
            const Message kept = incoming(messages.at(i));
            if (kept.kind() == BodyKind::Command ||
                store()->arrival(kept.conversationId, kept.from, messages.at(i).messageId))
                taken.append(rows.at(i).toInteger());
        }
    } else if (type == QLatin1String("sent")) {
        // An unknown id returns at once, and the envelope's rows are not taken.
        std::optional<Message> stored = store()->message(text("id"));
        if (!stored)
            return;
        const MessagingStatus error = errorFrom(envelope.value(QStringLiteral("error")));
        // The error object decides the delivery state: if it is missing or not an object, the
        // message counts as Delivered.
        stored->deliveryState = error ? DeliveryState::Failed : DeliveryState::Delivered;
        store()->updateMessage(*stored);
        later([this, message = *stored, error] { Q_EMIT messageSent(message, error); });
    } else if (type == QLatin1String("readAck")) {
        std::optional<Message> stored = store()->message(text("id"));
        // Only the partner the message went to can acknowledge it.
        if (!stored || !stored->isOutgoing || stored->conversationId != text("conversation"))
            return;
        stored->isReadAcked = true;
        store()->updateMessage(*stored);
        later([this, conversation = stored->conversationId, id = stored->messageId] {
            Q_EMIT readAckReceived(conversation, id);
        });
    } else if (type == QLatin1String("buddyRequest")) {
        // A missing message stays empty, which is distinct from an empty text the sender included.
        std::optional<QString> message;
        if (envelope.contains(QStringLiteral("message")))
            message = text("message");
        later([this, from = text("from"), message] { Q_EMIT buddyRequestReceived(from, message); });
    } else if (type == QLatin1String("buddyAnswer")) {
        const bool accepted = envelope.value(QStringLiteral("accepted")).toBool();
        later([this, from = text("from"), accepted] { Q_EMIT buddyRequestAnswered(from, accepted); });
        // The roster is read again only while connected. The signal is queued in either case.
        if (!unavailable())
            applyRoster(m_server->roster(username()));
    } else if (type == QLatin1String("buddyRemoved")) {
        later([this, from = text("from")] { Q_EMIT removedByBuddy(from); });
        if (!unavailable())
            applyRoster(m_server->roster(username()));
    } else if (type == QLatin1String("groupInvitation")) {
        const MessagingGroup group = groupIn();
        // The group is kept as soon as the invitation arrives, and joinedGroupByInvitation
        // follows, so an invitation counts as joining until declineGroupInvitation drops the
        // group.
        keepGroup(group);
        later([this, group, inviter = text("inviter"), message = text("message"), list = groups()] {
            Q_EMIT groupInvitationReceived(group.groupId, inviter, message);
            Q_EMIT joinedGroupByInvitation(group, {});
            Q_EMIT groupListChanged(list, {});
        });
    } else if (type == QLatin1String("groupInvitationDeclined")) {
        const MessagingGroup group = groupIn();
        keepGroup(group);
        later([this, group, invitee = text("invitee"), reason = text("reason")] {
            Q_EMIT groupInvitationDeclined(group, invitee, reason);
        });
    } else if (type == QLatin1String("joinApplication")) {
        later([this, groupId = text("groupId"), groupName = text("groupName"), applicant = text("applicant"),
               reason = text("reason")] { Q_EMIT joinApplicationReceived(groupId, groupName, applicant, reason, {}); });
    } else if (type == QLatin1String("joinApplicationAnswered")) {
        const MessagingGroup group = groupIn();
        const bool accepted = envelope.value(QStringLiteral("accepted")).toBool();
        // Only an accepted application adds the group locally and triggers groupListChanged.
        if (accepted)
            keepGroup(group);
        later([this, group, accepted, reason = text("reason"), list = groups()] {
            Q_EMIT joinApplicationAnswered(group.groupId, group.subject, accepted, reason);
            if (accepted)
                Q_EMIT groupListChanged(list, {});
        });
    } else if (type == QLatin1String("groupLeft")) {
        const MessagingGroup group = groupIn();
        const LeaveReason reason = LeaveReason(envelope.value(QStringLiteral("reason")).toInt());
        // The group is dropped before the list is captured, so the signal already lacks it.
        dropGroup(group.groupId);
        later([this, group, reason, list = groups()] {
            Q_EMIT leftGroup(group, reason, {});
            Q_EMIT groupListChanged(list, {});
        });
    } else if (type == QLatin1String("groupUpdated")) {
        const MessagingGroup group = groupIn();
        const QList<MessagingGroup> kept = groups();
        // An update replaces the local copy only for a group already kept, so updates for other
        // groups never add them to the list.
        if (std::any_of(kept.cbegin(), kept.cend(),
                        [&group](const MessagingGroup &own) { return own.groupId == group.groupId; }))
            keepGroup(group);
        later([this, group] { Q_EMIT groupUpdated(group, {}); });
    } else if (type == QLatin1String("chatroomInvitation")) {
        later([this, room = text("chatroomId"), inviter = text("inviter"), message = text("message")] {
            Q_EMIT chatroomInvitationReceived(room, inviter, message);
        });
    } else if (type == QLatin1String("chatroomLeft")) {
        const LeaveReason reason = LeaveReason(envelope.value(QStringLiteral("reason")).toInt());
        later([this, room = roomIn(), reason] { Q_EMIT leftChatroom(room, reason); });
    } else if (type == QLatin1String("chatroomMemberJoined")) {
        later([this, room = roomIn(), user = text("user")] { Q_EMIT chatroomMemberJoined(room, user); });
    } else if (type == QLatin1String("chatroomMemberLeft")) {
        later([this, room = roomIn(), user = text("user")] { Q_EMIT chatroomMemberLeft(room, user); });
    } else if (type == QLatin1String("call")) {
        const CallSession session = CallSession::fromJson(envelope.value(QStringLiteral("session")).toObject());
        const CallReason reason = CallReason(envelope.value(QStringLiteral("reason")).toInt());
        later([this, session, reason] { Q_EMIT callStatusChanged(session, reason, {}); });
    }
    // For every type except offline, all of the envelope's rows are taken once it is handled. The
    // early returns above skip this step.
    if (type != QLatin1String("offline")) {
        for (const QJsonValue &row : rows)
            taken.append(row.toInteger());
    }
    // The member's name is captured now, so the rows go back under the member who received them
    // even if the account changes before the queued call runs.
    if (!taken.isEmpty())
        later([this, member = username(), taken] { takeWaiting(member, taken); });
}

void EmbeddedClient::takeWaiting(const QString &member, const QList<qint64> &rows)
{
    // A guarded pointer lets a deferred take do nothing once the server is gone. With no server,
    // no rows are taken at all.
    const QPointer<EmbeddedServer> server = m_server;
    const auto take = [server, member, rows] {
        if (server)
            server->takeWaiting(member, rows);
    };
    if (server && !server->deferAnswer(QStringLiteral("takeWaiting"), take))
        take();
}
