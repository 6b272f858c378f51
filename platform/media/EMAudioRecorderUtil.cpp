/*
 * Records microphone samples into a WAV file. The start writes a placeholder header and connects
 * the input's samplesReady to append(), which writes whole 16-bit samples and tracks the peak for
 * peekMeter(). A stop halts the input at once but queues close(), which rewrites the header with
 * the real size. A stop generation counter lets a later stop or a cancel void a queued close.
 * m_input stays set until close(), so isRecording() holds and new starts are refused meanwhile.
 */
#include "platform/media/EMAudioRecorderUtil.h"

#include "platform/foundation/SharedInstance.h"
#include "platform/media/AudioBackend.h"
#include "platform/media/AudioInput.h"
#include "platform/media/EMVoiceConverter.h"

#include <QFileInfo>
#include <QtEndian>

#include <cstdlib>

EMAudioRecorderUtil::~EMAudioRecorderUtil()
{
    close();
}

EMAudioRecorderUtil *EMAudioRecorderUtil::sharedInstance()
{
    return SharedInstance<EMAudioRecorderUtil>::holder().get();
}

std::optional<VoiceError> EMAudioRecorderUtil::asyncStartRecordingWithPreparePath(const QString &path)
{
    const QFileInfo info(path);
    // Example: "/tmp/note.amr" and "/tmp/note" both give "/tmp/note.wav".
    const QString wavPath = info.path() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".wav");
    const auto initFailed = VoiceError::make(VoiceError::InitFailed, "error.initRecorderFail");
    // Checked before the file name changes, so a refused start leaves the current recording's path
    // alone.
    if (isRecording())
        return initFailed;
    m_file.setFileName(wavPath);
    // The header is written again with the final size at the stop.
    if (!m_file.open(QIODevice::WriteOnly) || m_file.write(EMVoiceConverter::wavHeader(0)) != 48) {
        m_file.close();
        return initFailed;
    }
    m_input = AudioBackend::shared()->createInput(this);
    if (!m_input || !m_input->start()) {
        delete m_input;
        m_input = nullptr;
        m_file.close();
        return initFailed;
    }
    m_dataBytes = 0;
    m_writeFailed = false;
    m_peak = 0;
    connect(m_input, &AudioInput::samplesReady, this, &EMAudioRecorderUtil::append);
    return std::nullopt;
}

void EMAudioRecorderUtil::append(const QByteArray &pcm)
{
    // Rounds down to whole samples: 321 bytes give 320, and the odd trailing byte is dropped.
    const qsizetype whole = pcm.size() & ~qsizetype(1);
    for (qsizetype i = 0; i < whole; i += 2)
        m_peak = qMax(m_peak, std::abs(int(qFromLittleEndian<qint16>(pcm.constData() + i))));
    // The peak is still tracked after a write failure, and once the data would pass what the
    // header's 32-bit size field can hold.
    if (m_writeFailed || m_dataBytes + whole > 0xFFFFFFFFLL - 40)
        return;
    if (m_file.write(pcm.constData(), whole) != whole)
        m_writeFailed = true;
    else
        m_dataBytes += whole;
}

double EMAudioRecorderUtil::peekMeter()
{
    if (!isRecording())
        return 0;
    const int peak = m_peak;
    // Reading resets the peak, so each read covers only the samples since the previous read; a
    // sample of -32768 gives 1.0.
    m_peak = 0;
    return peak / 32768.0;
}

bool EMAudioRecorderUtil::close()
{
    if (!m_input)
        return false;
    m_input->stop();
    m_input->disconnect(this);
    m_input->deleteLater();
    m_input = nullptr;
    // The header is rewritten only when every sample write succeeded; otherwise the answer is
    // false and the file keeps its zero-size header.
    const bool written = !m_writeFailed && m_file.seek(0)
        && m_file.write(EMVoiceConverter::wavHeader(quint32(m_dataBytes))) == 48 && m_file.flush();
    m_file.close();
    return written;
}

void EMAudioRecorderUtil::asyncStopRecordingWithCompletion(QObject *context,
                                                           std::function<void(const QString &)> completion)
{
    if (!isRecording())
        return;
    m_input->stop();
    m_input->disconnect(this);
    // The recorder stays open until the end is reported, as a platform recorder's stop is.
    QPointer<QObject> guard(context);
    // Each stop or cancel raises the counter, so only the queued close of the latest stop runs.
    const quint64 stop = ++m_stopGeneration;
    QMetaObject::invokeMethod(
        this,
        [this, stop, guard, hasContext = context != nullptr, completion = std::move(completion)] {
            // A later stop or a cancel took this recording over.
            if (stop != m_stopGeneration)
                return;
            const QString path = m_file.fileName();
            const bool written = close();
            if (completion && (!hasContext || guard))
                completion(written ? path : QString());
        },
        Qt::QueuedConnection);
}

void EMAudioRecorderUtil::cancelCurrentRecording()
{
    // Raised first, so a stop still queued finds itself taken over and does nothing.
    ++m_stopGeneration;
    if (!m_input && !m_file.isOpen())
        return;
    const QString path = m_file.fileName();
    close();
    // Removed after close() so the file is no longer open when it goes.
    QFile::remove(path);
}
