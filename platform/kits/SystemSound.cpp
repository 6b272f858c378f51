#include "platform/kits/SystemSound.h"

#include "platform/foundation/SharedInstance.h"

#include <QApplication>

SystemSound *SystemSound::shared()
{
    return SharedInstance<SystemSound>::holder().get();
}

void SystemSound::playNewMessageSound()
{
    ++m_sounds;
    if (qobject_cast<QApplication *>(QCoreApplication::instance()))
        QApplication::beep();
    Q_EMIT played();
}

void SystemSound::playScannerSound()
{
    ++m_scannerSounds;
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
