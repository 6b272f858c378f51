#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// Voice test files: 8000 Hz mono 16-bit samples, WAV and AMR files made from them.
class VoiceFiles {
public:
    // `count` samples of a sine of `hz` peaking at `peak` (0 to 1).
    static QList<qint16> sine(int count, double hz = 440, double peak = 0.5);
    static QByteArray pcm(const QList<qint16> &samples);
    // A WAV file as this app writes it (48-byte header).
    static QString writeWav(const QString &path, const QList<qint16> &samples);
    static bool writeFile(const QString &path, const QByteArray &bytes);
    static QByteArray readFile(const QString &path);
    // The samples of a WAV file (after its data chunk's header); empty when it is none.
    static QList<qint16> wavSamples(const QString &path);
    // Root mean square level in dB of full scale.
    static double levelDb(const QList<qint16> &samples);
};
