/*
 * Speaks prompts one at a time. speak() and stop() move to the object's own thread first.
 * speakNow() records each text and queues it in m_waiting, and speakNext() takes the first waiting
 * text, sets m_busy and hands it to the voice. The voice is made on the first prompt after
 * useSystemVoice(). Its Ready or Error state ends the utterance, emits finished() and starts the
 * next one. Without a working voice, a queued call ends each utterance instead, so finished()
 * still comes once per text and the queue drains.
 */
#include "platform/kits/SpeechSynthesizer.h"

#include "platform/foundation/SharedInstance.h"

#include <QTextToSpeech>
#include <QThread>

SpeechSynthesizer *SpeechSynthesizer::shared()
{
    return SharedInstance<SpeechSynthesizer>::holder().get();
}

void SpeechSynthesizer::useSystemVoice()
{
    m_wantsVoice = true;
}

void SpeechSynthesizer::makeVoice()
{
    // This runs for every utterance, so the guard keeps a single voice; without useSystemVoice()
    // none is ever made.
    if (!m_wantsVoice || m_voice)
        return;
    m_voice = new QTextToSpeech(this);
    connect(m_voice, &QTextToSpeech::stateChanged, this, [this](QTextToSpeech::State state) {
        // A state change ends an utterance only while one is under way; other transitions, such as
        // reaching Ready after construction, are ignored.
        if (state == QTextToSpeech::Ready && m_busy) {
            m_busy = false;
            Q_EMIT finished(0, QString());
            speakNext();
        } else if (state == QTextToSpeech::Error && m_busy) {
            m_busy = false;
            Q_EMIT finished(1, QStringLiteral("speech engine error"));
            speakNext();
        }
    });
    if (m_voice->state() == QTextToSpeech::Error)
        qWarning("speech: the system voice is not available; prompts are only recorded");
}

void SpeechSynthesizer::speak(const QString &text)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, [this, text] { speakNow(text); }, Qt::QueuedConnection);
        return;
    }
    speakNow(text);
}

void SpeechSynthesizer::stop()
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, [this] { stopNow(); }, Qt::QueuedConnection);
        return;
    }
    stopNow();
}

bool SpeechSynthesizer::isSpeaking() const
{
    return m_busy || !m_waiting.isEmpty();
}

void SpeechSynthesizer::speakNow(const QString &text)
{
    if (text.isEmpty())
        return;
    // m_spoken keeps every non-empty text for spokenTexts(), including ones a later stop() drops
    // from the queue.
    m_spoken.append(text);
    m_waiting.append(text);
    // While busy, the text only waits; the state handler or the queued end calls speakNext() for
    // it.
    if (!m_busy)
        speakNext();
    Q_EMIT spoke(text);
}

void SpeechSynthesizer::speakNext()
{
    if (m_waiting.isEmpty())
        return;
    const QString text = m_waiting.takeFirst();
    m_busy = true;
    makeVoice();
    // The queued call rechecks m_busy: if a stop() came in between, it has already cleared it, and
    // no finished() follows for the dropped text.
    if (!m_voice || m_voice->state() == QTextToSpeech::Error) {
        // Nothing to hear it through: the utterance is over on the next turn.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (!m_busy)
                    return;
                m_busy = false;
                Q_EMIT finished(0, QString());
                speakNext();
            },
            Qt::QueuedConnection);
        return;
    }
    m_voice->say(text);
}

void SpeechSynthesizer::stopNow()
{
    ++m_stops;
    // The queue is emptied before the voice is stopped, so if the state handler runs during
    // stop(), its speakNext() finds nothing to start.
    m_waiting.clear();
    if (m_voice && m_busy)
        m_voice->stop();
    m_busy = false;
    Q_EMIT stopped();
}
