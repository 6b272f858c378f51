// A member on a device of its own, in a process of its own, for the tests whose partner dies:
//   velmora_tests_platform_messaging_xmpp call-partner PORT CA_FILE USER PASSWORD STORE [relay-only]
// signs in to the server on 127.0.0.1:PORT (domain "localhost") with the calls' test sources
// (its calls through the TURN server only with "relay-only"),
// answers every call, and tells on standard output what happens, a line each:
//   online | incoming SID | accepted SID | ended SID REASON FAILURE | started SID | failed
//   | resources FDS THREADS UDP_SOCKETS HEAP_IN_USE RESIDENT
// Lines on standard input make it call ("call USER voice|video"), tell what its process holds
// ("resources"), sign out ("logoff") or quit ("quit"). "call USER voice|video cut" calls and,
// once its first relay is allocated (those of a video call's other stream still being made),
// loses its stream as a broken network would, and quits as soon as the call has ended with it. A test kills it (SIGKILL), freezes it
// (SIGSTOP) or lets it quit. Once its application object has gone it writes "the application
// object is gone" on standard error: whatever follows came later.
#include "platform/call/CallMedia.h"
#include "platform/foundation/ProcessHeap.h"
#include "platform/messaging/xmpp/XmppClient.h"
#include "tests/support/FakeSecretStore.h"
#include "tests/support/ProcessResources.h"
#include "tests/support/TestPrograms.h"
#include "tests/platform/messaging/xmpp/XmppFixture.h"

#include <QGuiApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>
#include <utility>
#include <unistd.h>

namespace {
void tell(const QString &line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

// Calls `user` once this device has heard it is online (it may have signed in a moment ago). With
// `cut`, its stream breaks once the call's first relay is allocated, and `cut` is set.
void call(XmppClient &client, const QString &user, CallType type, int attempts, bool *cut)
{
    if (!client.isAvailable(user) && attempts > 0) {
        QTimer::singleShot(100, &client,
                           [&client, user, type, attempts, cut] { call(client, user, type, attempts - 1, cut); });
        return;
    }
    client.startCall(user, type, 50, &client, [&client, cut](const MessagingResult<CallSession> &started) {
        tell(started.ok() ? QStringLiteral("started ") + started.value.sessionId : QStringLiteral("failed"));
        CallMedia *media = started.ok() ? client.callMedia(started.value.sessionId) : nullptr;
        if (!cut || !media)
            return;
        QObject::connect(media, &CallMedia::localCandidate, &client, [&client, cut](int, const CallCandidate &found) {
            if (found.type != QLatin1String("relay") || std::exchange(*cut, true))
                return;
            XmppFixture::cutStreams(client.settings().port);
        });
    });
}

int runPartner(int argc, char *argv[])
{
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
    bool streamCut = false;
    XmppClient client(settings, arguments.at(5));
    QObject::connect(&client, &MessagingClient::callStatusChanged, &client,
                     [&client, &streamCut](const CallSession &session, CallReason reason) {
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
                             if (streamCut)
                                 QGuiApplication::quit();
                             break;
                         default:
                             break;
                         }
                     });
    client.login(arguments.at(3), arguments.at(4), &client, [](const MessagingResult<LoginInfo> &result) {
        tell(result.ok() ? QStringLiteral("online") : QStringLiteral("failed"));
    });
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &client, [&client, &input, &streamCut] {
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
                call(client, words.value(1), type, 100, words.value(3) == QLatin1String("cut") ? &streamCut : nullptr);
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

int callPartnerMain(int argc, char *argv[])
{
    // Its heap as the app's.
    ProcessHeap::limitArenas();
    const int code = runPartner(argc, argv);
    std::fputs("the application object is gone\n", stderr);
    return code;
}

[[maybe_unused]] const bool registered = TestPrograms::add("call-partner", callPartnerMain);
} // namespace
