#pragma once

#include <QByteArray>
#include <QVector>

// What a test hears of a call: the latest two seconds of decoded audio (16-bit mono), and how
// much of it is one tone, measured by the Goertzel filter.
class ToneMeter {
public:
    explicit ToneMeter(int sampleRate = 48000) : m_rate(sampleRate) { }

    void add(const QByteArray &pcm);
    void clear();
    // Samples heard since made or cleared.
    qint64 heard() const { return m_heard; }
    // The share (0 to 1) of the energy of the last `ms` that is a tone of `hz`; 0 when those
    // milliseconds have not all been heard yet or are near silence.
    double share(double hz, int ms = 100) const;
    // Root mean square of the last `ms`, full scale 1.
    double level(int ms = 100) const;
    // True when the last `ms` are mostly a tone of `hz`.
    bool hears(double hz, int ms = 100) const { return share(hz, ms) > 0.5; }

private:
    QVector<float> last(int ms) const;

    int m_rate;
    QVector<float> m_samples;
    qint64 m_heard = 0;
};
