/*
 * Plays a WAV file by handing the open file to a QAudioSink, which pulls samples from it. When the
 * sink goes idle, the file position shows whether all the data the header promised was there, and
 * finished or decodeError follows.
 */
#include "platform/media/SinkAudioOutput.h"

#include "platform/media/EMVoiceConverter.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QMediaDevices>

SinkAudioOutput::~SinkAudioOutput()
{
    stop();
}

bool SinkAudioOutput::play(const QString &wavPath)
{
    stop();
    // The format is fixed to mono 16-bit at the converter's rate; the file header's own format
    // fields are not consulted.
    QAudioFormat format;
    format.setSampleRate(EMVoiceConverter::kSampleRate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull())
        return false;
    m_file.setFileName(wavPath);
    EMVoiceConverter::WavLayout layout;
    if (!m_file.open(QIODevice::ReadOnly)
        || EMVoiceConverter::readWavLayout(m_file, &layout) != EMVoiceConverter::Reason::None) {
        m_file.close();
        return false;
    }
    // The offset where the header's data should end, compared against the read position in idle().
    m_end = layout.dataOffset + layout.dataBytes;
    m_sink = new QAudioSink(device, format, this);
    connect(m_sink, &QAudioSink::stateChanged, this, [this](QAudio::State state) {
        if (state == QAudio::IdleState)
            idle();
    });
    m_sink->start(&m_file);
    if (m_sink->error() != QAudio::NoError) {
        stop();
        return false;
    }
    return true;
}

void SinkAudioOutput::idle()
{
    // The sink runs dry at the end of the file: a file shorter than its header says was cut.
    const bool cut = m_file.pos() < m_end;
    stop();
    if (cut)
        Q_EMIT decodeError();
    else
        Q_EMIT finished();
}

void SinkAudioOutput::stop()
{
    if (m_sink) {
        // Disconnected first, so a sink that is waiting for deletion can no longer reach idle() on
        // this object.
        m_sink->disconnect(this);
        m_sink->stop();
        m_sink->deleteLater();
        m_sink = nullptr;
    }
    m_file.close();
}
