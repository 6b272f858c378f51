#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class QTextToSpeech;

// The voice that speaks navigation prompts: speak a text, stop. One for the app; it may be
// called from any thread, and calls from worker threads are queued to its own. The system's
// voice (QTextToSpeech) is asked for at start-up with useSystemVoice() and made for the first
// prompt, since making it holds the UI thread for a good part of a start; without it (tests)
// the synthesizer only records, and each utterance ends on the next turn of the event loop.
class SpeechSynthesizer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    static SpeechSynthesizer *shared();

    void useSystemVoice();

    void speak(const QString &text);
    void stop();
    // Speaking, or texts waiting for their turn.
    bool isSpeaking() const;

    QStringList spokenTexts() const { return m_spoken; }
    int stopCount() const { return m_stops; }

Q_SIGNALS:
    void spoke(const QString &text);
    void stopped();
    // One utterance ended: code 0 and an empty description on success.
    void finished(int code, const QString &description);

private:
    void speakNow(const QString &text);
    void stopNow();
    void speakNext();
    void makeVoice();

    bool m_wantsVoice = false;
    QPointer<QTextToSpeech> m_voice;
    QStringList m_spoken;
    // Prompts that arrived while the voice was busy: QTextToSpeech drops what it is saying
    // for a new text, so they wait their turn here.
    QStringList m_waiting;
    bool m_busy = false;
    int m_stops = 0;
};
