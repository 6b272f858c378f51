/*
 * Plays the app's alerts and counts each kind. The new-message sound goes to the player set by
 * tests, or else to one QSoundEffect made on first use. Scanner and numbered system sounds beep
 * only under a QApplication, and a vibration is only counted. Every call emits played(), even when
 * nothing is heard.
 */
#include "platform/kits/SystemSound.h"

#include "platform/foundation/SharedInstance.h"
#include "platform/media/AudioBackend.h"

#include <QApplication>
#include <QSoundEffect>

SystemSound *SystemSound::shared()
{
    return SharedInstance<SystemSound>::holder().get();
}

void SystemSound::playNewMessageSound()
{
    ++m_sounds;
    if (m_player)
        m_player(newMessageSoundSource());
    else
        playThroughDevice(newMessageSoundSource());
    Q_EMIT played();
}

void SystemSound::playThroughDevice(const QUrl &source)
{
    // Without an output device Qt Multimedia fails opening one, or crashes: stay silent.
    if (!AudioBackend::shared()->hasSoundOutput())
        return;
    // The effect is made once, with the source of its first call, and later calls reuse it.
    if (!m_effect) {
        m_effect = new QSoundEffect(this);
        m_effect->setSource(source);
    }
    // A sound still playing starts over rather than overlapping itself.
    m_effect->stop();
    m_effect->play();
}

void SystemSound::playScannerSound()
{
    ++m_scannerSounds;
    // beep() needs a widgets application; under any other application object the sound is only
    // counted.
    if (qobject_cast<QApplication *>(QCoreApplication::instance()))
        QApplication::beep();
    Q_EMIT played();
}

void SystemSound::playVibration()
{
    ++m_vibrations;
    Q_EMIT played();
}

void SystemSound::playSystemSound(int soundId)
{
    m_soundIds.append(soundId);
    if (qobject_cast<QApplication *>(QCoreApplication::instance()))
        QApplication::beep();
    Q_EMIT played();
}
