#include "platform/messaging/xmpp/XmppClient.h"

#include "platform/call/CallMedia.h"
#include "platform/foundation/AppPaths.h"
#include "platform/foundation/Scheduler.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/media/VoiceNoteCodec.h"
#include "platform/messaging/AttachmentFiles.h"
#include "platform/messaging/MessageStore.h"
#include "platform/messaging/xmpp/XmppCalls.h"
#include "platform/messaging/xmpp/XmppChatrooms.h"
#include "platform/messaging/xmpp/XmppDiscovery.h"
#include "platform/messaging/xmpp/XmppFileTransfer.h"
#include "platform/messaging/xmpp/XmppGroups.h"
#include "platform/messaging/xmpp/XmppMessageCodec.h"
#include "platform/messaging/xmpp/XmppRobots.h"
#include "platform/messaging/xmpp/XmppRooms.h"
#include "platform/messaging/xmpp/XmppRoster.h"
#include "platform/secrets/SecretStore.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

Q_DECLARE_LOGGING_CATEGORY(lcXmpp)

namespace {
const QString kArchivePosition = QStringLiteral("xmpp.archive.last");
const QString kArchiveRead = QStringLiteral("xmpp.archive.read");
constexpr int kArchivePage = 100;
constexpr int kMaxReconnectDelayMs = 30000;
constexpr qsizetype kMaxUnreceipted = 1000;
// How often a message sent again to a device and returned goes once more, after 2 s, then 4 s.
constexpr int kResendTries = 3;
constexpr int kResendWaitMs = 2000;
// How far back a chosen line is looked for among a bot's menus.
constexpr int kMenusLookedAt = 50;
constexpr int kAccountCheckMs = 5000;
// How long a quitting app may take to hand its last stanzas to the server.
constexpr int kShutDownMs = 1000;

MessagingStatus notLoggedIn()
{
    return messagingFailure(MessagingErrorCode::NotLoggedIn, QStringLiteral("not logged in"));
}

QString contentTypeOf(const MessageBody &body, bool thumbnail)
{
    if (thumbnail || body.kind == BodyKind::Image)
        return QStringLiteral("image/jpeg");
    if (body.kind == BodyKind::Voice)
        return QStringLiteral("audio/amr");
    if (body.kind == BodyKind::Video)
        return QStringLiteral("video/mp4");
    return QStringLiteral("application/octet-stream");
}

bool needsThumbnail(const MessageBody &body)
{
    return body.kind == BodyKind::Image || body.kind == BodyKind::Video;
}

// Whether a message wants a read marker: only where its sender asked for one and named it.
bool asksForMarker(const XmppStanza &stanza)
{
    return XmppMessageCodec::hasOwnId(stanza) && !stanza.child(QStringLiteral("markable"), XmppNs::Markers).isNull();
}

// The chat marker that says the partner has read a message (displayed, or acknowledged, which
// goes further); null when there is none.
const XmppStanza &readMarker(const XmppStanza &stanza)
{
    const XmppStanza &displayed = stanza.child(QStringLiteral("displayed"), XmppNs::Markers);
    return displayed.isNull() ? stanza.child(QStringLiteral("acknowledged"), XmppNs::Markers) : displayed;
}
} // namespace

XmppClient::XmppClient(const XmppSettings &settings, const QString &storePath, QObject *parent)
    // Apart from the embedded service's stores: the two never share a message id.
    : StoredMessagingClient(
          storePath.isEmpty() ? AppPaths::documentsPath() + QStringLiteral("/messaging-xmpp") : storePath, parent)
    , m_settings(settings)
    , m_connection(new XmppConnection(this))
{
    m_config.imHost = settings.connectHost();
    m_config.imPort = settings.port;
    m_files = new XmppFileTransfer(m_connection, this);
    m_files->setSettings(settings);
    m_rooms = new XmppRooms(this);
    m_groups = new XmppGroups(this);
    m_chatrooms = new XmppChatrooms(this);
    m_roster = new XmppRoster(this);
    // In order with the roster's other news, after the buddies it names.
    connect(m_roster, &XmppRoster::namesChanged, this, [this] { later([this] { Q_EMIT buddyNamesChanged(); }); });
    m_robots =
        new XmppRobots(this, m_roster, [this](const QList<MessagingRobot> &robots) { setRobotsLocally(robots); });
    m_calls = new XmppCalls(this);
    m_discovery = new XmppDiscovery(this);
    connect(m_connection, &XmppConnection::online, this, &XmppClient::onOnline);
    connect(m_connection, &XmppConnection::ended, this, &XmppClient::onEnded);
    connect(m_connection, &XmppConnection::received, this, &XmppClient::onStanza);
    m_reconnectTimer.setSingleShot(true);
    connect(&m_reconnectTimer, &QTimer::timeout, this, &XmppClient::connectStream);
    m_confirmTimer.setSingleShot(true);
    connect(&m_confirmTimer, &QTimer::timeout, this, &XmppClient::confirmSent);
    m_finishTimer.setSingleShot(true);
    connect(&m_finishTimer, &QTimer::timeout, this, [this] { finishSends(std::exchange(m_finished, {})); });
    m_arrivalTimer.setSingleShot(true);
    connect(&m_arrivalTimer, &QTimer::timeout, this, &XmppClient::storeArrivals);
    if (QCoreApplication *application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this, [this] { shutDown(true); });
}

XmppClient::~XmppClient()
{
    shutDown(false);
}

// The app quits (or the client goes): partners in a call learn it ends before the stream is
// released, which the event loop will not run for any more, and the media of every call that
// ended, by this or a moment before (a lost stream's), give their relays back to the TURN server
// before the process exits, whatever the stream's state.
void XmppClient::shutDown(bool appQuits)
{
    m_calls->quit();
    if (m_connection->isOnline())
        m_connection->drain(kShutDownMs);
    // The notices handled this turn are not acted on again at the next start.
    m_groups->writeNotices();
    if (!CallMedia::awaitEnded(appQuits))
        qCWarning(lcXmpp) << "a call's media did not end before the app quit";
}

QString XmppClient::jidOf(const QString &username) const
{
    return Jid::make(username, settings().domain);
}

QString XmppClient::usernameOf(const QString &jid) const
{
    if (Jid::domain(jid).compare(settings().domain, Qt::CaseInsensitive) != 0)
        return {};
    return Jid::node(jid);
}

MessagingStatus XmppClient::unavailable() const
{
    if (username().isEmpty() || !store())
        return notLoggedIn();
    if (m_state != ConnectionState::Connected || !m_connection->isOnline())
        return messagingFailure(MessagingErrorCode::Network, QStringLiteral("not connected to the server"));
    return {};
}

void XmppClient::sendIq(const QString &type, const QString &to, const XmppStanza &payload, QObject *context,
                        XmppConnection::Reply reply)
{
    XmppStanza iq(QStringLiteral("iq"));
    iq.setAttribute(QStringLiteral("type"), type);
    if (!to.isEmpty())
        iq.setAttribute(QStringLiteral("to"), to);
    iq.addChild(payload);
    m_connection->request(iq, context, std::move(reply));
}

void XmppClient::sendChecked(const QList<XmppStanza> &messages, const QString &barrier, QObject *context,
                             Done completion)
{
    QStringList ids;
    for (XmppStanza message : messages) {
        if (message.id().isEmpty())
            message.setAttribute(QStringLiteral("id"), XmppConnection::newId());
        ids.append(message.id());
        m_checked.insert(message.id(), Checked{message.to(), {}});
        m_connection->send(message);
    }
    const XmppStanza request = barrier == settings().domain ? XmppStanza(QStringLiteral("ping"), XmppNs::Ping)
                                                            : XmppStanza(QStringLiteral("query"), XmppNs::DiscoInfo);
    sendIq(QStringLiteral("get"), barrier, request, this,
           [this, ids, held = heldBy(context, std::move(completion))](const XmppStanza &,
                                                                      const MessagingStatus &error) {
               MessagingStatus outcome = error;
               for (const QString &id : ids) {
                   const MessagingStatus refused = m_checked.take(id).error;
                   if (!outcome)
                       outcome = refused;
               }
               complete(nullptr, held, outcome);
           });
}

bool XmppClient::isFromServer(const XmppStanza &stanza) const
{
    const QString from = stanza.from();
    return from.isEmpty() || from == jidOf(username()) || from == settings().domain;
}

// --- account and connection

void XmppClient::configure(const ServerConfig &config)
{
    const bool changed = !username().isEmpty() &&
        (config.appKey != m_config.appKey || config.imHost != m_config.imHost || config.imPort != m_config.imPort ||
         config.restHost != m_config.restHost);
    m_config = config;
    m_files->setSettings(settings());
    if (changed)
        later([this] { Q_EMIT serviceConfigurationChanged(); });
}

ServerConfig XmppClient::configuration() const
{
    return m_config;
}

void XmppClient::provisionAccount(const QString &username, const QString &password, QObject *context, Done completion)
{
    // The server takes its accounts from the app server, which made this one or set its password
    // before the call: nothing is left to do there. A signed-in member's new password is the one
    // later reconnections use.
    if (username.isEmpty() || password.isEmpty()) {
        complete(context, completion, messagingFailure(MessagingErrorCode::InvalidArgument, QStringLiteral("no account")));
        return;
    }
    complete(context, completion, MessagingStatus());
}

void XmppClient::updatePassword(const QString &password)
{
    if (username().isEmpty() || password.isEmpty())
        return;
    m_password = password;
    if (isAutoLoginEnabled())
        keepCredential();
}

void XmppClient::setAutoLoginEnabled(bool enabled)
{
    StoredMessagingClient::setAutoLoginEnabled(enabled);
    if (enabled)
        keepCredential();
    else
        forgetCredential(username().isEmpty() ? session()->stringForKey(lastUserKey()) : username());
}

void XmppClient::keepCredential()
{
    const QString name = username();
    if (name.isEmpty() || m_password.isEmpty())
        return;
    SecretStore::shared()->write(credentialKey(name), m_password, this, [this, name](const SecretStore::Result &kept) {
        if (kept.outcome == SecretStore::Outcome::Done || name != username() || !isAutoLoginEnabled())
            return;
        // A start could not sign in again: it shows the login screen rather than a failure.
        qCInfo(lcXmpp) << "no secret store took the credential: the next start asks for the password";
        StoredMessagingClient::setAutoLoginEnabled(false);
    });
}

void XmppClient::forgetCredential(const QString &username)
{
    if (!username.isEmpty())
        SecretStore::shared()->remove(credentialKey(username), this, {});
}

void XmppClient::login(const QString &username, const QString &password, QObject *context, Then<LoginInfo> completion)
{
    const XmppSettings current = settings();
    if (!current.isValid() || !Jid::isPlainNode(username) || password.isEmpty()) {
        const MessagingStatus error =
            messagingFailure(current.isValid() ? MessagingErrorCode::InvalidArgument : MessagingErrorCode::Network,
                             QStringLiteral("cannot sign in"));
        complete(context, completion, MessagingResult<LoginInfo>{{}, error});
        later([this, error] { Q_EMIT loginFinished({}, error); });
        return;
    }
    // One sign-in at a time: a newer one ends the one still on its way.
    m_resuming = false;
    if (m_login)
        finishLogin(messagingFailure(MessagingErrorCode::General, QStringLiteral("another sign-in started")));
    if (!this->username().isEmpty()) {
        m_connection->close();
        closeAccount();
    }
    m_reconnectTimer.stop();
    m_reconnectAttempts = 0;
    m_wasOnline = false;
    m_unreceipted.clear();
    m_password = password;
    m_login = PendingLogin{username, heldBy(context, std::move(completion))};
    m_sessionClock.start();
    m_files->setSettings(current);
    m_connection->open(current, username, password, resource());
}

void XmppClient::connectStream()
{
    m_sessionClock.start();
    const QString name = m_login ? m_login->username : username();
    if (name.isEmpty() || m_password.isEmpty())
        return;
    m_connection->open(settings(), name, m_password, resource());
}

void XmppClient::finishLogin(const MessagingStatus &error)
{
    if (!m_login)
        return;
    const PendingLogin login = std::move(*m_login);
    m_login.reset();
    const LoginInfo info = error ? LoginInfo() : LoginInfo{login.username};
    complete(nullptr, login.completion, MessagingResult<LoginInfo>{info, error});
    later([this, info, error] { Q_EMIT loginFinished(info, error); });
}

void XmppClient::onOnline()
{
    const bool first = m_login.has_value();
    if (first) {
        openAccount(m_login->username);
        session()->setObject(m_login->username, lastUserKey());
        session()->synchronize();
        finishLogin({});
    }
    m_state = ConnectionState::Connected;
    m_reconnectAttempts = 0;
    qCDebug(lcXmpp) << "online after" << m_sessionClock.restart() << "ms";
    const bool again = m_wasOnline;
    m_wasOnline = true;
    later([this, again] {
        if (again)
            Q_EMIT reconnecting();
        Q_EMIT connectionStateChanged(ConnectionState::Connected);
        if (again)
            Q_EMIT reconnected({});
        else
            Q_EMIT conversationListChanged();
        if (hasPushToken())
            Q_EMIT pushBindingFinished({});
    });
    finishResume({});
    startSession();
}

void XmppClient::onEnded(XmppConnection::End reason, const MessagingStatus &error)
{
    // A server that checks passwords with the account service (ejabberd's external
    // authentication) refuses every one while that service is down: no wrong password, then.
    if (reason == XmppConnection::End::Authentication && !settings().accountService.isEmpty()) {
        checkAccountService([this, error](bool up) {
            // A new sign-in started meanwhile has its own outcome.
            if (!m_connection->isIdle())
                return;
            if (up)
                finishEnded(XmppConnection::End::Authentication, error);
            else
                finishEnded(XmppConnection::End::Network,
                            messagingFailure(MessagingErrorCode::Network, "the account service cannot be reached"));
        });
        return;
    }
    finishEnded(reason, error);
}

void XmppClient::checkAccountService(std::function<void(bool up)> done)
{
    QNetworkRequest request{QUrl(settings().accountService)};
    request.setTransferTimeout(kAccountCheckMs);
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    QNetworkReply *reply = m_network->head(request);
    connect(reply, &QNetworkReply::finished, this, [reply, done = std::move(done)] {
        reply->deleteLater();
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        done(status.isValid() && status.toInt() < 500);
    });
}

void XmppClient::finishEnded(XmppConnection::End reason, const MessagingStatus &error)
{
    storeArrivals();
    m_sending = false;
    m_uploading = false;
    m_unconfirmed.clear();
    m_bounced.clear();
    m_archiveQueries.clear();
    m_checked.clear();
    m_accountStamps = false;
    // The partners' devices, as this device saw them, come online again with their next presence.
    m_discovery->sessionEnded();
    // The changes to the roster wait for the stream that comes back after a broken one.
    m_roster->sessionEnded(reason == XmppConnection::End::Network && !m_login && !username().isEmpty());
    m_rooms->sessionEnded();
    m_groups->sessionEnded();
    m_calls->sessionEnded();
    m_files->reset();
    if (m_login) {
        m_password.clear();
        finishLogin(error);
        return;
    }
    if (reason == XmppConnection::End::Closed || username().isEmpty())
        return;
    if (m_resuming && (reason == XmppConnection::End::Authentication || reason == XmppConnection::End::NotAuthorized)) {
        finishResume(error);
        return;
    }
    const bool wasConnected = m_state == ConnectionState::Connected;
    m_state = ConnectionState::Disconnected;
    // A start that resumes offline shows it as well.
    if (wasConnected || m_resuming)
        later([this] { Q_EMIT connectionStateChanged(ConnectionState::Disconnected); });
    switch (reason) {
    case XmppConnection::End::Conflict:
        m_password.clear();
        later([this] { Q_EMIT loggedInElsewhere(); });
        return;
    case XmppConnection::End::NotAuthorized:
    case XmppConnection::End::Authentication:
        m_password.clear();
        later([this] { Q_EMIT removedFromServer(); });
        return;
    default:
        scheduleReconnect();
    }
}

// Back-off: 1 s, 2 s, 4 s ... up to 30 s, each with up to a quarter more at random, so many
// clients do not all come back at the same moment after a server restart.
void XmppClient::scheduleReconnect()
{
    const int base = std::min(kMaxReconnectDelayMs, 1000 << std::min(m_reconnectAttempts, 5));
    ++m_reconnectAttempts;
    m_reconnectTimer.start(base + int(QRandomGenerator::global()->bounded(base / 4 + 1)));
}

void XmppClient::logoff(bool, QObject *context, Done completion)
{
    if (username().isEmpty()) {
        complete(context, completion, notLoggedIn());
        return;
    }
    m_reconnectTimer.stop();
    m_resuming = false;
    // Partners in a call learn it ends before the stream does.
    m_calls->quit();
    if (m_connection->isOnline())
        m_connection->send(
            XmppStanza(QStringLiteral("presence")).setAttribute(QStringLiteral("type"), QStringLiteral("unavailable")));
    m_connection->close();
    // A stream that was down ends with no word: what waited for it fails now.
    m_roster->sessionEnded(false);
    m_password.clear();
    m_state = ConnectionState::Disconnected;
    m_queue.clear();
    m_unreceipted.clear();
    storeArrivals();
    closeAccount();
    setAutoLoginEnabled(false);
    complete(context, completion, MessagingStatus());
}

void XmppClient::resumeSession()
{
    if (!isAutoLoginEnabled() || !username().isEmpty() || m_login || m_resuming)
        return;
    const QString last = session()->stringForKey(lastUserKey());
    m_resuming = true;
    const auto nothingKept = [this, last] {
        m_resuming = false;
        setAutoLoginEnabled(false);
        const MessagingStatus error =
            messagingFailure(MessagingErrorCode::NotLoggedIn, QStringLiteral("no credential kept"));
        later([this, last, error] { Q_EMIT autoLoginFinished({last}, error); });
    };
    if (last.isEmpty()) {
        nothingKept();
        return;
    }
    SecretStore::shared()->read(credentialKey(last), this, [this, last, nothingKept](const SecretStore::Result &kept) {
        // A sign-in started meanwhile takes over.
        if (!m_resuming || m_login || !username().isEmpty())
            return;
        if (kept.outcome != SecretStore::Outcome::Done || kept.secret.isEmpty()) {
            nothingKept();
            return;
        }
        // The local data shows at once; the stream signs in behind it, and comes back after a
        // broken connection like any other.
        openAccount(last);
        later([this, last] { Q_EMIT autoLoginStarted({last}, {}); });
        m_password = kept.secret;
        m_reconnectAttempts = 0;
        m_wasOnline = false;
        connectStream();
    });
}

void XmppClient::finishResume(const MessagingStatus &error)
{
    if (!m_resuming)
        return;
    m_resuming = false;
    const LoginInfo info{username()};
    if (error) {
        // The app server refused the kept password (changed on another device, say).
        m_password.clear();
        m_state = ConnectionState::Disconnected;
        closeAccount();
        setAutoLoginEnabled(false);
    }
    later([this, info, error] { Q_EMIT autoLoginFinished(info, error); });
}

ConnectionState XmppClient::connectionState() const
{
    return m_state;
}

void XmppClient::setApplicationActive(bool)
{
    // The stream stays open in the background; there is no push service to hand over to.
}

QString XmppClient::version() const
{
    return QStringLiteral("Velmora XMPP messaging 1.0 (libstrophe)");
}

void XmppClient::setGroupPushIgnored(const QString &groupId, bool ignored, QObject *context, Done completion)
{
    if (MessagingStatus error = unavailable()) {
        complete(context, completion, error);
        return;
    }
    QStringList ids = ignoredGroupIds();
    ids.removeAll(groupId);
    if (ignored)
        ids.append(groupId);
    complete(context, completion, MessagingStatus());
    storeIgnoredGroups(ids);
}

// --- the session: lists, archive, presence, rooms, then what waited to be sent

void XmppClient::startSession()
{
    // Everything the session needs goes out at once; the server answers in order: whether it
    // stamps messages is known before the first comes.
    sendIq(QStringLiteral("get"), jidOf(username()), XmppStanza(QStringLiteral("query"), XmppNs::DiscoInfo), this,
           [this](const XmppStanza &reply, const MessagingStatus &error) {
               m_accountStamps = !error &&
                   XmppMessageCodec::hasFeature(reply.child(QStringLiteral("query"), XmppNs::DiscoInfo), XmppNs::StanzaId);
           });
    XmppStanza roster(QStringLiteral("query"), XmppNs::Roster);
    sendIq(QStringLiteral("get"), {}, roster, this, [this](const XmppStanza &reply, const MessagingStatus &error) {
        if (!error && !username().isEmpty())
            applyRoster(m_roster->rosterFrom(reply.child(QStringLiteral("query"), XmppNs::Roster)));
        qCDebug(lcXmpp) << "roster after" << m_sessionClock.elapsed() << "ms";
    });
    fetchBlockedUsers(this, {});
    m_roster->sessionStarted();
    // The member's archive and its rooms at the same time. Sending starts once the archive has
    // caught up (a message to a room still being joined waits for that room alone); the
    // session is ready once the rooms have answered too.
    auto waiting = std::make_shared<int>(2);
    const auto partDone = [this, waiting] {
        if (--*waiting == 0)
            finishSession();
    };
    catchUp([this, partDone] {
        qCDebug(lcXmpp) << "archive caught up after" << m_sessionClock.elapsed() << "ms";
        // The presence went right after the catch-up: what arrives from then on comes live.
        // What the archive took in between (the server keeps it for no other delivery once
        // the archive was read) comes with a second catch-up, which the server answers only
        // after it has told every buddy the member is here: the session does not wait for it.
        catchUp([] {});
        startSending();
        partDone();
    });
    XmppStanza presence(QStringLiteral("presence"));
    presence.addChild(XmppDiscovery::caps());
    m_connection->send(presence);
    m_groups->sessionStarted(partDone);
    m_chatrooms->sessionStarted();
}

void XmppClient::startSending()
{
    // The stream ended on the way: the next one starts the session again.
    if (!m_connection->isOnline() || !store())
        return;
    m_sending = true;
    m_queue.clear();
    for (const Message &message : store()->outgoingInFlight())
        m_queue.append(message.messageId);
    pumpOutgoing();
}

void XmppClient::finishSession()
{
    if (!m_connection->isOnline() || !store())
        return;
    qCDebug(lcXmpp) << "session ready after" << m_sessionClock.elapsed() << "ms";
    // After what the catch-up reported.
    later([this] { Q_EMIT sessionReady(); });
}

void XmppClient::catchUp(std::function<void()> done)
{
    auto batch = std::make_shared<QList<Message>>();
    const QString after = store()->setting(kArchivePosition).toString();
    // A device that never caught up reads the whole archive: what asked for an answer then
    // (invitations, applications) was answered long ago, elsewhere.
    const bool firstTime = !store()->setting(kArchiveRead).toBool();
    queryArchive(
        {}, after,
        [this, batch, firstTime](const XmppStanza &forwarded) {
            onArchived(forwarded, *batch, firstTime);
            keepArchivedPage(*batch);
        },
        [this, batch, done](const QString &lastId, const MessagingStatus &error) {
            if (!store())
                return;
            if (!error && !lastId.isEmpty())
                store()->setSetting(kArchivePosition, lastId);
            if (!error)
                store()->setSetting(kArchiveRead, true);
            if (error)
                qCWarning(lcXmpp) << "archive catch-up stopped:" << error->description;
            receiveMessages(*batch, true);
            done();
        });
}

// A long archive is stored a page at a time: a device reading all of it never holds it whole.
void XmppClient::keepArchivedPage(QList<Message> &batch)
{
    if (batch.size() >= kArchivePage)
        receiveMessages(std::exchange(batch, {}), true);
}

void XmppClient::queryArchive(const QString &archiveJid, const QString &afterId,
                              std::function<void(const XmppStanza &)> item,
                              std::function<void(const QString &, const MessagingStatus &)> done)
{
    queryArchivePage(archiveJid, afterId, afterId, std::move(item), std::move(done));
}

void XmppClient::queryArchivePage(const QString &archiveJid, const QString &afterId, const QString &lastSeen,
                                  std::function<void(const XmppStanza &)> item,
                                  std::function<void(const QString &, const MessagingStatus &)> done)
{
    const QString queryId = XmppConnection::newId();
    m_archiveQueries.insert(queryId, ArchiveQuery{archiveJid, item});
    XmppStanza query(QStringLiteral("query"), XmppNs::Mam);
    query.setAttribute(QStringLiteral("queryid"), queryId);
    XmppStanza &form = query.addChild(XmppStanza(QStringLiteral("x"), XmppNs::DataForm));
    form.setAttribute(QStringLiteral("type"), QStringLiteral("submit"));
    XmppStanza &formType = form.addChild(XmppStanza(QStringLiteral("field")));
    formType.setAttribute(QStringLiteral("var"), QStringLiteral("FORM_TYPE"))
        .setAttribute(QStringLiteral("type"), QStringLiteral("hidden"));
    formType.addTextChild(QStringLiteral("value"), XmppNs::Mam);
    XmppStanza &set = query.addChild(XmppStanza(QStringLiteral("set"), XmppNs::Rsm));
    set.addTextChild(QStringLiteral("max"), QString::number(kArchivePage));
    if (!afterId.isEmpty())
        set.addTextChild(QStringLiteral("after"), afterId);
    sendIq(QStringLiteral("set"), archiveJid, query, this,
           [this, queryId, archiveJid, afterId, lastSeen, item, done](const XmppStanza &reply,
                                                                      const MessagingStatus &error) {
               m_archiveQueries.remove(queryId);
               if (error) {
                   // A position the archive no longer holds: read it all again.
                   if (error->code == MessagingErrorCode::NotFound && !afterId.isEmpty()) {
                       queryArchivePage(archiveJid, {}, {}, item, done);
                       return;
                   }
                   done(lastSeen, error);
                   return;
               }
               const XmppStanza &fin = reply.child(QStringLiteral("fin"), XmppNs::Mam);
               const QString last = fin.child(QStringLiteral("set"), XmppNs::Rsm).child(QStringLiteral("last")).text();
               const bool complete = fin.attribute(QStringLiteral("complete")) == QLatin1String("true");
               if (complete || last.isEmpty() || last == afterId) {
                   done(last.isEmpty() ? lastSeen : last, {});
                   return;
               }
               queryArchivePage(archiveJid, last, last, item, done);
           });
}

// --- what the server sends

void XmppClient::onStanza(const XmppStanza &stanza)
{
    if (username().isEmpty() || !store())
        return;
    const QString name = stanza.name();
    if (name == QLatin1String("message"))
        onMessage(stanza);
    else if (name == QLatin1String("presence"))
        onPresence(stanza);
    else if (name == QLatin1String("iq"))
        onIq(stanza);
}

void XmppClient::onIq(const XmppStanza &iq)
{
    const QString type = iq.type();
    if (type != QLatin1String("get") && type != QLatin1String("set"))
        return;
    if (m_roster->onPush(iq) || m_calls->onIq(iq) || m_discovery->onIq(iq))
        return;
    if (type == QLatin1String("get") && !iq.child(QStringLiteral("ping"), XmppNs::Ping).isNull()) {
        replyResult(iq);
        return;
    }
    replyError(iq, QStringLiteral("cancel"), QStringLiteral("service-unavailable"));
}

void XmppClient::replyResult(const XmppStanza &iq)
{
    XmppStanza reply(QStringLiteral("iq"));
    reply.setAttribute(QStringLiteral("type"), QStringLiteral("result")).setAttribute(QStringLiteral("id"), iq.id());
    if (!iq.from().isEmpty())
        reply.setAttribute(QStringLiteral("to"), iq.from());
    m_connection->send(reply);
}

void XmppClient::replyError(const XmppStanza &iq, const QString &type, const QString &condition)
{
    XmppStanza reply(QStringLiteral("iq"));
    reply.setAttribute(QStringLiteral("type"), QStringLiteral("error")).setAttribute(QStringLiteral("id"), iq.id());
    if (!iq.from().isEmpty())
        reply.setAttribute(QStringLiteral("to"), iq.from());
    reply.addChild(XmppStanza(QStringLiteral("error")))
        .setAttribute(QStringLiteral("type"), type)
        .addChild(XmppStanza(condition, QStringLiteral("urn:ietf:params:xml:ns:xmpp-stanzas")));
    m_connection->send(reply);
}

void XmppClient::onMessage(const XmppStanza &stanza)
{
    const QString from = stanza.from();
    if (stanza.type() == QLatin1String("error")) {
        // A message sent by sendChecked that its addressee (or the server for it) refused.
        const auto checked = m_checked.find(stanza.id());
        if (checked != m_checked.end() && Jid::sameBare(from, checked->to)) {
            checked->error = XmppConnection::stanzaError(stanza);
            return;
        }
    }
    // An archive result: only from the archive that was asked.
    const XmppStanza &result = stanza.child(QStringLiteral("result"), XmppNs::Mam);
    if (!result.isNull()) {
        const auto query = m_archiveQueries.constFind(result.attribute(QStringLiteral("queryid")));
        const QString expected = query == m_archiveQueries.cend() || query->archiveJid.isEmpty() ? jidOf(username())
                                                                                                 : query->archiveJid;
        if (query == m_archiveQueries.cend() ||
            (from.isEmpty() ? !query->archiveJid.isEmpty() : Jid::prepared(from) != Jid::prepared(expected))) {
            qCWarning(lcXmpp) << "dropped an archive result nobody asked for";
            return;
        }
        XmppStanza forwarded = result.child(QStringLiteral("forwarded"), XmppNs::Forward);
        if (forwarded.isNull())
            return;
        // The archive's id for the message, as its live copy carried it: a message that came
        // without an id of its own is known by it.
        if (XmppStanza *archived = forwarded.findChild(QStringLiteral("message")))
            XmppMessageCodec::keepArchiveId(*archived, expected, result.attribute(QStringLiteral("id")));
        query->item(forwarded);
        return;
    }
    const QString domain = Jid::domain(from);
    if (domain == settings().groups()) {
        m_groups->onMessage(stanza);
        return;
    }
    if (domain == settings().chatrooms()) {
        m_chatrooms->onMessage(stanza);
        return;
    }
    if (stanza.type() == QLatin1String("error")) {
        if (!m_calls->onBounce(stanza))
            onBounce(stanza, usernameOf(from));
        return;
    }
    // Ringing steps come from the partner's devices and from the member's own.
    if (const std::optional<CallSignal> signal = XmppMessageCodec::decodeCall(stanza)) {
        m_calls->onSignal(from, *signal, XmppMessageCodec::delayStamp(stanza) > 0);
        return;
    }
    const QString sender = usernameOf(from);
    if (sender.isEmpty() || sender == username()) {
        if (!from.isEmpty() && Jid::bare(from) != jidOf(username()))
            qCWarning(lcXmpp) << "dropped a message from outside the domain";
        return;
    }
    if (!stanza.child(QStringLiteral("x"), XmppNs::MucUser).isNull() ||
        !stanza.child(QStringLiteral("apply"), XmppNs::Group).isNull() ||
        !stanza.child(QStringLiteral("answer"), XmppNs::Group).isNull() ||
        !stanza.child(QStringLiteral("leave"), XmppNs::Group).isNull()) {
        m_groups->onDirectMessage(stanza, sender);
        return;
    }
    const XmppStanza &received = stanza.child(QStringLiteral("received"), XmppNs::Receipts);
    if (!received.isNull()) {
        onReceipt(sender, received.attribute(QStringLiteral("id")));
        return;
    }
    if (const XmppStanza &read = readMarker(stanza); !read.isNull()) {
        onDisplayed(from, sender, read.attribute(QStringLiteral("id")));
        return;
    }
    // Other markers say no more than that the partner's device has the messages.
    if (const XmppStanza &marker = stanza.childIn(XmppNs::Markers);
        !marker.isNull() && marker.name() != QLatin1String("markable")) {
        onMarker(sender, marker.attribute(QStringLiteral("id")));
        return;
    }
    onChatMessage(stanza, sender);
}

void XmppClient::onChatMessage(const XmppStanza &stanza, const QString &sender)
{
    const QString type = stanza.type();
    if (type != QLatin1String("chat") && type != QLatin1String("normal") && !type.isEmpty())
        return;
    const qint64 now = Scheduler::current()->now();
    std::optional<Message> message = XmppMessageCodec::decode(
        stanza, messageOrigin(XmppMessageCodec::trustedArchive(stanza, jidOf(username()), m_accountStamps), sender, now));
    if (!message) {
        if (!stanza.child(QStringLiteral("body")).isNull() ||
            !stanza.child(QStringLiteral("content"), XmppNs::Message).isNull())
            qCWarning(lcXmpp) << "dropped a malformed message";
        return;
    }
    // Answers name the message by the sender's id: without one there is nothing to answer.
    const bool answerable = XmppMessageCodec::hasOwnId(stanza);
    // Once it is stored, the sender's device learns it arrived, so it stops sending it.
    if (answerable && !stanza.child(QStringLiteral("request"), XmppNs::Receipts).isNull())
        m_receipts.append({sender, message->messageId});
    // Nothing is owed to a message that asked for no read marker.
    message->isReadAcked = !asksForMarker(stanza);
    if (message->timestamp <= 0 || message->timestamp > now + 5 * 60000)
        message->timestamp = now;
    message->from = sender;
    message->to = username();
    message->chatType = ChatType::Single;
    arrive(*message, XmppMessageCodec::delayStamp(stanza) > 0);
}

MessageOrigin XmppClient::messageOrigin(const QString &archive, const QString &sender, qint64 time) const
{
    return MessageOrigin{archive, sender, time, [files = QPointer<XmppFileTransfer>(m_files)](const QUrl &url) {
                             return files && files->isAcceptable(url);
                         }};
}

// Messages that come in one burst are stored in one transaction and reported together.
void XmppClient::arrive(const Message &message, bool waited)
{
    (waited ? m_waitedArrivals : m_arrivals).append(message);
    if (!m_arrivalTimer.isActive())
        m_arrivalTimer.start(0);
}

void XmppClient::storeArrivals()
{
    const QList<Message> live = std::exchange(m_arrivals, {});
    const QList<Message> waited = std::exchange(m_waitedArrivals, {});
    const QList<std::pair<QString, QString>> receipts = std::exchange(m_receipts, {});
    if (!live.isEmpty())
        receiveMessages(live, false);
    if (!waited.isEmpty())
        receiveMessages(waited, true);
    m_groups->writeNotices();
    // Only for what the store holds now: a message that could not be kept comes again.
    for (const auto &[sender, remoteId] : receipts) {
        if (store() && m_connection->isOnline() && store()->arrival(sender, sender, remoteId))
            m_connection->send(XmppMessageCodec::receipt(jidOf(sender), remoteId));
    }
}

void XmppClient::onArchived(const XmppStanza &forwarded, QList<Message> &batch, bool firstTime)
{
    const XmppStanza &stanza = forwarded.child(QStringLiteral("message"));
    const QString from = Jid::bare(stanza.from());
    const QString to = Jid::bare(stanza.to());
    const QString own = jidOf(username());
    const bool outgoing = from == own;
    // What the rooms sent while the member was away (invitations): the server archived it
    // instead of keeping it for the next presence.
    const QString fromDomain = Jid::domain(from);
    if (fromDomain == settings().groups() || fromDomain == settings().chatrooms()) {
        if (!firstTime && to == own)
            m_groups->onMessage(stanza);
        return;
    }
    const QString partner = usernameOf(outgoing ? to : from);
    if (partner.isEmpty() || (!outgoing && to != own) || partner == username())
        return;
    if (XmppMessageCodec::decodeCall(stanza))
        return;
    if (!stanza.child(QStringLiteral("apply"), XmppNs::Group).isNull() ||
        !stanza.child(QStringLiteral("answer"), XmppNs::Group).isNull() ||
        !stanza.child(QStringLiteral("leave"), XmppNs::Group).isNull()) {
        if (!firstTime && !outgoing)
            m_groups->onDirectMessage(stanza, partner);
        return;
    }
    if (const XmppStanza &received = stanza.child(QStringLiteral("received"), XmppNs::Receipts); !received.isNull()) {
        if (!outgoing)
            onReceipt(partner, received.attribute(QStringLiteral("id")));
        return;
    }
    if (const XmppStanza &read = readMarker(stanza); !read.isNull()) {
        if (!outgoing)
            onDisplayed(stanza.from(), partner, read.attribute(QStringLiteral("id")));
        return;
    }
    const qint64 stamp = XmppMessageCodec::delayStamp(forwarded);
    std::optional<Message> message =
        XmppMessageCodec::decode(stanza, messageOrigin(own, outgoing ? username() : partner, stamp));
    if (!message || (message->kind() == BodyKind::Command))
        return;
    if (message->timestamp <= 0)
        message->timestamp = stamp > 0 ? stamp : Scheduler::current()->now();
    message->chatType = ChatType::Single;
    if (outgoing) {
        // Sent from another device, or before this one's store was made.
        message->from = username();
        message->to = partner;
        message->conversationId = partner;
        message->isOutgoing = true;
        message->isRead = true;
        message->deliveryState = DeliveryState::Delivered;
        for (MessageBody &body : message->bodies) {
            body.state = DownloadState::NotStarted;
            body.thumbnailState = DownloadState::NotStarted;
        }
        if (!store()->insertArrivals({*message}).isEmpty())
            later([this] { Q_EMIT conversationListChanged(); });
        return;
    }
    message->from = partner;
    message->to = username();
    message->isReadAcked = !asksForMarker(stanza);
    batch.append(*message);
}

// The member's own message to `conversationId` that went out as `remoteId`.
std::optional<Message> XmppClient::ownMessage(const QString &conversationId, const QString &remoteId) const
{
    std::optional<Message> stored = store()->arrival(conversationId, username(), remoteId);
    return stored && stored->isOutgoing ? stored : std::nullopt;
}

void XmppClient::onReceipt(const QString &sender, const QString &remoteId)
{
    // Only the partner the message went to can confirm it.
    const std::optional<Message> stored = ownMessage(sender, remoteId);
    if (!stored || stored->chatType != ChatType::Single)
        return;
    const QString messageId = stored->messageId;
    m_resendsReturned.remove(messageId);
    forgetUnreceipted(sender, messageId);
    if (stored->deliveryState == DeliveryState::Delivering) {
        m_unconfirmed.removeAll(messageId);
        m_queue.removeAll(messageId);
        finishSend(messageId, {});
    }
    Q_EMIT deliveryReceiptReceived(sender, messageId);
}

void XmppClient::onMarker(const QString &sender, const QString &remoteId)
{
    // Nothing waits for this partner's receipts: no message to look up.
    if (!m_unreceipted.contains(sender))
        return;
    if (const std::optional<Message> stored = ownMessage(sender, remoteId))
        forgetMarked(sender, stored->messageId);
}

void XmppClient::forgetMarked(const QString &sender, const QString &messageId)
{
    const auto waiting = m_unreceipted.find(sender);
    if (waiting == m_unreceipted.end())
        return;
    waiting->remove(0, waiting->indexOf(messageId) + 1);
    if (waiting->isEmpty())
        m_unreceipted.erase(waiting);
}

void XmppClient::onDisplayed(const QString &device, const QString &sender, const QString &remoteId)
{
    const std::optional<Message> stored = ownMessage(sender, remoteId);
    if (!stored)
        return;
    forgetMarked(sender, stored->messageId);
    // Only the partner the message went to can acknowledge it.
    if (stored->chatType != ChatType::Single)
        return;
    // A marker acknowledges the message and every earlier one (Gajim marks only the last of
    // what its member has seen); the partner's device of this app marks each message it shows,
    // a voice note once it is played, so its marker names that message alone.
    QList<Message> read;
    if (device != appDeviceOf(sender))
        read = store()->unacknowledgedUpTo(sender, stored->messageId);
    else if (!stored->isReadAcked)
        read = {*stored};
    for (Message &message : read)
        message.isReadAcked = true;
    store()->updateMessages(read);
    for (const Message &message : std::as_const(read))
        later([this, sender, messageId = message.messageId] { Q_EMIT readAckReceived(sender, messageId); });
}

void XmppClient::onPresence(const XmppStanza &presence)
{
    const QString domain = Jid::domain(presence.from());
    if (domain == settings().groups())
        m_groups->onChange(m_rooms->onPresence(presence));
    else if (domain == settings().chatrooms())
        m_chatrooms->onChange(m_rooms->onPresence(presence));
    else {
        const QString device = presence.from();
        const QString partner = usernameOf(device);
        const bool heard = m_roster->isHeard(partner);
        const bool arrived = m_discovery->onPresence(presence);
        m_roster->onPresence(presence);
        m_calls->onPresence(presence);
        if (partner.isEmpty() || partner == username() || !presence.type().isEmpty())
            return;
        // A partner's device of this app came online (signed in, or back after its node lost
        // its session): what went before and has no receipt goes again to it, where its verified
        // capabilities say it receipts. They are checked at every arrival (from the cache but
        // the first time), so the messages follow the arrival at once. The first word of the
        // partner on this stream is no return: what went before it went to whatever session the
        // server knew, likely this one, and waits for the next arrival.
        const bool appDevice = arrived && device == appDeviceOf(partner) && m_discovery->namesAppNode(device);
        const QStringList owed = appDevice && heard ? m_unreceipted.value(partner) : QStringList();
        // What a contact's device is (a bot, say) is read from every presence that names it.
        m_discovery->whenKnown(device, this,
                               [this, partner, device, due = QSet<QString>(owed.cbegin(), owed.cend())](
                                   const XmppDiscovery::Capabilities &capabilities) {
                                   m_robots->onCapabilities(partner, capabilities);
                                   if (!due.isEmpty() && capabilities.features.contains(XmppNs::Receipts))
                                       resendUnreceipted(partner, device, due);
                               });
    }
}

bool XmppClient::hasAppDeviceOnline(const QString &partner) const
{
    return m_discovery->namesAppNode(appDeviceOf(partner));
}

void XmppClient::forgetUnreceipted(const QString &partner, const QString &messageId)
{
    const auto waiting = m_unreceipted.find(partner);
    if (waiting == m_unreceipted.end())
        return;
    waiting->removeOne(messageId);
    if (waiting->isEmpty())
        m_unreceipted.erase(waiting);
}

void XmppClient::resendUnreceipted(const QString &partner, const QString &device, const QSet<QString> &owed)
{
    const auto waiting = m_unreceipted.find(partner);
    if (waiting == m_unreceipted.end() || !m_connection->isOnline() || !store())
        return;
    QStringList due;
    waiting->removeIf([&owed, &due](const QString &id) {
        if (!owed.contains(id))
            return false;
        due.append(id);
        return true;
    });
    if (waiting->isEmpty())
        m_unreceipted.erase(waiting);
    qCDebug(lcXmpp) << "sending" << due.size() << "messages with no receipt again to" << device;
    // Also one the server has not confirmed yet: it may have gone to the device's last session.
    for (const QString &id : std::as_const(due))
        sendAgain(id, device);
}

void XmppClient::sendAgain(const QString &messageId, const QString &device)
{
    const std::optional<Message> message = m_connection->isOnline() && store() ? store()->message(messageId) : std::nullopt;
    if (message && message->isOutgoing && message->deliveryState != DeliveryState::Failed)
        m_connection->send(XmppMessageCodec::encodeResend(*message, device));
}

bool XmppClient::isAvailable(const QString &username) const
{
    return m_roster->isAvailable(username);
}

bool XmppClient::isAvailableBesides(const QString &device) const
{
    return m_roster->isAvailableBesides(usernameOf(device), Jid::resource(device));
}

bool XmppClient::isDeviceAvailable(const QString &device) const
{
    return m_roster->isAvailableOn(usernameOf(device), Jid::resource(device));
}

// --- buddies and block list: XmppRoster

QString XmppClient::buddyName(const QString &username) const
{
    return m_roster->rosterName(username);
}

void XmppClient::fetchBuddies(QObject *context, Then<QList<Buddy>> completion)
{
    m_roster->fetchBuddies(context, std::move(completion));
}

void XmppClient::addBuddy(const QString &username, const QString &message, QObject *context, Done completion)
{
    m_roster->addBuddy(username, message, context, std::move(completion));
}

void XmppClient::removeBuddy(const QString &username, QObject *context, Done completion)
{
    m_roster->removeBuddy(username, context, std::move(completion));
}

void XmppClient::answerBuddyRequest(const QString &username, bool accept, QObject *context, Done completion)
{
    m_roster->answerBuddyRequest(username, accept, context, std::move(completion));
}

void XmppClient::fetchBlockedUsers(QObject *context, Then<QStringList> completion)
{
    m_roster->fetchBlockedUsers(context, std::move(completion));
}

void XmppClient::setBlocked(const QString &username, bool blocked, QObject *context, Done completion)
{
    m_roster->setBlocked(username, blocked, context, std::move(completion));
}

void XmppClient::fetchRobots(QObject *context, Then<QList<MessagingRobot>> completion)
{
    if (MessagingStatus error = unavailable()) {
        complete(context, completion, MessagingResult<QList<MessagingRobot>>{{}, error});
        return;
    }
    // An XMPP server lists no robots: they are the contacts whose devices said they are bots.
    complete(context, completion, MessagingResult<QList<MessagingRobot>>{robots(), {}});
}

// --- messages

Message XmppClient::send(const Message &message)
{
    return submit(message);
}

Message XmppClient::resend(const Message &message)
{
    const std::optional<Message> stored = store() ? store()->message(message.messageId) : std::nullopt;
    return submit(stored.value_or(message));
}

Message XmppClient::submit(Message message)
{
    if (!XmppMessageCodec::isSafeId(message.messageId))
        message.messageId.clear();
    // Signed in but offline, it waits for the connection; signed out, it cannot leave.
    MessagingStatus problem = store() ? MessagingStatus() : notLoggedIn();
    if (!problem && message.bodies.isEmpty())
        problem = messagingFailure(MessagingErrorCode::InvalidArgument, QStringLiteral("empty message"));
    makeOutgoing(message, problem);
    // The server would close the stream on it, and it would go again at every reconnection.
    if (!problem && stanzaOf(message).toXml().size() > MaxStanzaBytes)
        problem = messagingFailure(MessagingErrorCode::TooLong, QStringLiteral("the message is longer than the server takes"));
    if (!storeOutgoing(message, problem))
        return message;
    m_queue.removeAll(message.messageId);
    m_queue.append(message.messageId);
    pumpOutgoing();
    return message;
}

// Messages to a room being joined wait for it; the others go past them.
void XmppClient::pumpOutgoing()
{
    qsizetype next = 0;
    while (m_sending && m_connection->isOnline() && !m_uploading && next < m_queue.size() && store()) {
        const std::optional<Message> message = store()->message(m_queue.at(next));
        if (!message || message->deliveryState != DeliveryState::Delivering) {
            m_queue.removeAt(next);
            continue;
        }
        if (message->chatType != ChatType::Single && !m_rooms->isJoined(roomOf(*message))) {
            if (m_rooms->isJoining(roomOf(*message))) {
                ++next;
                continue;
            }
            // The room would refuse it: it fails here, and may be resent once the room is joined.
            m_queue.removeAt(next);
            finishSend(message->messageId, messagingFailure(MessagingErrorCode::NotAllowed, "not in the room"));
            continue;
        }
        if (uploadNext(*message))
            return;
        m_queue.removeAt(next);
        transmit(*message);
    }
}

// Starts the next upload the message needs (a file, then its thumbnail); false when all its
// files are up.
bool XmppClient::uploadNext(const Message &message)
{
    for (int index = 0; index < message.bodies.size(); ++index) {
        const MessageBody &body = message.bodies.at(index);
        if (!body.hasAttachment())
            continue;
        bool thumbnail = false;
        const QString id = message.messageId;
        if (!body.remotePath.isEmpty()) {
            if (body.kind == BodyKind::Voice && body.portableRemotePath.isEmpty() && !m_unportable.contains(id)) {
                uploadPortable(id, index, body.localPath);
                return true;
            }
            if (!needsThumbnail(body) || !body.thumbnailRemotePath.isEmpty() || body.thumbnailLocalPath.isEmpty())
                continue;
            thumbnail = true;
        }
        m_uploading = true;
        const QString path = thumbnail ? body.thumbnailLocalPath : body.localPath;
        m_files->upload(path, contentTypeOf(body, thumbnail), this,
                        [this, id, index, thumbnail](const QString &url, const MessagingStatus &error) {
                            m_uploading = false;
                            std::optional<Message> stored = store() ? store()->message(id) : std::nullopt;
                            if (stored && index < stored->bodies.size()) {
                                if (error) {
                                    m_queue.removeAll(id);
                                    finishSend(id, error);
                                } else {
                                    MessageBody &updated = stored->bodies[index];
                                    (thumbnail ? updated.thumbnailRemotePath : updated.remotePath) = url;
                                    store()->updateMessage(*stored);
                                }
                            }
                            pumpOutgoing();
                        });
        return true;
    }
    return false;
}

// Other clients play no AMR: a voice note goes to them as Ogg Opus, made off the UI thread. The
// AMR stays the link of the app's own content, which every version of the app plays. Without
// the copy (no encoder, a refused upload) the note still goes, with the AMR link alone.
void XmppClient::uploadPortable(const QString &messageId, int index, const QString &voicePath)
{
    m_uploading = true;
    const QString ogg = store()->newFilePath(QStringLiteral(".ogg"));
    const auto done = [this, messageId](const QString &url) {
        m_uploading = false;
        std::optional<Message> stored = store() && !url.isEmpty() ? store()->message(messageId) : std::nullopt;
        if (url.isEmpty()) {
            qCWarning(lcXmpp) << "a voice note goes without its Ogg Opus copy";
            m_unportable.insert(messageId);
        }
        return stored;
    };
    QtConcurrent::run([voicePath, ogg] { return VoiceNoteCodec::amrToOggOpus(voicePath, ogg); })
        .then(this, [this, messageId, index, ogg, done](bool made) {
            if (!made) {
                done({});
                pumpOutgoing();
                return;
            }
            m_files->upload(ogg, QStringLiteral("audio/ogg"), this,
                            [this, index, ogg, done](const QString &url, const MessagingStatus &error) {
                                QFile::remove(ogg);
                                std::optional<Message> stored = done(error ? QString() : url);
                                if (stored && index < stored->bodies.size()) {
                                    stored->bodies[index].portableRemotePath = url;
                                    store()->updateMessage(*stored);
                                }
                                pumpOutgoing();
                            });
        });
}

QString XmppClient::roomOf(const Message &message) const
{
    switch (message.chatType) {
    case ChatType::Single:
        break;
    case ChatType::Group:
        return Jid::make(message.to, settings().groups());
    case ChatType::Chatroom:
        return Jid::make(message.to, settings().chatrooms());
    }
    return {};
}

XmppStanza XmppClient::stanzaOf(const Message &message) const
{
    if (message.chatType == ChatType::Single)
        return XmppMessageCodec::encode(message, jidOf(message.to), QStringLiteral("chat"), quickResponseValue(message));
    return XmppMessageCodec::encode(message, roomOf(message), QStringLiteral("groupchat"));
}

QString XmppClient::quickResponseValue(const Message &message) const
{
    // Only a text of the robot chat can be a chosen line.
    if (!store() || message.bodies.size() != 1 || message.kind() != BodyKind::Text ||
        !message.ext.contains(QStringLiteral("em_robot_message")))
        return {};
    const QString chosen = message.bodies.constFirst().text;
    QList<Message> recent = store()->messagesBefore(message.to, message.timestamp, kMenusLookedAt, message.messageId);
    std::reverse(recent.begin(), recent.end());
    for (const Message &earlier : std::as_const(recent)) {
        if (earlier.isOutgoing)
            continue;
        if (const std::optional<QString> value = XmppMessageCodec::quickResponseValue(earlier, chosen))
            return *value;
    }
    return {};
}

void XmppClient::transmit(const Message &message)
{
    m_connection->send(stanzaOf(message));
    m_unconfirmed.append(message.messageId);
    // Where the partner's device of this app is offline, the server keeps the message for it, or
    // that device catches up from the archive: nothing is missed then. Before any word of the
    // partner on this stream (just signed in or back, just befriended) a device may be online,
    // and its session may die with the message (a clustered server's node).
    if (message.chatType == ChatType::Single && (hasAppDeviceOnline(message.to) || !m_roster->isHeard(message.to))) {
        QStringList &waiting = m_unreceipted[message.to];
        waiting.removeOne(message.messageId);
        waiting.append(message.messageId);
        if (waiting.size() > kMaxUnreceipted)
            waiting.removeFirst();
    }
    if (!m_confirmTimer.isActive())
        m_confirmTimer.start(0);
}

// One ping after a burst: its answer means the server has routed and archived all of it.
void XmppClient::confirmSent()
{
    if (m_unconfirmed.isEmpty() || !m_connection->isOnline())
        return;
    const QStringList ids = std::exchange(m_unconfirmed, {});
    sendIq(QStringLiteral("get"), settings().domain, XmppStanza(QStringLiteral("ping"), XmppNs::Ping), this,
           [this, ids](const XmppStanza &, const MessagingStatus &error) {
               // Without an answer the messages stay on their way and go again after a reconnection.
               if (error)
                   return;
               // Queued behind a refusal that came while the ping was on its way, which wins.
               for (const QString &id : ids)
                   finishSend(id, m_bounced.take(id));
           });
}

void XmppClient::onBounce(const XmppStanza &stanza, const QString &conversationId)
{
    const std::optional<Message> stored = conversationId.isEmpty() ? std::nullopt : ownMessage(conversationId, stanza.id());
    // Refused (a member who blocks the sender, say): never sent again, even when the refusal
    // came after the confirmation.
    if (stored)
        forgetUnreceipted(conversationId, stored->messageId);
    if (!stored)
        return;
    // Returned from the partner's device of this app, where only what goes again is addressed:
    // the node that routed it did not know the device's new session yet (a cluster's nodes learn
    // of it from each other, and its presence may come first). It goes again a moment later,
    // while that device stays.
    if (stanza.from() == appDeviceOf(conversationId)) {
        const int tries = ++m_resendsReturned[stored->messageId];
        if (tries < kResendTries) {
            QTimer::singleShot(kResendWaitMs * tries, this, [this, id = stored->messageId, device = stanza.from()] {
                if (m_discovery->namesAppNode(device))
                    sendAgain(id, device);
            });
        } else {
            qCDebug(lcXmpp) << "a message sent again was returned" << tries << "times from" << stanza.from();
        }
        return;
    }
    const MessagingStatus error = XmppConnection::stanzaError(stanza);
    // The addressee's server refuses for the whole account, from its bare address, and may do so
    // after confirming the message (ejabberd refuses it in the addressee's session): no device
    // got it, so it fails even then. A device's late refusal leaves it delivered to the others.
    if (stored->deliveryState == DeliveryState::Delivered && !stored->isReadAcked &&
        stanza.from() == jidOf(conversationId)) {
        finishSend(stored->messageId, error);
        return;
    }
    if (stored->deliveryState != DeliveryState::Delivering)
        return;
    // Reported with the confirmation it came before.
    if (m_unconfirmed.contains(stored->messageId))
        m_bounced.insert(stored->messageId, error);
    else
        finishSend(stored->messageId, error);
}

void XmppClient::finishSend(const QString &messageId, const MessagingStatus &error)
{
    m_finished.append({messageId, error});
    if (!m_finishTimer.isActive())
        m_finishTimer.start(0);
}

void XmppClient::finishSends(const QList<std::pair<QString, MessagingStatus>> &outcomes)
{
    if (!store())
        return;
    // A message's first refusal is its outcome, else its first success: a refusal can come just
    // after the confirmation.
    QStringList order;
    QHash<QString, MessagingStatus> outcomeOf;
    for (const auto &[messageId, error] : outcomes) {
        const auto known = outcomeOf.find(messageId);
        if (known == outcomeOf.end()) {
            order.append(messageId);
            outcomeOf.insert(messageId, error);
        } else if (!*known && error) {
            *known = error;
        }
    }
    QList<Message> finished;
    for (const QString &messageId : std::as_const(order)) {
        const MessagingStatus error = outcomeOf.value(messageId);
        std::optional<Message> stored = store()->message(messageId);
        // Only a refusal ends a message already delivered (see onBounce).
        if (!stored || (stored->deliveryState != DeliveryState::Delivering &&
                        (!error || stored->deliveryState != DeliveryState::Delivered)))
            continue;
        stored->deliveryState = error ? DeliveryState::Failed : DeliveryState::Delivered;
        finished.append(*stored);
        later([this, message = *stored, error = error] { Q_EMIT messageSent(message, error); });
    }
    store()->updateMessages(finished);
}

void XmppClient::sendReadAck(const Message &message)
{
    if (message.isOutgoing || message.chatType != ChatType::Single || unavailable())
        return;
    // Once, and only for a message that asked for it (arrivals that did not come acknowledged).
    std::optional<Message> stored = store()->message(message.messageId);
    if (!stored || stored->isReadAcked)
        return;
    // Named as the sender named it.
    const QString remoteId = store()->remoteId(message.messageId);
    m_connection->send(XmppMessageCodec::displayedMarker(jidOf(message.conversationId),
                                                         remoteId.isEmpty() ? message.messageId : remoteId));
    stored->isReadAcked = true;
    store()->updateMessage(*stored);
}

// Downloads the thumbnails (or, with `thumbnails` false, the files) of a stored message's
// bodies, one after the other.
void XmppClient::downloadBodies(const QString &messageId, bool thumbnails,
                                std::function<void(const Message &, const MessagingStatus &)> done)
{
    std::optional<Message> stored = store() ? store()->message(messageId) : std::nullopt;
    if (!stored) {
        done({}, messagingFailure(MessagingErrorCode::NotFound, QStringLiteral("message not found")));
        return;
    }
    for (int index = 0; index < stored->bodies.size(); ++index) {
        MessageBody &body = stored->bodies[index];
        if (!body.hasAttachment())
            continue;
        const QString remote = thumbnails ? body.thumbnailRemotePath : body.remotePath;
        DownloadState &state = thumbnails ? body.thumbnailState : body.state;
        const QString local = thumbnails ? body.thumbnailLocalPath : body.localPath;
        if (remote.isEmpty() || (state == DownloadState::Succeeded && QFileInfo::exists(local)) ||
            state == DownloadState::Failed)
            continue;
        m_files->download(
            remote, this,
            [this, messageId, index, thumbnails, done](const QByteArray &data, const MessagingStatus &error) {
                std::optional<Message> current = store() ? store()->message(messageId) : std::nullopt;
                if (!current || index >= current->bodies.size()) {
                    done({}, messagingFailure(MessagingErrorCode::NotFound, QStringLiteral("message not found")));
                    return;
                }
                MessageBody &body = current->bodies[index];
                DownloadState &state = thumbnails ? body.thumbnailState : body.state;
                // A picture another client shared is its own thumbnail: fetched once, it is kept
                // as the picture and the thumbnail is made from it.
                const bool whole = thumbnails && body.thumbnailRemotePath == body.remotePath;
                const QString path = AttachmentFiles::newPath(store()->filesPath(), body, thumbnails && !whole);
                if (error || !AttachmentFiles::write(path, data)) {
                    state = DownloadState::Failed;
                    store()->updateMessage(*current);
                    done(*current,
                         error.value_or(MessagingError{MessagingErrorCode::FileUnavailable,
                                                       QStringLiteral("attachment unavailable")}));
                    return;
                }
                if (whole) {
                    body.localPath = path;
                    body.state = DownloadState::Succeeded;
                    body.fileLength = data.size();
                    store()->updateMessage(*current);
                    makeThumbnail(messageId, index, [this, messageId, thumbnails, done] {
                        downloadBodies(messageId, thumbnails, done);
                    });
                    return;
                }
                (thumbnails ? body.thumbnailLocalPath : body.localPath) = path;
                state = DownloadState::Succeeded;
                // Another client's file names no size, its voice note no length: the file tells.
                if (!thumbnails && body.fileLength <= 0)
                    body.fileLength = data.size();
                if (!thumbnails && body.kind == BodyKind::Voice && body.duration <= 0)
                    body.duration = VoiceNoteCodec::oggOpusSeconds(path);
                store()->updateMessage(*current);
                downloadBodies(messageId, thumbnails, done);
            });
        return;
    }
    done(*stored, {});
}

// Decoding a picture may take a while: off the UI thread.
void XmppClient::makeThumbnail(const QString &messageId, int index, std::function<void()> then)
{
    const std::optional<Message> stored = store()->message(messageId);
    if (!stored || index >= stored->bodies.size()) {
        then();
        return;
    }
    QtConcurrent::run([body = stored->bodies.at(index), folder = store()->filesPath()]() mutable {
        const bool made = AttachmentFiles::makeThumbnail(body, folder);
        return std::make_pair(made, body);
    }).then(this, [this, messageId, index, then](const std::pair<bool, MessageBody> &result) {
        std::optional<Message> current = store() ? store()->message(messageId) : std::nullopt;
        if (current && index < current->bodies.size()) {
            MessageBody &body = current->bodies[index];
            const auto &[made, thumbnail] = result;
            body.thumbnailState = made ? DownloadState::Succeeded : DownloadState::Failed;
            body.thumbnailLocalPath = thumbnail.thumbnailLocalPath;
            body.thumbnailSize = thumbnail.thumbnailSize;
            body.size = thumbnail.size;
            store()->updateMessage(*current);
        }
        then();
    });
}

void XmppClient::fetchOnArrival(const QString &messageId)
{
    const std::optional<Message> stored = store() ? store()->message(messageId) : std::nullopt;
    if (!stored || stored->bodies.isEmpty())
        return;
    downloadBodies(messageId, stored->kind() != BodyKind::Voice,
                   [this](const Message &message, const MessagingStatus &error) {
                       if (!message.messageId.isEmpty())
                           Q_EMIT attachmentStateChanged(message, error);
                   });
}

void XmppClient::fetchThumbnail(const Message &message, QObject *context, Then<Message> completion)
{
    fetchStored(message, true, context, std::move(completion));
}

void XmppClient::fetchAttachment(const Message &message, QObject *context, Then<Message> completion)
{
    fetchStored(message, false, context, std::move(completion));
}

// Thumbnail or attachment of a stored message: completion first, then the state event.
void XmppClient::fetchStored(const Message &message, bool thumbnails, QObject *context, Then<Message> completion)
{
    MessagingStatus error = unavailable();
    std::optional<Message> stored = error ? std::nullopt : store()->message(message.messageId);
    if (!error && !stored)
        error = messagingFailure(MessagingErrorCode::NotFound, QStringLiteral("message not found"));
    if (error) {
        complete(context, completion, MessagingResult<Message>{message, error});
        return;
    }
    // A download that failed once may be asked for again.
    for (MessageBody &body : stored->bodies) {
        DownloadState &state = thumbnails ? body.thumbnailState : body.state;
        if (state == DownloadState::Failed)
            state = DownloadState::NotStarted;
    }
    store()->updateMessage(*stored);
    downloadBodies(message.messageId, thumbnails,
                   [this, held = heldBy(context, std::move(completion))](const Message &updated,
                                                                         const MessagingStatus &failed) {
                       complete(nullptr, held, MessagingResult<Message>{updated, failed});
                       later([this, updated, failed] { Q_EMIT attachmentStateChanged(updated, failed); });
                   });
}

// --- groups and chatrooms: multi-user chat (XmppGroups, XmppChatrooms)

void XmppClient::fetchMyGroups(QObject *context, Then<QList<MessagingGroup>> completion)
{
    m_groups->fetchMyGroups(context, std::move(completion));
}

void XmppClient::fetchGroup(const QString &groupId, QObject *context, Then<MessagingGroup> completion)
{
    m_groups->fetchGroup(groupId, context, std::move(completion));
}

void XmppClient::createGroup(const GroupDraft &draft, QObject *context, Then<MessagingGroup> completion)
{
    m_groups->createGroup(draft, context, std::move(completion));
}

void XmppClient::changeOccupants(const QString &groupId, OccupantChange change, const QStringList &usernames,
                                 const QString &welcomeMessage, QObject *context, Then<MessagingGroup> completion)
{
    m_groups->changeOccupants(groupId, change, usernames, welcomeMessage, context, std::move(completion));
}

void XmppClient::fetchGroupBans(const QString &groupId, QObject *context, Then<MessagingGroup> completion)
{
    m_groups->fetchGroupBans(groupId, context, std::move(completion));
}

void XmppClient::setGroupSubject(const QString &groupId, const QString &subject, QObject *context,
                                 Then<MessagingGroup> completion)
{
    m_groups->setGroupSubject(groupId, subject, context, std::move(completion));
}

void XmppClient::leaveGroup(const QString &groupId, bool destroy, QObject *context, Done completion)
{
    m_groups->leaveGroup(groupId, destroy, context, std::move(completion));
}

void XmppClient::setGroupBlocked(const QString &groupId, bool blocked, QObject *context, Done completion)
{
    m_groups->setGroupBlocked(groupId, blocked, context, std::move(completion));
}

void XmppClient::answerJoinApplication(const QString &groupId, const QString &applicant, bool accept,
                                       const QString &reason, QObject *context, Done completion)
{
    m_groups->answerJoinApplication(groupId, applicant, accept, reason, context, std::move(completion));
}

void XmppClient::declineGroupInvitation(const QString &groupId, const QString &inviter, const QString &reason,
                                        QObject *context, Done completion)
{
    m_groups->declineGroupInvitation(groupId, inviter, reason, context, std::move(completion));
}

void XmppClient::fetchPublicGroups(const QString &cursor, int pageSize, QObject *context, Then<GroupPage> completion)
{
    m_groups->fetchPublicGroups(cursor, pageSize, context, std::move(completion));
}

void XmppClient::findPublicGroup(const QString &groupId, QObject *context, Then<MessagingGroup> completion)
{
    m_groups->findPublicGroup(groupId, context, std::move(completion));
}

void XmppClient::joinPublicGroup(const QString &groupId, QObject *context, Then<MessagingGroup> completion)
{
    m_groups->joinPublicGroup(groupId, context, std::move(completion));
}

void XmppClient::applyToGroup(const QString &groupId, const QString &message, QObject *context, Done completion)
{
    m_groups->applyToGroup(groupId, message, context, std::move(completion));
}

void XmppClient::fetchChatrooms(QObject *context, Then<QList<MessagingChatroom>> completion)
{
    m_chatrooms->fetchChatrooms(context, std::move(completion));
}

void XmppClient::fetchChatroom(const QString &chatroomId, QObject *context, Then<MessagingChatroom> completion)
{
    m_chatrooms->fetchChatroom(chatroomId, context, std::move(completion));
}

void XmppClient::joinChatroom(const QString &chatroomId, QObject *context, Then<MessagingChatroom> completion)
{
    m_chatrooms->joinChatroom(chatroomId, context, std::move(completion));
}

void XmppClient::leaveChatroom(const QString &chatroomId, QObject *context, Done completion)
{
    m_chatrooms->leaveChatroom(chatroomId, context, std::move(completion));
}

// --- calls: XmppCalls

void XmppClient::startCall(const QString &username, CallType type, int timeoutSeconds, QObject *context,
                           Then<CallSession> completion)
{
    m_calls->startCall(username, type, timeoutSeconds, context, std::move(completion));
}

void XmppClient::answerCall(const QString &sessionId)
{
    m_calls->answerCall(sessionId);
}

MessagingStatus XmppClient::endCall(const QString &sessionId, CallReason reason)
{
    return m_calls->endCall(sessionId, reason);
}

void XmppClient::setCallMuted(const QString &sessionId, bool muted)
{
    m_calls->setMuted(sessionId, muted);
}

void XmppClient::setRemoteVideoSink(const QString &sessionId, QVideoSink *sink, QSize size)
{
    m_calls->setRemoteVideoSink(sessionId, sink, size);
}

bool XmppClient::setLocalVideoSink(const QString &sessionId, QVideoSink *sink, QSize size)
{
    return m_calls->setLocalVideoSink(sessionId, sink, size);
}

void XmppClient::pushLocalVideoFrame(const QString &sessionId, const QByteArray &i420, int width, int height)
{
    m_calls->pushLocalVideoFrame(sessionId, i420, width, height);
}

CallStats XmppClient::callStats(const QString &sessionId) const
{
    return m_calls->callStats(sessionId);
}

CallMedia *XmppClient::callMedia(const QString &sessionId) const
{
    return m_calls->media(sessionId);
}
