#pragma once

#include <QObject>
#include <QString>

// The app's audio session: what the audio is for (a category) and whether it is active.
// A desktop has nothing to negotiate with, so it keeps both; tests make activation fail.
class AudioSession : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    static AudioSession *shared();

    static inline const QString Record = QStringLiteral("record");
    static inline const QString Playback = QStringLiteral("playback");
    static inline const QString Ambient = QStringLiteral("ambient");
    static inline const QString PlayAndRecord = QStringLiteral("playAndRecord");

    // Where output goes besides the category's route: the loudspeaker during a call.
    enum class OutputOverride { None, Speaker };

    QString category() const { return m_category; }
    void setCategory(const QString &category) { m_category = category; }
    bool isActive() const { return m_active; }
    // False when the system refuses the change (the activity stays as it was).
    bool setActive(bool active);
    OutputOverride outputOverride() const { return m_override; }
    // A desktop has one output, so this is state only.
    void overrideOutputAudioPort(OutputOverride port) { m_override = port; }

    // Tests: every later activation or deactivation is refused.
    void setRefusesActivation(bool refuses) { m_refuses = refuses; }

private:
    QString m_category = Ambient;
    bool m_active = false;
    bool m_refuses = false;
    OutputOverride m_override = OutputOverride::None;
};
