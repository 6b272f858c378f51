/*
 * App-wide voice-message device layer over the shared recorder, player, audio session, proximity
 * sensor and system-sound objects. Recording switches the session to record, notes the start time
 * and writes into voiceFolder(). Stopping measures the duration, rejects recordings that are too
 * short, and otherwise converts the WAV to AMR on a worker thread before reporting the AMR path.
 * Playback makes a sibling WAV from the AMR once, reuses it afterwards and plays it, and a
 * generation counter drops the late results of a play that a newer play or stop has replaced. Each
 * finished recording or playback puts the session back to ambient and inactive. A completion
 * passed with a context object is skipped once that object is destroyed.
 */
#include "chat/EMCDDeviceManager.h"

#include "platform/foundation/AppPaths.h"
#include "platform/foundation/Scheduler.h"
#include "platform/foundation/SharedInstance.h"
#include "platform/foundation/Timer.h"
#include "platform/kits/MediaPermissions.h"
#include "platform/kits/SystemSound.h"
#include "platform/media/AudioSession.h"
#include "platform/media/EMAudioPlayerUtil.h"
#include "platform/media/EMAudioRecorderUtil.h"
#include "platform/media/EMVoiceConverter.h"
#include "platform/media/ProximitySensor.h"
#include "platform/media/VoiceNoteCodec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>

namespace {
QString withExtension(const QString &path, const QString &extension)
{
    const QFileInfo info(path);
    // Same folder and base name with the new extension: "/a/v.1.amr" with "wav" gives
    // "/a/v.1.wav", because completeBaseName drops only the last suffix.
    return info.path() + QLatin1Char('/') + info.completeBaseName() + QLatin1Char('.') + extension;
}

bool contextAlive(const QPointer<QObject> &context, bool hasContext)
{
    // With no context given the completion always runs; with one, it runs only while that object
    // lives.
    return !hasContext || context;
}
} // namespace

EMCDDeviceManager::EMCDDeviceManager(QObject *parent)
    : QObject(parent)
{
    // A sensor is there when monitoring can be switched on.
    ProximitySensor *sensor = ProximitySensor::shared();
    sensor->setMonitoringEnabled(true);
    // Probe: monitoring is switched on and read back, and it counts as supported only if it stayed
    // on; it is then switched off until enableProximitySensor().
    m_supportsProximity = sensor->isMonitoringEnabled();
    if (m_supportsProximity) {
        sensor->setMonitoringEnabled(false);
        connect(sensor, &ProximitySensor::stateChanged, this, [this](bool close) {
            // The state is kept either way; the delegate is told only while its QObject lives.
            m_closeToUser = close;
            if (m_delegateLifetime && m_delegate)
                m_delegate->proximitySensorChanged(close);
        });
    }
}

EMCDDeviceManager *EMCDDeviceManager::sharedInstance()
{
    return SharedInstance<EMCDDeviceManager>::holder().get();
}

QString EMCDDeviceManager::voiceFolder()
{
    return AppPaths::libraryPath() + QStringLiteral("/appdata/chatbuffer");
}

// --- Recording

bool EMCDDeviceManager::isRecording() const
{
    return EMAudioRecorderUtil::sharedInstance()->isRecording();
}

void EMCDDeviceManager::asyncStartRecordingWithFileName(const QString &fileName, const ErrorCompletion &completion)
{
    // A second start while recording is refused, and nothing else changes.
    if (isRecording()) {
        if (completion)
            completion(VoiceError::make(VoiceError::RecordStopping, "error.recordStoping"));
        return;
    }
    if (fileName.isEmpty()) {
        if (completion)
            completion(VoiceError::make(VoiceError::NotFound, "error.notFound"));
        return;
    }
    // Code 2 selects the record category, and the session is made active.
    setupAudioSessionCategory(2, true);
    // Milliseconds on the scheduler's clock; the stop divides the difference by 1000 to get
    // seconds.
    m_recorderStartDate = Scheduler::current()->now();
    // The folder is created if it does not exist, so the recorder can write the file there.
    QDir().mkpath(voiceFolder());
    const auto error = EMAudioRecorderUtil::sharedInstance()->asyncStartRecordingWithPreparePath(
        voiceFolder() + QLatin1Char('/') + fileName);
    if (completion)
        completion(error);
}

void EMCDDeviceManager::asyncStopRecordingWithCompletion(QObject *context, StopCompletion completion)
{
    if (!isRecording()) {
        if (completion)
            completion(QString(), 0, VoiceError::make(VoiceError::RecordNotBegun, "error.recordNotBegin"));
        return;
    }
    m_recorderEndDate = Scheduler::current()->now();
    // A start at 10000 and an end at 12500 give 2.5 s, which the completion later receives
    // truncated to 2.
    const double duration = double(m_recorderEndDate - m_recorderStartDate) / 1000.0;
    QPointer<EMCDDeviceManager> self(this);

    // A short recording is reported at once, before the recorder stops.
    if (duration < recordMinDuration()) {
        if (completion)
            completion(QString(), 0, VoiceError::make(VoiceError::RecordTooShort, "error.recordTooShort"));
        // The recorder goes on for one more second; then its WAV goes, nothing is converted.
        Timer::singleShot(int(recordMinDuration() * 1000), this, [this] {
            EMAudioRecorderUtil::sharedInstance()->asyncStopRecordingWithCompletion(this, [this](const QString &wav) {
                if (!wav.isEmpty())
                    QFile::remove(wav);
                // The session goes back to ambient and inactive only after the leftover WAV is
                // gone.
                setupAudioSessionCategory(0, false);
            });
        });
        return;
    }

    QPointer<QObject> guard(context);
    // Kept apart from the guard because a null QPointer can mean either that no context was given
    // or that it was destroyed.
    const bool hasContext = context != nullptr;
    EMAudioRecorderUtil::sharedInstance()->asyncStopRecordingWithCompletion(
        this, [this, guard, hasContext, completion = std::move(completion), seconds = int(duration)](const QString &wav) {
            // Without a completion the stop ends here: no conversion runs and the session category
            // is left as it is.
            if (!completion)
                return;
            finishStop(wav, seconds, guard, hasContext, completion);
        });
}

void EMCDDeviceManager::finishStop(const QString &wavPath, int duration, QPointer<QObject> context, bool hasContext,
                                   const StopCompletion &completion)
{
    // Shared by an empty WAV path and a failed conversion: it reports InitFailed while the context
    // lives and resets the session either way.
    const auto failed = [this, context, hasContext, completion] {
        if (contextAlive(context, hasContext))
            completion(QString(), 0, VoiceError::make(VoiceError::InitFailed, "error.initRecorderFail"));
        setupAudioSessionCategory(0, false);
    };
    if (wavPath.isEmpty()) {
        failed();
        return;
    }
    const QString amrPath = withExtension(wavPath, QStringLiteral("amr"));
    // The conversion runs on Qt's thread pool; the continuation runs on this object's thread and
    // does not run if this object is gone.
    QtConcurrent::run([wavPath, amrPath] { return convertWAVToAMR(wavPath, amrPath); })
        .then(this, [this, wavPath, amrPath, duration, context, hasContext, completion, failed](bool converted) {
            if (!converted) {
                // Both files go on failure, including any partly written AMR.
                QFile::remove(wavPath);
                QFile::remove(amrPath);
                failed();
                return;
            }
            // On success only the AMR is kept.
            QFile::remove(wavPath);
            if (contextAlive(context, hasContext))
                completion(amrPath, duration, std::nullopt);
            setupAudioSessionCategory(0, false);
        });
}

void EMCDDeviceManager::cancelCurrentRecording()
{
    EMAudioRecorderUtil::sharedInstance()->cancelCurrentRecording();
}

// --- Playback

bool EMCDDeviceManager::isPlaying() const
{
    return EMAudioPlayerUtil::sharedInstance()->isPlaying();
}

void EMCDDeviceManager::asyncPlayingWithPath(const QString &path, QObject *context, ErrorCompletion completion,
                                             std::function<void()> started)
{
    EMAudioPlayerUtil *player = EMAudioPlayerUtil::sharedInstance();
    // A new play silences the one before, its completion and any copy still being made.
    const quint64 play = ++m_playGeneration;
    // Stopping a current play leaves the session in playback; otherwise it is switched to playback
    // and made active.
    if (player->isPlaying())
        player->stopCurrentPlaying();
    else
        setupAudioSessionCategory(1, true);

    QPointer<QObject> guard(context);
    const bool hasContext = context != nullptr;
    const QString wavPath = withExtension(path, QStringLiteral("wav"));
    // A WAV made by an earlier play is reused, so no conversion is needed.
    if (QFile::exists(wavPath)) {
        startPlaying(wavPath, guard, hasContext, std::move(completion), started);
        return;
    }
    QtConcurrent::run([path, wavPath] { return convertAMRToWAV(path, wavPath); })
        .then(this, [this, play, wavPath, guard, hasContext, completion = std::move(completion),
                     started = std::move(started)](bool converted) {
            // A later play or stop has raised the counter, so this result is dropped and its
            // completion is never called.
            if (play != m_playGeneration)
                return;
            if (converted)
                startPlaying(wavPath, guard, hasContext, completion, started);
            else if (completion && contextAlive(guard, hasContext))
                completion(VoiceError::make(VoiceError::NoPlayableCopy, "error.initRecorderFail"));
        });
}

void EMCDDeviceManager::startPlaying(const QString &wavPath, QPointer<QObject> context, bool hasContext,
                                     ErrorCompletion completion, const std::function<void()> &started)
{
    EMAudioPlayerUtil *player = EMAudioPlayerUtil::sharedInstance();
    player->asyncPlayingWithPath(
        wavPath, this, [this, context, hasContext, completion = std::move(completion)](std::optional<VoiceError> error) {
            // The session is reset before the completion runs, whether playback ended or failed.
            setupAudioSessionCategory(0, false);
            if (completion && contextAlive(context, hasContext))
                completion(error);
        });
    // The player opens the file at once; a file it cannot open reports later, as a failure.
    if (started && player->isPlaying() && contextAlive(context, hasContext))
        started();
}

void EMCDDeviceManager::stopPlayingWithChangeCategory(bool changeCategory)
{
    // Raising the counter also drops the result of any conversion still running.
    ++m_playGeneration;
    EMAudioPlayerUtil::sharedInstance()->stopCurrentPlaying();
    if (changeCategory)
        setupAudioSessionCategory(0, false);
}

// --- Audio session

std::optional<VoiceError> EMCDDeviceManager::setupAudioSessionCategory(int code, bool isActive)
{
    // setActive is called only when activity changes, and setCategory only when the category
    // differs from the last one set.
    const bool activityChanges = isActive != m_currActive;
    m_currActive = isActive;
    // 2 selects record, 1 selects playback, and any other code selects ambient.
    const QString category = code == 2 ? AudioSession::Record
        : code == 1                    ? AudioSession::Playback
                                       : AudioSession::Ambient;
    AudioSession *session = AudioSession::shared();
    if (category != m_currCategory)
        session->setCategory(category);
    if (activityChanges && !session->setActive(isActive))
        return VoiceError::make(VoiceError::InitFailed, "error.initPlayerFail");
    m_currCategory = category;
    return std::nullopt;
}

// --- Conversion

bool EMCDDeviceManager::convertAMRToWAV(const QString &amrPath, const QString &wavPath)
{
    // Success needs the source to exist, the codec to succeed and the output to exist afterwards.
    return QFile::exists(amrPath) && VoiceNoteCodec::toWav(amrPath, wavPath) && QFile::exists(wavPath);
}

bool EMCDDeviceManager::convertWAVToAMR(const QString &wavPath, const QString &amrPath)
{
    // The converter's 0 result means success, and the AMR must exist afterwards.
    return QFile::exists(wavPath) && EMVoiceConverter::wavToAmr(wavPath, amrPath) == 0 && QFile::exists(amrPath);
}

// --- Microphone

bool EMCDDeviceManager::emCheckMicrophoneAvailability() const
{
    // Only an explicit Denied makes this false.
    return MediaPermissions::shared()->microphone() != MediaPermissions::Permission::Denied;
}

double EMCDDeviceManager::emPeekRecorderVoiceMeter() const
{
    return EMAudioRecorderUtil::sharedInstance()->peekMeter();
}

// --- Proximity sensor

bool EMCDDeviceManager::isProximitySensorEnabled() const
{
    // Always false on a device whose probe found no sensor.
    return m_supportsProximity && ProximitySensor::shared()->isMonitoringEnabled();
}

bool EMCDDeviceManager::enableProximitySensor()
{
    if (!m_supportsProximity)
        return false;
    ProximitySensor::shared()->setMonitoringEnabled(true);
    return true;
}

bool EMCDDeviceManager::disableProximitySensor()
{
    if (!m_supportsProximity)
        return false;
    ProximitySensor::shared()->setMonitoringEnabled(false);
    // Closeness is cleared because no more sensor changes are reported once monitoring is off.
    m_closeToUser = false;
    return true;
}

// --- New-message remind

quint32 EMCDDeviceManager::playNewMessageSound()
{
    SystemSound::shared()->playNewMessageSound();
    // Ids count up by one per call and start at 1; the sound call itself returns nothing.
    return ++m_lastSoundId;
}

void EMCDDeviceManager::playVibration()
{
    SystemSound::shared()->playVibration();
}
