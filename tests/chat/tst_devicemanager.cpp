/*
 * Exercises EMCDDeviceManager's shared instance: recording, playback, audio-session category,
 * proximity sensor, microphone permission and alert sounds. init writes a ten-second sine WAV and
 * gives it to useStandIns as the recorder's input, and the TestEnvironment's manual clock drives
 * time, so recording length and playback end follow clock advances. The start helper expects its
 * callback to run before it returns. stop and play instead return shared reports that the
 * callbacks fill later, checked with QTRY. Received notes are made by converting a generated WAV
 * to AMR.
 */
#include "chat/EMCDDeviceManager.h"
#include "platform/kits/MediaPermissions.h"
#include "platform/kits/SystemSound.h"
#include "platform/media/AudioBackend.h"
#include "platform/media/AudioSession.h"
#include "platform/media/EMVoiceConverter.h"
#include "platform/media/ProximitySensor.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/VoiceFiles.h"

#include <QDir>
#include <QFile>
#include <QTest>

namespace {
// calls counts how many times the completion ran; duration stays -1 until a completion writes it.
struct StopReport {
    int calls = 0;
    QString path;
    int duration = -1;
    std::optional<VoiceError> error;
};

// Filled by the play completion; no error means playback finished without failure.
struct PlayReport {
    int calls = 0;
    std::optional<VoiceError> error;
};

// Records each state the manager passes on, in order, so a test can check both the count and the
// values.
class ProximityListener : public QObject, public EMCDDeviceManagerDelegate {
public:
    QList<bool> changes;
    void proximitySensorChanged(bool isCloseToUser) override { changes.append(isCloseToUser); }
};
} // namespace

// The voice device manager on the manual clock, with a WAV file as the microphone and a
// silent output that takes a file's duration.
class TestDeviceManager : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestEnvironment> m_env;
    QString m_microphoneWav;

    EMCDDeviceManager *manager() { return EMCDDeviceManager::sharedInstance(); }
    // The path where the manager keeps a recording named name.
    QString voicePath(const QString &name) const { return EMCDDeviceManager::voiceFolder() + QLatin1Char('/') + name; }

    std::optional<VoiceError> start(const QString &name)
    {
        // Starts as a non-empty error so that a callback that never runs cannot look like a
        // success, which is nullopt.
        std::optional<VoiceError> answer = VoiceError {};
        int calls = 0;
        manager()->asyncStartRecordingWithFileName(name, [&](std::optional<VoiceError> error) {
            ++calls;
            answer = error;
        });
        // QCOMPARE returns from the function it is in when it fails, which needs a void function;
        // the lambda provides one.
        [&] { QCOMPARE(calls, 1); }();
        return answer;
    }

    std::shared_ptr<StopReport> stop()
    {
        // Held in a shared_ptr so that a completion running after stop() returns still writes into
        // live storage.
        auto report = std::make_shared<StopReport>();
        manager()->asyncStopRecordingWithCompletion(this, [report](const QString &path, int duration,
                                                                   std::optional<VoiceError> error) {
            ++report->calls;
            report->path = path;
            report->duration = duration;
            report->error = error;
        });
        return report;
    }

    std::shared_ptr<PlayReport> play(const QString &path)
    {
        // Same shared storage as stop(), since the play completion arrives only when playback ends
        // or fails.
        auto report = std::make_shared<PlayReport>();
        manager()->asyncPlayingWithPath(path, this, [report](std::optional<VoiceError> error) {
            ++report->calls;
            report->error = error;
        });
        return report;
    }

    // An AMR voice file of `seconds` made by the converter, as a received note would be.
    QString receivedNote(const QString &name, int seconds)
    {
        // Notes live in their own folder, so the WAV copy playback makes beside an AMR lands at a
        // known path.
        QDir().mkpath(m_env->root() + QStringLiteral("/notes"));
        const QString source = VoiceFiles::writeWav(m_env->root() + QStringLiteral("/notes/src.wav"),
                                                    VoiceFiles::sine(seconds * 8000));
        const QString amr = m_env->root() + QStringLiteral("/notes/") + name;
        // The converter returns 0 on success; the lambda wraps QCOMPARE for the same reason as in
        // start().
        [&] { QCOMPARE(EMVoiceConverter::wavToAmr(source, amr), 0); }();
        // Removing the source WAV leaves only the AMR, so any WAV found there later was made by
        // playback.
        QFile::remove(source);
        return amr;
    }

private Q_SLOTS:
    void init()
    {
        m_env = std::make_unique<TestEnvironment>();
        // Ten seconds at 8000 samples per second. The 0.52 argument is the level the meter test
        // reads back.
        m_microphoneWav = VoiceFiles::writeWav(m_env->root() + QStringLiteral("/microphone.wav"),
                                               VoiceFiles::sine(10 * 8000, 300, 0.52));
        AudioBackend::shared()->useStandIns(m_microphoneWav);
    }

    void cleanup() { m_env.reset(); }

    // Stopped at 600 ms, under a second, the recording reports -100 with no path. It then goes on
    // until 1600 ms: still recording at 1500, stopped after the next 100.
    void tooShortRecordingGoesOnForOneSecond()
    {
        QCOMPARE(start(QStringLiteral("short")), std::nullopt);
        QCOMPARE(manager()->currCategory(), AudioSession::Record);
        QVERIFY(manager()->currActive());
        m_env->clock().advance(600);
        auto report = stop();
        QCOMPARE(report->calls, 1);
        QCOMPARE(report->error->code, -100);
        QCOMPARE(report->error->domain, Localization::text("error.recordTooShort"));
        QVERIFY(report->path.isEmpty());

        // Still recording for the second that follows: a new start is refused.
        m_env->clock().advance(900);
        QVERIFY(manager()->isRecording());
        QCOMPARE(start(QStringLiteral("next"))->code, -102);
        m_env->clock().advance(100);
        // The stop can land through the event loop, so the check retries until it holds.
        QTRY_VERIFY(!manager()->isRecording());
        QCOMPARE(manager()->currCategory(), AudioSession::Ambient);
        QVERIFY(!manager()->currActive());
        // Nothing of a discarded recording stays on disk.
        QVERIFY(!QFile::exists(voicePath(QStringLiteral("short.wav"))));
        QVERIFY(!QFile::exists(voicePath(QStringLiteral("short.amr"))));
        QCOMPARE(report->calls, 1);
    }

    void startAndStopRefusals()
    {
        // An empty file name is refused with 1010.
        QCOMPARE(start(QString())->code, 1010);
        QCOMPARE(start(QString())->domain, Localization::text("error.notFound"));
        // Stopping with nothing recording answers at once, with -103, an empty path and a duration
        // of 0.
        auto idle = stop();
        QCOMPARE(idle->calls, 1);
        QVERIFY(idle->path.isEmpty());
        QCOMPARE(idle->duration, 0);
        QCOMPARE(idle->error->code, -103);
        QCOMPARE(manager()->emPeekRecorderVoiceMeter(), 0.0);
    }

    void finishedRecordingBecomesAmr()
    {
        QCOMPARE(start(QStringLiteral("17000000001234")), std::nullopt);
        // 2700 ms recorded. The duration below is whole seconds, so 2.7 s reports 2.
        m_env->clock().advance(2700);
        auto report = stop();
        QCOMPARE(report->calls, 0); // the conversion runs off the UI thread
        QTRY_COMPARE(report->calls, 1);
        QCOMPARE(report->error, std::nullopt);
        QCOMPARE(report->path, voicePath(QStringLiteral("17000000001234.amr")));
        QCOMPARE(report->duration, 2);
        QCOMPARE(EMVoiceConverter::isAMRFile(report->path), 1);
        // 2.7 s of 20 ms frames.
        QCOMPARE(QFileInfo(report->path).size(), 6 + 135 * 32);
        // Once converted, the WAV recording is deleted and only the AMR remains.
        QVERIFY(!QFile::exists(voicePath(QStringLiteral("17000000001234.wav"))));
        QVERIFY(!manager()->isRecording());
        QCOMPARE(manager()->currCategory(), AudioSession::Ambient);
        QVERIFY(!manager()->currActive());
    }

    void cancelDiscardsTheRecording()
    {
        QCOMPARE(start(QStringLiteral("cancelled")), std::nullopt);
        m_env->clock().advance(1500);
        // While recording, the WAV grows on disk under the given name.
        QVERIFY(QFile::exists(voicePath(QStringLiteral("cancelled.wav"))));
        manager()->cancelCurrentRecording();
        QVERIFY(!manager()->isRecording());
        QVERIFY(!QFile::exists(voicePath(QStringLiteral("cancelled.wav"))));
        QVERIFY(!QFile::exists(voicePath(QStringLiteral("cancelled.amr"))));
        // A cancel with nothing recording touches no finished note.
        QCOMPARE(start(QStringLiteral("kept")), std::nullopt);
        m_env->clock().advance(2000);
        auto report = stop();
        QTRY_COMPARE(report->calls, 1);
        // The earlier stop has finished, so this cancel finds nothing recording.
        manager()->cancelCurrentRecording();
        QVERIFY(QFile::exists(report->path));
    }

    void recorderThatCannotStart()
    {
        // An empty path leaves the recorder without input, so it cannot start.
        AudioBackend::shared()->useStandIns(QString());
        const auto error = start(QStringLiteral("nomic"));
        QCOMPARE(error->code, 1036);
        QCOMPARE(error->domain, Localization::text("error.initRecorderFail"));
        QVERIFY(!manager()->isRecording());
    }

    // A failed conversion reports 1036 instead of a path to a file that is not there; the
    // recording, which nothing can send, goes.
    void failedConversionKeepsNothing()
    {
        QCOMPARE(start(QStringLiteral("blocked")), std::nullopt);
        // A directory at the AMR path blocks the converter from writing its file.
        QVERIFY(QDir().mkpath(voicePath(QStringLiteral("blocked.amr")))); // nothing can be written there
        m_env->clock().advance(2000);
        auto report = stop();
        QTRY_COMPARE(report->calls, 1);
        QCOMPARE(report->error->code, 1036);
        QCOMPARE(report->error->domain, Localization::text("error.initRecorderFail"));
        QVERIFY(report->path.isEmpty());
        QVERIFY(!QFile::exists(voicePath(QStringLiteral("blocked.wav"))));
        QVERIFY(!manager()->currActive());
    }

    void meterFollowsTheRecording()
    {
        QCOMPARE(start(QStringLiteral("meter")), std::nullopt);
        m_env->clock().advance(40);
        // After 40 ms the meter reads about the 0.52 level set in init.
        QVERIFY(qAbs(manager()->emPeekRecorderVoiceMeter() - 0.52) < 0.01);
        // Since the last read nothing new came.
        QCOMPARE(manager()->emPeekRecorderVoiceMeter(), 0.0);
        // After a cancel the meter still reads 0.
        manager()->cancelCurrentRecording();
        QCOMPARE(manager()->emPeekRecorderVoiceMeter(), 0.0);
    }

    void playingMakesTheWavCopyOnce()
    {
        const QString note = receivedNote(QStringLiteral("in.amr"), 2);
        // The first play converts the AMR into a WAV copy beside it; the note made from 2 seconds
        // holds 16000 samples.
        auto first = play(note);
        const QString copy = m_env->root() + QStringLiteral("/notes/in.wav");
        QTRY_VERIFY(manager()->isPlaying());
        QCOMPARE(manager()->currCategory(), AudioSession::Playback);
        QVERIFY(manager()->currActive());
        QCOMPARE(VoiceFiles::wavSamples(copy).size(), 2 * 8000);
        m_env->clock().advance(2000);
        QTRY_COMPARE(first->calls, 1);
        QCOMPARE(first->error, std::nullopt);
        QVERIFY(!manager()->isPlaying());
        QVERIFY(!manager()->currActive());

        // The copy is played as it is, not made again.
        VoiceFiles::writeWav(copy, VoiceFiles::sine(800));
        auto second = play(note);
        QVERIFY(manager()->isPlaying());
        // 800 samples at 8000 per second last 100 ms, so this advance reaches the end.
        m_env->clock().advance(100);
        QTRY_COMPARE(second->calls, 1);
        QCOMPARE(VoiceFiles::wavSamples(copy).size(), 800);
    }

    void secondPlayDropsTheFirstCompletion()
    {
        const QString a = receivedNote(QStringLiteral("a.amr"), 1);
        const QString b = receivedNote(QStringLiteral("b.amr"), 1);
        auto first = play(a);
        QTRY_VERIFY(manager()->isPlaying());
        // With activation refused, a second activation of the session during the next play would
        // make it fail.
        AudioSession::shared()->setRefusesActivation(true); // a re-activation would show as a failure
        auto second = play(b);
        QTRY_VERIFY(manager()->isPlaying());
        QVERIFY(manager()->currActive());
        AudioSession::shared()->setRefusesActivation(false);
        m_env->clock().advance(5000);
        QTRY_COMPARE(second->calls, 1);
        // A short wait gives any late completion for the first note a chance to arrive before it
        // is counted.
        QTest::qWait(10);
        QCOMPARE(first->calls, 0);
    }

    void playbackFailures()
    {
        // Not an AMR file and no WAV copy.
        QVERIFY(VoiceFiles::writeFile(m_env->root() + QStringLiteral("/text.amr"), "hello"));
        // The file has an AMR name but text content, so conversion fails with -101 and no WAV is
        // written.
        auto notAmr = play(m_env->root() + QStringLiteral("/text.amr"));
        QTRY_COMPARE(notAmr->calls, 1);
        QCOMPARE(notAmr->error->code, -101);
        QCOMPARE(notAmr->error->domain, Localization::text("error.initRecorderFail"));
        QVERIFY(!QFile::exists(m_env->root() + QStringLiteral("/text.wav")));

        // A copy cut short ends in a decoding error, never in a clean end.
        const QString note = receivedNote(QStringLiteral("cut.amr"), 1);
        const QString copy = m_env->root() + QStringLiteral("/notes/cut.wav");
        // An existing copy is played as it is, so this copy with only 3200 zero bytes after its
        // header is what gets decoded.
        QVERIFY(VoiceFiles::writeFile(copy, EMVoiceConverter::wavHeader(16000) + QByteArray(3200, '\0')));
        auto cut = play(note);
        m_env->clock().advance(1000);
        QTRY_COMPARE(cut->calls, 1);
        QCOMPARE(cut->error->code, 1038);
        QCOMPARE(cut->error->domain, Localization::text("error.palyFail"));

        // No sound output.
        AudioBackend::shared()->useNoDevices();
        // With no output device, the player cannot start, and the failure comes as 1036.
        auto silent = play(note);
        QTRY_COMPARE(silent->calls, 1);
        QCOMPARE(silent->error->code, 1036);
        QCOMPARE(silent->error->domain, Localization::text("error.initPlayerFail"));
    }

    void stoppingDropsTheCompletion()
    {
        auto report = play(receivedNote(QStringLiteral("s.amr"), 1));
        QTRY_VERIFY(manager()->isPlaying());
        // Stopping at once returns the session to Ambient; the 2000 ms advance below then checks
        // that no completion follows.
        manager()->stopPlaying();
        QVERIFY(!manager()->isPlaying());
        QCOMPARE(manager()->currCategory(), AudioSession::Ambient);
        m_env->clock().advance(2000);
        QTest::qWait(10);
        QCOMPARE(report->calls, 0);
    }

    void refusedActivationKeepsTheCategory()
    {
        // No category has been set in this slot yet, so it reads empty.
        QCOMPARE(manager()->currCategory(), QString());
        AudioSession::shared()->setRefusesActivation(true);
        // A refused activation reports 1036 and leaves the category as it was.
        const auto error = manager()->setupAudioSessionCategory(1, true);
        QCOMPARE(error->code, 1036);
        QCOMPARE(error->domain, Localization::text("error.initPlayerFail"));
        QCOMPARE(manager()->currCategory(), QString());
        AudioSession::shared()->setRefusesActivation(false);
        // Category 2 with activation allowed succeeds and ends as Record.
        QCOMPARE(manager()->setupAudioSessionCategory(2, false), std::nullopt);
        QCOMPARE(manager()->currCategory(), AudioSession::Record);
    }

    void proximitySensor()
    {
        // A desktop has none.
        QVERIFY(!manager()->isSupportProximitySensor());
        QVERIFY(!manager()->enableProximitySensor());
        QVERIFY(!manager()->disableProximitySensor());
        QVERIFY(!manager()->isProximitySensorEnabled());
        ProximityListener listener;
        manager()->setDelegate(&listener);
        // The delegate is set, yet with no sensor the report reaches no one.
        ProximitySensor::shared()->report(true);
        QVERIFY(listener.changes.isEmpty());
    }

    void proximitySensorOnAPhone()
    {
        // Marking the sensor available makes the manager report support, although it stays
        // disabled until enabled.
        ProximitySensor::shared()->setAvailable(true);
        QVERIFY(manager()->isSupportProximitySensor());
        QVERIFY(!manager()->isProximitySensorEnabled());
        ProximityListener listener;
        manager()->setDelegate(&listener);
        QVERIFY(manager()->enableProximitySensor());
        // One report reaches the delegate once, and isCloseToUser follows it.
        ProximitySensor::shared()->report(true);
        QCOMPARE(listener.changes, QList<bool> {true});
        QVERIFY(manager()->isCloseToUser());
        QVERIFY(manager()->disableProximitySensor());
        // Disabling clears the close-to-user state as well.
        QVERIFY(!manager()->isCloseToUser());
    }

    void microphoneAndRemind()
    {
        // Before any permission is set, the microphone counts as available.
        QVERIFY(manager()->emCheckMicrophoneAvailability());
        MediaPermissions::shared()->setMicrophone(MediaPermissions::Permission::Granted);
        QVERIFY(manager()->emCheckMicrophoneAvailability());
        MediaPermissions::shared()->setMicrophone(MediaPermissions::Permission::Denied);
        QVERIFY(!manager()->emCheckMicrophoneAvailability());

        const int sounds = SystemSound::shared()->newMessageSoundCount();
        // Each call returns a new sound id, and each counts as one new-message sound, so two calls
        // add 2.
        const quint32 id = manager()->playNewMessageSound();
        QVERIFY(manager()->playNewMessageSound() != id);
        manager()->playVibration();
        QCOMPARE(SystemSound::shared()->newMessageSoundCount(), sounds + 2);
        QCOMPARE(SystemSound::shared()->vibrationCount(), 1);
    }
};

QTEST_MAIN(TestDeviceManager)
#include "tst_devicemanager.moc"
