#pragma once

#include <QByteArray>
#include <QObject>

// A source of 8000 Hz mono 16-bit little-endian samples: the microphone, or a WAV file fed
// on the scheduler's clock (tests and trial runs without a microphone). Made by AudioBackend.
class AudioInput : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // False when the source cannot be opened.
    virtual bool start() = 0;
    virtual void stop() = 0;

Q_SIGNALS:
    void samplesReady(const QByteArray &pcm);
};
