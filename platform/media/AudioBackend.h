#pragma once

#include <QObject>
#include <QString>

class AudioInput;
class AudioOutput;

// Where voice notes are recorded from and played to. On a machine with sound devices that is
// the default microphone and output (Qt Multimedia); otherwise there is none, and recording
// and playing fail as on a phone whose audio cannot start. Stand-ins replace both: a WAV
// file fed as the microphone and a silent output on the scheduler's clock, for tests and for
// trial runs ("voiceInputFile" setting: that file is the microphone and the output is silent).
class AudioBackend : public QObject {
    Q_OBJECT
public:
    explicit AudioBackend(QObject *parent = nullptr);

    static AudioBackend *shared();

    // Qt Multimedia reads QT_MEDIA_BACKEND once, at the first camera list, camera, player,
    // recorder or video sink, and keeps that backend for the whole process; left unset it takes
    // GStreamer, which crashes where its plugins are missing. The FFmpeg one serves the camera,
    // movies and recording alike (sound devices and effects are PulseAudio's under either), so
    // it is chosen unless the member named one. Called from main before any thread: another
    // thread's getenv may read the environment as it changes.
    static void chooseMediaBackend();
    // True when sound can be heard: a real output device, not a stand-in. Players of other
    // media (movies, alert sounds) open audio only then.
    bool hasSoundOutput();

    // nullptr when there is no microphone; owned by `parent`.
    AudioInput *createInput(QObject *parent);
    // nullptr when there is no sound output; owned by `parent`.
    AudioOutput *createOutput(QObject *parent);

    // Records from `inputWav` (none when empty) and plays silently.
    void useStandIns(const QString &inputWav);
    // Neither microphone nor output.
    void useNoDevices();

private:
    enum class Mode { Devices, StandIns, None };
    Mode m_mode = Mode::Devices;
    QString m_inputWav;
};
