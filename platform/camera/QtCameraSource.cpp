/*
 * Drives the default video input through QtMultimedia. openDevice() builds the camera, capture
 * session and video sink as children of this object, and their signals feed state and frames back
 * into CameraSource. closeDevice() disconnects and deletes all of them, including any recorder
 * through dropRecorder(). It returns at once when no camera exists.
 */
#include "platform/camera/QtCameraSource.h"

#include "platform/kits/MediaPermissions.h"

#include <QAudioDevice>
#include <QAudioInput>
#include <QCamera>
#include <QCameraDevice>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QMediaFormat>
#include <QMediaRecorder>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>

QtCameraSource::~QtCameraSource()
{
    // Tears the device objects down even without a prior stop(); after a stop() it returns at
    // once.
    closeDevice();
}

bool QtCameraSource::hasCamera()
{
    return !QMediaDevices::videoInputs().isEmpty();
}

void QtCameraSource::openDevice()
{
    const QCameraDevice device = QMediaDevices::defaultVideoInput();
    // With no default camera the state becomes Unavailable and nothing is created.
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
        // Running comes only from this handler; losing activity counts as a failure only after
        // Running, so an inactive report while Starting changes nothing.
        if (active)
            setState(State::Running);
        else if (state() == State::Running)
            setState(State::Failed, tr("The camera stopped."));
    });
    connect(m_camera, &QCamera::errorOccurred, this, [this](QCamera::Error error, const QString &text) {
        if (error == QCamera::NoError)
            return;
        // The objects are gone before listeners see Failed, and stop() skips closeDevice() in that
        // state.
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
    dropRecorder();
    // Disconnected before stop() so a deliberate close does not turn activeChanged(false) into
    // Failed.
    m_camera->disconnect(this);
    m_sink->disconnect(this);
    m_camera->stop();
    // Detached from the session before deletion; the pointers are then nulled so closeDevice() and
    // the device queries see a closed camera.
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
    // Reads 1 while closed, which makes the base class treat the zoom as digital.
    return m_camera ? qreal(m_camera->maximumZoomFactor()) : 1.0;
}

void QtCameraSource::applyZoom(qreal factor)
{
    if (m_camera)
        m_camera->setZoomFactor(float(factor));
}

bool QtCameraSource::beginRecording(const QString &path)
{
    if (!m_session)
        return false;
    // The recorder and any audio input are made once per open device and reused by later movies
    // until dropRecorder() removes them.
    if (!m_recorder) {
        m_recorder = new QMediaRecorder(this);
        m_session->setRecorder(m_recorder);
        // Sound only from a microphone the member has not refused.
        if (!QMediaDevices::defaultAudioInput().isNull()
            && MediaPermissions::shared()->microphone() != MediaPermissions::Permission::Denied) {
            m_audioInput = new QAudioInput(this);
            m_session->setAudioInput(m_audioInput);
        }
        connect(m_recorder, &QMediaRecorder::recorderStateChanged, this, [this](QMediaRecorder::RecorderState state) {
            // Only a clean stop reports the file, at the recorder's actual location; errors report
            // through errorOccurred instead.
            if (state == QMediaRecorder::StoppedState && m_recorder->error() == QMediaRecorder::NoError)
                finishRecording(m_recorder->actualLocation().toLocalFile(), QString());
        });
        connect(m_recorder, &QMediaRecorder::errorOccurred, this,
                [this](QMediaRecorder::Error, const QString &text) { finishRecording(QString(), text); });
    }
    // MP4 where the platform makes it; the chat converts whatever comes for sending anyway.
    QMediaFormat format(QMediaFormat::MPEG4);
    format.setVideoCodec(QMediaFormat::VideoCodec::H264);
    format.setAudioCodec(QMediaFormat::AudioCodec::AAC);
    // An unsupported combination leaves the recorder's own default format.
    if (format.isSupported(QMediaFormat::Encode))
        m_recorder->setMediaFormat(format);
    m_recorder->setQuality(QMediaRecorder::HighQuality);
    m_recorder->setOutputLocation(QUrl::fromLocalFile(path));
    m_recorder->record();
    // An error right after record() refuses the start, so the base class does not mark a movie as
    // recording.
    return m_recorder->error() == QMediaRecorder::NoError;
}

void QtCameraSource::endRecording(bool abandon)
{
    if (!m_recorder)
        return;
    // Abandoning removes the recorder disconnected, so nothing reports; a normal end lets
    // StoppedState or an error report later.
    if (abandon)
        dropRecorder();
    else
        m_recorder->stop();
}

void QtCameraSource::dropRecorder()
{
    if (!m_recorder)
        return;
    // Disconnected before stop() so its state change reports no finished movie.
    m_recorder->disconnect(this);
    m_recorder->stop();
    m_session->setRecorder(nullptr);
    m_session->setAudioInput(nullptr);
    delete m_recorder;
    delete m_audioInput;
    m_recorder = nullptr;
    m_audioInput = nullptr;
}
