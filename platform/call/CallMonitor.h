#pragma once

#include "platform/call/CallMedia.h"
#include "platform/call/CallMediaBridge.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>

typedef struct _GstElement GstElement;

// What a running call's media measure, from webrtcbin's statistics every second: the figures,
// the path the media take, and whether the partner is still heard. A partner counts as heard
// when a statistics entry of its streams or its RTCP reports changed between two reports; one
// not heard for `CallMediaSettings::silenceMs` is gone. A connected call in which nothing of the
// partner's voice sounds from the member's loudspeaker for more than two seconds is logged, once
// a call, with how far the voice gets.
class CallMonitor : public QObject {
    Q_OBJECT
public:
    // The figures of one statistics report.
    struct Sample {
        quint64 videoBytesIn = 0;
        quint64 videoBytesOut = 0;
        qint64 videoLost = 0;
        // What of the partner's arrived, by statistics entry: its streams' packet counts and the
        // marks of its RTCP reports (a sender report's time, a receiver report's round trip). An
        // entry that changes between two reports heard the partner; one that goes (a stream
        // timed out) did not.
        QHash<QString, double> heard;
        double roundTrip = -1; // seconds
        CallMedia::Path path = CallMedia::Path::Unknown;
        // The partner's voice: packets received, and what the jitter buffer did with them.
        quint64 voicePackets = 0;
        quint64 voicePushed = 0;
        quint64 voiceLate = 0;
        quint64 voiceLost = 0;
    };

    CallMonitor(const CallMediaSettings &settings, std::shared_ptr<CallMediaBridge> bridge, QObject *parent = nullptr);

    // Watches `webrtc` from now on: the partner counts as heard now.
    void watch(GstElement *webrtc);
    void stop();
    // A picture of the partner's was drawn.
    void countPicture(int width, int height);

    CallMediaStats stats() const { return m_stats; }
    CallMedia::Path path() const { return m_path; }
    // Whether the statistics named the candidate pair in use, or never did within 2 s of
    // watching: the path is then as known as it will be.
    bool pathSettled() const;

Q_SIGNALS:
    // A statistics report was read, and the partner is still heard.
    void sampled();
    // Nothing heard of the partner for silenceMs.
    void silent(const QString &why);

private:
    struct Callbacks;

    void requestStats();
    void onStats(const Sample &sample);
    void watchVoice(const Sample &sample, qint64 now);
    // How many of the partner's pictures were drawn in the second up to `now`.
    int picturesInLastSecond(qint64 now);

    CallMediaSettings m_settings;
    std::shared_ptr<CallMediaBridge> m_bridge;
    GstElement *m_webrtc = nullptr; // the chains'
    CallMedia::Path m_path = CallMedia::Path::Unknown;
    CallMediaStats m_stats;
    QTimer m_statsTimer;
    QElapsedTimer m_clock; // since watching began
    qint64 m_lastStatsMs = -1;
    qint64 m_lastHeardMs = 0;
    quint64 m_lastBytesIn = 0;
    quint64 m_lastBytesOut = 0;
    QHash<QString, double> m_lastHeard; // Sample::heard of the last report
    QList<qint64> m_pictureTimes; // when the partner's pictures of the last second were drawn
    // Where the stretch began in which nothing of the partner's voice sounded, and the figures
    // then.
    qint64 m_quietSinceMs = 0;
    Sample m_atQuiet;
    CallMediaBridge::VoiceReach m_reachAtQuiet;
    bool m_quietTold = false;
};
