#pragma once

#include "platform/media/VoiceError.h"

#include <QFile>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

class AudioInput;

// The voice recorder: 8000 Hz mono 16-bit samples from the AudioBackend's input into a WAV
// file. One recording at a time; the recorder stays open from the start until its stop has
// been reported.
class EMAudioRecorderUtil : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~EMAudioRecorderUtil() override;

    static EMAudioRecorderUtil *sharedInstance();

    bool isRecording() const { return m_input != nullptr; }
    QString recordingPath() const { return m_file.fileName(); }

    // Starts recording into `path` with its extension replaced by "wav" (added when it has
    // none). 1036 "error.initRecorderFail" when the input or the file cannot be opened.
    std::optional<VoiceError> asyncStartRecordingWithPreparePath(const QString &path);
    // Stops and reports, later on this thread, the WAV file's path, or an empty text when no
    // file was recorded. The report is dropped when `context` is gone first.
    void asyncStopRecordingWithCompletion(QObject *context, std::function<void(const QString &path)> completion);
    // Stops without a report and deletes what was recorded.
    void cancelCurrentRecording();

    // The loudest sample since the last read as |sample| / 32768; 0 while nothing records.
    double peekMeter();

private:
    void append(const QByteArray &pcm);
    // Closes the input and the file; true when a whole WAV file was written.
    bool close();

    AudioInput *m_input = nullptr;
    QFile m_file;
    qint64 m_dataBytes = 0;
    bool m_writeFailed = false;
    int m_peak = 0;
    quint64 m_stopGeneration = 0;
};
