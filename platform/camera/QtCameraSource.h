#pragma once

#include "platform/camera/CameraSource.h"

#include <QPointer>

class QAudioInput;
class QCamera;
class QMediaCaptureSession;
class QMediaRecorder;
class QVideoSink;

// The device's default camera through QtMultimedia. Frames come from a video sink and are
// turned into images on the thread that produced them; movies are recorded by a media recorder
// on the same capture session, with the default microphone's sound where it may be used.
class QtCameraSource : public CameraSource {
    Q_OBJECT
public:
    using CameraSource::CameraSource;
    ~QtCameraSource() override;

    static bool hasCamera();

protected:
    void openDevice() override;
    void closeDevice() override;
    bool deviceHasTorch() const override;
    void applyTorch(bool on) override;
    qreal deviceMaximumZoom() const override;
    void applyZoom(qreal factor) override;
    bool deviceCanRecord() const override { return m_session != nullptr; }
    bool beginRecording(const QString &path) override;
    void endRecording(bool abandon) override;

private:
    void dropRecorder();

    QCamera *m_camera = nullptr;
    QMediaCaptureSession *m_session = nullptr;
    QVideoSink *m_sink = nullptr;
    QMediaRecorder *m_recorder = nullptr;
    QAudioInput *m_audioInput = nullptr;
};
