/*
 * Runs the camera lifecycle shared by every device subclass: start() checks the camera permission,
 * enters Starting and calls openDevice(), and the subclass later reports Running, Failed or
 * Unavailable through setState(). setState() clears the torch and recording flags whenever the
 * camera leaves Running, so stop() and a device failure end alike. Frames come in through
 * deliverFrame() on any thread and wait in a mutex-guarded slot. flushFrame() then takes them once
 * per event-loop turn on this object's thread, applies the digital zoom crop and emits
 * frameCaptured.
 */
#include "platform/camera/CameraSource.h"

#include "platform/kits/MediaPermissions.h"

#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>

#include <algorithm>
#include <cmath>
#include <utility>

// deliverFrame() and flushFrame() both use this from different threads, so each access takes the
// mutex; queued records that a flushFrame() call is already posted.
struct CameraSource::Pending {
    QMutex mutex;
    QImage frame;
    bool queued = false;
};

CameraSource::CameraSource(QObject *parent)
    : QObject(parent)
    , m_pending(std::make_unique<Pending>())
{
}

CameraSource::~CameraSource() = default;

void CameraSource::start()
{
    if (m_state == State::Starting || m_state == State::Running)
        return;
    if (MediaPermissions::shared()->camera() == MediaPermissions::Permission::Denied) {
        setState(State::Denied);
        return;
    }
    setState(State::Starting);
    openDevice();
}

void CameraSource::stop()
{
    if (m_state == State::Stopped)
        return;
    // Read before cleanup because only Starting and Running have an open device; Denied,
    // Unavailable and Failed never reach closeDevice().
    const bool open = m_state == State::Starting || m_state == State::Running;
    if (m_recording) {
        // Cleared before endRecording(true), so neither finishRecording() nor setState() emits
        // recordingFinished for the abandoned movie.
        m_recording = false;
        endRecording(true);
    }
    if (m_torchOn)
        setTorchOn(false);
    if (open)
        closeDevice();
    {
        QMutexLocker lock(&m_pending->mutex);
        // A flush already posted finds a null frame and emits nothing.
        m_pending->frame = QImage();
    }
    setState(State::Stopped);
}

bool CameraSource::startRecording(const QString &path)
{
    if (m_recording || path.isEmpty() || !canRecordMovies())
        return false;
    m_recording = beginRecording(path);
    return m_recording;
}

void CameraSource::stopRecording()
{
    if (m_recording)
        endRecording(false);
}

void CameraSource::finishRecording(const QString &path, const QString &error)
{
    if (!m_recording)
        return;
    m_recording = false;
    Q_EMIT recordingFinished(path, error);
}

bool CameraSource::hasTorch() const
{
    return m_state == State::Running && deviceHasTorch();
}

void CameraSource::setTorchOn(bool on)
{
    if (on == m_torchOn || (on && !hasTorch()))
        return;
    m_torchOn = on;
    applyTorch(on);
    Q_EMIT torchChanged(on);
}

qreal CameraSource::maximumZoom() const
{
    return isZoomDigital() ? digitalMaximumZoom : deviceMaximumZoom();
}

bool CameraSource::isZoomDigital() const
{
    return deviceMaximumZoom() <= 1.0;
}

void CameraSource::setZoom(qreal factor)
{
    // NaN or infinity resets to 1, and finite values are clamped: 20 on a digital-zoom camera
    // becomes 16.
    factor = std::isfinite(factor) ? std::clamp(factor, 1.0, maximumZoom()) : 1.0;
    if (qFuzzyCompare(factor, m_zoom))
        return;
    m_zoom = factor;
    if (!isZoomDigital())
        applyZoom(factor);
    Q_EMIT zoomChanged(factor);
}

QImage CameraSource::cropForZoom(const QImage &frame, qreal factor)
{
    if (frame.isNull() || factor <= 1.0)
        return frame;
    // For 1280x720 at factor 2 this crops 640x360 starting at (320, 180); the max(1, ...) keeps a
    // huge factor from giving an empty size.
    const int width = std::max(1, int(frame.width() / factor));
    const int height = std::max(1, int(frame.height() / factor));
    return frame.copy((frame.width() - width) / 2, (frame.height() - height) / 2, width, height);
}

void CameraSource::setState(State state, const QString &error)
{
    // The error is kept only for Failed and is cleared on every other call, even when the state
    // does not change.
    m_error = state == State::Failed ? error : QString();
    if (state != State::Running && m_torchOn) {
        m_torchOn = false;
        Q_EMIT torchChanged(false);
    }
    if (state == m_state)
        return;
    m_state = state;
    // A camera that fails ends its movie with it.
    if (state != State::Running && m_recording) {
        m_recording = false;
        Q_EMIT recordingFinished(QString(), error.isEmpty() ? tr("The camera stopped.") : error);
    }
    Q_EMIT stateChanged(state);
}

void CameraSource::deliverFrame(const QImage &frame)
{
    if (frame.isNull())
        return;
    QMutexLocker lock(&m_pending->mutex);
    m_pending->frame = frame;
    // A flush is already posted and will take this newer frame, so older frames are replaced
    // rather than queued.
    if (m_pending->queued)
        return;
    m_pending->queued = true;
    QMetaObject::invokeMethod(this, &CameraSource::flushFrame, Qt::QueuedConnection);
}

void CameraSource::flushFrame()
{
    QImage frame;
    {
        QMutexLocker lock(&m_pending->mutex);
        // The frame is taken and queued is cleared under one lock, so a frame arriving afterwards
        // posts a fresh flush.
        frame = std::exchange(m_pending->frame, QImage());
        m_pending->queued = false;
    }
    // Frames that land after stop(), or while still Starting, are dropped here.
    if (frame.isNull() || m_state != State::Running)
        return;
    m_lastFrame = isZoomDigital() ? cropForZoom(frame, m_zoom) : frame;
    Q_EMIT frameCaptured(m_lastFrame);
}
