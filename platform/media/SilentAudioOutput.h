#pragma once

#include "platform/media/AudioOutput.h"

class Timer;

// A sound output stand-in: takes as long as the file's samples last on the scheduler's clock
// and plays nothing. Tests drive it with a manual clock.
class SilentAudioOutput : public AudioOutput {
    Q_OBJECT
public:
    explicit SilentAudioOutput(QObject *parent = nullptr);

    bool play(const QString &wavPath) override;
    void stop() override;

private:
    Timer *m_timer;
    bool m_cut = false;
};
