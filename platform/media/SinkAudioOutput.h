#pragma once

#include "platform/media/AudioOutput.h"

#include <QFile>

class QAudioSink;

// The default sound output through QAudioSink, pulling the samples from the file.
class SinkAudioOutput : public AudioOutput {
    Q_OBJECT
public:
    using AudioOutput::AudioOutput;
    ~SinkAudioOutput() override;

    bool play(const QString &wavPath) override;
    void stop() override;

private:
    void idle();

    QFile m_file;
    qint64 m_end = 0; // where the samples the header promised end
    QAudioSink *m_sink = nullptr;
};
