#include "platform/camera/QtCameraSource.h"

#include <QCamera>
#include <QCameraDevice>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QVideoFrame>
#include <QVideoSink>

QtCameraSource::~QtCameraSource()
{
    closeDevice();
}

bool QtCameraSource::hasCamera()
{
    return !QMediaDevices::videoInputs().isEmpty();
}

void QtCameraSource::openDevice()
{
    const QCameraDevice device = QMediaDevices::defaultVideoInput();
    if (device.isNull()) {
        setState(State::Unavailable);
        return;
    }
    m_camera = new QCamera(device, this);
    m_session = new QMediaCaptureSession(this);
    m_sink = new QVideoSink(this);
    m_session->setCamera(m_camera);
    m_session->setVideoSink(m_sink);
    connect(m_camera, &QCamera::activeChanged, this, [this](bool active) {
        if (active)
            setState(State::Running);
        else if (state() == State::Running)
            setState(State::Failed, tr("The camera stopped."));
    });
    connect(m_camera, &QCamera::errorOccurred, this, [this](QCamera::Error error, const QString &text) {
        if (error == QCamera::NoError)
            return;
        closeDevice();
        setState(State::Failed, text);
    });
    // The sink may report from the capture thread: the image is made there and handed over.
    connect(m_sink, &QVideoSink::videoFrameChanged, this,
            [this](const QVideoFrame &frame) { deliverFrame(frame.toImage()); }, Qt::DirectConnection);
    m_camera->start();
}

void QtCameraSource::closeDevice()
{
    if (!m_camera)
        return;
    m_camera->disconnect(this);
    m_sink->disconnect(this);
    m_camera->stop();
    m_session->setVideoSink(nullptr);
    m_session->setCamera(nullptr);
    delete m_session;
    delete m_sink;
    delete m_camera;
    m_session = nullptr;
    m_sink = nullptr;
    m_camera = nullptr;
}

bool QtCameraSource::deviceHasTorch() const
{
    return m_camera && m_camera->isTorchModeSupported(QCamera::TorchOn);
}

void QtCameraSource::applyTorch(bool on)
{
    if (m_camera)
        m_camera->setTorchMode(on ? QCamera::TorchOn : QCamera::TorchOff);
}

qreal QtCameraSource::deviceMaximumZoom() const
{
    return m_camera ? qreal(m_camera->maximumZoomFactor()) : 1.0;
}

void QtCameraSource::applyZoom(qreal factor)
{
    if (m_camera)
        m_camera->setZoomFactor(float(factor));
}
