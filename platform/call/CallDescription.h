#pragma once

#include <gst/sdp/gstsdpmessage.h>

#include "platform/call/CallCandidate.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

// A call's session description: its media lines (RTP with their codecs and sources) with the
// ICE-UDP transport and DTLS fingerprint of each, and the BUNDLE group. It is what the
// signalling carries and what webrtcbin reads and writes as SDP; the SDP is read and written
// through GStreamer's SDP library. Values are taken as they are: whoever builds one from a
// peer's word checks each field first.
struct CallDescription {
    using Pairs = QList<std::pair<QString, QString>>;
    struct Payload {
        int id = 0;
        QString name; // encoding name as SDP writes it ("opus", "VP8")
        int clockRate = 0;
        int channels = 0; // 0: not given
        Pairs parameters; // fmtp
        Pairs feedback; // rtcp-fb: type and subtype
        bool operator==(const Payload &other) const = default;
    };
    struct Source {
        quint32 ssrc = 0;
        Pairs parameters;
        bool operator==(const Source &other) const = default;
    };
    struct Content {
        QString name; // the media line's mid
        QString media; // "audio" or "video"
        QString direction = QStringLiteral("sendrecv");
        QList<Payload> payloads; // in the order of preference
        QList<Source> sources;
        bool rtcpMux = false;
        QString ufrag;
        QString pwd;
        QString hash; // the fingerprint's hash function, lower case ("sha-256")
        QString fingerprint; // colon-separated hexadecimal bytes
        QString setup; // actpass, active, passive
        QList<CallCandidate> candidates;
        bool operator==(const Content &other) const = default;
    };

    QList<Content> contents;
    QStringList bundle; // the mids of the BUNDLE group; empty: one transport per content

    // Nothing for text that is no SDP or has no media line.
    static std::optional<CallDescription> fromSdp(const QString &sdp);
    // The same of GStreamer's SDP message (webrtcbin's own descriptions).
    static std::optional<CallDescription> fromSdpMessage(const GstSDPMessage *message);
    // SDP for webrtcbin: candidates are left out (they are handed over one by one).
    QString toSdp() const;
    // The same as GStreamer's SDP message, the caller's to free (gst_sdp_message_free).
    GstSDPMessage *toSdpMessage() const;
    int indexOf(const QString &name) const;
    // An answer's payload types as `offer` wrote them: each one the offer's content of the same
    // name holds under the same number takes its name as spelt, clock rate, channels,
    // parameters and feedback. A partner that compares payload types as written (Dino) finds
    // its own in the answer.
    void nameAsOffered(const CallDescription &offer);

    bool operator==(const CallDescription &other) const = default;
};
