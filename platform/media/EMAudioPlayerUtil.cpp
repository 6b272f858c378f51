/*
 * Plays one file at a time. Each play first stops the current one and drops its completion, then
 * creates an output from the AudioBackend and connects its finished and decodeError signals to
 * end(). Every outcome, failure or finish, goes through report(), which takes the stored
 * completion, so it is queued at most once.
 */
#include "platform/media/EMAudioPlayerUtil.h"

#include "platform/foundation/SharedInstance.h"
#include "platform/media/AudioBackend.h"
#include "platform/media/AudioOutput.h"

#include <QFile>

EMAudioPlayerUtil *EMAudioPlayerUtil::sharedInstance()
{
    return SharedInstance<EMAudioPlayerUtil>::holder().get();
}

void EMAudioPlayerUtil::asyncPlayingWithPath(const QString &path, QObject *context, Completion completion)
{
    stopCurrentPlaying();
    m_context = context;
    // Kept apart from m_context: a null context means report anyway, while a context destroyed
    // later means the report is dropped.
    m_hasContext = context != nullptr;
    m_completion = std::move(completion);
    if (!QFile::exists(path)) {
        report(VoiceError::make(VoiceError::NotFound, "error.notFound"));
        return;
    }
    m_output = AudioBackend::shared()->createOutput(this);
    if (!m_output || !m_output->play(path)) {
        delete m_output;
        m_output = nullptr;
        report(VoiceError::make(VoiceError::InitFailed, "error.initPlayerFail"));
        return;
    }
    m_path = path;
    connect(m_output, &AudioOutput::finished, this, [this] { end(std::nullopt); });
    connect(m_output, &AudioOutput::decodeError, this,
            [this] { end(VoiceError::make(VoiceError::PlayFailed, "error.palyFail")); });
}

void EMAudioPlayerUtil::end(std::optional<VoiceError> error)
{
    // Disconnected first, so a second signal from the departing output cannot run end() again.
    m_output->disconnect(this);
    m_output->deleteLater();
    m_output = nullptr;
    m_path.clear();
    report(std::move(error));
}

// Hands the stored completion its one report, later on this thread.
void EMAudioPlayerUtil::report(std::optional<VoiceError> error)
{
    // Taking the completion leaves none behind, so a later end or stop cannot report a second
    // time.
    Completion completion = std::exchange(m_completion, nullptr);
    if (!completion || (m_hasContext && !m_context))
        return;
    // Queued on the context, or on this object when there is none, so it runs after the current
    // call returns.
    QMetaObject::invokeMethod(
        m_hasContext ? m_context.data() : this,
        [completion = std::move(completion), error = std::move(error)] { completion(error); },
        Qt::QueuedConnection);
}

void EMAudioPlayerUtil::stopCurrentPlaying()
{
    m_completion = nullptr;
    if (!m_output)
        return;
    m_output->disconnect(this);
    m_output->stop();
    m_output->deleteLater();
    m_output = nullptr;
    m_path.clear();
}
