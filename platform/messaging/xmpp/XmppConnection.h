#pragma once

#include "platform/messaging/MessagingError.h"
#include "platform/messaging/xmpp/XmppSettings.h"
#include "platform/messaging/xmpp/XmppStanza.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <deque>
#include <functional>
#include <memory>
#include <variant>

class QSocketNotifier;
struct _xmpp_conn_t;
struct _xmpp_ctx_t;

// One XMPP client stream over libstrophe, driven from Qt's event loop: the library's socket is
// watched by socket notifiers, so nothing blocks and nothing runs on another thread. The library
// does the stream, STARTTLS with its certificate check, SASL and resource binding; this class
// hands stanzas in and out as XmppStanza values, pairs IQ requests with their answers and
// reports how the stream ended.
//
// A server that stops answering ends the stream: after SilenceMs with nothing from it the
// connection pings it (XEP-0199; the stream runs without stream management), and with no answer
// and nothing else heard within RequestTimeoutMs the stream has ended (Network). A sign-in the
// server leaves silent for RequestTimeoutMs ends the same way, and a polite close waits for the
// server's own briefly. At rest one single-shot timer waits for the earliest of these deadlines
// and of the requests' time-outs: nothing ticks. The library's own time-outs are those of a
// sign-in (its timed handlers; none once online), run whenever its loop runs.
//
// What the library reports arrives inside its event loop; it is queued and handed on only
// after the library returned, so a listener may send, close or destroy the connection.
class XmppConnection : public QObject {
    Q_OBJECT
public:
    // Why the stream is down.
    enum class End {
        Closed, // close() was called
        Network, // could not connect, or the connection broke
        Authentication, // the server refused the user name or password
        Certificate, // the server's certificate was not trusted, or TLS was required and missing
        Conflict, // the account signed in elsewhere with the same resource
        NotAuthorized, // the server ended the session (account removed, password changed)
    };
    Q_ENUM(End)
    using Reply = std::function<void(const XmppStanza &reply, const MessagingStatus &error)>;

    static constexpr int RequestTimeoutMs = 30000;
    // Nothing heard from the server for this long: the connection asks whether it is there.
    static constexpr int SilenceMs = 60000;

    explicit XmppConnection(QObject *parent = nullptr);
    ~XmppConnection() override;

    // Connects and signs in as `username` on `settings.domain` with `resource`; `online` or
    // `ended` follows. The password is handed to the library and kept nowhere else.
    void open(const XmppSettings &settings, const QString &username, const QString &password, const QString &resource);
    // Ends the stream politely; `ended(Closed)` follows when it was up.
    void close();
    bool isOnline() const { return m_state == State::Online; }
    bool isIdle() const { return m_state == State::Idle; }
    // The full address bound for this stream.
    QString boundJid() const { return m_boundJid; }

    void send(const XmppStanza &stanza);
    // Sends an IQ with a fresh id; `reply` gets the result, or the error the server gave, the
    // Timeout after `timeoutMs`, or Network when the stream ends first. Called once, and only
    // while `context` (when given) lives.
    void request(XmppStanza iq, QObject *context, Reply reply, int timeoutMs = RequestTimeoutMs);
    // Stanzas written to the library but not yet to the socket, plus those waiting for room.
    int backlog() const;
    // Writes what waits to be sent, for at most `ms`, without Qt's event loop: for a stream
    // that is about to be released (the app quits).
    void drain(int ms);

    // The stanza error of `stanza` (type "error") as the service's error, empty otherwise.
    static MessagingStatus stanzaError(const XmppStanza &stanza);
    static QString newId();

Q_SIGNALS:
    void online();
    void ended(XmppConnection::End reason, const MessagingStatus &error);
    // Every message, presence and IQ request from the server (IQ answers go to their request).
    void received(const XmppStanza &stanza);

private:
    enum class State { Idle, Connecting, Online };
    struct Pending {
        QString to;
        QPointer<QObject> context;
        bool tied = false;
        Reply reply;
        QDeadlineTimer deadline;
    };
    struct StreamEvent {
        int kind = 0; // the library's connection event
        int error = 0;
        int streamError = -1;
    };
    using Event = std::variant<StreamEvent, XmppStanza>;

    friend struct XmppConnectionCallbacks;

    void start(const XmppSettings &settings, const QString &jid, const QString &password);
    void release();
    void watch(int fd);
    void unwatch();
    void schedulePump() { m_pumpTimer.start(0); }
    void pump();
    void flush();
    void dispatch(Event event);
    void handleStreamEvent(const StreamEvent &event);
    void handleStanza(const XmppStanza &stanza);
    void fail(End reason, const MessagingStatus &error);
    void answer(const QString &id, const XmppStanza &reply, const MessagingStatus &error);
    void expireRequests();
    // The single-shot timer, set for the earliest deadline of the stream and its requests.
    void arm();
    void onDeadline();
    void heard();
    // Pings the server, which has said nothing for SilenceMs.
    void ask();
    void writeNow(const XmppStanza &stanza);

    std::shared_ptr<void> m_log; // the library's logger, naming this connection
    _xmpp_ctx_t *m_ctx = nullptr;
    _xmpp_conn_t *m_conn = nullptr;
    State m_state = State::Idle;
    XmppSettings m_settings;
    QString m_boundJid;
    bool m_closing = false;
    bool m_authRefused = false;
    bool m_certificateRefused = false;
    int m_socket = -1;
    QSocketNotifier *m_reader = nullptr;
    QSocketNotifier *m_writer = nullptr;
    QTimer m_pumpTimer;
    QTimer m_deadline{this}; // a child, "deadline", that tests find to count its wake-ups
    // When the silence rule acts: the ask once online, the end of a silent sign-in.
    QDeadlineTimer m_silence;
    QDeadlineTimer m_closeBy; // once close() was called: when the stream is ended without the server
    QDeadlineTimer m_requestsDue = QDeadlineTimer::Forever; // no later than the earliest request's time-out
    bool m_asking = false; // the ping of a silent server is on its way
    bool m_heardSinceAsking = false;
    std::deque<Event> m_events;
    std::deque<XmppStanza> m_outbox;
    QHash<QString, Pending> m_pending;
    int m_handled = 0;
};
