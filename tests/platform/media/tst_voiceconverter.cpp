/*
 * Tests `EMVoiceConverter`'s WAV↔AMR conversion. The checks cover round-trip length and level, the
 * exact header `wavHeader` writes, frame counting in both directions, the `Reason` given for each
 * refused input with no output file left behind, the AMR/MP3 probes, non-ASCII paths and a seeded
 * mutation run. The helpers in the anonymous namespace build WAV files byte by byte (little-endian
 * fields, chunks and the RIFF wrapper), so tests can feed layouts the converter's own writer never
 * produces. All tests write into the one temporary directory `m_dir` and reuse file names, so a
 * later test overwrites an earlier one's files.
 */
#include "platform/media/EMVoiceConverter.h"
#include "tests/support/VoiceFiles.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

namespace {
using Reason = EMVoiceConverter::Reason;

constexpr int kAmrFrameBytes = 32; // 12.2 kbit/s: header byte and 31 payload bytes

// RIFF fields are little-endian regardless of host byte order; `le16` below does the same for two
// bytes.
QByteArray le32(quint32 v)
{
    QByteArray b(4, '\0');
    qToLittleEndian<quint32>(v, b.data());
    return b;
}

QByteArray le16(quint16 v)
{
    QByteArray b(2, '\0');
    qToLittleEndian<quint16>(v, b.data());
    return b;
}

// Builds the standard 16-byte fmt body; byte rate and block align are derived, e.g. (1, 1, 8000,
// 16) gives 16000 bytes/s and 2 bytes per block.
QByteArray fmtBody(int format, int channels, int rate, int bits)
{
    return le16(quint16(format)) + le16(quint16(channels)) + le32(quint32(rate))
        + le32(quint32(rate * channels * bits / 8)) + le16(quint16(channels * bits / 8)) + le16(quint16(bits));
}

// The size field counts the body only and no pad byte is added after an odd-sized body, so callers
// add one themselves where they need it.
QByteArray chunk(const QByteArray &id, const QByteArray &body)
{
    return id + le32(quint32(body.size())) + body;
}

QByteArray riff(const QByteArray &chunks)
{
    // The RIFF size counts "WAVE" plus every chunk, which is the file size minus 8.
    return "RIFF" + le32(quint32(chunks.size() + 4)) + "WAVE" + chunks;
}

// Two bytes per 16-bit sample, e.g. 1600 samples make 3200 bytes.
QByteArray pcmOf(int samples)
{
    return VoiceFiles::pcm(VoiceFiles::sine(samples));
}

QByteArray amrMagic()
{
    return QByteArrayLiteral("#!AMR\n");
}
} // namespace

// Needed so `Reason` can be a `QTest` data column and be compared by `QCOMPARE`.
Q_DECLARE_METATYPE(EMVoiceConverter::Reason)

class TestVoiceConverter : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString path(const QString &name) const { return m_dir.filePath(name); }

    // An AMR file of `frames` 12.2 kbit/s frames of a sine, made by the converter.
    QString amrFile(int frames, const QString &name = QStringLiteral("voice.amr"))
    {
        // Uses 160 samples per frame, so the source holds exactly `frames` whole frames. The
        // `.src.wav` file is kept beside the AMR, and the mutation test reads it back.
        const QString wav = VoiceFiles::writeWav(path(name + QStringLiteral(".src.wav")), VoiceFiles::sine(frames * 160));
        const QString amr = path(name);
        // Returns an empty string on failure; callers check for it before using the path.
        if (EMVoiceConverter::wavToAmr(wav, amr) != 0)
            return {};
        return amr;
    }

private Q_SLOTS:
    void roundTripKeepsLengthFormatAndLevel()
    {
        // 8000 samples at 8 kHz is one second, which is 50 frames, hence the expected size of 6 +
        // 50 × 32 = 1606 bytes.
        const QList<qint16> source = VoiceFiles::sine(8000, 440, 0.5);
        const QString wav = VoiceFiles::writeWav(path(QStringLiteral("one.wav")), source);
        // Preset to something other than `None`, so the check below proves that success writes
        // `None`.
        Reason reason = Reason::NotAmr;
        QCOMPARE(EMVoiceConverter::wavToAmr(wav, path(QStringLiteral("one.amr")), &reason), 0);
        QCOMPARE(reason, Reason::None);
        QCOMPARE(EMVoiceConverter::isAMRFile(path(QStringLiteral("one.amr"))), 1);
        QCOMPARE(QFileInfo(path(QStringLiteral("one.amr"))).size(), 6 + 50 * kAmrFrameBytes);

        QCOMPARE(EMVoiceConverter::amrToWav(path(QStringLiteral("one.amr")), path(QStringLiteral("back.wav")), &reason), 0);
        QCOMPARE(reason, Reason::None);
        const QByteArray back = VoiceFiles::readFile(path(QStringLiteral("back.wav")));
        // A 48-byte header plus 16000 bytes of 16-bit samples; the decoded length matches the
        // source exactly.
        QCOMPARE(back.size(), 48 + 8000 * 2);
        QCOMPARE(back.left(48), EMVoiceConverter::wavHeader(16000));
        const QList<qint16> decoded = VoiceFiles::wavSamples(path(QStringLiteral("back.wav")));
        QCOMPARE(decoded.size(), source.size());
        // The codec is lossy, so the level is compared within 2 dB rather than sample by sample.
        QVERIFY2(qAbs(VoiceFiles::levelDb(decoded) - VoiceFiles::levelDb(source)) < 2.0,
                 qPrintable(QStringLiteral("%1 dB against %2 dB").arg(VoiceFiles::levelDb(decoded)).arg(VoiceFiles::levelDb(source))));
    }

    void writtenHeaderFields()
    {
        const QByteArray h = EMVoiceConverter::wavHeader(3200);
        QCOMPARE(h.size(), 48);
        QCOMPARE(h.left(4), QByteArray("RIFF"));
        // 3200 data bytes plus the 40 header bytes after the RIFF size field.
        QCOMPARE(qFromLittleEndian<quint32>(h.constData() + 4), 3240u);
        QCOMPARE(h.mid(8, 8), QByteArray("WAVEfmt "));
        // A 20-byte fmt chunk: the 16 standard bytes plus 4 more, which must be zero.
        QCOMPARE(qFromLittleEndian<quint32>(h.constData() + 16), 20u);
        QCOMPARE(h.mid(20, 16), fmtBody(1, 1, 8000, 16));
        QCOMPARE(h.mid(36, 4), QByteArray(4, '\0'));
        QCOMPARE(h.mid(40, 4), QByteArray("data"));
        QCOMPARE(qFromLittleEndian<quint32>(h.constData() + 44), 3200u);
    }

    void encoderFrameCounts_data()
    {
        QTest::addColumn<QByteArray>("wav");
        QTest::addColumn<int>("frames");

        // 7920 samples are 49.5 frames; the encoder drops the partial one, leaving 49.
        QTest::newRow("0.99 s drops the last half frame") << riff(chunk("fmt ", fmtBody(1, 1, 8000, 16)) + chunk("data", pcmOf(7920))) << 49;
        // The 13-byte LIST chunk is followed by a pad byte, so the encoder must skip both to find
        // data; 1600 samples make 10 frames.
        QTest::newRow("16-byte format, another chunk before data")
            << riff(chunk("fmt ", fmtBody(1, 1, 8000, 16)) + chunk("LIST", QByteArray(13, 'x')) + QByteArray(1, '\0')
                    + chunk("data", pcmOf(1600)))
            << 10;
        // The encoder accepts the 20-byte fmt layout its own decoder writes.
        QTest::newRow("20-byte format as the decoder writes") << EMVoiceConverter::wavHeader(3200) + pcmOf(1600) << 10;
        // The trailing 640 bytes would add 2 frames if read as sound; the expected 10 shows
        // reading stops at the data chunk's size.
        QTest::newRow("a chunk after data is not sound")
            << riff(chunk("fmt ", fmtBody(1, 1, 8000, 16)) + chunk("data", pcmOf(1600)) + chunk("LIST", QByteArray(640, 'x')))
            << 10;
    }

    void encoderFrameCounts()
    {
        QFETCH(QByteArray, wav);
        QFETCH(int, frames);
        QVERIFY(VoiceFiles::writeFile(path(QStringLiteral("in.wav")), wav));
        QCOMPARE(EMVoiceConverter::wavToAmr(path(QStringLiteral("in.wav")), path(QStringLiteral("out.amr"))), 0);
        QCOMPARE(QFileInfo(path(QStringLiteral("out.amr"))).size(), 6 + frames * kAmrFrameBytes);
    }

    void decoderFrameCounts_data()
    {
        QTest::addColumn<int>("frames");
        QTest::addColumn<int>("cut"); // bytes cut off the end
        QTest::addColumn<int>("decoded");

        QTest::newRow("N whole frames") << 7 << 0 << 7;
        QTest::newRow("one frame") << 1 << 0 << 1;
        // Cutting 5 bytes leaves a 27-byte seventh frame, which is skipped rather than decoded.
        QTest::newRow("a truncated last frame is not decoded") << 7 << 5 << 6;
        QTest::newRow("only the last frame's header byte left") << 7 << 31 << 6;
    }

    void decoderFrameCounts()
    {
        QFETCH(int, frames);
        QFETCH(int, cut);
        QFETCH(int, decoded);
        const QString amr = amrFile(frames);
        QVERIFY(!amr.isEmpty());
        QVERIFY(QFile(amr).resize(6 + frames * kAmrFrameBytes - cut));
        QCOMPARE(EMVoiceConverter::amrToWav(amr, path(QStringLiteral("out.wav"))), 0);
        const QByteArray wav = VoiceFiles::readFile(path(QStringLiteral("out.wav")));
        // Each decoded frame gives 160 samples, which is 320 bytes after the 48-byte header.
        QCOMPARE(wav.size(), 48 + 320 * decoded);
        QCOMPARE(qFromLittleEndian<quint32>(wav.constData() + 44), quint32(320 * decoded));
        // The RIFF size is the data size plus 40, matching `writtenHeaderFields`.
        QCOMPARE(qFromLittleEndian<quint32>(wav.constData() + 4), quint32(320 * decoded + 40));
    }

    void badWavIsRefused_data()
    {
        QTest::addColumn<QByteArray>("wav");
        QTest::addColumn<Reason>("reason");

        const QByteArray fmt = chunk("fmt ", fmtBody(1, 1, 8000, 16));
        QTest::newRow("empty") << QByteArray() << Reason::NotWav;
        // Only 10 bytes, shorter than any RIFF/WAVE header.
        QTest::newRow("truncated header") << QByteArray("RIFF\x10\0\0\0WA", 10) << Reason::NotWav;
        QTest::newRow("not RIFF") << QByteArray("ID3\x04\0\0\0\0\0\0\0\0\0\0\0\0", 16) + pcmOf(800) << Reason::NotWav;
        QTest::newRow("16 kHz") << riff(chunk("fmt ", fmtBody(1, 1, 16000, 16)) + chunk("data", pcmOf(1600))) << Reason::UnsupportedWavFormat;
        QTest::newRow("stereo") << riff(chunk("fmt ", fmtBody(1, 2, 8000, 16)) + chunk("data", pcmOf(1600))) << Reason::UnsupportedWavFormat;
        QTest::newRow("8-bit") << riff(chunk("fmt ", fmtBody(1, 1, 8000, 8)) + chunk("data", pcmOf(1600))) << Reason::UnsupportedWavFormat;
        QTest::newRow("float") << riff(chunk("fmt ", fmtBody(3, 1, 8000, 16)) + chunk("data", pcmOf(1600))) << Reason::UnsupportedWavFormat;
        // An 18-byte fmt chunk is refused even though 16 and 20 bytes are accepted.
        QTest::newRow("fmt of 18 bytes") << riff(chunk("fmt ", fmtBody(1, 1, 8000, 16) + le16(0)) + chunk("data", pcmOf(1600)))
                                         << Reason::UnsupportedWavFormat;
        QTest::newRow("no data chunk") << riff(fmt + chunk("LIST", pcmOf(1600))) << Reason::NoDataChunk;
        // A chunk size running past the end of the file stops the chunk scan, so the result is "no
        // data chunk" rather than a read beyond the file.
        QTest::newRow("a chunk size past the end") << riff(fmt) + "LIST" + le32(0x7FFFFFFF) << Reason::NoDataChunk;
        // The size check rejects this even though real samples follow.
        QTest::newRow("data size 0xFFFFFFFF") << riff(fmt) + "data" + le32(0xFFFFFFFF) + pcmOf(1600) << Reason::DataSizeTooLarge;
        QTest::newRow("data before fmt") << riff(chunk("data", pcmOf(1600)) + fmt) << Reason::NotWav;
        // 159 samples are one short of a 160-sample frame.
        QTest::newRow("less than a frame") << riff(fmt + chunk("data", pcmOf(159))) << Reason::NoWholeFrame;
    }

    void badWavIsRefused()
    {
        QFETCH(QByteArray, wav);
        QFETCH(Reason, reason);
        QVERIFY(VoiceFiles::writeFile(path(QStringLiteral("bad.wav")), wav));
        // A stale target from before goes too: a failure leaves none.
        QVERIFY(VoiceFiles::writeFile(path(QStringLiteral("bad.amr")), "stale"));
        Reason got = Reason::None;
        // Failures return 1 and successes 0, the same convention `amrToWav` uses below.
        QCOMPARE(EMVoiceConverter::wavToAmr(path(QStringLiteral("bad.wav")), path(QStringLiteral("bad.amr")), &got), 1);
        QCOMPARE(got, reason);
        QVERIFY(!QFile::exists(path(QStringLiteral("bad.amr"))));
    }

    void badAmrIsRefused_data()
    {
        QTest::addColumn<QByteArray>("amr");
        QTest::addColumn<Reason>("reason");

        QTest::newRow("empty") << QByteArray() << Reason::NotAmr;
        // An AMR-WB magic line is not accepted as AMR.
        QTest::newRow("not AMR") << QByteArray("#!AMR-WB\n") + QByteArray(64, '\x3c') << Reason::NotAmr;
        QTest::newRow("magic only") << amrMagic() << Reason::NoAmrFrame;
        // The magic plus 11 bytes, too few for the 32-byte first frame.
        QTest::newRow("first frame cut short") << amrMagic() + "\x3c" + QByteArray(10, 'x') << Reason::NoAmrFrame;
        // The frame type sits above the low three bits of the header byte, so 8 << 3 | 4 carries
        // type 8.
        QTest::newRow("frame type 8") << amrMagic() + QByteArray(1, char(8 << 3 | 4)) + QByteArray(64, 'x') << Reason::UnknownFrameType;
        QTest::newRow("frame type 15") << amrMagic() + QByteArray(1, char(15 << 3 | 4)) + QByteArray(64, 'x')
                                       << Reason::UnknownFrameType;
    }

    void badAmrIsRefused()
    {
        QFETCH(QByteArray, amr);
        QFETCH(Reason, reason);
        QVERIFY(VoiceFiles::writeFile(path(QStringLiteral("bad.amr")), amr));
        QVERIFY(VoiceFiles::writeFile(path(QStringLiteral("bad.wav")), "stale"));
        Reason got = Reason::None;
        QCOMPARE(EMVoiceConverter::amrToWav(path(QStringLiteral("bad.amr")), path(QStringLiteral("bad.wav")), &got), 1);
        QCOMPARE(got, reason);
        QVERIFY(!QFile::exists(path(QStringLiteral("bad.wav"))));
    }

    void missingInputAndUnwritableOutput()
    {
        Reason got = Reason::None;
        QCOMPARE(EMVoiceConverter::wavToAmr(path(QStringLiteral("none.wav")), path(QStringLiteral("x.amr")), &got), 1);
        QCOMPARE(got, Reason::CannotOpenInput);
        QCOMPARE(EMVoiceConverter::amrToWav(path(QStringLiteral("none.amr")), path(QStringLiteral("x.wav")), &got), 1);
        QCOMPARE(got, Reason::CannotOpenInput);
        const QString wav = VoiceFiles::writeWav(path(QStringLiteral("ok.wav")), VoiceFiles::sine(800));
        // A missing directory is not created; the failure is reported as an output error.
        QCOMPARE(EMVoiceConverter::wavToAmr(wav, path(QStringLiteral("no/such/folder/x.amr")), &got), 1);
        QCOMPARE(got, Reason::CannotWriteOutput);
    }

    void fileTests_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("amr");
        QTest::addColumn<int>("mp3");

        // The magic alone is enough for `isAMRFile`; no frame needs to follow.
        QTest::newRow("AMR") << amrMagic() + "\x3c" << 1 << 0;
        QTest::newRow("magic alone") << amrMagic() << 1 << 0;
        // A leading ID3 tag is what marks a file as MP3 here.
        QTest::newRow("ID3 tag") << QByteArray("ID3\x04\0") << 0 << 1;
        QTest::newRow("WAV") << EMVoiceConverter::wavHeader(0) << 0 << 0;
        // Fewer bytes than the 6-byte magic, so it is not AMR.
        QTest::newRow("too short") << QByteArray("#!A") << 0 << 0;
        QTest::newRow("empty") << QByteArray() << 0 << 0;
    }

    void fileTests()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, amr);
        QFETCH(int, mp3);
        QVERIFY(VoiceFiles::writeFile(path(QStringLiteral("probe")), bytes));
        QCOMPARE(EMVoiceConverter::isAMRFile(path(QStringLiteral("probe"))), amr);
        QCOMPARE(EMVoiceConverter::isMP3File(path(QStringLiteral("probe"))), mp3);
        QCOMPARE(EMVoiceConverter::isAMRFile(path(QStringLiteral("missing"))), 0);
        QCOMPARE(EMVoiceConverter::isMP3File(path(QStringLiteral("missing"))), 0);
    }

    void nonAsciiPaths()
    {
        // A directory with CJK characters, a space and an accented letter checks that paths are
        // not narrowed to a single-byte encoding.
        QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("语音 ü")));
        const QString wav = VoiceFiles::writeWav(path(QStringLiteral("语音 ü/录音 1.wav")), VoiceFiles::sine(1600));
        const QString amr = path(QStringLiteral("语音 ü/录音 1.amr"));
        QCOMPARE(EMVoiceConverter::wavToAmr(wav, amr), 0);
        QCOMPARE(EMVoiceConverter::isAMRFile(amr), 1);
        QCOMPARE(EMVoiceConverter::amrToWav(amr, path(QStringLiteral("语音 ü/回放.wav"))), 0);
        QCOMPARE(VoiceFiles::wavSamples(path(QStringLiteral("语音 ü/回放.wav"))).size(), 1600);
    }

    // Damaged files of every kind end with an answer, no output on failure and nothing for
    // the sanitizers to find.
    void mutatedFilesEndCleanly()
    {
        // Reuses both files `amrFile` made: the 20-frame AMR and its source WAV.
        const QString amr = amrFile(20);
        const QByteArray amrBytes = VoiceFiles::readFile(amr);
        const QByteArray wavBytes = VoiceFiles::readFile(amr + QStringLiteral(".src.wav"));
        // A fixed seed makes every run mutate the same bytes, so a failure can be reproduced.
        QRandomGenerator random(18);
        for (int round = 0; round < 400; ++round) {
            // Even rounds decode a damaged AMR; odd rounds encode a damaged WAV.
            const bool isAmr = round % 2 == 0;
            QByteArray bytes = isAmr ? amrBytes : wavBytes;
            const int flips = 1 + int(random.bounded(8));
            for (int i = 0; i < flips; ++i) {
                // Mostly the headers, sometimes anywhere.
                const int span = random.bounded(3) == 0 ? int(bytes.size()) : qMin(64, int(bytes.size()));
                bytes[int(random.bounded(span))] = char(random.bounded(256));
            }
            if (random.bounded(3) == 0)
                bytes.truncate(int(random.bounded(int(bytes.size()))));
            const QString in = path(QStringLiteral("mutated.in"));
            const QString out = path(QStringLiteral("mutated.out"));
            QVERIFY(VoiceFiles::writeFile(in, bytes));
            const int answer = isAmr ? EMVoiceConverter::amrToWav(in, out) : EMVoiceConverter::wavToAmr(in, out);
            QVERIFY(answer == 0 || answer == 1);
            // The output exists exactly when the converter reports success.
            QCOMPARE(QFile::exists(out), answer == 0);
            // Removed so the next round's existence check cannot see this round's file.
            QFile::remove(out);
        }
    }
};

QTEST_GUILESS_MAIN(TestVoiceConverter)
#include "tst_voiceconverter.moc"
