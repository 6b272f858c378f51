#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTimer>

#include <memory>

struct _xmpp_conn_t;
struct _xmpp_ctx_t;
struct _xmpp_log_t;
struct _xmpp_stanza_t;

// The hostile peer of the XMPP tests: a client stream of its own (libstrophe, in the clear to a
// loopback server) that signs in as an account and writes whatever bytes it is given, so a
// test can send what a client of ours never would: stanzas nested beyond reason, forged
// answers, ids taken from others. What the server sends it is kept as XML text.
class RawXmppStream {
public:
    static constexpr int WaitMs = 20000;

    RawXmppStream();
    ~RawXmppStream();
    RawXmppStream(const RawXmppStream &) = delete;
    RawXmppStream &operator=(const RawXmppStream &) = delete;

    // Signs in as `username`@`domain` on 127.0.0.1:`port` and binds `resource`; true once online.
    bool open(int port, const QString &domain, const QString &username, const QString &password,
              const QString &resource = QStringLiteral("raw"));
    bool isOnline() const { return m_online; }
    // Why it is not online, or why a wait failed: the library's last complaint, the stream's
    // error, the socket's error, or the wait that ran out.
    QString error() const { return m_error; }
    QString jid() const { return m_jid; }
    // Writes `xml` as it stands.
    void sendRaw(const QByteArray &xml);
    void sendRaw(const QString &xml) { sendRaw(xml.toUtf8()); }
    // Waits until the server answered a ping written after everything before it: what was
    // written has been handled (routed, refused, archived) by then. Says why when it was not.
    bool settle();
    // The top-level elements the server sent, oldest first.
    QList<QByteArray> received() const { return m_received; }
    // Ends the stream politely; the server tells the account's contacts it went offline.
    void close();

private:
    static int onStanza(_xmpp_conn_t *conn, _xmpp_stanza_t *stanza, void *self);
    void pump();

    std::unique_ptr<_xmpp_log_t> m_log; // notes the library's warnings in m_error
    _xmpp_ctx_t *m_ctx = nullptr;
    _xmpp_conn_t *m_conn = nullptr;
    QTimer m_tick;
    QString m_jid;
    QString m_error;
    bool m_online = false;
    bool m_ended = false;
    int m_pings = 0;
    QList<QString> m_answered;
    QList<QByteArray> m_received;
};
