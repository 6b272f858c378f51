/*
 * Keeps up to two seconds of 16-bit little-endian samples as floats in [-1, 1) and measures the
 * latest stretch. level() gives the root mean square, and share() gives the part of the energy at
 * one frequency, using a Goertzel filter. Both read through last(), which yields nothing until
 * that stretch has been fully buffered.
 */
#include "tests/support/ToneMeter.h"

#include <QtEndian>

#include <cmath>
#include <numbers>

void ToneMeter::add(const QByteArray &pcm)
{
    // An odd trailing byte is dropped.
    const int count = int(pcm.size() / 2);
    const auto *data = reinterpret_cast<const uchar *>(pcm.constData());
    for (int i = 0; i < count; ++i)
        m_samples.append(float(qFromLittleEndian<qint16>(data + 2 * i)) / 32768.0f);
    m_heard += count;
    // Only the latest 2 * m_rate samples stay: at 48000 Hz that is 96000, and 100 ms is 4800 of
    // them.
    if (m_samples.size() > 2 * m_rate)
        m_samples.remove(0, m_samples.size() - 2 * m_rate);
}

void ToneMeter::clear()
{
    m_samples.clear();
    m_heard = 0;
}

QVector<float> ToneMeter::last(int ms) const
{
    const qsizetype count = qsizetype(m_rate) * ms / 1000;
    if (count <= 0 || m_samples.size() < count)
        return {};
    return m_samples.mid(m_samples.size() - count);
}

double ToneMeter::level(int ms) const
{
    const QVector<float> samples = last(ms);
    if (samples.isEmpty())
        return 0;
    double energy = 0;
    for (float sample : samples)
        energy += double(sample) * sample;
    return std::sqrt(energy / samples.size());
}

double ToneMeter::share(double hz, int ms) const
{
    const QVector<float> samples = last(ms);
    if (samples.isEmpty())
        return 0;
    // At 48000 Hz, a 1000 Hz tone gives 2 cos(π / 24), about 1.983.
    const double coefficient = 2 * std::cos(2 * std::numbers::pi * hz / m_rate);
    double previous = 0;
    double beforePrevious = 0;
    double energy = 0;
    for (float sample : samples) {
        const double current = sample + coefficient * previous - beforePrevious;
        beforePrevious = previous;
        previous = current;
        energy += double(sample) * sample;
    }
    // Below -60 dB full scale counts as silence.
    if (energy / samples.size() < 1e-6)
        return 0;
    const double power = previous * previous + beforePrevious * beforePrevious - coefficient * previous * beforePrevious;
    // A pure tone of amplitude A over N samples gives power (A N / 2)^2 and energy N A^2 / 2.
    return std::min(1.0, 2 * power / (samples.size() * energy));
}
