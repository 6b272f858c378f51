#pragma once

#include <QJsonObject>
#include <QString>

enum class CallType : int { Voice = 0, Video = 1 };
// Disconnected, Incoming and Accepted keep the numbers the call screens test.
enum class CallStatus : int {
    Disconnected = 0,
    Calling = 1,
    Connecting = 2,
    Connected = 3,
    Incoming = 5,
    Accepted = 6
};
// Sent: Failed after an error, Hangup (also a refused incoming call), Rejected.
// Received: Hangup = cancelled, Rejected, Busy = the partner is in another call.
enum class CallReason : int { Failed = 0, Timeout = 1, NoAnswer = 2, Hangup = 3, Rejected = 4, Busy = 5 };
enum class CallConnectType : int { None = 0, Direct = 1, Relayed = 2 };

struct CallSession {
    QString sessionId;
    QString peer; // the partner's user name
    CallType type = CallType::Voice;
    CallStatus status = CallStatus::Disconnected;
    CallConnectType connectType = CallConnectType::None;

    QJsonObject toJson() const;
    static CallSession fromJson(const QJsonObject &json);
    bool operator==(const CallSession &other) const = default;
};

// Video statistics of the running call.
struct CallStats {
    int videoWidth = 0;
    int videoHeight = 0;
    int timeDelay = 0;
    int frameRate = 0;
    int lostPacketCount = 0;
    int localBitrate = 0;
    int remoteBitrate = 0;
};
