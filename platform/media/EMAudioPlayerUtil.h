#pragma once

#include "platform/media/VoiceError.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

class AudioOutput;

// The voice player: one WAV file at a time through the AudioBackend's output. A new play or a
// stop drops the open file's completion without calling it.
class EMAudioPlayerUtil : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    static EMAudioPlayerUtil *sharedInstance();

    bool isPlaying() const { return m_output != nullptr; }
    // The file being played; empty when none.
    QString playingFilePath() const { return m_path; }

    using Completion = std::function<void(std::optional<VoiceError>)>;
    // Plays the WAV file at `path`. `completion` runs once, later, when playing ends (none) or
    // fails: 1010 "error.notFound" for a missing file, 1036 "error.initPlayerFail" when the
    // output cannot play it, 1038 "error.palyFail" when the file turns out cut short. It is
    // dropped when `context` is gone first.
    void asyncPlayingWithPath(const QString &path, QObject *context, Completion completion);
    void stopCurrentPlaying();

private:
    void end(std::optional<VoiceError> error);
    void report(std::optional<VoiceError> error);

    AudioOutput *m_output = nullptr;
    QString m_path;
    QPointer<QObject> m_context;
    bool m_hasContext = false;
    Completion m_completion;
};
