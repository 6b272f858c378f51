/*
 * Plays one sound on an endless loop through a QSoundEffect that is made on the first play and
 * reused after that. The playing flag follows play and stop even when there is no output device,
 * so callers see the state they asked for.
 */
#include "platform/media/LoopingSound.h"

#include "platform/media/AudioBackend.h"

#include <QSoundEffect>

LoopingSound::LoopingSound(const QUrl &source, QObject *parent)
    : QObject(parent)
    , m_source(source)
{
}

void LoopingSound::play()
{
    stop();
    m_playing = true;
    // Without an output device Qt Multimedia fails opening one: stay silent.
    if (!AudioBackend::shared()->hasSoundOutput())
        return;
    if (!m_effect) {
        m_effect = new QSoundEffect(this);
        m_effect->setSource(m_source);
        m_effect->setLoopCount(QSoundEffect::Infinite);
        m_effect->setVolume(1.0f);
    }
    m_effect->play();
}

void LoopingSound::stop()
{
    m_playing = false;
    if (m_effect)
        m_effect->stop();
}
