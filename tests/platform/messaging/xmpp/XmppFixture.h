#pragma once

#include "platform/messaging/xmpp/XmppClient.h"
#include "tests/platform/messaging/xmpp/OperatorAccounts.h"
#include "tests/support/FakeSecretStore.h"
#include "tests/platform/messaging/xmpp/ProsodyServer.h"
#include "tests/support/RawXmppStream.h"

#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

// XMPP clients against one ProsodyServer, their stores in a temporary folder, and waits on
// the real network (each with a time-out, never a timed assertion).
class XmppFixture {
public:
    static constexpr const char *Password = "secret";
    static constexpr int WaitMs = 20000;

    // Puts a FakeSecretStore in place as the clients' secret store.
    explicit XmppFixture(const ProsodyServer &server);

    FakeSecretStore *secrets() const { return m_secrets; }

    // A client whose store lives in the folder `device`; the same device gives the same store.
    std::unique_ptr<XmppClient> makeClient(const QString &device) const;
    std::unique_ptr<XmppClient> makeClient(const QString &device, const XmppSettings &settings) const;
    // The store file of `username` on `device` (a plain name), as makeClient's client keeps it.
    QString storeFile(const QString &device, const QString &username) const;
    // A fresh member name for this run.
    static QString member(const QString &prefix);
    // Two members signed in on devices of their own; `ready` says whether both sign-ins worked.
    struct Pair {
        QString a;
        QString b;
        std::unique_ptr<XmppClient> clientA;
        std::unique_ptr<XmppClient> clientB;
        bool ready = false;
    };
    Pair signedInPair(const QString &prefixA, const QString &prefixB) const;
    // Makes `username` a member with `password` on the app server (OperatorAccounts), signs it
    // in and waits for its session (archive caught up, rooms joined); true when all of it worked.
    // Like every wait here that fails, it prints why (the answer it got, or the wait that ran out).
    static bool signIn(XmppClient &client, const QString &username, const QString &password = QLatin1String(Password));
    // The app server makes the member `username` with `password`, or sets its password, and
    // tells the client, as the app does after a registration.
    static bool provision(XmppClient &client, const QString &username,
                          const QString &password = QLatin1String(Password));
    // Opens `connection` as `username` (a member already) with `resource` and waits until it is
    // online; false, saying why, when it is not.
    static bool open(XmppConnection &connection, const XmppSettings &settings, const QString &username,
                     const QString &resource, const QString &password = QLatin1String(Password));
    // A raw stream signed in as `username` (made when it does not exist) with `resource`; null
    // when it cannot sign in.
    std::unique_ptr<RawXmppStream> rawStream(const QString &username, const QString &resource = QStringLiteral("raw")) const;
    // Makes two signed-in members buddies (a request, accepted) and waits until both lists say so.
    static bool befriend(XmppClient &a, XmppClient &b);
    // This process's streams to the server on `port` break as a lost network breaks them: their
    // sockets are shut both ways.
    static void cutStreams(int port);
    // Runs the event loop until `condition` holds; a condition checked while a wait started
    // meanwhile runs is checked again once that one is over.
    static bool waitUntil(const std::function<bool()> &condition, int timeoutMs = WaitMs);
    // Waits until what the server handed `client` before now has been reported: its own request
    // comes back after it, and what it set off goes out in the next turns of the event loop.
    static void settle(XmppClient &client);

    // Runs a request and waits for its answer; a failure is printed as it comes.
    template<typename T>
    static MessagingResult<T> await(const std::function<void(QObject *, MessagingClient::Then<T>)> &call)
    {
        std::optional<MessagingResult<T>> result;
        QObject context;
        call(&context, [&result](const MessagingResult<T> &answer) { result = answer; });
        if (!waitUntil([&result] { return result.has_value(); }))
            return MessagingResult<T>{{}, noAnswer()};
        note(result->error);
        return *result;
    }
    static MessagingStatus awaitDone(const std::function<void(QObject *, MessagingClient::Done)> &call);
    // A request `ask` makes with a context and a completion that says it ran.
    using Ask = std::function<void(QObject *, std::function<void()>)>;
    // Asks from a screen closed at once, before the server can answer, then from one that stays
    // open; true once the open one has its answer and `asking`, the client asked, has reported
    // what the server handed it by then, the closed one never answered. `landed`, when given, is
    // waited for first: the closed one's request showing on the device all the same. Prints what
    // failed.
    static bool answersOnlyTheOpenScreen(XmppClient &asking, const Ask &ask, const std::function<bool()> &landed = {});
    // A failure as a test's message names it: "error 2, ...", or "no error".
    static QString describe(const MessagingStatus &status);

private:
    // The Timeout of an await that ran out, printed as it happens.
    static MessagingError noAnswer();
    // Prints a failure the client answered, so that a check failing on it names it (a case
    // that expects the failure shows it too).
    static void note(const MessagingStatus &answer);

    const ProsodyServer &m_server;
    FakeSecretStore *m_secrets;
    QTemporaryDir m_dir;
};
