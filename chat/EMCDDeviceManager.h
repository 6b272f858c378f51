#pragma once

#include "chat/EMCDDeviceManagerDelegate.h"
#include "platform/media/VoiceError.h"

#include <QObject>
#include <QPointer>

#include <concepts>
#include <functional>
#include <optional>

// The chat's voice device manager (shared instance).
//
// Recording: a note named N is recorded as "N.wav" in voiceFolder(); stopping it turns it into
// "N.amr" (the file sent) off the UI thread and removes the WAV. Playing: a voice file P (AMR,
// or Ogg Opus from another messaging client) is played through its WAV copy "P.wav", made once
// off the UI thread and kept beside it.
// Completions run on the main thread, once, and are dropped when the context given with them
// is gone. Errors are VoiceError codes -100 to -103, 1010, 1036 and 1038.
//
// It also keeps the audio session's category and activity, the proximity sensor, the
// microphone check and level meter of the recording overlay, and the new-message sound and
// vibration the main tab bar asks for.
class EMCDDeviceManager : public QObject {
    Q_OBJECT
public:
    explicit EMCDDeviceManager(QObject *parent = nullptr);

    static EMCDDeviceManager *sharedInstance();
    // "Library/appdata/chatbuffer" of the app's files.
    static QString voiceFolder();

    // Receives proximity changes while it lives.
    template<typename T>
        requires std::derived_from<T, QObject> && std::derived_from<T, EMCDDeviceManagerDelegate>
    void setDelegate(T *delegate)
    {
        m_delegateLifetime = delegate;
        m_delegate = delegate;
    }

    using ErrorCompletion = std::function<void(std::optional<VoiceError>)>;
    // (the AMR file's path, the duration in whole seconds, the error)
    using StopCompletion = std::function<void(const QString &, int, std::optional<VoiceError>)>;

    // --- Recording
    // Answers at once whether the recording started: -102 while one is open (also during the
    // second after a too-short stop), 1010 for an empty name, 1036 when it cannot start.
    void asyncStartRecordingWithFileName(const QString &fileName, const ErrorCompletion &completion);
    // -103 when nothing records; -100 at once when stopped before recordMinDuration (the
    // recorder goes on for one more second, then its WAV is deleted); else the AMR path and
    // duration, or 1036 "error.initRecorderFail" when no AMR could be made (nothing is kept).
    void asyncStopRecordingWithCompletion(QObject *context, StopCompletion completion);
    // Ends the recording without a report and deletes it; the session is left as it is.
    void cancelCurrentRecording();
    bool isRecording() const;
    static double recordMinDuration() { return 1.0; }

    // --- Playback
    // Plays a voice file (AMR or Ogg Opus) through its WAV copy. The completion gets none when playing
    // ended, -101 when no WAV copy could be made, or the player's 1010, 1036, 1038. A new play
    // or a stop drops the pending completion without calling it. `started`, when given, runs
    // once the file really plays (never for a file that cannot be played).
    void asyncPlayingWithPath(const QString &path, QObject *context, ErrorCompletion completion,
                              std::function<void()> started = {});
    void stopPlaying() { stopPlayingWithChangeCategory(true); }
    void stopPlayingWithChangeCategory(bool changeCategory);
    bool isPlaying() const;

    // --- Audio session: code 2 record, 1 playback, anything else ambient. 1036
    // "error.initPlayerFail" when the session refuses the activity (currCategory then stays).
    std::optional<VoiceError> setupAudioSessionCategory(int code, bool isActive);
    QString currCategory() const { return m_currCategory; }
    bool currActive() const { return m_currActive; }

    // --- Conversion (blocking: call off the UI thread). True when the source exists, the
    // converter succeeded and the target is there.
    // An Ogg Opus file converts as well, told by its first bytes.
    static bool convertAMRToWAV(const QString &amrPath, const QString &wavPath);
    static bool convertWAVToAMR(const QString &wavPath, const QString &amrPath);

    // --- Microphone
    // NO only when the member refused the microphone.
    bool emCheckMicrophoneAvailability() const;
    // The recording's loudest sample since the last read, 0 to 1; 0 when nothing records.
    double emPeekRecorderVoiceMeter() const;

    // --- Proximity sensor (a desktop has none: enable and disable answer NO)
    bool isSupportProximitySensor() const { return m_supportsProximity; }
    bool isCloseToUser() const { return m_closeToUser; }
    bool isProximitySensorEnabled() const;
    bool enableProximitySensor();
    bool disableProximitySensor();

    // --- New-message remind
    quint32 playNewMessageSound();
    void playVibration();

private:
    void finishStop(const QString &wavPath, int duration, QPointer<QObject> context, bool hasContext,
                    const StopCompletion &completion);
    void startPlaying(const QString &wavPath, QPointer<QObject> context, bool hasContext, ErrorCompletion completion,
                      const std::function<void()> &started);

    QPointer<QObject> m_delegateLifetime;
    EMCDDeviceManagerDelegate *m_delegate = nullptr;
    qint64 m_recorderStartDate = 0;
    qint64 m_recorderEndDate = 0;
    QString m_currCategory;
    bool m_currActive = false;
    bool m_supportsProximity = false;
    bool m_closeToUser = false;
    quint64 m_playGeneration = 0;
    quint32 m_lastSoundId = 0;
};
