/*
 * Converts a CallDescription to and from SDP through GStreamer's SDP library. Reading parses the
 * text into a GstSDPMessage and takes the session-level ICE credentials, fingerprint and setup as
 * defaults for every media line, which the line's own attributes then replace. rtpmap, fmtp and
 * rtcp-fb lines fill in only the payload types already listed in the m= line's formats. Writing
 * builds a new message with fixed origin, port and connection fields and one media section per
 * content, and leaves candidates out. nameAsOffered copies an offer's payload details into an
 * answer, matched by mid and payload number.
 */
#include "platform/call/CallDescription.h"

#include <gst/sdp/sdp.h>

#include "platform/media/GstHandle.h"

#include <QCryptographicHash>
#include <QtEndian>

#include <algorithm>

namespace {
using SdpMessage = GstHandle<GstSDPMessage, gst_sdp_message_free>;
using SdpMedia = GstHandle<GstSDPMedia, gst_sdp_media_free>;

// The handle frees the message on every path out of its callers, including a failed parse.
SdpMessage newSdpMessage()
{
    GstSDPMessage *message = nullptr;
    gst_sdp_message_new(&message);
    return SdpMessage(message);
}

// GStreamer gives a null value for a flag such as rtcp-mux or sendrecv; it becomes an empty string
// here, so the comparisons below never touch a null pointer.
QString text(const gchar *value)
{
    return QString::fromUtf8(value ? value : "");
}

QByteArray utf8(const QString &value)
{
    return value.toUtf8();
}

// The transport and codec attributes of one SDP level (the session's or a media line's) into
// `content`; `media` tells a media line from the session.
void readAttribute(const GstSDPAttribute *attribute, CallDescription::Content &content, bool media)
{
    const QString key = text(attribute->key);
    const QString value = text(attribute->value);
    // The four transport attributes are read at both levels. Every branch after the `!media` test
    // applies to media lines only, so a session-level mid, rtpmap or ssrc is ignored.
    if (key == QLatin1String("ice-ufrag")) {
        content.ufrag = value;
    } else if (key == QLatin1String("ice-pwd")) {
        content.pwd = value;
    } else if (key == QLatin1String("fingerprint")) {
        // "sha-256 AB:CD:EF" gives hash "sha-256" and fingerprint "AB:CD:EF"; any field after the
        // second is dropped.
        content.hash = value.section(QLatin1Char(' '), 0, 0).toLower();
        content.fingerprint = value.section(QLatin1Char(' '), 1, 1);
    } else if (key == QLatin1String("setup")) {
        content.setup = value;
    } else if (!media) {
        return;
    } else if (key == QLatin1String("mid")) {
        content.name = value;
    } else if (key == QLatin1String("rtcp-mux")) {
        content.rtcpMux = true;
    } else if (key == QLatin1String("sendrecv") || key == QLatin1String("sendonly") || key == QLatin1String("recvonly")
               || key == QLatin1String("inactive")) {
        // These attributes carry no value, so the key itself is the direction; when a line names
        // several, the last one read wins.
        content.direction = key;
    } else if (key == QLatin1String("rtpmap") || key == QLatin1String("fmtp") || key == QLatin1String("rtcp-fb")) {
        // "111 opus/48000/2" gives id 111 and rest "opus/48000/2". With no space, left(-1) returns
        // the whole value, so `space < 0` must be checked as well as `ok`.
        const qsizetype space = value.indexOf(QLatin1Char(' '));
        bool ok = false;
        const int id = value.left(space).toInt(&ok);
        if (!ok || space < 0)
            return;
        // Payloads exist only for the numbers in the m= line's format list, so an attribute naming
        // any other number is dropped.
        const auto payload = std::find_if(content.payloads.begin(), content.payloads.end(),
                                          [id](const CallDescription::Payload &p) { return p.id == id; });
        if (payload == content.payloads.end())
            return;
        const QString rest = value.mid(space + 1).trimmed();
        if (key == QLatin1String("rtpmap")) {
            // "opus/48000/2" gives name opus, clock rate 48000 and channels 2; "VP8/90000" has no
            // third part, and value(2) is empty, which gives 0 for "not given".
            const QStringList codec = rest.split(QLatin1Char('/'));
            payload->name = codec.value(0);
            payload->clockRate = codec.value(1).toInt();
            payload->channels = codec.value(2).toInt();
        } else if (key == QLatin1String("fmtp")) {
            // "minptime=10;useinbandfec=1" gives the pairs (minptime, 10) and (useinbandfec, 1); a
            // piece with no '=' or with '=' first is skipped.
            for (const QString &pair : rest.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
                const qsizetype equals = pair.indexOf(QLatin1Char('='));
                if (equals > 0)
                    payload->parameters.append({pair.left(equals).trimmed(), pair.mid(equals + 1).trimmed()});
            }
        } else {
            // "nack pli" gives type nack and subtype pli; "goog-remb" alone gives an empty subtype
            // through value(1).
            const QStringList parts = rest.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            if (!parts.isEmpty())
                payload->feedback.append({parts.first(), parts.value(1)});
        }
    } else if (key == QLatin1String("ssrc")) {
        // "1234 cname:abc" gives ssrc 1234, name cname and value abc. A missing space, a missing
        // ':' or an empty name rejects the line.
        const qsizetype space = value.indexOf(QLatin1Char(' '));
        const QString rest = value.mid(space + 1);
        const qsizetype split = rest.indexOf(QLatin1Char(':'));
        bool ok = false;
        const quint32 ssrc = value.left(space).toUInt(&ok);
        if (!ok || space < 0 || split <= 0)
            return;
        auto source = std::find_if(content.sources.begin(), content.sources.end(),
                                   [ssrc](const CallDescription::Source &s) { return s.ssrc == ssrc; });
        // A source is created the first time its ssrc appears, so sources keep the order of their
        // first line and later lines add parameters to it.
        if (source == content.sources.end()) {
            content.sources.append(CallDescription::Source{ssrc, {}});
            source = content.sources.end() - 1;
        }
        source->parameters.append({rest.left(split), rest.mid(split + 1)});
    } else if (key == QLatin1String("candidate")) {
        // GStreamer splits off the key, so "candidate:" is put back in front and fromSdp gets the
        // whole attribute; a candidate it rejects is skipped.
        if (const std::optional<CallCandidate> candidate = CallCandidate::fromSdp(QStringLiteral("candidate:") + value))
            content.candidates.append(*candidate);
    }
}

// A flag ("rtcp-mux") has an empty value, as a parsed one does: GStreamer reads values as text.
void addAttribute(GstSDPMedia *media, const char *key, const QString &value = {})
{
    // The temporary QByteArray lives until the end of the full expression, so constData stays
    // valid for the whole call.
    gst_sdp_media_add_attribute(media, key, utf8(value).constData());
}
} // namespace

std::optional<CallDescription> CallDescription::fromSdp(const QString &sdp)
{
    SdpMessage message = newSdpMessage();
    const QByteArray bytes = utf8(sdp);
    // Text GStreamer cannot parse gives nothing; the handle frees the message on either path.
    if (gst_sdp_message_parse_buffer(reinterpret_cast<const guint8 *>(bytes.constData()), guint(bytes.size()),
                                     message.get())
        != GST_SDP_OK)
        return std::nullopt;
    return fromSdpMessage(message.get());
}

std::optional<CallDescription> CallDescription::fromSdpMessage(const GstSDPMessage *message)
{
    // A message with no media line counts as no description, as fromSdp promises.
    if (!message || gst_sdp_message_medias_len(message) == 0)
        return std::nullopt;
    CallDescription description;
    // Transport values a writer put at the session level hold for every media line.
    Content session;
    for (guint i = 0; i < gst_sdp_message_attributes_len(message); ++i) {
        const GstSDPAttribute *attribute = gst_sdp_message_get_attribute(message, i);
        const QString key = text(attribute->key);
        const QString value = text(attribute->value);
        // "BUNDLE 0 1" gives the mids ["0", "1"]. A group of any other kind goes to readAttribute,
        // which ignores it at session level.
        if (key == QLatin1String("group") && value.startsWith(QLatin1String("BUNDLE ")))
            description.bundle = value.mid(7).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        else
            readAttribute(attribute, session, false);
    }
    for (guint i = 0; i < gst_sdp_message_medias_len(message); ++i) {
        const GstSDPMedia *media = gst_sdp_message_get_media(message, i);
        Content content;
        content.media = text(gst_sdp_media_get_media(media));
        // The session's values are copied in before the media line's attributes are read, so the
        // line's own values replace them. rtcpMux, direction and candidates are never inherited.
        content.ufrag = session.ufrag;
        content.pwd = session.pwd;
        content.hash = session.hash;
        content.fingerprint = session.fingerprint;
        content.setup = session.setup;
        // A format that is not a number is skipped. The rest become payloads in written order, the
        // order of preference, with only their id set until the attributes fill them in.
        for (guint f = 0; f < gst_sdp_media_formats_len(media); ++f) {
            bool ok = false;
            const int id = text(gst_sdp_media_get_format(media, f)).toInt(&ok);
            if (ok)
                content.payloads.append(Payload{id, {}, 0, 0, {}, {}});
        }
        for (guint a = 0; a < gst_sdp_media_attributes_len(media); ++a)
            readAttribute(gst_sdp_media_get_attribute(media, a), content, true);
        description.contents.append(content);
    }
    return description;
}

QString CallDescription::toSdp() const
{
    const SdpMessage message(toSdpMessage());
    const GstHandle<gchar> written(gst_sdp_message_as_text(message.get()));
    return text(written.get());
}

GstSDPMessage *CallDescription::toSdpMessage() const
{
    SdpMessage message = newSdpMessage();
    // The session id comes from the contents' mids, media, ICE usernames and fingerprints, so
    // writing the same contents twice gives the same origin line.
    QByteArray contentDigest;
    for (const Content &content : contents)
        contentDigest += utf8(content.name + content.media + content.ufrag + content.fingerprint);
    // The origin's session id: a number of the session's own, the same for the same contents.
    const QByteArray digest = QCryptographicHash::hash(contentDigest, QCryptographicHash::Sha256);
    // The first eight bytes of the SHA-256 are read big-endian and shifted right by two, which
    // keeps the number below 2^62.
    const QByteArray origin = QByteArray::number(qFromBigEndian<quint64>(digest.constData()) >> 2);
    gst_sdp_message_set_version(message.get(), "0");
    gst_sdp_message_set_origin(message.get(), "-", origin.constData(), "2", "IN", "IP4", "0.0.0.0");
    gst_sdp_message_set_session_name(message.get(), "-");
    gst_sdp_message_add_time(message.get(), "0", "0", nullptr);
    // With no bundle, no group line is written, which reads back as an empty bundle.
    if (!bundle.isEmpty())
        gst_sdp_message_add_attribute(message.get(), "group",
                                      utf8(QStringLiteral("BUNDLE ") + bundle.join(QLatin1Char(' '))).constData());
    for (const Content &content : contents) {
        GstSDPMedia *made = nullptr;
        gst_sdp_media_new(&made);
        const SdpMedia held(made);
        GstSDPMedia *media = held.get();
        gst_sdp_media_set_media(media, utf8(content.media).constData());
        gst_sdp_media_set_port_info(media, 9, 1);
        gst_sdp_media_set_proto(media, "UDP/TLS/RTP/SAVPF");
        gst_sdp_media_add_connection(media, "IN", "IP4", "0.0.0.0", 0, 0);
        for (const Payload &payload : content.payloads)
            gst_sdp_media_add_format(media, QByteArray::number(payload.id).constData());
        // Each of these five is written even when its value is empty.
        addAttribute(media, "mid", content.name);
        addAttribute(media, "ice-ufrag", content.ufrag);
        addAttribute(media, "ice-pwd", content.pwd);
        // The hash and the fingerprint are joined with a space again, the reverse of the split in
        // readAttribute.
        addAttribute(media, "fingerprint", content.hash + QLatin1Char(' ') + content.fingerprint);
        addAttribute(media, "setup", content.setup);
        if (content.rtcpMux)
            addAttribute(media, "rtcp-mux");
        // The direction is written as the key with an empty value, the way readAttribute stores
        // it.
        addAttribute(media, utf8(content.direction).constData());
        for (const Payload &payload : content.payloads) {
            // Id 111, opus, 48000 and 2 channels give "111 opus/48000/2"; with 0 channels the
            // third part is left off, as in "96 VP8/90000".
            QString map = QStringLiteral("%1 %2/%3").arg(payload.id).arg(payload.name).arg(payload.clockRate);
            if (payload.channels > 0)
                map += QLatin1Char('/') + QString::number(payload.channels);
            addAttribute(media, "rtpmap", map);
            QStringList pairs;
            for (const auto &[name, value] : payload.parameters)
                pairs.append(name + QLatin1Char('=') + value);
            if (!pairs.isEmpty())
                addAttribute(media, "fmtp", QString::number(payload.id) + QLatin1Char(' ') + pairs.join(QLatin1Char(';')));
            for (const auto &[type, subtype] : payload.feedback)
                addAttribute(media, "rtcp-fb",
                             QString::number(payload.id) + QLatin1Char(' ') + type
                                 + (subtype.isEmpty() ? QString() : QLatin1Char(' ') + subtype));
        }
        for (const Source &source : content.sources) {
            // One ssrc line per parameter, the form readAttribute gathers back into a single
            // source.
            for (const auto &[name, value] : source.parameters)
                addAttribute(media, "ssrc", QString::number(source.ssrc) + QLatin1Char(' ') + name + QLatin1Char(':') + value);
        }
        // The message takes a copy.
        gst_sdp_message_add_media(message.get(), media);
    }
    // The handle gives up the message unfreed; freeing it is now the caller's job.
    return message.release();
}

// Returns the first content with that mid, or -1 when none has it.
int CallDescription::indexOf(const QString &name) const
{
    for (qsizetype i = 0; i < contents.size(); ++i) {
        if (contents.at(i).name == name)
            return int(i);
    }
    return -1;
}

void CallDescription::nameAsOffered(const CallDescription &offer)
{
    for (Content &content : contents) {
        const int offered = offer.indexOf(content.name);
        // A content whose mid the offer lacks keeps its payloads unchanged.
        if (offered < 0)
            continue;
        const QList<Payload> &payloads = offer.contents.at(offered).payloads;
        for (Payload &payload : content.payloads) {
            const auto same = std::find_if(payloads.cbegin(), payloads.cend(),
                                           [&payload](const Payload &p) { return p.id == payload.id; });
            // The whole payload is replaced, parameters and feedback too; a payload number the
            // offer does not list keeps the answer's own values.
            if (same != payloads.cend())
                payload = *same;
        }
    }
}
