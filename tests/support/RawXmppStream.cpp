/*
 * Drives a libstrophe client connection from the Qt event loop. A 2 ms timer runs one library
 * iteration per tick, and the library's callbacks record the stream's state (online, ended, last
 * error) and collect what the server sends. open() connects and waits for the connect or end
 * event. settle() writes a ping and waits for its answer. close() disconnects and waits for the
 * end. Each wait depends on the timer firing while EventLoopWait::until runs the loop.
 */
#include "tests/support/RawXmppStream.h"

#include "tests/support/EventLoopWait.h"

#include <QDebug>

#include <strophe.h>

namespace {
// The stream error's condition and text, as "not-authorized: ...".
QString streamErrorText(xmpp_stream_error_t *error)
{
    QString condition;
    // The condition is a child of the error stanza other than <text>; when there are several, the
    // last one wins.
    for (xmpp_stanza_t *child = xmpp_stanza_get_children(error->stanza); child; child = xmpp_stanza_get_next(child)) {
        const char *name = xmpp_stanza_get_name(child);
        if (name && qstrcmp(name, "text") != 0)
            condition = QString::fromUtf8(name);
    }
    // A null error text reads as empty, which leaves the condition alone, e.g. "not-authorized".
    const QString text = QString::fromUtf8(error->text ? error->text : "");
    return text.isEmpty() ? condition : condition + QStringLiteral(": ") + text;
}
} // namespace

RawXmppStream::RawXmppStream()
    : m_log(std::make_unique<xmpp_log_t>())
{
    xmpp_initialize();
    m_log->userdata = this;
    m_log->handler = [](void *self, xmpp_log_level_t level, const char *area, const char *message) {
        // Debug and info lines are dropped; warnings and errors overwrite m_error.
        if (level < XMPP_LEVEL_WARN)
            return;
        // Without the stanzas some lines carry.
        QString text = QString::fromUtf8(message);
        // Cuts at the first '<', or at 200 characters when there is none.
        text.truncate(text.indexOf(QLatin1Char('<')) < 0 ? 200 : text.indexOf(QLatin1Char('<')));
        static_cast<RawXmppStream *>(self)->m_error = QString::fromUtf8(area) + QStringLiteral(": ") + text;
    };
    m_ctx = xmpp_ctx_new(nullptr, m_log.get());
    m_tick.setInterval(2);
    // Callbacks run only while an event loop processes this timer's ticks.
    QObject::connect(&m_tick, &QTimer::timeout, [this] { pump(); });
}

RawXmppStream::~RawXmppStream()
{
    // Stopped before the context is freed, so no tick pumps a freed context.
    m_tick.stop();
    if (m_conn)
        xmpp_conn_release(m_conn);
    xmpp_ctx_free(m_ctx);
}

void RawXmppStream::pump()
{
    // Each tick waits at most 1 ms for socket activity, so the Qt event loop is not held up long.
    xmpp_run_once(m_ctx, 1);
}

bool RawXmppStream::open(int port, const QString &domain, const QString &username, const QString &password,
                         const QString &resource)
{
    m_jid = username + QLatin1Char('@') + domain + QLatin1Char('/') + resource;
    m_conn = xmpp_conn_new(m_ctx);
    xmpp_conn_set_flags(m_conn, XMPP_CONN_FLAG_DISABLE_TLS | XMPP_CONN_FLAG_DISABLE_SM);
    xmpp_conn_set_jid(m_conn, m_jid.toUtf8().constData());
    xmpp_conn_set_pass(m_conn, password.toUtf8().constData());
    // Null name, namespace and type match every stanza, so every stanza reaches onStanza.
    xmpp_handler_add(m_conn, &RawXmppStream::onStanza, nullptr, nullptr, nullptr, this);
    const auto events = [](xmpp_conn_t *, xmpp_conn_event_t event, int error, xmpp_stream_error_t *streamError,
                           void *self) {
        auto *stream = static_cast<RawXmppStream *>(self);
        // Each event rewrites both flags: a connect sets online, a raw connect sets neither, and
        // any other event marks the stream ended.
        stream->m_online = event == XMPP_CONN_CONNECT;
        stream->m_ended = event != XMPP_CONN_CONNECT && event != XMPP_CONN_RAW_CONNECT;
        if (!stream->m_ended)
            return;
        // The most telling reason: the server's own word, then the socket's, then the library's.
        if (streamError)
            stream->m_error = QStringLiteral("the server ended the stream: ") + streamErrorText(streamError);
        else if (error)
            stream->m_error = QStringLiteral("the connection failed: %1").arg(qt_error_string(error));
        else if (stream->m_error.isEmpty())
            stream->m_error = QStringLiteral("the stream ended");
    };
    if (xmpp_connect_client(m_conn, "127.0.0.1", static_cast<unsigned short>(port), events, this) != XMPP_EOK) {
        m_error = QStringLiteral("the library could not start a connection to port %1").arg(port);
        return false;
    }
    m_tick.start();
    // A timeout writes its own message only when no callback or log line gave a reason; the result
    // is whether the connect event came.
    if (!EventLoopWait::until([this] { return m_online || m_ended; }, WaitMs) && m_error.isEmpty())
        m_error = QStringLiteral("not online within %1 ms").arg(WaitMs);
    return m_online;
}

int RawXmppStream::onStanza(xmpp_conn_t *, xmpp_stanza_t *stanza, void *self)
{
    auto *stream = static_cast<RawXmppStream *>(self);
    const char *id = xmpp_stanza_get_id(stanza);
    // Ping answers are recorded by id for settle() and kept out of received().
    if (id && QByteArray(id).startsWith("raw-ping-")) {
        stream->m_answered.append(QString::fromLatin1(id));
        return 1;
    }
    char *text = nullptr;
    size_t length = 0;
    if (xmpp_stanza_to_text(stanza, &text, &length) == XMPP_EOK && text) {
        stream->m_received.append(QByteArray(text, qsizetype(length)));
        // The text was allocated by the library and is freed with the context after it has been
        // copied.
        xmpp_free(stream->m_ctx, text);
    }
    return 1;
}

void RawXmppStream::sendRaw(const QByteArray &xml)
{
    // Anything written while not online is dropped without a note.
    if (m_online)
        xmpp_send_raw(m_conn, xml.constData(), size_t(xml.size()));
}

bool RawXmppStream::settle()
{
    // A new id per call (raw-ping-1, raw-ping-2, ...), so the answer to an earlier ping cannot end
    // a later wait.
    const QString id = QStringLiteral("raw-ping-%1").arg(++m_pings);
    sendRaw(QStringLiteral("<iq type='get' id='%1'><ping xmlns='urn:xmpp:ping'/></iq>").arg(id));
    EventLoopWait::until([this, &id] { return m_answered.contains(id) || m_ended; }, WaitMs);
    if (m_answered.contains(id))
        return true;
    // When the stream ended, its recorded reason is kept instead of the timeout message.
    if (!m_ended)
        m_error = QStringLiteral("the server did not answer a ping within %1 ms").arg(WaitMs);
    qWarning().noquote() << m_jid << "did not settle:" << m_error;
    return false;
}

void RawXmppStream::close()
{
    if (!m_online)
        return;
    xmpp_disconnect(m_conn);
    EventLoopWait::until([this] { return m_ended; }, WaitMs);
    // The stream counts as offline even when the end event did not come within the wait.
    m_online = false;
}
