#include "tests/support/RawXmppStream.h"

#include "tests/support/EventLoopWait.h"

#include <strophe.h>

RawXmppStream::RawXmppStream()
{
    xmpp_initialize();
    m_ctx = xmpp_ctx_new(nullptr, nullptr);
    m_tick.setInterval(2);
    QObject::connect(&m_tick, &QTimer::timeout, [this] { pump(); });
}

RawXmppStream::~RawXmppStream()
{
    m_tick.stop();
    if (m_conn)
        xmpp_conn_release(m_conn);
    xmpp_ctx_free(m_ctx);
}

void RawXmppStream::pump()
{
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
    xmpp_handler_add(m_conn, &RawXmppStream::onStanza, nullptr, nullptr, nullptr, this);
    const auto events = [](xmpp_conn_t *, xmpp_conn_event_t event, int, xmpp_stream_error_t *, void *self) {
        auto *stream = static_cast<RawXmppStream *>(self);
        stream->m_online = event == XMPP_CONN_CONNECT;
        stream->m_ended = event != XMPP_CONN_CONNECT && event != XMPP_CONN_RAW_CONNECT;
    };
    if (xmpp_connect_client(m_conn, "127.0.0.1", static_cast<unsigned short>(port), events, this) != XMPP_EOK)
        return false;
    m_tick.start();
    EventLoopWait::until([this] { return m_online || m_ended; }, WaitMs);
    return m_online;
}

int RawXmppStream::onStanza(xmpp_conn_t *, xmpp_stanza_t *stanza, void *self)
{
    auto *stream = static_cast<RawXmppStream *>(self);
    const char *id = xmpp_stanza_get_id(stanza);
    if (id && QByteArray(id).startsWith("raw-ping-")) {
        stream->m_answered.append(QString::fromLatin1(id));
        return 1;
    }
    char *text = nullptr;
    size_t length = 0;
    if (xmpp_stanza_to_text(stanza, &text, &length) == XMPP_EOK && text) {
        stream->m_received.append(QByteArray(text, qsizetype(length)));
        xmpp_free(stream->m_ctx, text);
    }
    return 1;
}

void RawXmppStream::sendRaw(const QByteArray &xml)
{
    if (m_online)
        xmpp_send_raw(m_conn, xml.constData(), size_t(xml.size()));
}

bool RawXmppStream::settle()
{
    const QString id = QStringLiteral("raw-ping-%1").arg(++m_pings);
    sendRaw(QStringLiteral("<iq type='get' id='%1'><ping xmlns='urn:xmpp:ping'/></iq>").arg(id));
    return EventLoopWait::until([this, &id] { return m_answered.contains(id) || m_ended; }, WaitMs) &&
        m_answered.contains(id);
}

void RawXmppStream::close()
{
    if (!m_online)
        return;
    xmpp_disconnect(m_conn);
    EventLoopWait::until([this] { return m_ended; }, WaitMs);
    m_online = false;
}
