#pragma once

#include "platform/camera/CameraSource.h"

// A camera that tests drive: it shows what they push. It opens at once unless told to wait,
// and can be made missing, failing, or given a torch and an optical zoom. It records movies:
// the frames pushed while it records become a Motion JPEG AVI at the path asked for.
class FakeCameraSource : public CameraSource {
    Q_OBJECT
public:
    using CameraSource::CameraSource;

    // What the next start finds; by default a camera without torch or zoom that runs at once.
    void setAvailable(bool available) { m_available = available; }
    void setFailure(const QString &error) { m_failure = error; }
    void setOpensImmediately(bool immediately) { m_immediately = immediately; }
    void setTorchAvailable(bool available) { m_torch = available; }
    void setOpticalMaximumZoom(qreal factor) { m_opticalMaximum = factor; }
    void setCanRecord(bool can) { m_canRecord = can; }

    // Completes a start that waits (setOpensImmediately(false)).
    void finishOpening();
    // A frame from the sensor; ignored unless the camera runs. Delivered on the next turn of
    // the event loop, as a device's frames are.
    void pushFrame(const QImage &frame);

    int openCount() const { return m_opens; }
    int closeCount() const { return m_closes; }
    bool isDeviceTorchOn() const { return m_deviceTorch; }
    qreal opticalZoom() const { return m_opticalZoom; }

protected:
    void openDevice() override;
    void closeDevice() override;
    bool deviceHasTorch() const override { return m_torch; }
    void applyTorch(bool on) override { m_deviceTorch = on; }
    qreal deviceMaximumZoom() const override { return m_opticalMaximum; }
    void applyZoom(qreal factor) override { m_opticalZoom = factor; }
    bool deviceCanRecord() const override { return m_canRecord; }
    bool beginRecording(const QString &path) override;
    void endRecording(bool abandon) override;

private:
    bool m_available = true;
    QString m_failure;
    bool m_immediately = true;
    bool m_torch = false;
    qreal m_opticalMaximum = 1.0;
    bool m_deviceTorch = false;
    qreal m_opticalZoom = 1.0;
    int m_opens = 0;
    int m_closes = 0;
    bool m_canRecord = true;
    QString m_moviePath;
    QList<QImage> m_movieFrames;
};
