#pragma once

#include "platform/media/AudioInput.h"

#include <QFile>

class Timer;

// A microphone stand-in: feeds a WAV file's samples in 20 ms steps on the scheduler's clock,
// then silence, as a microphone would go on. Tests drive it with a manual clock.
class FileAudioInput : public AudioInput {
    Q_OBJECT
public:
    explicit FileAudioInput(const QString &wavPath, QObject *parent = nullptr);

    bool start() override;
    void stop() override;

private:
    void step();

    QFile m_file;
    qint64 m_left = 0;
    Timer *m_timer;
};
