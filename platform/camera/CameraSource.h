#pragma once

#include <QImage>
#include <QObject>
#include <QString>

#include <memory>

// One camera's picture as a stream of frames, with its torch and zoom, and movies where the
// device can record them. Screens that capture (the QR scanner, the call screen's video, the
// picker's camera) start it when they show and stop it when they go.
// Starting asks MediaPermissions first: a refused camera is never opened. Subclasses open the
// device; this class keeps the state, the torch and the zoom, and applies a digital zoom (a
// centred crop of every frame) where the device has no zoom of its own, so the preview and
// whoever reads the frames see the same picture.
class CameraSource : public QObject {
    Q_OBJECT
public:
    enum class State {
        Stopped,
        Starting,     // the device is opening; no frame yet
        Running,      // frames arrive
        Denied,       // the member refused the camera
        Unavailable,  // no camera on this device
        Failed,       // the camera failed to open or stopped by itself
    };
    Q_ENUM(State)

    // The crop limit of the digital zoom, a phone's usual scale-and-crop limit.
    static constexpr qreal digitalMaximumZoom = 16.0;

    explicit CameraSource(QObject *parent = nullptr);
    ~CameraSource() override;

    void start();
    void stop();
    State state() const { return m_state; }
    bool isRunning() const { return m_state == State::Running; }
    // Why the camera failed; empty otherwise.
    QString errorString() const { return m_error; }

    bool hasTorch() const;
    bool isTorchOn() const { return m_torchOn; }
    // Nothing without a torch; the torch goes off when the camera stops.
    void setTorchOn(bool on);

    // 1 (no zoom) up to maximumZoom(); values outside are clamped.
    qreal zoom() const { return m_zoom; }
    qreal maximumZoom() const;
    bool isZoomDigital() const;
    void setZoom(qreal factor);

    // The last frame delivered (zoom applied); null before the first.
    QImage lastFrame() const { return m_lastFrame; }

    // A centred crop of `frame` to 1/factor of its size, the digital zoom.
    static QImage cropForZoom(const QImage &frame, qreal factor);

    // Movies: while the camera runs, what it captures (and the microphone, where there is one)
    // recorded into a file. Stopping the camera abandons a movie being recorded.
    bool canRecordMovies() const { return isRunning() && deviceCanRecord(); }
    // Starts a movie into `path`; false when none can be recorded now.
    bool startRecording(const QString &path);
    // Ends the movie; recordingFinished follows.
    void stopRecording();
    bool isRecording() const { return m_recording; }

Q_SIGNALS:
    void stateChanged(CameraSource::State state);
    // On the thread of this object, at most one per turn of the event loop.
    void frameCaptured(const QImage &frame);
    void torchChanged(bool on);
    void zoomChanged(qreal factor);
    // A movie ended: the file written (its name may differ from the one asked for), or an empty
    // path and why. Once per successful startRecording(), never for an abandoned one.
    void recordingFinished(const QString &path, const QString &error);

protected:
    // Opens the device and reports through setState()/deliverFrame(): Running once it runs,
    // Unavailable or Failed when it cannot. Called in state Starting.
    virtual void openDevice() = 0;
    virtual void closeDevice() = 0;
    virtual bool deviceHasTorch() const { return false; }
    virtual void applyTorch(bool on) { Q_UNUSED(on) }
    // 1 when the device cannot zoom itself.
    virtual qreal deviceMaximumZoom() const { return 1.0; }
    virtual void applyZoom(qreal factor) { Q_UNUSED(factor) }
    virtual bool deviceCanRecord() const { return false; }
    // Starts the device's movie; false when it cannot.
    virtual bool beginRecording(const QString &path) { Q_UNUSED(path) return false; }
    // Ends it; the device reports through finishRecording(), later. `abandon`: nothing is reported.
    virtual void endRecording(bool abandon) { Q_UNUSED(abandon) }
    // The device's report of a movie's end.
    void finishRecording(const QString &path, const QString &error);

    void setState(State state, const QString &error = QString());
    // A frame from the device, from any thread. Frames that arrive while one is still queued
    // replace it, so a busy UI thread drops frames instead of piling them up.
    void deliverFrame(const QImage &frame);

private:
    void flushFrame();

    State m_state = State::Stopped;
    QString m_error;
    bool m_torchOn = false;
    bool m_recording = false;
    qreal m_zoom = 1.0;
    QImage m_lastFrame;
    struct Pending;
    std::unique_ptr<Pending> m_pending;
};
