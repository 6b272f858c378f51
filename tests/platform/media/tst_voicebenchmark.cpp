#include "platform/media/EMVoiceConverter.h"
#include "tests/support/VoiceFiles.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

// Converts a 60 s voice note both ways and reports how many times faster than real time each
// direction ran. Reported, not asserted.
class TestVoiceBenchmark : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void sixtySecondNote()
    {
        QTemporaryDir dir;
        // Speech-like: two tones with noise, so the codec does real work.
        QList<qint16> samples = VoiceFiles::sine(60 * 8000, 220, 0.3);
        QRandomGenerator random(60);
        for (qsizetype i = 0; i < samples.size(); ++i)
            samples[i] = qint16(samples[i] + 6000 * std::sin(i * 0.9) + int(random.bounded(2000)) - 1000);
        const QString wav = VoiceFiles::writeWav(dir.filePath(QStringLiteral("note.wav")), samples);
        const QString amr = dir.filePath(QStringLiteral("note.amr"));
        const QString back = dir.filePath(QStringLiteral("back.wav"));

        QElapsedTimer clock;
        clock.start();
        QCOMPARE(EMVoiceConverter::wavToAmr(wav, amr), 0);
        const double encodeMs = double(qMax<qint64>(1, clock.nsecsElapsed() / 1000)) / 1000.0;
        clock.restart();
        QCOMPARE(EMVoiceConverter::amrToWav(amr, back), 0);
        const double decodeMs = double(qMax<qint64>(1, clock.nsecsElapsed() / 1000)) / 1000.0;
        qInfo("60 s note: WAV -> AMR %.1f ms (%.0fx real time), AMR -> WAV %.1f ms (%.0fx real time)", encodeMs,
              60000.0 / encodeMs, decodeMs, 60000.0 / decodeMs);
    }
};

QTEST_GUILESS_MAIN(TestVoiceBenchmark)
#include "tst_voicebenchmark.moc"
