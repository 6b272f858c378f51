/*
 * Plays the device side of CameraSource for tests. openDevice() settles the state from the
 * configured availability, failure and timing. Pushed frames go through the base frame path, and a
 * finished movie is the pushed frames encoded by MotionJpegAvi and reported on a later event-loop
 * turn.
 */
#include "platform/camera/FakeCameraSource.h"

#include "platform/media/MotionJpegAvi.h"

#include <QMetaObject>
#include <QSaveFile>

void FakeCameraSource::openDevice()
{
    ++m_opens;
    // Missing wins over failure, and failure over an immediate start; with none of these the state
    // stays Starting until finishOpening().
    if (!m_available) {
        setState(State::Unavailable);
    } else if (!m_failure.isEmpty()) {
        setState(State::Failed, m_failure);
    } else if (m_immediately) {
        setState(State::Running);
    }
}

void FakeCameraSource::closeDevice()
{
    ++m_closes;
}

void FakeCameraSource::finishOpening()
{
    if (state() == State::Starting)
        setState(State::Running);
}

void FakeCameraSource::pushFrame(const QImage &frame)
{
    // Only frames pushed while recording and running become movie frames.
    if (isRecording() && isRunning() && !frame.isNull())
        m_movieFrames.append(frame);
    deliverFrame(frame);
}

bool FakeCameraSource::beginRecording(const QString &path)
{
    m_moviePath = path;
    m_movieFrames.clear();
    return true;
}

void FakeCameraSource::endRecording(bool abandon)
{
    QList<QImage> frames = std::exchange(m_movieFrames, {});
    // An abandoned movie's frames are discarded, and nothing is written or reported.
    if (abandon)
        return;
    // A movie with no pushed frames still gets the last shown frame, if there is one.
    if (frames.isEmpty() && !lastFrame().isNull())
        frames.append(lastFrame());
    const QByteArray movie = MotionJpegAvi::encode(frames, 10);
    QSaveFile file(m_moviePath);
    // False when encoding yields nothing or when open, the full write or commit fails; an
    // uncommitted QSaveFile leaves the target unchanged.
    const bool written = !movie.isEmpty() && file.open(QIODevice::WriteOnly) && file.write(movie) == movie.size()
        && file.commit();
    // As a device's recorder does, the end is reported later.
    QMetaObject::invokeMethod(
        this,
        [this, written, path = m_moviePath] {
            finishRecording(written ? path : QString(), written ? QString() : QStringLiteral("nothing was recorded"));
        },
        Qt::QueuedConnection);
}
