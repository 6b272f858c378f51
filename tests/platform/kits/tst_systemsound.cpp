/*
 * Checks the shared new-message sound: each call hands the bundled in.wav source to the injected
 * player and is counted, the resource is a short canonical PCM WAV, reading it through
 * QNetworkAccessManager raises no Last-Modified warning, and with no sound output a call is still
 * counted but builds no child objects. cleanup resets every shared instance after each test and
 * each data row, so SystemSound and AudioBackend start fresh every time.
 */
#include "platform/foundation/SharedInstance.h"
#include "platform/kits/SystemSound.h"
#include "platform/media/AudioBackend.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QtEndian>

// The new-message sound: what would play, and that nothing breaks where nothing can play.
class TestSystemSound : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Without the reset, the player and the count left by one test would carry into the next; the
    // silent test's count of exactly 1, in both rows, relies on it.
    void cleanup() { SharedInstanceRegistry::resetAll(); }

    void newMessagePlaysTheInSound()
    {
        QList<QUrl> heard;
        // The player records each source instead of playing it, so the test sees what would have
        // played.
        SystemSound::shared()->setPlayer([&heard](const QUrl &source) { heard.append(source); });
        QSignalSpy played(SystemSound::shared(), &SystemSound::played);
        SystemSound::shared()->playNewMessageSound();
        SystemSound::shared()->playNewMessageSound();
        // Two calls give two entries of the same source, so a repeat is neither merged nor
        // suppressed.
        QCOMPARE(heard, (QList<QUrl>{SystemSound::newMessageSoundSource(), SystemSound::newMessageSoundSource()}));
        QCOMPARE(SystemSound::shared()->newMessageSoundCount(), 2);
        QCOMPARE(played.size(), 2);
        // The scanner and the vibration are no new-message sound.
        SystemSound::shared()->playVibration();
        // Still two: the vibration did not go through the player.
        QCOMPARE(heard.size(), 2);
    }

    void theSoundIsAShortPcmWav()
    {
        QFile file(QStringLiteral(":/resources/sounds/in.wav"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // The canonical WAV header is 44 bytes, so a file no longer than that holds no samples.
        QVERIFY(bytes.size() > 44);
        QCOMPARE(bytes.left(4), QByteArray("RIFF"));
        QCOMPARE(bytes.mid(8, 8), QByteArray("WAVEfmt "));
        // Offset 20 is the audio-format field of a 16-byte fmt chunk.
        QCOMPARE(qFromLittleEndian<quint16>(bytes.constData() + 20), quint16(1)); // PCM
        const quint32 rate = qFromLittleEndian<quint32>(bytes.constData() + 24);
        const quint32 byteRate = qFromLittleEndian<quint32>(bytes.constData() + 28);
        // Offsets 24, 28 and 40 are the sample rate, byte rate and data size of the canonical
        // layout, where the data chunk directly follows the fmt chunk.
        const quint32 data = qFromLittleEndian<quint32>(bytes.constData() + 40);
        // Header plus data size must equal the file size, so no other chunk follows the data.
        QCOMPARE(qsizetype(44 + data), bytes.size());
        // Duration is data bytes over bytes per second; for example, 22,050 bytes at 44,100
        // bytes/s is 0.5 s, inside the window.
        const double seconds = double(data) / byteRate;
        QVERIFY2(seconds > 0.1 && seconds < 1.0, qPrintable(QString::number(seconds)));
        QVERIFY(rate >= 8000);
    }

    // Qt Multimedia's sound effect reads its source through the network access manager, whose
    // local-file reply stamps the resource's time as the reply's Last-Modified.
    void theSoundReadsThroughTheNetworkWithoutComplaint()
    {
        // Any warning matching Last-Modified during this test fails it.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("Last-Modified")));
        QNetworkAccessManager network;
        QNetworkReply *reply = network.get(QNetworkRequest(SystemSound::newMessageSoundSource()));
        QSignalSpy finished(reply, &QNetworkReply::finished);
        QVERIFY(finished.wait());
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        // The header is there and parses to a valid date.
        QVERIFY(reply->header(QNetworkRequest::LastModifiedHeader).toDateTime().isValid());
        delete reply;
    }

    void silentWhereNothingCanPlay_data()
    {
        // Both rows must leave hasSoundOutput false: one with no devices at all, one in the
        // backend's useStandIns mode.
        QTest::addColumn<bool>("standIns");
        QTest::newRow("no devices") << false;
        QTest::newRow("stand-ins") << true;
    }

    void silentWhereNothingCanPlay()
    {
        QFETCH(bool, standIns);
        if (standIns)
            AudioBackend::shared()->useStandIns(QString());
        else
            AudioBackend::shared()->useNoDevices();
        QVERIFY(!AudioBackend::shared()->hasSoundOutput());
        SystemSound::shared()->playNewMessageSound();
        // The call is counted even though nothing can play.
        QCOMPARE(SystemSound::shared()->newMessageSoundCount(), 1);
        // Playing created no QObject children of SystemSound, so nothing was set up for playback.
        QVERIFY(SystemSound::shared()->findChildren<QObject *>().isEmpty());
    }
};

QTEST_MAIN(TestSystemSound)
#include "tst_systemsound.moc"
