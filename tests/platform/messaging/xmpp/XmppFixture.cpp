/*
 * Builds XmppClients whose stores sit in per-device subfolders of one temporary folder, makes
 * members through OperatorAccounts, signs them in and waits on the real network. Nearly every
 * helper goes through await or awaitDone: they hand a client call a local QObject context and a
 * completion that fills a local optional, then spin waitUntil until it is filled or WaitMs runs
 * out. Failures are printed as they happen, through note for the client's own errors and noAnswer
 * for waits that ran out. signIn needs its steps in order: provision, login, sessionReady, then
 * one more round trip. waitUntil keeps a static depth that all nested waits share, so only the
 * innermost wait tests its condition.
 */
#include "tests/platform/messaging/xmpp/XmppFixture.h"

#include <QAbstractEventDispatcher>
#include <QEventLoop>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTimer>

#include <netinet/in.h>
#include <sys/socket.h>

// m_server is held by reference, so the ProsodyServer has to outlive the fixture and every client
// it makes.
XmppFixture::XmppFixture(const ProsodyServer &server)
    : m_server(server)
    , m_secrets(FakeSecretStore::install())
{
}

std::unique_ptr<XmppClient> XmppFixture::makeClient(const QString &device) const
{
    // Reads the server's settings at each call instead of keeping a copy from construction.
    return makeClient(device, m_server.settings());
}

std::unique_ptr<XmppClient> XmppFixture::makeClient(const QString &device, const XmppSettings &settings) const
{
    // The client's folder is the device name under m_dir, so two clients made with the same device
    // name open the same store.
    return std::make_unique<XmppClient>(settings, m_dir.filePath(device));
}

QString XmppFixture::storeFile(const QString &device, const QString &username) const
{
    // Follows the layout makeClient's client uses: device "bob2" and username "bob2" give
    // <temporary folder>/bob2/bob2.sqlite.
    return m_dir.filePath(device) + QLatin1Char('/') + username + QStringLiteral(".sqlite");
}

void XmppFixture::cutStreams(int port)
{
    // Only descriptors 0 to 1023 are walked; a socket with a higher descriptor is not reached.
    for (int fd = 0; fd < 1024; ++fd) {
        sockaddr_storage peer{};
        socklen_t length = sizeof peer;
        // getpeername fails on descriptors that are closed, are not sockets or have no peer, so
        // those are skipped.
        if (::getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &length) != 0)
            continue;
        // The port sits in a different structure for IPv4 and IPv6; any other family, such as a
        // Unix socket, gives port 0.
        const in_port_t peerPort = peer.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6 *>(&peer)->sin6_port
            : peer.ss_family == AF_INET                       ? reinterpret_cast<sockaddr_in *>(&peer)->sin_port
                                                              : 0;
        // sin_port is in network byte order, hence ntohs. shutdown, unlike close, leaves the
        // descriptor with its owner, which then sees its stream end as it would on a lost network.
        if (ntohs(peerPort) == port)
            ::shutdown(fd, SHUT_RDWR);
    }
}

QString XmppFixture::member(const QString &prefix)
{
    // One counter serves every prefix and every fixture in the process, so member("alice") then
    // member("bob") give alice1 and bob2.
    static int next = 0;
    return prefix + QString::number(++next);
}

XmppFixture::Pair XmppFixture::signedInPair(const QString &prefixA, const QString &prefixB) const
{
    Pair pair;
    pair.a = member(prefixA);
    pair.b = member(prefixB);
    // Each member's device is named after the member, so the two stores stay in separate folders.
    pair.clientA = makeClient(pair.a);
    pair.clientB = makeClient(pair.b);
    // && stops at the first failure: when a cannot sign in, b is never signed in and ready is
    // false.
    pair.ready = signIn(*pair.clientA, pair.a) && signIn(*pair.clientB, pair.b);
    return pair;
}

// Runs the event loop as the app does, checking the condition each time it has nothing left to
// do: the answer is seen as soon as it is handled (QTest::qWaitFor naps 10 ms between passes,
// which the benchmarks would measure). A wait that starts while another runs (in a slot, or in
// the other's condition) runs its loop to its end: every loop says it is about to block, and
// only the innermost wait checks its condition then, where a condition that waited checked
// itself again inside its own wait, deeper and deeper until the stack ran out.
bool XmppFixture::waitUntil(const std::function<bool()> &condition, int timeoutMs)
{
    // A condition that already holds returns without running the loop, so no pending events are
    // handled.
    if (condition())
        return true;
    static int depth = 0;
    // level is this wait's place in the stack of waits that are running; the first wait gets 1, a
    // wait started inside it gets 2.
    const int level = ++depth;
    // The guard lowers depth on every return, so an outer wait becomes the innermost again once
    // the inner one is over.
    const auto leave = qScopeGuard([] { --depth; });
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    // aboutToBlock fires in nested loops as well; the depth == level test leaves outer waits idle
    // until the inner loop has ended and theirs is the one about to block again.
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, &loop,
                     [&condition, &loop, level] {
                         if (depth == level && condition())
                             loop.quit();
                     });
    // The deadline only quits the loop. The result comes from the check below, so a condition that
    // came true as time ran out still counts.
    deadline.start(timeoutMs);
    loop.exec();
    return condition();
}

MessagingStatus XmppFixture::awaitDone(const std::function<void(QObject *, MessagingClient::Done)> &call)
{
    std::optional<MessagingStatus> result;
    QObject context;
    // result and context are locals of this frame, so the completion writes into this call's own
    // optional.
    call(&context, [&result](const MessagingStatus &status) { result = status; });
    if (!waitUntil([&result] { return result.has_value(); }))
        return noAnswer();
    note(*result);
    return *result;
}

bool XmppFixture::answersOnlyTheOpenScreen(XmppClient &asking, const Ask &ask, const std::function<bool()> &landed)
{
    // The counter is shared-owned, so a completion that is kept after this function returns still
    // has a counter to add to.
    const auto closedAnswers = std::make_shared<int>(0);
    auto *closed = new QObject;
    ask(closed, [closedAnswers] { ++*closedAnswers; });
    // The context dies before any event is handled, so the server cannot have answered the closed
    // screen yet.
    delete closed;
    // landed is optional; an empty function skips this wait.
    if (landed && !waitUntil(landed)) {
        qWarning().noquote() << "the closed screen's request did not show on the device within" << WaitMs << "ms";
        return false;
    }
    const auto answered = std::make_shared<bool>(false);
    QObject open;
    ask(&open, [answered] { *answered = true; });
    if (!waitUntil([answered] { return *answered; })) {
        qWarning().noquote() << "the open screen had no answer within" << WaitMs << "ms";
        return false;
    }
    // settle runs before the count is read, so an answer the closed screen should not have got has
    // had its turn to arrive.
    settle(asking);
    // For example, a count of 1 means one late delivery to the destroyed context, and the check
    // fails.
    if (*closedAnswers > 0) {
        qWarning().noquote() << "the closed screen was answered" << *closedAnswers << "times";
        return false;
    }
    return true;
}

MessagingError XmppFixture::noAnswer()
{
    // The Timeout is printed at once, so a test's log shows the wait that ran out before the check
    // that fails on it.
    const MessagingError error{MessagingErrorCode::Timeout, QStringLiteral("no answer within %1 ms").arg(WaitMs)};
    qWarning().noquote() << "the client gave" << error.description;
    return error;
}

void XmppFixture::note(const MessagingStatus &answer)
{
    // A MessagingStatus that tests true holds an error; success prints nothing.
    if (answer)
        qInfo().noquote() << "the client answered" << describe(answer);
}

QString XmppFixture::describe(const MessagingStatus &status)
{
    return status ? QStringLiteral("error %1, %2").arg(status->number()).arg(status->description)
                  : QStringLiteral("no error");
}

bool XmppFixture::provision(XmppClient &client, const QString &username, const QString &password)
{
    // The app server learns the password before the client is told about it, as it does after a
    // registration.
    OperatorAccounts::shared().setPassword(username, password);
    const MessagingStatus provisioned = awaitDone([&](QObject *context, MessagingClient::Done done) {
        client.provisionAccount(username, password, context, done);
    });
    if (provisioned)
        qWarning().noquote() << "provisioning" << username << "failed:" << describe(provisioned);
    // An empty status means success, so the result is its negation.
    return !provisioned;
}

bool XmppFixture::open(XmppConnection &connection, const XmppSettings &settings, const QString &username,
                       const QString &resource, const QString &password)
{
    std::optional<MessagingStatus> ended;
    QObject watch;
    // watch is the connection's context: once it is destroyed on return, Qt drops the connection,
    // so ended is not written after this frame is gone.
    QObject::connect(&connection, &XmppConnection::ended, &watch,
                     [&ended](XmppConnection::End, const MessagingStatus &error) { ended = error; });
    connection.open(settings, username, password, resource);
    // Success needs both online and not ended; a stream that came online and then ended inside the
    // wait counts as a failure.
    if (waitUntil([&] { return connection.isOnline() || ended; }) && !ended)
        return true;
    // On a terminal, the backspace takes back the space qDebug puts between items, so the colon
    // follows the resource.
    qWarning().noquote() << username << "did not sign in as" << resource << "\b:"
                         << (ended ? describe(*ended) : QStringLiteral("not online within %1 ms").arg(WaitMs));
    return false;
}

std::unique_ptr<RawXmppStream> XmppFixture::rawStream(const QString &username, const QString &resource) const
{
    // A client of its own, in a folder named "<username>-provisioning", only makes the account; it
    // is destroyed when this returns.
    auto provisioner = makeClient(username + QStringLiteral("-provisioning"));
    if (!provision(*provisioner, username))
        return nullptr;
    auto stream = std::make_unique<RawXmppStream>();
    const XmppSettings settings = m_server.settings();
    // The raw stream signs in with Password, the default that provision used just above.
    if (!stream->open(settings.port, settings.domain, username, QLatin1String(Password), resource)) {
        qWarning().noquote() << "a raw stream of" << username << "did not sign in:" << stream->error();
        return nullptr;
    }
    return stream;
}

bool XmppFixture::signIn(XmppClient &client, const QString &username, const QString &password)
{
    if (!provision(client, username, password))
        return false;
    // The spy exists before login starts, so a sessionReady sent while login is still being
    // awaited is caught.
    QSignalSpy ready(&client, &XmppClient::sessionReady);
    const MessagingResult<LoginInfo> login =
        await<LoginInfo>([&](QObject *context, MessagingClient::Then<LoginInfo> done) {
            client.login(username, password, context, done);
        });
    if (!login.ok()) {
        qWarning().noquote() << username << "did not sign in:" << describe(login.error);
        return false;
    }
    // An empty spy after WaitMs means login answered but the session never became ready; the
    // message adds whether the stream was still up.
    if (!waitUntil([&ready] { return !ready.isEmpty(); })) {
        qWarning().noquote() << username << "signed in, but its session was not ready within" << WaitMs
                             << "ms; the stream is" << (client.connectionState() == ConnectionState::Connected ? "up" : "down");
        return false;
    }
    // The server takes a stream's stanzas in order: once it answers a question asked now, it has
    // taken the session's presence too, so what is sent to the member from here on comes live
    // (before that, a text goes to the archive and arrives with the catch-up instead).
    const MessagingResult<QStringList> blocked =
        await<QStringList>([&](QObject *context, MessagingClient::Then<QStringList> done) {
            client.fetchBlockedUsers(context, done);
        });
    if (!blocked.ok())
        qWarning().noquote() << username << "signed in, but the server did not answer after the session:"
                             << describe(blocked.error);
    return blocked.ok();
}

void XmppFixture::settle(XmppClient &client)
{
    // Its answer is thrown away: only the round trip matters, because the server answers in order.
    await<QStringList>([&client](QObject *context, MessagingClient::Then<QStringList> done) {
        client.fetchBlockedUsers(context, done);
    });
    // The fixed 200 ms leaves room for what the answered stanzas set off on later turns of the
    // event loop.
    QTest::qWait(200);
}

bool XmppFixture::befriend(XmppClient &a, XmppClient &b)
{
    // The names come from loginInfo, so both clients have to be signed in already.
    const QString nameA = a.loginInfo().username;
    const QString nameB = b.loginInfo().username;
    if (const MessagingStatus asked =
            awaitDone([&](QObject *c, MessagingClient::Done d) { a.addBuddy(nameB, {}, c, d); })) {
        qWarning().noquote() << nameA << "could not ask" << nameB << "to be friends:" << describe(asked);
        return false;
    }
    // The answer has to come after the request has succeeded; b accepts a request that a has
    // already sent.
    if (const MessagingStatus answered =
            awaitDone([&](QObject *c, MessagingClient::Done d) { b.answerBuddyRequest(nameA, true, c, d); })) {
        qWarning().noquote() << nameB << "could not accept" << nameA << "as a friend:" << describe(answered);
        return false;
    }
    // A name in the list is not enough: the entry must also say isFriend().
    const auto isFriend = [](const QList<Buddy> &list, const QString &name) {
        return std::any_of(list.cbegin(), list.cend(),
                           [&name](const Buddy &buddy) { return buddy.username == name && buddy.isFriend(); });
    };
    // Both sides are checked, because each list is updated on its own device.
    if (waitUntil([&] { return isFriend(a.buddies(), nameB) && isFriend(b.buddies(), nameA); }))
        return true;
    qWarning().noquote() << nameA << "and" << nameB << "do not list each other as friends within" << WaitMs << "ms";
    return false;
}
