#pragma once

#include <QObject>
#include <QPointer>
#include <QUrl>

class QSoundEffect;

// A sound repeated until stopped (a ring tone), on the default output where there is one and
// silently elsewhere; whether it is playing is kept either way.
class LoopingSound : public QObject {
    Q_OBJECT
public:
    explicit LoopingSound(const QUrl &source, QObject *parent = nullptr);

    // Starts over when already playing.
    void play();
    void stop();
    bool isPlaying() const { return m_playing; }
    QUrl source() const { return m_source; }

private:
    QUrl m_source;
    QPointer<QSoundEffect> m_effect;
    bool m_playing = false;
};
