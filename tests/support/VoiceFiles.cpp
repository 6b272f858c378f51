/*
 * Makes and reads the voice files tests use, all 8000 Hz mono 16-bit samples. sine builds samples,
 * pcm packs them two bytes each, little-endian, and writeWav puts the header
 * EMVoiceConverter::wavHeader builds for that data size before them. wavSamples lets
 * EMVoiceConverter::readWavLayout parse a file and then reads its data back into samples. levelDb
 * measures a list's loudness.
 */
#include "tests/support/VoiceFiles.h"

#include "platform/media/EMVoiceConverter.h"

#include <QFile>
#include <QtEndian>

#include <cmath>

QList<qint16> VoiceFiles::sine(int count, double hz, double peak)
{
    QList<qint16> samples(count);
    for (int i = 0; i < count; ++i)
        samples[i] = qint16(std::lround(peak * 32767.0 * std::sin(2 * M_PI * hz * i / 8000.0)));
    return samples;
}

QByteArray VoiceFiles::pcm(const QList<qint16> &samples)
{
    // Two bytes per sample, zero-filled, then written in place at offset 2 * i.
    QByteArray bytes(samples.size() * 2, '\0');
    for (qsizetype i = 0; i < samples.size(); ++i)
        qToLittleEndian<qint16>(samples[i], bytes.data() + 2 * i);
    return bytes;
}

QString VoiceFiles::writeWav(const QString &path, const QList<qint16> &samples)
{
    const QByteArray data = pcm(samples);
    writeFile(path, EMVoiceConverter::wavHeader(quint32(data.size())) + data);
    return path;
}

bool VoiceFiles::writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray VoiceFiles::readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QList<qint16> VoiceFiles::wavSamples(const QString &path)
{
    QFile file(path);
    EMVoiceConverter::WavLayout layout;
    if (!file.open(QIODevice::ReadOnly)
        || EMVoiceConverter::readWavLayout(file, &layout) != EMVoiceConverter::Reason::None)
        return {};
    // Only dataBytes are read once the layout is parsed, so bytes after the data chunk are not
    // taken as samples; an odd count drops its last byte.
    const QByteArray bytes = file.read(layout.dataBytes);
    QList<qint16> samples(bytes.size() / 2);
    for (qsizetype i = 0; i < samples.size(); ++i)
        samples[i] = qFromLittleEndian<qint16>(bytes.constData() + 2 * i);
    return samples;
}

double VoiceFiles::levelDb(const QList<qint16> &samples)
{
    double sum = 0;
    for (qint16 s : samples)
        sum += double(s) * s;
    // Dividing by at least 1 makes an empty list give 0; a full-scale sine of peak 1 gives an rms
    // near 0.707, about -3 dB.
    const double rms = std::sqrt(sum / qMax<qsizetype>(1, samples.size())) / 32768.0;
    // The floor of 1e-9 turns silence into -180 dB instead of the logarithm of zero.
    return 20 * std::log10(qMax(rms, 1e-9));
}
