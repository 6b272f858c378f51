// A member on a device of its own, in a process of its own, for the tests whose partner dies:
//   velmora_tests_platform_messaging_xmpp call-partner PORT CA_FILE USER PASSWORD STORE [relay-only]
// signs in to the server on 127.0.0.1:PORT (domain "localhost") with the calls' test sources
// (its calls through the TURN server only with "relay-only"),
// answers every call, and tells on standard output what happens, a line each:
//   online | incoming SID | accepted SID | ended SID REASON FAILURE | started SID | failed
//   | resources FDS THREADS UDP_SOCKETS HEAP_IN_USE RESIDENT
// Lines on standard input make it call ("call USER voice|video"), tell what its process holds
// ("resources"), sign out ("logoff") or quit ("quit"). A test kills it (SIGKILL), freezes it
// (SIGSTOP) or lets it quit.
#include "platform/foundation/ProcessHeap.h"
#include "platform/messaging/xmpp/XmppClient.h"
#include "tests/support/FakeSecretStore.h"
#include "tests/support/ProcessResources.h"
#include "tests/support/TestPrograms.h"

#include <QGuiApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

namespace {
void tell(const QString &line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

// Calls `user` once this device has heard it is online (it may have signed in a moment ago).
void call(XmppClient &client, const QString &user, CallType type, int attempts)
{
    if (!client.isAvailable(user) && attempts > 0) {
        QTimer::singleShot(100, &client, [&client, user, type, attempts] { call(client, user, type, attempts - 1); });
        return;
    }
    client.startCall(user, type, 50, &client, [](const MessagingResult<CallSession> &started) {
        tell(started.ok() ? QStringLiteral("started ") + started.value.sessionId : QStringLiteral("failed"));
    });
}

int callPartnerMain(int argc, char *argv[])
{
    // Its heap as the app's.
    ProcessHeap::limitArenas();
    QGuiApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() < 6) {
        std::fputs("usage: call-partner PORT CA_FILE USER PASSWORD STORE\n", stderr);
        return 2;
    }
    FakeSecretStore::install();
    XmppSettings settings;
    settings.domain = QStringLiteral("localhost");
    settings.host = QStringLiteral("127.0.0.1");
    settings.port = arguments.at(1).toInt();
    settings.caFile = arguments.at(2);
    settings.media.testAudio = true;
    settings.media.testVideo = true;
    settings.media.relayOnly = arguments.value(6) == QLatin1String("relay-only");
    XmppClient client(settings, arguments.at(5));
    QObject::connect(&client, &MessagingClient::callStatusChanged, &client,
                     [&client](const CallSession &session, CallReason reason) {
                         switch (session.status) {
                         case CallStatus::Incoming:
                             tell(QStringLiteral("incoming ") + session.sessionId);
                             client.answerCall(session.sessionId);
                             break;
                         case CallStatus::Accepted:
                             tell(QStringLiteral("accepted ") + session.sessionId);
                             break;
                         case CallStatus::Disconnected:
                             tell(QStringLiteral("ended %1 %2 %3")
                                      .arg(session.sessionId)
                                      .arg(int(reason))
                                      .arg(int(session.failure)));
                             break;
                         default:
                             break;
                         }
                     });
    client.login(arguments.at(3), arguments.at(4), &client, [](const MessagingResult<LoginInfo> &result) {
        tell(result.ok() ? QStringLiteral("online") : QStringLiteral("failed"));
    });
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &client, [&client, &input] {
        char buffer[512];
        const ssize_t read = ::read(STDIN_FILENO, buffer, sizeof buffer - 1);
        if (read <= 0) {
            input.setEnabled(false);
            return;
        }
        for (const QString &line : QString::fromUtf8(buffer, read).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            if (words.value(0) == QLatin1String("call")) {
                const CallType type = words.value(2) == QLatin1String("video") ? CallType::Video : CallType::Voice;
                call(client, words.value(1), type, 100);
            } else if (words.value(0) == QLatin1String("resources")) {
                const ProcessResources now = ProcessResources::now();
                tell(QStringLiteral("resources %1 %2 %3 %4 %5")
                         .arg(now.fds)
                         .arg(now.threads)
                         .arg(now.udpSockets)
                         .arg(now.heapInUse)
                         .arg(now.resident));
            } else if (words.value(0) == QLatin1String("logoff")) {
                client.logoff(false, &client, [](const MessagingStatus &) { tell(QStringLiteral("signed out")); });
            } else if (words.value(0) == QLatin1String("quit")) {
                QGuiApplication::quit();
            }
        }
    });
    return application.exec();
}

[[maybe_unused]] const bool registered = TestPrograms::add("call-partner", callPartnerMain);
} // namespace
