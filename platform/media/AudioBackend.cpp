/*
 * Sets the media backend before Qt Multimedia starts and hands out audio inputs and outputs
 * according to one of three modes, Devices by default.
 */
#include "platform/media/AudioBackend.h"

#include "platform/foundation/AppEnvironment.h"
#include "platform/foundation/BuildSettings.h"
#include "platform/foundation/SharedInstance.h"
#include "platform/media/DeviceAudioInput.h"
#include "platform/media/FileAudioInput.h"
#include "platform/media/SilentAudioOutput.h"
#include "platform/media/SinkAudioOutput.h"

#include <QAudioDevice>
#include <QMediaDevices>

void AudioBackend::chooseMediaBackend()
{
    // qEnvironmentVariableIsEmpty is true for unset and empty alike, so an empty value is replaced
    // too.
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
        AppEnvironment::setForApp("QT_MEDIA_BACKEND", "ffmpeg");
}

AudioBackend::AudioBackend(QObject *parent)
    : QObject(parent)
{
    // A non-empty voiceInputFile build setting puts this backend into StandIns mode as it is made.
    const QString trialInput = BuildSettings::value(QStringLiteral("voiceInputFile"));
    if (!trialInput.isEmpty())
        useStandIns(trialInput);
}

AudioBackend *AudioBackend::shared()
{
    return SharedInstance<AudioBackend>::holder().get();
}

void AudioBackend::useStandIns(const QString &inputWav)
{
    m_mode = Mode::StandIns;
    m_inputWav = inputWav;
}

void AudioBackend::useNoDevices()
{
    m_mode = Mode::None;
}

AudioInput *AudioBackend::createInput(QObject *parent)
{
    switch (m_mode) {
    case Mode::StandIns:
        // StandIns mode with no WAV gives no microphone, while createOutput still gives the silent
        // output.
        return m_inputWav.isEmpty() ? nullptr : new FileAudioInput(m_inputWav, parent);
    case Mode::None:
        return nullptr;
    case Mode::Devices:
        break;
    }
    // The device list is read at each call, not once.
    return QMediaDevices::audioInputs().isEmpty() ? nullptr : new DeviceAudioInput(parent);
}

AudioOutput *AudioBackend::createOutput(QObject *parent)
{
    switch (m_mode) {
    case Mode::StandIns:
        return new SilentAudioOutput(parent);
    case Mode::None:
        return nullptr;
    case Mode::Devices:
        break;
    }
    return QMediaDevices::audioOutputs().isEmpty() ? nullptr : new SinkAudioOutput(parent);
}

bool AudioBackend::hasSoundOutput()
{
    // StandIns mode reports no sound even though createOutput returns a silent output there.
    if (m_mode != Mode::Devices)
        return false;
    return !QMediaDevices::audioOutputs().isEmpty();
}
