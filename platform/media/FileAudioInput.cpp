/*
 * Feeds a WAV file's samples as if from a microphone. start() opens and parses the file, then a 20
 * ms timer emits one 320-byte frame per tick and pads with zeros once the data runs out.
 */
#include "platform/media/FileAudioInput.h"

#include "platform/foundation/Timer.h"
#include "platform/media/EMVoiceConverter.h"

namespace {
constexpr int kStepMs = 20;
}

FileAudioInput::FileAudioInput(const QString &wavPath, QObject *parent)
    : AudioInput(parent)
    , m_file(wavPath)
    , m_timer(new Timer(this))
{
    m_timer->setInterval(kStepMs);
    connect(m_timer, &Timer::timeout, this, &FileAudioInput::step);
}

bool FileAudioInput::start()
{
    if (!m_file.open(QIODevice::ReadOnly))
        return false;
    EMVoiceConverter::WavLayout layout;
    if (EMVoiceConverter::readWavLayout(m_file, &layout) != EMVoiceConverter::Reason::None) {
        m_file.close();
        return false;
    }
    // Never reads past the end of the file, even when the header declares more data.
    m_left = qMin(layout.dataBytes, m_file.size() - layout.dataOffset);
    m_timer->start();
    return true;
}

void FileAudioInput::stop()
{
    m_timer->stop();
    m_file.close();
}

void FileAudioInput::step()
{
    QByteArray pcm;
    if (m_left > 0) {
        pcm = m_file.read(qMin<qint64>(m_left, EMVoiceConverter::kFrameBytes));
        m_left -= pcm.size();
        // An empty read means the file ended early, so later steps emit silence only.
        if (pcm.isEmpty())
            m_left = 0;
    }
    // Example: 500 bytes give one full frame, then 180 bytes plus 140 zeros, then zeros on every
    // step.
    pcm.append(QByteArray(EMVoiceConverter::kFrameBytes - pcm.size(), '\0'));
    Q_EMIT samplesReady(pcm);
}
