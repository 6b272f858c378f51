#pragma once

#include "platform/call/CallDescription.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// One codec a call sends and receives: how SDP names it and the GStreamer elements that make
// and read its RTP.
struct CallCodec {
    QString media; // "audio" or "video"
    QString name; // encoding name as registered for SDP ("opus"); compared without case
    int clockRate = 0;
    int channels = 0; // as SDP names them (Opus: 2), 0 for video
    int payloadType = 0; // offered; an answer takes the offer's
    const char *encoder = nullptr; // a pipeline description, with the call's settings
    const char *payloader = nullptr;
    const char *depayloader = nullptr;
    const char *decoder = nullptr;
};

// The codecs of a call, one for each kind of media: Opus for voice, VP8 for video. Both media
// chains are built from it, and a partner's description is checked against it: a call never
// connects without a codec both sides send.
class CallCodecs {
public:
    static const QList<CallCodec> &all();
    static const CallCodec *forMedia(const QString &media);
    // The payload type `content` offers for this side's codec of its kind; nothing when it
    // offers none.
    static std::optional<int> agreedPayload(const CallDescription::Content &content);
    // The description's payload types of the call's codecs named as registered: webrtcbin writes
    // GStreamer's spelling ("OPUS"), and partners that compare names as written (Dino) look
    // for "opus".
    static void nameAsRegistered(CallDescription &description);
    // The element factories of the codecs a voice (or video) call needs that are not installed.
    static QStringList missingElements(bool video);
};
