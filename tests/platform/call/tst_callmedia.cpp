// The media of two calls in one program, their descriptions and candidates handed across
// directly: tones, mute, pictures and figures, with GStreamer's test sources for the devices.
#include "platform/call/CallDescription.h"
#include "platform/call/CallLocalAddresses.h"
#include "platform/call/CallMedia.h"
#include "tests/support/EventLoopWait.h"
#include "tests/support/ProcessResources.h"
#include "tests/support/ToneMeter.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QThread>
#include <QTimer>
#include <QUdpSocket>
#include <QVideoFrame>
#include <QVideoSink>

#include <algorithm>
#include <memory>
#include <tuple>

namespace {
constexpr int kWaitMs = 20000;

CallMediaSettings testSettings(int toneHz, bool testVideo)
{
    CallMediaSettings settings;
    settings.testAudio = true;
    settings.testVideo = testVideo;
    settings.testToneHz = toneHz;
    return settings;
}

// A caller and a callee whose signalling is a direct hand-over.
struct Call {
    std::unique_ptr<CallMedia> caller;
    std::unique_ptr<CallMedia> callee;
    ToneMeter callerHears;
    ToneMeter calleeHears;

    Call(bool video, bool testVideo) : Call(video, testSettings(440, testVideo), testSettings(880, testVideo)) { }
    Call(bool video, const CallMediaSettings &callerSettings, const CallMediaSettings &calleeSettings)
        : caller(std::make_unique<CallMedia>(video, callerSettings))
        , callee(std::make_unique<CallMedia>(video, calleeSettings))
    {
        CallMedia *a = caller.get();
        CallMedia *b = callee.get();
        // What the signalling hands across: each description and candidate as it is.
        const auto describe = [](CallMedia *to, bool isOffer) {
            return [to, isOffer](const CallDescription &description) {
                to->setRemoteDescription(description, isOffer);
            };
        };
        const auto candidate = [](CallMedia *to) {
            return [to](int mline, const CallCandidate &found) { to->addRemoteCandidate(mline, found); };
        };
        QObject::connect(a, &CallMedia::localDescription, b, describe(b, true));
        QObject::connect(b, &CallMedia::localDescription, a, describe(a, false));
        QObject::connect(a, &CallMedia::localCandidate, b, candidate(b));
        QObject::connect(b, &CallMedia::localCandidate, a, candidate(a));
        QObject::connect(a, &CallMedia::audioDecoded, a, [this](const QByteArray &pcm) { callerHears.add(pcm); });
        QObject::connect(b, &CallMedia::audioDecoded, b, [this](const QByteArray &pcm) { calleeHears.add(pcm); });
    }

    bool start()
    {
        QString error;
        if (!caller->start(&error) || !callee->start(&error)) {
            qWarning() << error;
            return false;
        }
        caller->createOffer();
        return EventLoopWait::until([this] { return caller->isConnected() && callee->isConnected(); }, kWaitMs);
    }
};
} // namespace

class TstCallMedia : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void voiceGoesBothWaysAndMuteSilencesIt();
    void aCallThatStaysSilentIsLoggedOnce_data();
    void aCallThatStaysSilentIsLoggedOnce();
    void picturesReachThePartnersSinkAtTheirSize_data();
    void picturesReachThePartnersSinkAtTheirSize();
    void picturesFollowTheirViewAndNeverQueue();
    void aPictureIsCroppedToItsViewNotSqueezed();
    void videoCallsStartWhileTheirViewsLayOut();
    void aDescriptionWebrtcRefusesFailsTheMedia();
    void endedCallsLeaveNothingBehind_data();
    void endedCallsLeaveNothingBehind();
    void aRelayLeftUnansweredIsLogged();
    void loopbackJoinsTheCallWhereItIsTheWay_data();
    void loopbackJoinsTheCallWhereItIsTheWay();
};

void TstCallMedia::voiceGoesBothWaysAndMuteSilencesIt()
{
    Call call(false, false);
    QVERIFY(call.start());
    QCOMPARE(call.caller->path(), CallMedia::Path::Direct);
    QCOMPARE(call.callee->path(), CallMedia::Path::Direct);
    QVERIFY2(EventLoopWait::until([&] { return call.calleeHears.hears(440, 200) && call.callerHears.hears(880, 200); },
                                  kWaitMs),
             qPrintable(QStringLiteral("callee: 440 Hz %1, caller: 880 Hz %2")
                            .arg(call.calleeHears.share(440, 200))
                            .arg(call.callerHears.share(880, 200))));
    QVERIFY(!call.calleeHears.hears(880, 200));

    call.caller->setMuted(true);
    QVERIFY(call.caller->isMuted());
    // What was on its way plays out; then the caller's tone is gone (nothing more arrives, or
    // what arrives is not the tone), the callee's still comes.
    qint64 heard = -1;
    QElapsedTimer quiet;
    QVERIFY2(EventLoopWait::until(
                 [&] {
                     if (call.calleeHears.heard() != heard) {
                         heard = call.calleeHears.heard();
                         quiet.start();
                     }
                     return quiet.elapsed() > 300 || call.calleeHears.share(440, 200) < 0.1;
                 },
                 kWaitMs),
             qPrintable(QString::number(call.calleeHears.share(440, 200))));
    QVERIFY(call.callerHears.hears(880, 200));

    call.caller->setMuted(false);
    QVERIFY(EventLoopWait::until([&] { return call.calleeHears.hears(440, 200); }, kWaitMs));
}

void TstCallMedia::aCallThatStaysSilentIsLoggedOnce_data()
{
    QTest::addColumn<QString>("partner");
    QTest::addColumn<QString>("told"); // logged once; empty: nothing
    QTest::newRow("the partner's voice sounds: nothing logged") << "speaks" << QString();
    // The muted partner's packets keep coming, with nothing in them to hear.
    QTest::newRow("packets arrive, nothing sounds: logged once")
        << "muted"
        << "the partner's voice arrives but none of it sounds: in \\d+ ms [1-9]\\d* packets came, .* [1-9]\\d* ms were "
           "decoded \\(0 ms sound\\), [1-9]\\d* ms reached the loudspeaker \\(0 ms sound\\)";
    // As Dino's voice in some first calls after it starts: its reports come, never a packet of
    // its voice (a microphone that gives nothing).
    QTest::newRow("the partner sends no voice: logged once")
        << "silent device" << "the partner's voice does not arrive: in \\d+ ms its reports came and no packet of its "
                              "voice \\(0 in the whole call\\)";
}

// A connected call in which nothing of the partner's voice sounds for more than 2 s says so
// once, with how far the voice gets.
void TstCallMedia::aCallThatStaysSilentIsLoggedOnce()
{
    QFETCH(QString, partner);
    QFETCH(QString, told);
    QTest::failOnWarning(QRegularExpression(QStringLiteral("the partner's voice (arrives but none of it sounds|does not arrive)")));
    if (!told.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(told));
    CallMediaSettings caller = testSettings(440, false);
    if (partner == QLatin1String("silent device")) {
        caller.testAudio = false;
        caller.microphones = {QStringLiteral("appsrc")};
        caller.speakers = {QStringLiteral("fakesink")};
    }
    Call call(false, caller, testSettings(880, false));
    QVERIFY(call.start());
    if (partner != QLatin1String("silent device"))
        QVERIFY(EventLoopWait::until([&] { return call.calleeHears.hears(440, 200); }, kWaitMs));
    call.caller->setMuted(partner == QLatin1String("muted"));
    // Time for the silence to last over 2 s between two readings of the figures, and for it to
    // be told twice if it were.
    QTest::qWait(7000);
}

void TstCallMedia::picturesReachThePartnersSinkAtTheirSize_data()
{
    QTest::addColumn<bool>("testVideo");
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QSize>("drawn"); // the size the sink's view fills; empty: none named
    QTest::newRow("test pattern") << true << QSize(352, 288) << QSize();
    // The call screen hands its frames over turned: a 352 x 288 camera gives 288 x 352 pictures.
    QTest::newRow("frames handed over") << false << QSize(288, 352) << QSize();
    QTest::newRow("test pattern filling a phone's screen") << true << QSize(352, 288) << QSize(375, 667);
    QTest::newRow("frames handed over in a small window") << false << QSize(288, 352) << QSize(80, 142);
}

void TstCallMedia::picturesReachThePartnersSinkAtTheirSize()
{
    QFETCH(bool, testVideo);
    QFETCH(QSize, picture);
    QFETCH(QSize, drawn);
    Call call(true, testVideo);
    QVideoSink sink;
    call.callee->setRemoteVideoSink(&sink, drawn);
    // When the sink was given each picture, and each refresh of the figures while they are
    // measured, looked at as soon as the main thread is back from it: before the next picture
    // is given (nothing else changes the figures).
    QElapsedTimer clock;
    clock.start();
    QList<qint64> givenAt;
    bool measuring = false;
    QStringList rates; // the figure / what the sink was given in the second before
    bool agree = true;
    const auto figuresOf = [](const CallMediaStats &stats) {
        return std::tuple(stats.frameRate, stats.remoteKbps, stats.localKbps, stats.roundTripMs, stats.lostPackets);
    };
    auto lastFigures = figuresOf({});
    const auto lookAtRefresh = [&] {
        const CallMediaStats stats = call.callee->stats();
        if (!measuring || figuresOf(stats) == lastFigures)
            return;
        lastFigures = figuresOf(stats);
        const qint64 now = clock.elapsed();
        const auto given = std::count_if(givenAt.cbegin(), givenAt.cend(), [now](qint64 at) { return at > now - 1000; });
        rates.append(QStringLiteral("%1/%2").arg(stats.frameRate).arg(given));
        agree = agree && stats.frameRate >= given - 1;
    };
    QObject::connect(&sink, &QVideoSink::videoFrameChanged, &sink, [&] {
        lookAtRefresh();
        givenAt.append(clock.elapsed());
    });
    // Diagonal stripes moving across a grey picture, so that every frame differs: eight
    // phases made once, handed over in turn.
    QList<QByteArray> frames;
    for (int phase = 0; phase < 8; ++phase) {
        QByteArray frame(picture.width() * picture.height() * 3 / 2, char(0x80));
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x)
                frame[y * picture.width() + x] = char(((x + y + phase * 4) / 16 % 2) ? 0xe0 : 0x20);
        }
        frames.append(frame);
    }
    QTimer camera;
    int frameNumber = 0;
    QObject::connect(&camera, &QTimer::timeout, &camera, [&] {
        call.caller->pushVideoFrame(frames.at(frameNumber++ % frames.size()), picture.width(), picture.height());
    });
    QVERIFY(call.start());
    if (!testVideo)
        camera.start(1000 / 15);

    QVERIFY(EventLoopWait::until([&] { return sink.videoFrame().isValid(); }, kWaitMs));
    // Made as the view draws them, at its size, or else at their own.
    QCOMPARE(sink.videoFrame().size(), drawn.isEmpty() ? picture : drawn);
    QCOMPARE(sink.videoFrame().pixelFormat(), QVideoFrameFormat::Format_BGRX8888);

    // After two rounds of figures the partner's picture, its rate and both bitrates show.
    QVERIFY(EventLoopWait::until([&] { return call.callee->stats().frameRate > 0 && call.caller->stats().localKbps > 0; },
                                 kWaitMs));
    // Five refreshes of the figures in a row: the rate counts at least the pictures the sink
    // was given in the second before (give or take one at its start), however late the reports
    // are read. It counts the pictures that came, of which a busy main thread draws only the
    // newest, so it may be more than the sink got; a report read late once said 0 while
    // pictures were drawn.
    lastFigures = figuresOf(call.callee->stats());
    measuring = true;
    QVERIFY(EventLoopWait::until(
        [&] {
            lookAtRefresh();
            return rates.size() >= 5;
        },
        kWaitMs));
    measuring = false;
    QVERIFY2(agree, qPrintable(rates.join(QLatin1Char(' '))));
    // Pictures still come.
    const qsizetype given = givenAt.size();
    QVERIFY(EventLoopWait::until([&] { return givenAt.size() > given; }, kWaitMs));
    const CallMediaStats seen = call.callee->stats();
    const CallMediaStats sent = call.caller->stats();
    QCOMPARE(QSize(seen.videoWidth, seen.videoHeight), picture);
    QVERIFY2(seen.remoteKbps > 0 && seen.remoteKbps < 2000, qPrintable(QString::number(seen.remoteKbps)));
    QVERIFY2(sent.localKbps > 0 && sent.localKbps < 2000, qPrintable(QString::number(sent.localKbps)));
    // A loopback trip, plus what a loaded machine keeps the media's threads waiting.
    QVERIFY2(seen.roundTripMs >= 1 && seen.roundTripMs < 3000, qPrintable(QString::number(seen.roundTripMs)));
    QVERIFY(seen.lostPackets >= 0 && seen.lostPackets < 50);
}

// The view of the partner's pictures changes size: the pictures follow. A main thread that
// was busy while pictures came gets the newest one, once, not a queue of them.
void TstCallMedia::picturesFollowTheirViewAndNeverQueue()
{
    Call call(true, true);
    QVideoSink sink;
    QVideoSink own;
    call.callee->setRemoteVideoSink(&sink, {375, 667});
    call.callee->setLocalVideoSink(&own, {80, 142});
    QVERIFY(call.start());
    QVERIFY(EventLoopWait::until([&] { return sink.videoFrame().size() == QSize(375, 667); }, kWaitMs));
    QVERIFY(EventLoopWait::until([&] { return own.videoFrame().size() == QSize(80, 142); }, kWaitMs));
    call.callee->setRemoteVideoSink(&sink, {320, 568});
    QVERIFY(EventLoopWait::until([&] { return sink.videoFrame().size() == QSize(320, 568); }, kWaitMs));
    call.callee->setRemoteVideoSink(&sink, {});
    QVERIFY(EventLoopWait::until([&] { return sink.videoFrame().size() == QSize(352, 288); }, kWaitMs));

    int handedOver = 0;
    QObject::connect(&sink, &QVideoSink::videoFrameChanged, &sink, [&handedOver] { ++handedOver; });
    // About ten pictures come while the main thread is busy.
    QThread::msleep(1000);
    QCoreApplication::processEvents();
    QCOMPARE(handedOver, 1);
}

// A picture narrower in its view than it comes loses its sides, evenly, and keeps its whole
// height: a portrait picture with black bands at its sides and its top, drawn filling a phone's
// screen, shows no black at the sides and the top band across the top.
void TstCallMedia::aPictureIsCroppedToItsViewNotSqueezed()
{
    const QSize picture(288, 352);
    const QSize drawn(375, 667);
    Call call(true, false);
    QVideoSink sink;
    call.callee->setRemoteVideoSink(&sink, drawn);
    QByteArray frame(picture.width() * picture.height() * 3 / 2, char(0x80));
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const bool band = y < 32 || x < 32 || x >= picture.width() - 32;
            frame[y * picture.width() + x] = char(band ? 16 : 200);
        }
    }
    QTimer camera;
    QObject::connect(&camera, &QTimer::timeout, &camera,
                     [&] { call.caller->pushVideoFrame(frame, picture.width(), picture.height()); });
    QVERIFY(call.start());
    camera.start(1000 / 15);
    QVERIFY(EventLoopWait::until([&] { return sink.videoFrame().size() == drawn; }, kWaitMs));
    // A few pictures more, past the first one's coarser encoding.
    QTest::qWait(1000);
    QVideoFrame shown = sink.videoFrame();
    QVERIFY(shown.map(QVideoFrame::ReadOnly));
    const auto brightness = [&shown](int x, int y) {
        const uchar *pixel = shown.bits(0) + y * shown.bytesPerLine(0) + x * 4; // B, G, R, X
        return (pixel[0] + 6 * pixel[1] + 3 * pixel[2]) / 10;
    };
    const int middle = drawn.height() / 2;
    const QList<int> across{brightness(2, middle), brightness(drawn.width() / 2, middle),
                            brightness(drawn.width() - 3, middle)};
    // The top band, 32 of 352 rows, covers the top 60 of 667.
    const int top = brightness(drawn.width() / 2, 20);
    shown.unmap();
    const QString seen = QStringLiteral("across the middle: %1 %2 %3").arg(across[0]).arg(across[1]).arg(across[2]);
    for (const int value : across)
        QVERIFY2(value > 150, qPrintable(seen));
    QVERIFY2(top < 60, qPrintable(QString::number(top)));
}

// The call screen lays out as a call begins: the views of both kinds of pictures change size
// while the chains negotiate their first caps. Call after call, every one starts and its
// pictures reach their views at their last size.
void TstCallMedia::videoCallsStartWhileTheirViewsLayOut()
{
    const QList<QSize> sizes{{375, 667}, {80, 142}, {90, 160}, {360, 640}, {100, 178}};
    for (int round = 0; round < 30; ++round) {
        Call call(true, true);
        QSignalSpy callerFailed(call.caller.get(), &CallMedia::failed);
        QSignalSpy calleeFailed(call.callee.get(), &CallMedia::failed);
        QVideoSink callerSees;
        QVideoSink callerOwn;
        QVideoSink calleeSees;
        QVideoSink calleeOwn;
        const auto layOut = [&](QSize partner, QSize own) {
            call.caller->setRemoteVideoSink(&callerSees, partner);
            call.caller->setLocalVideoSink(&callerOwn, own);
            call.callee->setRemoteVideoSink(&calleeSees, partner);
            call.callee->setLocalVideoSink(&calleeOwn, own);
        };
        layOut(sizes[0], sizes[1]);
        // The views change size again and again while the chains negotiate and start.
        QTimer relayOut;
        int step = 0;
        QObject::connect(&relayOut, &QTimer::timeout, &relayOut, [&] {
            ++step;
            layOut(sizes[step % sizes.size()], sizes[(step + 1) % sizes.size()]);
            if (step == 4 * sizes.size() - 1)
                relayOut.stop();
        });
        relayOut.start(1);
        const bool started = call.start();
        QVERIFY2(started && callerFailed.isEmpty() && calleeFailed.isEmpty(),
                 qPrintable(QStringLiteral("call %1 did not start").arg(round + 1)));
        QVERIFY(EventLoopWait::until([&] { return !relayOut.isActive(); }, kWaitMs));
        const QSize partner = sizes.last();
        const QSize own = sizes.first();
        QVERIFY2(EventLoopWait::until(
                     [&] {
                         return callerSees.videoFrame().size() == partner && calleeSees.videoFrame().size() == partner
                             && callerOwn.videoFrame().size() == own && calleeOwn.videoFrame().size() == own;
                     },
                     kWaitMs),
                 qPrintable(QStringLiteral("call %1's pictures never reached their views").arg(round + 1)));
        QVERIFY(callerFailed.isEmpty() && calleeFailed.isEmpty());
    }
}

void TstCallMedia::aDescriptionWebrtcRefusesFailsTheMedia()
{
    CallMedia media(false, testSettings(440, false));
    QSignalSpy failed(&media, &CallMedia::failed);
    QString error;
    QVERIFY(media.start(&error));
    // An answer with no offer before it, and then one with no media at all: neither crashes,
    // both fail.
    media.setRemoteDescription(*CallDescription::fromSdp(QStringLiteral("v=0\r\no=- 1 0 IN IP4 0.0.0.0\r\ns=-\r\nt=0 0\r\n"
                                                                        "m=audio 9 UDP/TLS/RTP/SAVPF 111\r\na=mid:audio0\r\n")),
                               false);
    QVERIFY(EventLoopWait::until([&] { return !failed.isEmpty(); }, kWaitMs));
    QVERIFY(!failed.first().first().toString().isEmpty());

    CallMedia other(false, testSettings(440, false));
    QSignalSpy otherFailed(&other, &CallMedia::failed);
    QVERIFY(other.start(&error));
    other.setRemoteDescription(CallDescription{}, true);
    QVERIFY(EventLoopWait::until([&] { return !otherFailed.isEmpty(); }, kWaitMs));
}

void TstCallMedia::endedCallsLeaveNothingBehind_data()
{
    QTest::addColumn<QString>("moment");
    QTest::newRow("connected") << "connected";
    // The media go while webrtcbin still has the request in hand, which it drops unanswered
    // when it stops.
    QTest::newRow("the offer being made") << "offer";
    QTest::newRow("the partner's offer being taken") << "taking";
}

// Each call's media frees all it opened once it is gone, whenever it goes: its sockets,
// descriptors and threads are back to what they were before it, call after call.
void TstCallMedia::endedCallsLeaveNothingBehind()
{
    QFETCH(QString, moment);
    // The first call loads what every call shares (plugins, GStreamer's own threads), and gives
    // the partner's offer the media are handed.
    std::optional<CallDescription> partnersOffer;
    {
        Call warmUp(false, false);
        QObject::connect(warmUp.caller.get(), &CallMedia::localDescription, warmUp.caller.get(),
                         [&partnersOffer](const CallDescription &offer) { partnersOffer = offer; });
        QVERIFY(warmUp.start());
    }
    QVERIFY(partnersOffer);
    // Its own go within moments; what it loaded stays, and is the count to come back to.
    QTest::qWait(3000);
    const ProcessResources before = ProcessResources::now();
    // A request dropped unanswered is rare at any one ending: each moment comes several times.
    const int rounds = moment == QLatin1String("connected") ? 3 : 10;
    for (int round = 0; round < rounds; ++round) {
        QString during;
        if (moment == QLatin1String("connected")) {
            Call call(false, false);
            QVERIFY(call.start());
            during = ProcessResources::now().toString();
        } else {
            CallMedia media(false, testSettings(440, false));
            QString error;
            QVERIFY2(media.start(&error), qPrintable(error));
            if (moment == QLatin1String("offer"))
                media.createOffer();
            else
                media.setRemoteDescription(*partnersOffer, true);
            during = ProcessResources::now().toString();
        }
        QElapsedTimer clock;
        clock.start();
        QVERIFY2(EventLoopWait::until([&] { return ProcessResources::now().noMoreThan(before); }, kWaitMs),
                 qPrintable(QStringLiteral("before %1, during %2, after %3")
                                .arg(before.toString(), during, ProcessResources::now().toString())));
        qInfo() << moment << round << "freed in" << clock.elapsed() << "ms; during it" << during;
    }
}

// A TURN server that never answers: the allocation asked of it, which the media's end cannot
// give back, is named in the log with its lifetime on the server.
void TstCallMedia::aRelayLeftUnansweredIsLogged()
{
    QUdpSocket silent;
    QVERIFY(silent.bind(QHostAddress::LocalHost, 0));
    CallMediaSettings settings = testSettings(440, false);
    settings.localAddresses = {QStringLiteral("127.0.0.1")};
    CallIceServer turn;
    turn.kind = CallIceServer::Kind::Turn;
    turn.host = QStringLiteral("127.0.0.1");
    turn.port = silent.localPort();
    turn.username = QStringLiteral("member");
    turn.password = QStringLiteral("secret");
    {
        CallMedia media(false, settings);
        QSignalSpy described(&media, &CallMedia::localDescription);
        QString error;
        QVERIFY2(media.start(&error), qPrintable(error));
        media.setIceServers({turn});
        media.createOffer();
        QVERIFY(described.wait(kWaitMs));
        QVERIFY(EventLoopWait::until([&silent] { return silent.hasPendingDatagrams(); }, kWaitMs));
    }
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("TURN server 127\\.0\\.0\\.1:%1 \\(udp\\) had no answer .* left "
                                                           "on the relay server for up to 600 s")
                                                .arg(turn.port)));
    QVERIFY(CallMedia::awaitEnded(false));
}

void TstCallMedia::loopbackJoinsTheCallWhereItIsTheWay_data()
{
    QTest::addColumn<QStringList>("configured");
    QTest::addColumn<QStringList>("servers");
    QTest::addColumn<QStringList>("machine");
    QTest::addColumn<QStringList>("chosen");
    const QStringList lan{QStringLiteral("192.0.2.2"), QStringLiteral("2001:db8::2")};
    const QStringList none;
    QTest::newRow("servers elsewhere: libnice's own choice") << none << QStringList{"turn.example.org", "198.51.100.1"}
                                                             << lan << none;
    QTest::newRow("TURN server on loopback") << none << QStringList{"xmpp.example.org", "127.0.0.1"} << lan
                                             << lan + QStringList{"127.0.0.1"};
    QTest::newRow("messaging server on loopback") << none << QStringList{"localhost"} << lan
                                                  << lan + QStringList{"127.0.0.1"};
    QTest::newRow("IPv6 loopback") << none << QStringList{"::1"} << lan << lan + QStringList{"::1"};
    QTest::newRow("loopback alone") << none << QStringList{"198.51.100.1"} << none << QStringList{"127.0.0.1"};
    QTest::newRow("the setting holds") << QStringList{"192.0.2.9"} << QStringList{"127.0.0.1"} << lan
                                       << QStringList{"192.0.2.9"};
}

void TstCallMedia::loopbackJoinsTheCallWhereItIsTheWay()
{
    QFETCH(QStringList, configured);
    QFETCH(QStringList, servers);
    QFETCH(QStringList, machine);
    QFETCH(QStringList, chosen);
    QList<QHostAddress> addresses;
    for (const QString &address : machine)
        addresses.append(QHostAddress(address));
    QCOMPARE(CallLocalAddresses::choose(configured, servers, addresses), chosen);
    // What the machine has: no loopback, no link-local address.
    for (const QHostAddress &address : CallLocalAddresses::machine())
        QVERIFY2(!address.isLoopback() && !address.isLinkLocal(), qPrintable(address.toString()));
}

QTEST_MAIN(TstCallMedia)
#include "tst_callmedia.moc"
