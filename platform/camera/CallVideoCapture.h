#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QThreadPool>

#include <atomic>

class CameraSource;
class QCamera;
class QMediaCaptureSession;
class QVideoFrame;
class QVideoSink;

// The member's own camera during a video call: the front camera (else the default one; desktop
// cameras report no position) at the size nearest 352 x 288 and at most 15 frames a second.
// Every frame shows in the preview sink; while the call is accepted, frames are turned into
// clockwise I420 on one worker, a frame arriving while the worker is busy being dropped, and
// handed over on the main thread.
class CallVideoCapture : public QObject {
    Q_OBJECT
public:
    static constexpr int kPreferredWidth = 352;
    static constexpr int kPreferredHeight = 288;
    static constexpr int kMaximumFrameRate = 15;

    explicit CallVideoCapture(QObject *parent = nullptr);
    ~CallVideoCapture() override;

    // Opens the camera; false with the reason when there is none or it cannot be opened.
    bool start(QString *error);
    // Closes the camera and waits for the worker; no frame is handed over afterwards.
    void stop();
    bool isStarted() const { return m_started; }

    // Where the camera's frames arrive, from any thread; a preview watches it. A test's frame
    // source sets its frames here.
    QVideoSink *videoSink() const { return m_sink; }

    // Frames are handed over only while set; read by the worker.
    void setAccepted(bool accepted) { m_accepted.store(accepted); }
    bool isAccepted() const { return m_accepted.load(); }

Q_SIGNALS:
    // One turned frame, `width` and `height` as captured (unturned).
    void frameConverted(const QByteArray &i420, int width, int height);

private:
    void submitFrame(const QVideoFrame &frame);
    bool openDevice(QString *error);

    QVideoSink *m_sink;
    QPointer<QCamera> m_camera;
    QPointer<QMediaCaptureSession> m_session;
    QPointer<CameraSource> m_standIn;
    QThreadPool m_worker;
    std::atomic<bool> m_accepted = false;
    std::atomic<bool> m_busy = false;
    std::atomic<qint64> m_lastFrameMs = 0;
    bool m_started = false;
    // Worker only.
    QByteArray m_planar;
    QByteArray m_rotated;
};
