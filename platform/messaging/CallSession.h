#pragma once

#include "platform/messaging/MessagingError.h"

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
// Why a call failed, told to the member in words of its own.
enum class CallFailure : int {
    None = 0,
    NoMicrophone,
    NoSpeaker,
    Media, // sound and pictures could not get through
    PartnerGone, // the partner's device went away
    PartnerKey, // the partner's media is not from the key its signalling named
    NoCommonCodec, // the partner's device speaks none of the call's codecs
    Refused, // the partner's server refused the call (a member who blocked the caller)
    ConnectionLost, // the member's own connection to the messaging service broke
    PartnerFailed, // the partner's device could not take part
    DeviceFailed, // the member's own microphone, camera or the chain sending them failed
};

struct CallSession {
    QString sessionId;
    QString peer; // the partner's user name
    CallType type = CallType::Voice;
    CallStatus status = CallStatus::Disconnected;
    CallConnectType connectType = CallConnectType::None;
    // Why a disconnected call failed; None when it ended otherwise.
    CallFailure failure = CallFailure::None;

    QJsonObject toJson() const;
    static CallSession fromJson(const QJsonObject &json);
    bool operator==(const CallSession &other) const = default;
};

// The failure as the service reports it: its description is `failure` in the member's words.
MessagingStatus callFailureStatus(CallFailure failure);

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
