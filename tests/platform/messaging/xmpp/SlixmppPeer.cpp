/*
 * Runs a Python slixmpp script as a second XMPP member for tests. The script prints one JSON event
 * per line on standard output, and these are kept in m_events. Requests go to its standard input
 * as compact JSON lines tagged with an increasing "seq", and the "done" event carrying that seq is
 * the answer. start() must come first: it sets the fixture password for the username, launches the
 * script and waits for the "online" event that gives the full JID. befriend() combines the app's
 * addBuddy with the script's subscription replies. Standard error is kept in m_errors for failure
 * messages.
 */
#include "tests/platform/messaging/xmpp/SlixmppPeer.h"

#include "tests/platform/messaging/xmpp/OperatorAccounts.h"
#include "tests/platform/messaging/xmpp/ProsodyServer.h"
#include "tests/platform/messaging/xmpp/XmppFixture.h"

#include <QJsonDocument>

#include <algorithm>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/prctl.h>
#endif

SlixmppPeer::SlixmppPeer(const ProsodyServer &server, const QString &username, Receipts receipts,
                         const QString &resource, const QString &capsNode, const QString &identity)
    : m_server(server)
    , m_username(username)
    , m_receipts(receipts)
    , m_resource(resource)
    , m_capsNode(capsNode)
    , m_identity(identity)
{
#ifdef Q_OS_LINUX
    // A test that crashes takes its peer with it.
    m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
#endif
    // Events are parsed as output arrives, so every wait below sees them.
    QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] { read(); });
    QObject::connect(&m_process, &QProcess::readyReadStandardError,
                     [this] { m_errors += QString::fromUtf8(m_process.readAllStandardError()); });
}

SlixmppPeer::~SlixmppPeer()
{
    // Nothing is done if it never started or already exited. Otherwise it gets SIGTERM, then
    // SIGKILL after 5 s, then up to 2 s more to be reaped.
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(5000))
        m_process.kill();
    m_process.waitForFinished(2000);
}

QString SlixmppPeer::bareJid() const
{
    // For example, "alice" on the server's domain "localhost" gives "alice@localhost".
    return m_username + QLatin1Char('@') + m_server.settings().domain;
}

bool SlixmppPeer::start()
{
    const QString script = qEnvironmentVariable("VELMORA_SLIXMPP_PEER");
    if (script.isEmpty()) {
        m_errors = QStringLiteral("VELMORA_SLIXMPP_PEER is not set");
        return false;
    }
    // The script signs in with XmppFixture::Password, so that password is set for the username
    // first.
    OperatorAccounts::shared().setPassword(m_username, QLatin1String(XmppFixture::Password));
    const XmppSettings settings = m_server.settings();
    // Indexed by int(m_receipts), so this order must follow the Receipts enumerators' values; the
    // value 2, for instance, passes "silent".
    static const char *const receipts[] = {"auto", "texts", "silent", "none"};
    QStringList arguments{script,
                          QStringLiteral("--jid"),
                          bareJid() + QLatin1Char('/') + m_resource,
                          QStringLiteral("--password"),
                          QLatin1String(XmppFixture::Password),
                          QStringLiteral("--port"),
                          QString::number(settings.port),
                          QStringLiteral("--ca"),
                          settings.caFile,
                          QStringLiteral("--receipts"),
                          QLatin1String(receipts[int(m_receipts)])};
    if (!m_capsNode.isEmpty())
        arguments << QStringLiteral("--caps-node") << m_capsNode;
    if (!m_identity.isEmpty())
        arguments << QStringLiteral("--identity") << m_identity;
    // Debian's Python, where python3-slixmpp is installed, whatever else is on the path.
    m_process.start(QStringLiteral("/usr/bin/python3"), arguments);
    // True only when an "online" event set m_fullJid. An exit or a timeout returns false, with the
    // reason left in m_errors.
    return XmppFixture::waitUntil(
        [this] { return !m_fullJid.isEmpty() || m_process.state() == QProcess::NotRunning; }) &&
        !m_fullJid.isEmpty();
}

void SlixmppPeer::read()
{
    m_pending += m_process.readAllStandardOutput();
    // Each pass consumes one complete line. Given "{a}\n{b", "{a}" is parsed and "{b" waits for
    // the rest of its line.
    for (qsizetype end = m_pending.indexOf('\n'); end >= 0; end = m_pending.indexOf('\n')) {
        // A line that is not a JSON object yields an empty object, which is still kept.
        const QJsonObject event = QJsonDocument::fromJson(m_pending.left(end)).object();
        m_pending.remove(0, end + 1);
        if (event.value(QStringLiteral("event")) == QLatin1String("online"))
            m_fullJid = event.value(QStringLiteral("jid")).toString();
        m_events.append(event);
    }
}

QJsonObject SlixmppPeer::call(QJsonObject request)
{
    // Numbers start at 1, so each request is matched to its own "done".
    const int seq = ++m_seq;
    request.insert(QStringLiteral("seq"), seq);
    m_process.write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
    QJsonObject answer;
    // The wait also ends when the process has exited, leaving `answer` empty.
    const auto answered = [this, seq, &answer] {
        for (const QJsonObject &event : std::as_const(m_events)) {
            if (event.value(QStringLiteral("event")) == QLatin1String("done") && event.value(QStringLiteral("seq")).toInt() == seq) {
                answer = event;
                return true;
            }
        }
        return m_process.state() == QProcess::NotRunning;
    };
    const QString op = request.value(QStringLiteral("op")).toString();
    // After 40 s with no answer, or on exit, the answer is replaced by an "error" naming the op
    // and holding the last 2000 characters of standard error. Callers test only for "error".
    if (!XmppFixture::waitUntil(answered, 40000) || answer.isEmpty())
        answer = {{QStringLiteral("error"), QStringLiteral("no answer to %1: %2").arg(op, m_errors.right(2000))}};
    if (answer.contains(QStringLiteral("error")))
        qWarning().noquote() << "slixmpp's" << op << "failed:" << answer.value(QStringLiteral("error")).toString();
    return answer;
}

QList<QJsonObject> SlixmppPeer::events(const QString &event) const
{
    QList<QJsonObject> found;
    for (const QJsonObject &entry : m_events) {
        if (entry.value(QStringLiteral("event")).toString() == event)
            found.append(entry);
    }
    return found;
}

void SlixmppPeer::printLog() const
{
    for (const QJsonObject &event : m_events)
        qInfo().noquote() << QJsonDocument(event).toJson(QJsonDocument::Compact);
    qInfo().noquote() << m_errors.right(4000);
}

QList<QJsonObject> SlixmppPeer::textsFrom(const QString &username) const
{
    QList<QJsonObject> found;
    const QString from = username + QLatin1Char('@') + m_server.settings().domain;
    // Both the bare JID and any full JID under it count: "bob@localhost/phone" matches
    // "bob@localhost", but "bob@localhostx" does not. Messages with no body text are skipped.
    for (const QJsonObject &message : events(QStringLiteral("message"))) {
        const QString sender = message.value(QStringLiteral("from")).toString();
        if ((sender == from || sender.startsWith(from + QLatin1Char('/'))) &&
            !message.value(QStringLiteral("body")).toString().isEmpty())
            found.append(message);
    }
    return found;
}

bool SlixmppPeer::befriend(XmppClient &app)
{
    const QString member = app.loginInfo().username;
    const QString memberJid = Jid::make(member, m_server.settings().domain);
    const QString deviceJid = Jid::make(member, m_server.settings().domain, XmppClient::resource());
    // A result from awaitDone that tests true ends befriend with false.
    if (XmppFixture::awaitDone([&](QObject *c, MessagingClient::Done d) { app.addBuddy(m_username, {}, c, d); }))
        return false;
    // Waits for the member's subscription request, matched by bare JID whatever its resource.
    const auto asked = [this, &memberJid] {
        const QList<QJsonObject> presences = events(QStringLiteral("presence"));
        return std::any_of(presences.cbegin(), presences.cend(), [&memberJid](const QJsonObject &presence) {
            return presence.value(QStringLiteral("type")) == QLatin1String("subscribe") &&
                Jid::bare(presence.value(QStringLiteral("from")).toString()) == memberJid;
        });
    };
    if (!XmppFixture::waitUntil(asked))
        return false;
    // First the member's request is granted, then a request back is sent, so the subscription goes
    // both ways.
    call({{QStringLiteral("op"), QStringLiteral("subscribed")}, {QStringLiteral("to"), memberJid}});
    call({{QStringLiteral("op"), QStringLiteral("subscribe")}, {QStringLiteral("to"), memberJid}});
    // Friends once the app lists it and it sees the member's device online.
    const bool friends = XmppFixture::waitUntil([this, &app, &deviceJid] {
        const QList<Buddy> buddies = app.buddies();
        const QList<QJsonObject> presences = events(QStringLiteral("presence"));
        return std::any_of(buddies.cbegin(), buddies.cend(),
                           [this](const Buddy &buddy) { return buddy.username == m_username && buddy.isFriend(); }) &&
            std::any_of(presences.cbegin(), presences.cend(), [&deviceJid](const QJsonObject &presence) {
                return presence.value(QStringLiteral("from")) == deviceJid &&
                    presence.value(QStringLiteral("type")).toString().isEmpty();
            });
    });
    // It answers the friendship with a presence of its own: once the device has answered a
    // question asked after it, what follows is the caller's own.
    return friends &&
        !call({{QStringLiteral("op"), QStringLiteral("disco")}, {QStringLiteral("jid"), deviceJid}})
             .contains(QStringLiteral("error"));
}
