/*
 * Runs one XMPP client stream over the libstrophe library inside Qt's event loop, with no thread
 * of its own. `start` makes the library's context and connection. Socket notifiers and two
 * single-shot timers then call `pump`, which turns the library's loop without blocking. The
 * library's callbacks only queue stream events and stanzas, and `pump` dispatches them after each
 * turn. `request` tags an iq with a fresh id and keeps its reply until an answer from the right
 * sender or the deadline. One deadline timer covers request time-outs, pings after silence and the
 * wait for a polite close. Every end of the stream goes through `fail`, which releases the
 * library, fails what is pending and emits `ended`.
 */
#include "platform/messaging/xmpp/XmppConnection.h"

#include "platform/messaging/xmpp/XmppMessageCodec.h"

#include <QHash>
#include <QLoggingCategory>
#include <QSocketNotifier>
#include <QUuid>

#include <strophe.h>

#include <algorithm>
#include <chrono>
#include <csignal>

#ifdef Q_OS_UNIX
#include <sys/socket.h>
#endif

Q_LOGGING_CATEGORY(lcXmpp, "velmora.xmpp")

namespace {
// The namespace of stanza error conditions; `stanzaError` takes the first child of `<error>` in
// it, other than `<text>`, as the condition.
const QString kStanzasNs = QStringLiteral("urn:ietf:params:xml:ns:xmpp-stanzas");
// How many stanzas wait in the library at most; the rest wait here until the socket drains.
constexpr int kLibraryQueue = 32;
// Passes of the library's loop per wake-up: each reads at most 4 KiB, and decrypted TLS data
// the socket no longer shows must be drained too.
constexpr int kPassesPerPump = 16;
// How long a polite close waits for the server to close its side.
constexpr int kCloseMs = 2000;

// Maps each library connection to its wrapper, so callbacks that get no user data (socket options,
// certificate checks) can find it. `start` inserts the entry and `release` removes it before
// freeing the connection, so a later callback finds nothing.
QHash<xmpp_conn_t *, XmppConnection *> &registry()
{
    static QHash<xmpp_conn_t *, XmppConnection *> connections;
    return connections;
}

// The static local runs its initializer once per process, however many connections are made.
void initializeLibrary()
{
    static const bool initialized = [] {
        xmpp_initialize();
#ifdef Q_OS_UNIX
        // The library writes to its socket without MSG_NOSIGNAL: a server that died must end
        // the stream, not the app.
        ::signal(SIGPIPE, SIG_IGN);
#endif
        return true;
    }();
    Q_UNUSED(initialized);
}
} // namespace

// The library's C callbacks; each finds its connection and queues what happened.
struct XmppConnectionCallbacks {
    // The library calls this once it has made its socket. Qt starts watching the descriptor, and
    // the library's own keep-alive options are still applied.
    static int socket(xmpp_conn_t *conn, void *sock)
    {
        if (XmppConnection *self = registry().value(conn))
            self->watch(*static_cast<int *>(sock));
        return xmpp_sockopt_cb_keepalive(conn, sock);
    }

    // Runs inside `xmpp_run_once`, so it only queues the event for `pump`. On a disconnect or
    // failure the notifiers stop at once, because the library closes the socket itself. A stream
    // error type of -1 means the event carried none.
    static void stream(xmpp_conn_t *, xmpp_conn_event_t event, int error, xmpp_stream_error_t *streamError,
                       void *userdata)
    {
        auto *self = static_cast<XmppConnection *>(userdata);
        self->m_events.emplace_back(
            XmppConnection::StreamEvent{int(event), error, streamError ? int(streamError->type) : -1});
        if (event == XMPP_CONN_DISCONNECT || event == XMPP_CONN_FAIL)
            self->unwatch();
    }

    // Counts every stanza, even one that does not convert, so `pump` knows the server spoke.
    // Returning 1 keeps this catch-all handler installed for later stanzas.
    static int stanza(xmpp_conn_t *, xmpp_stanza_t *stanza, void *userdata)
    {
        auto *self = static_cast<XmppConnection *>(userdata);
        ++self->m_handled;
        XmppStanza converted = XmppStanza::fromStrophe(stanza);
        if (!converted.isNull())
            self->m_events.emplace_back(std::move(converted));
        return 1;
    }

    // Returning 0 refuses the certificate. The flag makes `handleStreamEvent` report
    // `End::Certificate` rather than a plain network loss.
    static int certificateRefused(const xmpp_tlscert_t *cert, const char *const errormsg)
    {
        if (XmppConnection *self = registry().value(xmpp_tlscert_get_conn(cert)))
            self->m_certificateRefused = true;
        qCWarning(lcXmpp) << "server certificate refused:" << errormsg;
        return 0;
    }

    // Only warnings and errors: the library's debug lines carry whole stanzas.
    static void log(void *userdata, xmpp_log_level_t level, const char *area, const char *message)
    {
        // Levels below warning are dropped whatever the area.
        if (level < XMPP_LEVEL_WARN)
            return;
        auto *self = static_cast<XmppConnection *>(userdata);
        const QString where = QString::fromUtf8(area);
        // An error in the "auth" area marks a refused sign-in. It is read only if the stream ends
        // before it went online.
        if (level == XMPP_LEVEL_ERROR && where == QLatin1String("auth"))
            self->m_authRefused = true;
        if (level == XMPP_LEVEL_ERROR && where == QLatin1String("tls"))
            self->m_certificateRefused = true;
        QString text = QString::fromUtf8(message);
        // Cuts the text at its first '<' so no stanza text reaches the log. Text with no '<' keeps
        // at most 200 characters. For example, "bad reply <iq id=...>" is logged as "bad reply ".
        text.truncate(text.indexOf(QLatin1Char('<')) < 0 ? 200 : text.indexOf(QLatin1Char('<')));
        qCWarning(lcXmpp).noquote() << where << text;
    }
};

XmppConnection::XmppConnection(QObject *parent)
    : QObject(parent)
{
    initializeLibrary();
    // `pump` reschedules itself through this single shot when data may still wait.
    m_pumpTimer.setSingleShot(true);
    connect(&m_pumpTimer, &QTimer::timeout, this, &XmppConnection::pump);
    m_deadline.setObjectName(QStringLiteral("deadline"));
    m_deadline.setSingleShot(true);
    // A coarse timer may come up to a twentieth of its interval late: the ask and the verdict
    // come when they are due.
    m_deadline.setTimerType(Qt::PreciseTimer);
    connect(&m_deadline, &QTimer::timeout, this, &XmppConnection::onDeadline);
}

XmppConnection::~XmppConnection()
{
    release();
}

QString XmppConnection::newId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

void XmppConnection::open(const XmppSettings &settings, const QString &username, const QString &password,
                          const QString &resource)
{
    start(settings, Jid::make(username, settings.domain, resource), password);
}

// Restarting on a live object drops the previous stream first. The silence deadline starts at the
// request time-out, so a connect that hears nothing is failed by `onDeadline` while still
// Connecting.
void XmppConnection::start(const XmppSettings &settings, const QString &jid, const QString &password)
{
    release();
    m_settings = settings;
    m_closing = false;
    m_authRefused = false;
    m_certificateRefused = false;
    m_boundJid.clear();
    m_events.clear();
    m_silence.setRemainingTime(RequestTimeoutMs);

    // The library's context keeps a pointer to this log record. `m_log` holds it until the next
    // `start` replaces it, after `release` has freed the old context.
    auto log = std::make_shared<xmpp_log_t>(xmpp_log_t{&XmppConnectionCallbacks::log, this});
    m_log = log;
    m_ctx = xmpp_ctx_new(nullptr, log.get());
    m_conn = xmpp_conn_new(m_ctx);
    registry().insert(m_conn, this);
    // A trial server on loopback is spoken to in the clear: the traffic never leaves the machine,
    // and each TLS start would make the library read the system's whole certificate bundle twice.
    long flags = XMPP_CONN_FLAG_DISABLE_SM;
    flags |= settings.requiresCheckedTls() ? XMPP_CONN_FLAG_MANDATORY_TLS : XMPP_CONN_FLAG_DISABLE_TLS;
    xmpp_conn_set_flags(m_conn, flags);
    if (!settings.caFile.isEmpty())
        xmpp_conn_set_cafile(m_conn, settings.caFile.toLocal8Bit().constData());
    xmpp_conn_set_certfail_handler(m_conn, &XmppConnectionCallbacks::certificateRefused);
    xmpp_conn_set_sockopt_callback(m_conn, &XmppConnectionCallbacks::socket);
    xmpp_conn_set_jid(m_conn, jid.toUtf8().constData());
    if (!password.isEmpty())
        xmpp_conn_set_pass(m_conn, password.toUtf8().constData());
    // No name, type or namespace filter: every incoming stanza reaches the `stanza` callback.
    xmpp_handler_add(m_conn, &XmppConnectionCallbacks::stanza, nullptr, nullptr, nullptr, this);

    m_state = State::Connecting;
    const QByteArray host = settings.connectHost().toUtf8();
    const auto port = static_cast<unsigned short>(settings.port);
    const int started = xmpp_connect_client(m_conn, host.constData(), port, &XmppConnectionCallbacks::stream, this);
    // A connect that cannot even start is reported through `fail` on the next pass of the event
    // loop. The QPointer skips that if the object was deleted meanwhile.
    if (started != XMPP_EOK) {
        // Reported later, like every other outcome.
        QTimer::singleShot(0, this, [self = QPointer<XmppConnection>(this)] {
            if (self)
                self->fail(End::Network, messagingFailure(MessagingErrorCode::Network, "cannot reach the messaging server"));
        });
        return;
    }
    schedulePump();
}

// Stops the notifiers and timers before freeing the connection and then the context, in that
// order. Unsent stanzas are dropped. Pending requests stay for `fail` to answer.
void XmppConnection::release()
{
    unwatch();
    m_deadline.stop();
    m_pumpTimer.stop();
    m_asking = false;
    m_outbox.clear();
    if (m_conn) {
        registry().remove(m_conn);
        xmpp_conn_release(m_conn);
        m_conn = nullptr;
    }
    if (m_ctx) {
        xmpp_ctx_free(m_ctx);
        m_ctx = nullptr;
    }
    m_state = State::Idle;
}

// Does nothing without a stream. The outbox is dropped, the library begins its goodbye, and `pump`
// carries it out. If the server has not closed within `kCloseMs` (2 s), `onDeadline` ends the
// stream as `End::Closed`.
void XmppConnection::close()
{
    if (m_state == State::Idle || !m_conn)
        return;
    m_closing = true;
    m_closeBy.setRemainingTime(kCloseMs);
    m_outbox.clear();
    xmpp_disconnect(m_conn);
    schedulePump();
}

// --- the library's loop, run from Qt's

void XmppConnection::watch(int fd)
{
    // Replaces any earlier notifiers, so only one pair ever watches a socket.
    unwatch();
    m_socket = fd;
    m_reader = new QSocketNotifier(qintptr(fd), QSocketNotifier::Read, this);
    // Readable data counts as word from the server even before the library parses it.
    connect(m_reader, &QSocketNotifier::activated, this, [this] {
        heard();
        pump();
    });
    // `pump` enables the write notifier only while connecting or while the library holds unsent
    // data. Otherwise a writable socket would wake the loop without end.
    m_writer = new QSocketNotifier(qintptr(fd), QSocketNotifier::Write, this);
    connect(m_writer, &QSocketNotifier::activated, this, &XmppConnection::pump);
}

// The library closes its socket itself: the notifiers stop watching it at once.
void XmppConnection::unwatch()
{
    // `deleteLater` rather than delete: this can run from the stream callback while a notifier's
    // own `activated` signal is still on the stack.
    for (QSocketNotifier *notifier : {m_reader, m_writer}) {
        if (notifier) {
            notifier->setEnabled(false);
            notifier->deleteLater();
        }
    }
    m_reader = nullptr;
    m_writer = nullptr;
    m_socket = -1;
}

// Each pass runs the library once without waiting, then dispatches what its callbacks queued,
// outside the library's loop. A dispatched event may call `fail`, which frees the context, or a
// slot may delete this object. The loop checks both after every pass before flushing the outbox.
void XmppConnection::pump()
{
    if (!m_ctx)
        return;
    const QPointer<XmppConnection> self(this);
    const int handledBefore = m_handled;
    for (int pass = 0; pass < kPassesPerPump && m_ctx; ++pass) {
        xmpp_run_once(m_ctx, 0);
        while (self && !m_events.empty()) {
            Event event = std::move(m_events.front());
            m_events.pop_front();
            dispatch(std::move(event));
        }
        if (!self)
            return;
        flush();
    }
    if (!m_ctx)
        return;
    // Connecting needs the write notifier to see the connect complete.
    if (m_writer)
        m_writer->setEnabled(m_state == State::Connecting || xmpp_conn_send_queue_len(m_conn) > 0);
    // Whatever pass read them (the reader's, the writer's, a deadline's), stanzas from the
    // server are word from it: the silence starts again, and an answered ask is not asked again.
    if (m_handled != handledBefore)
        heard();
    // Stanzas came: decrypted data may still wait inside the library.
    if (m_handled != handledBefore || !m_outbox.empty())
        schedulePump();
    arm();
}

void XmppConnection::heard()
{
    // The silence allowed is `SilenceMs` once online and the shorter request time-out before that.
    m_silence.setRemainingTime(m_state == State::Online ? SilenceMs : RequestTimeoutMs);
    m_heardSinceAsking = true;
}

// Arms the one deadline timer for the earliest of three things. These are the pending requests
// and, when closing, the close deadline. When neither closing nor pinging, it is the silence. For
// example, with a request due in 2 s and silence ending in 5 s, the timer fires in 2 s. While a
// ping is out, its own request deadline governs.
void XmppConnection::arm()
{
    if (m_state == State::Idle) {
        m_deadline.stop();
        return;
    }
    QDeadlineTimer due = m_requestsDue;
    if (m_closing)
        due = std::min(due, m_closeBy);
    else if (!m_asking)
        due = std::min(due, m_silence);
    // A due time already past gives 0, so the timer fires on the next pass.
    m_deadline.start(std::chrono::milliseconds(std::max<qint64>(0, due.remainingTime())));
}

void XmppConnection::onDeadline()
{
    const QPointer<XmppConnection> self(this);
    // Requests expire first: the ping's time-out may fail the stream, which leaves the state Idle.
    expireRequests();
    if (!self || m_state == State::Idle)
        return;
    if (m_closing && m_closeBy.hasExpired()) {
        fail(End::Closed, {});
        return;
    }
    if (!m_closing && m_silence.hasExpired()) {
        // Silence while still connecting ends the attempt. Once online, silence only sends a ping,
        // and only one ping at a time.
        if (m_state == State::Connecting) {
            fail(End::Network, messagingFailure(MessagingErrorCode::Network, "the messaging server does not answer"));
            return;
        }
        if (!m_asking)
            ask();
    }
    // The library's own time-outs come due in its loop.
    pump();
}

// Sends an XEP-0199 ping as a normal request. The stream fails only if the ping timed out and
// nothing at all was heard from the server since it went out.
void XmppConnection::ask()
{
    m_asking = true;
    m_heardSinceAsking = false;
    XmppStanza ping(QStringLiteral("iq"));
    ping.setAttribute(QStringLiteral("type"), QStringLiteral("get"));
    ping.addChild(XmppStanza(QStringLiteral("ping"), XmppNs::Ping));
    request(ping, this, [this](const XmppStanza &, const MessagingStatus &error) {
        m_asking = false;
        // Anything else that came meanwhile shows the server is there, only slow.
        if (error && error->code == MessagingErrorCode::Timeout && !m_heardSinceAsking)
            fail(End::Network, messagingFailure(MessagingErrorCode::Network, "the messaging server stopped answering"));
    });
}

// Moves waiting stanzas into the library while it has room.
void XmppConnection::flush()
{
    // Moves stanzas only while online, and keeps at most `kLibraryQueue` (32) in the library. The
    // rest wait in the outbox until `pump` sees the queue go down.
    while (m_state == State::Online && !m_outbox.empty() && xmpp_conn_send_queue_len(m_conn) < kLibraryQueue) {
        writeNow(m_outbox.front());
        m_outbox.pop_front();
    }
}

// Blocks the caller for up to `ms`, turning the library with 10 ms waits, until outbox and library
// queue are both empty or the stream leaves Online.
void XmppConnection::drain(int ms)
{
    const QDeadlineTimer deadline(ms);
    while (m_state == State::Online && m_conn && !deadline.hasExpired()) {
        flush();
        if (m_outbox.empty() && xmpp_conn_send_queue_len(m_conn) == 0)
            return;
        xmpp_run_once(m_ctx, 10);
    }
}

void XmppConnection::writeNow(const XmppStanza &stanza)
{
    // The converted stanza is released right after `xmpp_send`, so the library keeps no reference
    // to it here.
    xmpp_stanza_t *converted = stanza.toStrophe(m_ctx);
    xmpp_send(m_conn, converted);
    xmpp_stanza_release(converted);
}

void XmppConnection::dispatch(Event event)
{
    if (auto *stream = std::get_if<StreamEvent>(&event))
        handleStreamEvent(*stream);
    else
        handleStanza(std::get<XmppStanza>(event));
}

// A connect event makes the stream Online and records the address the server bound. Every other
// event ends the stream.
void XmppConnection::handleStreamEvent(const StreamEvent &event)
{
    switch (event.kind) {
    case XMPP_CONN_CONNECT:
        m_state = State::Online;
        m_silence.setRemainingTime(SilenceMs);
        if (const char *bound = xmpp_conn_get_bound_jid(m_conn))
            m_boundJid = QString::fromUtf8(bound);
        Q_EMIT online();
        return;
    default:
        break;
    }
    // Disconnected or failed.
    const bool wasOnline = m_state == State::Online;
    // The checks run in order, and the first match picks the end. A close that was asked for ends
    // without error. Then come a refused certificate, a conflict with another sign-in, and
    // not-authorized after being online. Then comes a refused sign-in before being online.
    // Anything else is a lost network.
    if (m_closing) {
        fail(End::Closed, {});
        return;
    }
    if (m_certificateRefused) {
        fail(End::Certificate,
             messagingFailure(MessagingErrorCode::Network, "the messaging server's certificate is not trusted"));
    } else if (event.streamError == XMPP_SE_CONFLICT) {
        fail(End::Conflict, messagingFailure(MessagingErrorCode::Network, "signed in elsewhere"));
    } else if (event.streamError == XMPP_SE_NOT_AUTHORIZED && wasOnline) {
        fail(End::NotAuthorized, messagingFailure(MessagingErrorCode::AuthenticationFailed, "the session was ended"));
    } else if (!wasOnline && (m_authRefused || event.streamError == XMPP_SE_NOT_AUTHORIZED)) {
        fail(End::Authentication, messagingFailure(MessagingErrorCode::AuthenticationFailed, "wrong user name or password"));
    } else {
        fail(End::Network, messagingFailure(MessagingErrorCode::Network, "connection to the messaging server lost"));
    }
}

void XmppConnection::fail(End reason, const MessagingStatus &error)
{
#ifdef Q_OS_UNIX
    // A stream still open is given up: the library's TLS goodbye would wait for the server's,
    // which a server that stopped answering never sends, close to a second on this thread.
    if (m_socket >= 0)
        ::shutdown(m_socket, SHUT_RDWR);
#endif
    release();
    // The pending map is taken whole before any reply runs. A reply that issues a new request then
    // cannot touch the map being iterated. A reply that deletes this object stops the loop, and
    // `ended` is not emitted.
    const QHash<QString, Pending> pending = std::exchange(m_pending, {});
    m_requestsDue = QDeadlineTimer::Forever;
    const QPointer<XmppConnection> self(this);
    for (const Pending &request : pending) {
        // A reply runs only if it had no context, or its context still exists.
        if (request.reply && (!request.tied || request.context))
            request.reply({}, messagingFailure(MessagingErrorCode::Network, "connection to the messaging server lost"));
        if (!self)
            return;
    }
    Q_EMIT ended(reason, error);
}

void XmppConnection::handleStanza(const XmppStanza &stanza)
{
    const QString type = stanza.type();
    // Only iq results and errors are answers. Their ids that match no pending request are dropped
    // silently. All other stanzas, iq gets and sets included, go out through `received`.
    if (stanza.name() == QLatin1String("iq") && (type == QLatin1String("result") || type == QLatin1String("error"))) {
        const auto it = m_pending.constFind(stanza.id());
        if (it == m_pending.cend())
            return;
        // An answer counts only from whom the request went to (the server for requests without one),
        // its address compared as XMPP compares addresses: a room asked as "X7" answers as "x7".
        const QString from = stanza.from();
        const QString sender = Jid::prepared(from);
        // The server counts as the sender when `from` is absent, or is the domain, or the bound
        // address (bare or full). This serves requests sent without a `to`. A request with a `to`
        // must be answered from the same bare address, compared in prepared form.
        const bool fromServer = from.isEmpty() || sender == Jid::prepared(m_settings.domain) ||
            sender == Jid::prepared(Jid::bare(m_boundJid)) || sender == Jid::prepared(m_boundJid);
        if (it->to.isEmpty() ? !fromServer : !Jid::sameBare(from, it->to)) {
            qCWarning(lcXmpp) << "dropped an answer from the wrong sender";
            return;
        }
        answer(stanza.id(), stanza, stanzaError(stanza));
        return;
    }
    Q_EMIT received(stanza);
}

// --- stanzas out

void XmppConnection::send(const XmppStanza &stanza)
{
    // Stanzas sent while not online are dropped without notice.
    if (m_state != State::Online)
        return;
    m_outbox.push_back(stanza);
    flush();
    schedulePump();
}

void XmppConnection::request(XmppStanza iq, QObject *context, Reply reply, int timeoutMs)
{
    // When not online, the reply still comes asynchronously with a network failure, on the next
    // pass of the loop, so callers see one path. The `tied` flag tells "no context given" apart
    // from "context since deleted".
    if (m_state != State::Online) {
        const QPointer<QObject> guard(context);
        const bool tied = context != nullptr;
        QTimer::singleShot(0, this, [guard, tied, reply] {
            if (reply && (!tied || guard))
                reply({}, messagingFailure(MessagingErrorCode::Network, "not connected to the messaging server"));
        });
        return;
    }
    const QString id = newId();
    iq.setAttribute(QStringLiteral("id"), id);
    const QDeadlineTimer deadline(timeoutMs);
    // `m_requestsDue` tracks the earliest deadline of all pending requests. `arm` reads it the
    // next time `pump` runs.
    m_requestsDue = std::min(m_requestsDue, deadline);
    m_pending.insert(id, Pending{iq.to(), context, context != nullptr, std::move(reply), deadline});
    send(iq);
}

int XmppConnection::backlog() const
{
    // Counts stanzas waiting here plus those still queued in the library.
    return int(m_outbox.size()) + (m_conn ? xmpp_conn_send_queue_len(m_conn) : 0);
}

void XmppConnection::answer(const QString &id, const XmppStanza &reply, const MessagingStatus &error)
{
    // Taking the entry means a request is answered at most once. An id no longer pending yields an
    // empty reply, which is not called.
    const Pending pending = m_pending.take(id);
    if (m_pending.isEmpty())
        m_requestsDue = QDeadlineTimer::Forever;
    if (pending.reply && (!pending.tied || pending.context))
        pending.reply(reply, error);
}

void XmppConnection::expireRequests()
{
    QStringList expired;
    // Recomputes the earliest deadline from the requests still pending. Each expired one is then
    // answered with a Timeout error, and any of those replies may delete this object.
    m_requestsDue = QDeadlineTimer::Forever;
    for (auto it = m_pending.cbegin(); it != m_pending.cend(); ++it) {
        if (it->deadline.hasExpired())
            expired.append(it.key());
        else
            m_requestsDue = std::min(m_requestsDue, it->deadline);
    }
    const QPointer<XmppConnection> self(this);
    for (const QString &id : std::as_const(expired)) {
        answer(id, {}, messagingFailure(MessagingErrorCode::Timeout, "the messaging server did not answer"));
        if (!self)
            return;
    }
}

MessagingStatus XmppConnection::stanzaError(const XmppStanza &stanza)
{
    // A stanza of any type other than "error" yields an empty status.
    if (stanza.type() != QLatin1String("error"))
        return {};
    const XmppStanza &error = stanza.child(QStringLiteral("error"));
    QString condition;
    for (const XmppStanza &item : error.children()) {
        if (item.xmlns() == kStanzasNs && item.name() != QLatin1String("text")) {
            condition = item.name();
            break;
        }
    }
    static const QHash<QString, MessagingErrorCode> codes{
        {QStringLiteral("item-not-found"), MessagingErrorCode::NotFound},
        {QStringLiteral("service-unavailable"), MessagingErrorCode::NotFound},
        {QStringLiteral("recipient-unavailable"), MessagingErrorCode::NotFound},
        {QStringLiteral("remote-server-not-found"), MessagingErrorCode::NotFound},
        {QStringLiteral("gone"), MessagingErrorCode::NotFound},
        {QStringLiteral("forbidden"), MessagingErrorCode::NotAllowed},
        {QStringLiteral("not-allowed"), MessagingErrorCode::NotAllowed},
        {QStringLiteral("not-authorized"), MessagingErrorCode::NotAllowed},
        {QStringLiteral("registration-required"), MessagingErrorCode::NotAllowed},
        {QStringLiteral("policy-violation"), MessagingErrorCode::NotAllowed},
        {QStringLiteral("conflict"), MessagingErrorCode::AlreadyExists},
        {QStringLiteral("bad-request"), MessagingErrorCode::InvalidArgument},
        {QStringLiteral("jid-malformed"), MessagingErrorCode::InvalidArgument},
        {QStringLiteral("not-acceptable"), MessagingErrorCode::InvalidArgument},
        {QStringLiteral("feature-not-implemented"), MessagingErrorCode::NotAllowed},
        {QStringLiteral("resource-constraint"), MessagingErrorCode::Busy},
        {QStringLiteral("remote-server-timeout"), MessagingErrorCode::Timeout},
    };
    // An unknown condition maps to `General` and keeps its own name as the description. With no
    // condition found, the description is "undefined-condition".
    const QString description = condition.isEmpty() ? QStringLiteral("undefined-condition") : condition;
    return MessagingError{codes.value(condition, MessagingErrorCode::General), description};
}
