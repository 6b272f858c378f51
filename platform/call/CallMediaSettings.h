#pragma once

#include <QString>
#include <QStringList>

// How a call's media is made: from the devices or from test sources, and how ICE may reach
// the partner. The servers it may use come with each call (the XMPP server names them).
struct CallMediaSettings {
    // A tone of `testToneHz` in place of the microphone, and the partner's voice handed over
    // decoded (CallMedia::audioDecoded) in place of the loudspeaker.
    bool testAudio = false;
    // A moving test pattern (352 x 288, 15 frames a second) in place of the camera's frames.
    bool testVideo = false;
    int testToneHz = 440;
    // Only candidates through a TURN server: the partner never learns the member's address.
    bool relayOnly = false;
    // ICE looks for candidates on these local addresses only; empty: where CallLocalAddresses
    // chooses.
    QStringList localAddresses;
    // Where the messaging server is: on loopback, the partner may be reached there too.
    QString signallingHost;
    // How long received media waits for late packets before it plays.
    int jitterMs = 50;
    // A connected partner from whom neither media nor RTCP reports came for this long is gone.
    // RTCP alone comes at least every 7.5 s (RFC 3550: 5 s at least, times 0.5 to 1.5), also
    // from a partner that stopped sending media; browsers call a connection disconnected after
    // about 5 s, and ICE consent expires after 30 s.
    int silenceMs = 10000;
    // The devices tried, in order (GStreamer elements); the first that opens is used.
    QStringList microphones = {QStringLiteral("pulsesrc"), QStringLiteral("alsasrc")};
    QStringList speakers = {QStringLiteral("pulsesink"), QStringLiteral("alsasink")};

    // The settings "CallTestSources" ("audio", "video" or both, comma-separated),
    // "CallTestTone", "CallRelayOnly" ("1") and "CallLocalAddresses" (comma-separated).
    static CallMediaSettings fromBuildSettings();

    bool operator==(const CallMediaSettings &other) const = default;
};
