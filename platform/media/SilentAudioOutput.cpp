/*
 * Stands in for playback of a WAV file by running a single-shot timer for as long as its samples
 * would last. When the timer fires it emits finished, or decodeError when the file holds fewer
 * sample bytes than its header claims.
 */
#include "platform/media/SilentAudioOutput.h"

#include "platform/foundation/Timer.h"
#include "platform/media/EMVoiceConverter.h"

#include <QFile>

#include <limits>

SilentAudioOutput::SilentAudioOutput(QObject *parent)
    : AudioOutput(parent)
    , m_timer(new Timer(this))
{
    m_timer->setSingleShot(true);
    connect(m_timer, &Timer::timeout, this, [this] {
        if (m_cut)
            Q_EMIT decodeError();
        else
            Q_EMIT finished();
    });
}

bool SilentAudioOutput::play(const QString &wavPath)
{
    stop();
    QFile file(wavPath);
    EMVoiceConverter::WavLayout layout;
    if (!file.open(QIODevice::ReadOnly)
        || EMVoiceConverter::readWavLayout(file, &layout) != EMVoiceConverter::Reason::None)
        return false;
    // The bytes actually on disk, capped at the header's count. For example, a header claiming
    // 32000 bytes with 16000 present gives 1000 ms and marks the file cut.
    const qint64 present = qMin(layout.dataBytes, file.size() - layout.dataOffset);
    m_cut = present < layout.dataBytes;
    // 16 bytes a millisecond.
    m_timer->start(int(qMin<qint64>(present / 16, std::numeric_limits<int>::max())));
    return true;
}

void SilentAudioOutput::stop()
{
    m_timer->stop();
}
