#pragma once

#include <QObject>

// Plays one WAV file of 8000 Hz mono 16-bit samples: through the sound device, or silently
// on the scheduler's clock (tests and trial runs). Made by AudioBackend.
class AudioOutput : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // False when the file is no such WAV or the device cannot be opened.
    virtual bool play(const QString &wavPath) = 0;
    // Stops without a report.
    virtual void stop() = 0;

Q_SIGNALS:
    // Every sample was played.
    void finished();
    // The file ended before the samples its header promised.
    void decodeError();
};
