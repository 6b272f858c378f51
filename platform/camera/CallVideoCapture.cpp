/*
 * Opens the front camera (else the default one, or a test's camera source) at the format nearest
 * 352 x 288 that can run at 15 frames a second, and hands each frame reaching the sink to
 * submitFrame on whatever thread delivers it. While accepted, real-camera frames are thinned to 15
 * a second, converted on a single-thread pool into I420 and emitted on this object's thread. Stop
 * clears the pool and waits for it, so no conversion outlives the camera.
 */
#include "platform/camera/CallVideoCapture.h"

#include "platform/camera/CameraDevices.h"
#include "platform/camera/CameraSource.h"
#include "platform/camera/I420Converter.h"
#include "platform/kits/MediaPermissions.h"

#include <QCamera>
#include <QCameraDevice>
#include <QDateTime>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QVideoFrame>
#include <QVideoSink>

#include <cstdlib>

namespace {
QCameraDevice frontOrDefault()
{
    for (const QCameraDevice &device : QMediaDevices::videoInputs()) {
        if (device.position() == QCameraDevice::FrontFace)
            return device;
    }
    // A null device when the system has none, which openDevice turns into an error.
    return QMediaDevices::defaultVideoInput();
}

// The format nearest 352 x 288 that can run at 15 frames a second or slower.
QCameraFormat preferredFormat(const QCameraDevice &device)
{
    QCameraFormat best;
    // -1 means no candidate yet, so the first format passing the rate check is taken whatever its
    // distance.
    qint64 bestDistance = -1;
    for (const QCameraFormat &format : device.videoFormats()) {
        // A format whose slowest rate is still above 15 would deliver more frames than a call
        // needs, so it is skipped.
        if (format.minFrameRate() > CallVideoCapture::kMaximumFrameRate)
            continue;
        const QSize size = format.resolution();
        // Pixel counts are compared, not sides: 320 x 240 (76,800) lies 24,576 from 101,376, while
        // 640 x 480 (307,200) lies 205,824 away. The products are taken in 64 bits.
        const qint64 distance = std::llabs(qint64(size.width()) * size.height()
                                           - qint64(CallVideoCapture::kPreferredWidth) * CallVideoCapture::kPreferredHeight);
        if (bestDistance < 0 || distance < bestDistance) {
            best = format;
            bestDistance = distance;
        }
    }
    // A null format when the device lists none or every minimum rate exceeds 15; the caller then
    // leaves the camera's own format.
    return best;
}
} // namespace

CallVideoCapture::CallVideoCapture(QObject *parent)
    : QObject(parent)
    , m_sink(new QVideoSink(this))
{
    // One thread, so conversions never overlap and m_planar and m_rotated have one user at a time.
    m_worker.setMaxThreadCount(1);
    // Direct connection: submitFrame runs on the sink's delivering thread, which is why the state
    // it reads is atomic.
    connect(m_sink, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame &frame) { submitFrame(frame); },
            Qt::DirectConnection);
}

CallVideoCapture::~CallVideoCapture()
{
    stop();
}

bool CallVideoCapture::start(QString *error)
{
    // A second start leaves the open camera as it is.
    if (m_started)
        return true;
    if (!openDevice(error))
        return false;
    m_started = true;
    return true;
}

bool CallVideoCapture::openDevice(QString *error)
{
    if (MediaPermissions::shared()->camera() == MediaPermissions::Permission::Denied) {
        *error = tr("The camera may not be used.");
        return false;
    }
    if (CameraDevices::shared()->isReplaced()) {
        // A test's camera: its frames are set on the sink.
        m_standIn = CameraDevices::shared()->makeSource(this);
        m_standIn->start();
        const CameraSource::State state = m_standIn->state();
        // Starting counts as success, since the test's source may come up later.
        if (state == CameraSource::State::Running || state == CameraSource::State::Starting)
            return true;
        *error = m_standIn->errorString().isEmpty() ? tr("No camera on this device.") : m_standIn->errorString();
        // Deleting through the QPointer nulls m_standIn, so a later stop finds nothing to stop.
        delete m_standIn.data();
        return false;
    }
    const QCameraDevice device = frontOrDefault();
    if (device.isNull()) {
        *error = tr("No camera on this device.");
        return false;
    }
    m_camera = new QCamera(device, this);
    if (const QCameraFormat format = preferredFormat(device); !format.isNull())
        m_camera->setCameraFormat(format);
    m_session = new QMediaCaptureSession(this);
    m_session->setCamera(m_camera);
    m_session->setVideoSink(m_sink);
    m_camera->start();
    // An error already reported once start returns fails the call; stop removes the session and
    // camera just made.
    if (m_camera->error() != QCamera::NoError) {
        *error = m_camera->errorString();
        stop();
        return false;
    }
    return true;
}

void CallVideoCapture::stop()
{
    // Cleared first so a frame already queued or being converted is not emitted after stop.
    m_accepted.store(false);
    m_started = false;
    if (m_camera) {
        m_camera->stop();
        // The session lets go of the sink and camera before it is deleted; m_sink itself stays for
        // a later start.
        m_session->setVideoSink(nullptr);
        m_session->setCamera(nullptr);
        delete m_session.data();
        delete m_camera.data();
    }
    if (m_standIn) {
        m_standIn->stop();
        delete m_standIn.data();
    }
    // Drops queued tasks and waits for a running one, so the buffers are idle once stop returns.
    m_worker.clear();
    m_worker.waitForDone();
}

void CallVideoCapture::submitFrame(const QVideoFrame &frame)
{
    if (!m_accepted.load())
        return;
    if (m_camera) {
        // The device may run faster than a call needs.
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        // 1000 / 15 is 66 in integer division: a frame less than 66 ms after the last kept one is
        // dropped. A test's frames skip this check.
        if (now - m_lastFrameMs.load() < 1000 / kMaximumFrameRate)
            return;
        m_lastFrameMs.store(now);
    }
    // A frame that comes while the last one is still being turned is late: dropped.
    if (m_busy.exchange(true))
        return;
    // The exchange above lets only a frame arriving while idle start a task; the task clears the
    // flag even when conversion fails.
    m_worker.start([this, frame] {
        int width = 0;
        int height = 0;
        if (m_accepted.load() && I420Converter::convert(frame, m_planar, m_rotated, width, height)) {
            QMetaObject::invokeMethod(
                this,
                [this, bytes = m_rotated, width, height] {
                    // Checked again on the main thread, as acceptance may be withdrawn between
                    // queueing and delivery.
                    if (m_accepted.load())
                        Q_EMIT frameConverted(bytes, width, height);
                },
                Qt::QueuedConnection);
        }
        m_busy.store(false);
    });
}
