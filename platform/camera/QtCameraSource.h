#pragma once

#include "platform/camera/CameraSource.h"

#include <QPointer>

class QCamera;
class QMediaCaptureSession;
class QVideoSink;

// The device's default camera through QtMultimedia. Frames come from a video sink and are
// turned into images on the thread that produced them.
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

private:
    QCamera *m_camera = nullptr;
    QMediaCaptureSession *m_session = nullptr;
    QVideoSink *m_sink = nullptr;
};
