/*
 * Opens the default microphone at 8000 Hz mono 16-bit and passes on everything the source has
 * buffered, as samplesReady, on each readyRead. stop() deletes the source, and the destructor
 * calls it.
 */
#include "platform/media/DeviceAudioInput.h"

#include "platform/media/EMVoiceConverter.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSource>
#include <QMediaDevices>

DeviceAudioInput::~DeviceAudioInput()
{
    stop();
}

bool DeviceAudioInput::start()
{
    QAudioFormat format;
    format.setSampleRate(EMVoiceConverter::kSampleRate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    const QAudioDevice device = QMediaDevices::defaultAudioInput();
    // The format is not converted, so a device that cannot take exactly this format makes the
    // start fail.
    if (device.isNull() || !device.isFormatSupported(format))
        return false;
    m_source = new QAudioSource(device, format, this);
    m_device = m_source->start();
    // A source that does not start is deleted again, so stop() finds nothing open.
    if (!m_device) {
        delete m_source;
        m_source = nullptr;
        return false;
    }
    connect(m_device, &QIODevice::readyRead, this, [this] {
        // The guarded pointer is null once the device object has been destroyed.
        if (m_device)
            Q_EMIT samplesReady(m_device->readAll());
    });
    return true;
}

void DeviceAudioInput::stop()
{
    if (!m_source)
        return;
    m_source->stop();
    delete m_source;
    m_source = nullptr;
}
