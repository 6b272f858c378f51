#pragma once

#include <QList>
#include <QObject>
#include <QUrl>

#include <functional>

class QSoundEffect;

// The device's short alerts: the new-message sound, the scanner's sound, the numbered system
// sounds and one vibration. Each play is counted, so what the member heard and felt can be read
// back. The new-message sound is the app's own "in" sound, played only where a sound output
// exists; a desktop beeps for the others and has nothing to vibrate.
class SystemSound : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    static SystemSound *shared();
    // The new-message sound among the app's resources.
    static QUrl newMessageSoundSource() { return QUrl(QStringLiteral("qrc:/resources/sounds/in.wav")); }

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

    // What plays a sound file: by default a sound effect on the default output, and nothing
    // where there is none. Tests put a fake here to hear what would play.
    using Player = std::function<void(const QUrl &)>;
    void setPlayer(Player player) { m_player = std::move(player); }

Q_SIGNALS:
    void played();

private:
    void playThroughDevice(const QUrl &source);

    Player m_player;
    QSoundEffect *m_effect = nullptr;
    int m_sounds = 0;
    int m_scannerSounds = 0;
    int m_vibrations = 0;
    QList<int> m_soundIds;
};
