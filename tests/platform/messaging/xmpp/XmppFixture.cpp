#include "tests/platform/messaging/xmpp/XmppFixture.h"

#include <QAbstractEventDispatcher>
#include <QEventLoop>
#include <QSignalSpy>
#include <QTimer>

XmppFixture::XmppFixture(const ProsodyServer &server)
    : m_server(server)
    , m_secrets(FakeSecretStore::install())
{
}

std::unique_ptr<XmppClient> XmppFixture::makeClient(const QString &device) const
{
    return makeClient(device, m_server.settings());
}

std::unique_ptr<XmppClient> XmppFixture::makeClient(const QString &device, const XmppSettings &settings) const
{
    return std::make_unique<XmppClient>(settings, m_dir.filePath(device));
}

QString XmppFixture::member(const QString &prefix)
{
    static int next = 0;
    return prefix + QString::number(++next);
}

XmppFixture::Pair XmppFixture::signedInPair(const QString &prefixA, const QString &prefixB) const
{
    Pair pair;
    pair.a = member(prefixA);
    pair.b = member(prefixB);
    pair.clientA = makeClient(pair.a);
    pair.clientB = makeClient(pair.b);
    pair.ready = signIn(*pair.clientA, pair.a) && signIn(*pair.clientB, pair.b);
    return pair;
}

// Runs the event loop as the app does, checking the condition each time it has nothing left to
// do: the answer is seen as soon as it is handled (QTest::qWaitFor naps 10 ms between passes,
// which the benchmarks would measure).
bool XmppFixture::waitUntil(const std::function<bool()> &condition, int timeoutMs)
{
    if (condition())
        return true;
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, &loop,
                     [&condition, &loop] {
                         if (condition())
                             loop.quit();
                     });
    deadline.start(timeoutMs);
    loop.exec();
    return condition();
}

MessagingStatus XmppFixture::awaitDone(const std::function<void(QObject *, MessagingClient::Done)> &call)
{
    std::optional<MessagingStatus> result;
    QObject context;
    call(&context, [&result](const MessagingStatus &status) { result = status; });
    if (!waitUntil([&result] { return result.has_value(); }))
        return MessagingError{MessagingErrorCode::Timeout, QStringLiteral("no answer")};
    return *result;
}

bool XmppFixture::provision(XmppClient &client, const QString &username, const QString &password)
{
    OperatorAccounts::shared().setPassword(username, password);
    const MessagingStatus provisioned = awaitDone([&](QObject *context, MessagingClient::Done done) {
        client.provisionAccount(username, password, context, done);
    });
    if (provisioned)
        qWarning() << "provisioning failed:" << provisioned->description;
    return !provisioned;
}

std::unique_ptr<RawXmppStream> XmppFixture::rawStream(const QString &username, const QString &resource) const
{
    auto provisioner = makeClient(username + QStringLiteral("-provisioning"));
    if (!provision(*provisioner, username))
        return nullptr;
    auto stream = std::make_unique<RawXmppStream>();
    const XmppSettings settings = m_server.settings();
    if (!stream->open(settings.port, settings.domain, username, QLatin1String(Password), resource))
        return nullptr;
    return stream;
}

bool XmppFixture::signIn(XmppClient &client, const QString &username, const QString &password)
{
    if (!provision(client, username, password))
        return false;
    QSignalSpy ready(&client, &XmppClient::sessionReady);
    const MessagingResult<LoginInfo> login =
        await<LoginInfo>([&](QObject *context, MessagingClient::Then<LoginInfo> done) {
            client.login(username, password, context, done);
        });
    if (!login.ok()) {
        qWarning() << "sign-in failed:" << login.error->description;
        return false;
    }
    if (!waitUntil([&ready] { return !ready.isEmpty(); }))
        return false;
    // The server takes a stream's stanzas in order: once it answers a question asked now, it has
    // taken the session's presence too, so what is sent to the member from here on comes live
    // (before that, a text goes to the archive and arrives with the catch-up instead).
    return await<QStringList>([&](QObject *context, MessagingClient::Then<QStringList> done) {
               client.fetchBlockedUsers(context, done);
           }).ok();
}

void XmppFixture::settle(XmppClient &client)
{
    await<QStringList>([&client](QObject *context, MessagingClient::Then<QStringList> done) {
        client.fetchBlockedUsers(context, done);
    });
    QTest::qWait(200);
}

bool XmppFixture::befriend(XmppClient &a, XmppClient &b)
{
    const QString nameA = a.loginInfo().username;
    const QString nameB = b.loginInfo().username;
    if (awaitDone([&](QObject *c, MessagingClient::Done d) { a.addBuddy(nameB, {}, c, d); }) ||
        awaitDone([&](QObject *c, MessagingClient::Done d) { b.answerBuddyRequest(nameA, true, c, d); }))
        return false;
    const auto isFriend = [](const QList<Buddy> &list, const QString &name) {
        return std::any_of(list.cbegin(), list.cend(),
                           [&name](const Buddy &buddy) { return buddy.username == name && buddy.isFriend(); });
    };
    return waitUntil([&] { return isFriend(a.buddies(), nameB) && isFriend(b.buddies(), nameA); });
}
