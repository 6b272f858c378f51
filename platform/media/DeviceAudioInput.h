/*
 * Declares the microphone input that reads the default audio device through a QAudioSource.
 */
#pragma once

#include "platform/media/AudioInput.h"

#include <QPointer>

class QAudioSource;
class QIODevice;

// The default microphone through QAudioSource.
class DeviceAudioInput : public AudioInput {
    Q_OBJECT
public:
    using AudioInput::AudioInput;
    ~DeviceAudioInput() override;

    bool start() override;
    void stop() override;

private:
    QAudioSource *m_source = nullptr;
    // Guarded, so it reads null once the source's device object is destroyed.
    QPointer<QIODevice> m_device;
};
