#pragma once

#include <QList>
#include <QObject>

// The device's short alerts: the new-message sound, the scanner's sound and one vibration. Each play is counted,
// so what the member heard and felt can be read back. A desktop beeps for the sound and has
// nothing to vibrate.
class SystemSound : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    static SystemSound *shared();

    void playNewMessageSound();
    // A code was read.
    void playScannerSound();
    void playVibration();
    // The system sound navigation plays before a manoeuvre.
    static constexpr int kManoeuvreTone = 1009;

    // One of the system's numbered sounds.
    void playSystemSound(int soundId);

    QList<int> systemSoundIds() const { return m_soundIds; }

    int newMessageSoundCount() const { return m_sounds; }
    int scannerSoundCount() const { return m_scannerSounds; }
    int vibrationCount() const { return m_vibrations; }

Q_SIGNALS:
    void played();

private:
    int m_sounds = 0;
    int m_scannerSounds = 0;
    int m_vibrations = 0;
    QList<int> m_soundIds;
};
