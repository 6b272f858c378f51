/*
 * Translates between SDP text and Jingle elements. toJingle parses a local SDP with parseSdp into
 * Sections and writes each m= section as a Jingle content. Candidate lines are placed by their
 * m-line index. fromJingle goes the other way: it checks every value a peer sends before writing
 * it into SDP, and returns the SDP with the content names and candidate lines kept beside it.
 * candidateToJingle and candidateFromJingle convert single ICE candidates. Each outgoing candidate
 * is run back through candidateFromJingle, so only what would be accepted coming in is sent.
 */
#include "platform/messaging/xmpp/JingleSdp.h"

#include <QCryptographicHash>
#include <QHostAddress>
#include <QRegularExpression>
#include <QtEndian>
#include <QUuid>

namespace {
// Upper bounds on how many elements of each kind fromJingle accepts from a peer; a count above its
// bound refuses the whole description. toJingle applies none of them to the SDP it is given.
constexpr int kMaxContents = 4;
constexpr int kMaxPayloadTypes = 16;
constexpr int kMaxParameters = 16;
constexpr int kMaxFeedback = 8;
constexpr int kMaxSources = 4;
constexpr int kMaxCandidates = 32;

// What each field may hold on its way into an SDP line.
bool matches(const QString &value, const char *pattern)
{
    // Anchored, so the whole value must match; each pattern needs at least one character, so an
    // empty value always fails.
    const QRegularExpression expression(QRegularExpression::anchoredPattern(QLatin1String(pattern)));
    return expression.match(value).hasMatch();
}
bool isToken(const QString &value)
{
    // One to 64 token characters with no space, colon, slash or line break. So "sha-256" or "nack"
    // can sit in an SDP line without splitting it.
    return matches(value, "[A-Za-z0-9!#$%&'*+.^_`{|}~-]{1,64}");
}
bool isIceChars(const QString &value, int minimum)
{
    // The pattern allows 1 to 256 ICE characters; `minimum` raises the lower bound. fromJingle
    // uses 4 for a ufrag and 22 for a pwd.
    return value.size() >= minimum && matches(value, "[A-Za-z0-9+/]{1,256}");
}
bool isFingerprint(const QString &value)
{
    // From 16 to 64 colon-separated hex pairs, so a 32-pair SHA-256 digest passes in either case.
    return matches(value, "[0-9A-Fa-f]{2}(:[0-9A-Fa-f]{2}){15,63}");
}
// Visible characters (and spaces where `spaces`), no separator of the format.
bool isVisible(const QString &value, bool spaces)
{
    // Only printable ASCII from 0x20 to 0x7e, 1 to 256 characters long. CR and LF are refused, so
    // a value cannot end its line and start another. ';' is refused because fmtp pairs are joined
    // with it, and a space only where `spaces` is set.
    if (value.isEmpty() || value.size() > 256)
        return false;
    for (const QChar c : value) {
        const ushort u = c.unicode();
        if (u > 0x7e || u < 0x20 || (u == 0x20 && !spaces) || u == ';')
            return false;
    }
    return true;
}
std::optional<qint64> number(const QString &value, qint64 low, qint64 high)
{
    bool ok = false;
    // The bounds are inclusive, and a leading '+', which toLongLong would take, is refused. So
    // "+80" fails while "80" passes for a port.
    const qint64 n = value.toLongLong(&ok);
    if (!ok || n < low || n > high || value.startsWith(QLatin1Char('+')))
        return std::nullopt;
    return n;
}
bool isAddress(const QString &value)
{
    // At most 64 characters that QHostAddress parses as an IPv4 or IPv6 literal; a host name
    // fails.
    QHostAddress address;
    return value.size() <= 64 && address.setAddress(value);
}

QString directionOf(const QString &senders, bool ofInitiator)
{
    // With senders "responder" the initiator's description reads "recvonly" and the responder's
    // "sendonly". An absent or unknown senders value gives "sendrecv".
    if (senders == QLatin1String("none"))
        return QStringLiteral("inactive");
    if (senders == QLatin1String("initiator"))
        return ofInitiator ? QStringLiteral("sendonly") : QStringLiteral("recvonly");
    if (senders == QLatin1String("responder"))
        return ofInitiator ? QStringLiteral("recvonly") : QStringLiteral("sendonly");
    return QStringLiteral("sendrecv");
}

QString sendersOf(const QString &direction, bool ofInitiator)
{
    // The inverse of directionOf for the same side. Any direction other than the three named,
    // including the default "sendrecv", becomes "both".
    if (direction == QLatin1String("inactive"))
        return QStringLiteral("none");
    if (direction == QLatin1String("sendonly"))
        return ofInitiator ? QStringLiteral("initiator") : QStringLiteral("responder");
    if (direction == QLatin1String("recvonly"))
        return ofInitiator ? QStringLiteral("responder") : QStringLiteral("initiator");
    return QStringLiteral("both");
}

// One media section of an SDP, as far as a call needs it.
struct Section {
    // `media` is the m= line's first token, and `formats` holds its payload ids in m= order, taken
    // from the fourth token on.
    QString media;
    QList<int> formats;
    QString mid;
    QString ufrag;
    QString pwd;
    QString hash;
    QString fingerprint;
    QString setup;
    // Without a direction attribute in the section, both sides send.
    QString direction = QStringLiteral("sendrecv");
    bool rtcpMux = false;
    struct Payload {
        int id = 0;
        QString name;
        int clockrate = 0;
        int channels = 0;
        QList<std::pair<QString, QString>> parameters;
        QList<std::pair<QString, QString>> feedback;
    };
    QList<Payload> payloads;
    struct Source {
        qint64 ssrc = 0;
        QList<std::pair<QString, QString>> parameters;
    };
    QList<Source> sources;

    // Finds the entry for `id` or appends one. So rtpmap, fmtp and rtcp-fb lines for the same id,
    // in any order, all fill one Payload. An entry made by fmtp or rtcp-fb alone keeps an empty
    // name and a clockrate of 0.
    Payload &payload(int id)
    {
        for (Payload &p : payloads) {
            if (p.id == id)
                return p;
        }
        payloads.append(Payload{id, {}, 0, 0, {}, {}});
        return payloads.last();
    }
    // Works like payload(): every a=ssrc line with the same ssrc adds its parameter to one Source.
    Source &source(qint64 ssrc)
    {
        for (Source &s : sources) {
            if (s.ssrc == ssrc)
                return s;
        }
        sources.append(Source{ssrc, {}});
        return sources.last();
    }
};

struct ParsedSdp {
    // Taken from the last a=group:BUNDLE line, wherever it appears.
    QStringList bundle;
    QList<Section> sections;
};

ParsedSdp parseSdp(const QString &sdp)
{
    ParsedSdp parsed;
    Section session; // session-level ICE and DTLS values, when a writer puts them there
    // Attributes go to the session until the first m= line, then to the latest section. `current`
    // is re-pointed after each append, since appending may move the list's elements.
    Section *current = &session;
    // Lines may end in LF or CRLF; empty lines are dropped.
    const QStringList lines = sdp.split(QRegularExpression(QStringLiteral("\r?\n")), Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        if (line.startsWith(QLatin1String("m="))) {
            // "m=audio 9 UDP/TLS/RTP/SAVPF 111 0" gives media "audio" and formats 111 and 0. The
            // port and protocol tokens are not kept.
            const QStringList parts = line.mid(2).split(QLatin1Char(' '), Qt::SkipEmptyParts);
            Section section;
            section.media = parts.value(0);
            for (int i = 3; i < parts.size(); ++i)
                section.formats.append(parts.at(i).toInt());
            // Each section starts with the session-level ICE and DTLS values, and its own a= lines
            // then replace them. Direction and rtcp-mux are not inherited.
            section.ufrag = session.ufrag;
            section.pwd = session.pwd;
            section.hash = session.hash;
            section.fingerprint = session.fingerprint;
            section.setup = session.setup;
            parsed.sections.append(section);
            current = &parsed.sections.last();
            continue;
        }
        // Every other line type, such as v=, o=, c= or t=, is skipped.
        if (!line.startsWith(QLatin1String("a=")))
            continue;
        const QString attribute = line.mid(2);
        const qsizetype colon = attribute.indexOf(QLatin1Char(':'));
        // The name runs up to the first colon and the value follows it. "a=rtcp-mux" has no colon,
        // so its value is empty.
        const QString name = colon < 0 ? attribute : attribute.left(colon);
        const QString value = colon < 0 ? QString() : attribute.mid(colon + 1);
        // "a=group:BUNDLE 0 1" sets the bundle to "0" and "1". Groups with other semantics are
        // ignored.
        if (name == QLatin1String("group") && value.startsWith(QLatin1String("BUNDLE "))) {
            parsed.bundle = value.mid(7).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        } else if (name == QLatin1String("mid")) {
            current->mid = value;
        } else if (name == QLatin1String("ice-ufrag")) {
            current->ufrag = value;
        } else if (name == QLatin1String("ice-pwd")) {
            current->pwd = value;
        } else if (name == QLatin1String("fingerprint")) {
            // "sha-256 AB:CD:…" gives the hash "sha-256" in lower case and the second
            // space-separated token as the fingerprint.
            current->hash = value.section(QLatin1Char(' '), 0, 0).toLower();
            current->fingerprint = value.section(QLatin1Char(' '), 1, 1);
        } else if (name == QLatin1String("setup")) {
            current->setup = value;
        } else if (name == QLatin1String("rtcp-mux")) {
            current->rtcpMux = true;
        } else if (name == QLatin1String("sendrecv") || name == QLatin1String("sendonly")
                   || name == QLatin1String("recvonly") || name == QLatin1String("inactive")) {
            current->direction = name;
        } else if (name == QLatin1String("rtpmap")) {
            // "111 opus/48000/2" gives id 111, name "opus", clockrate 48000 and 2 channels.
            // Without the "/2", channels reads 0 and toJingle leaves it out.
            const QStringList parts = value.split(QLatin1Char(' '));
            const QStringList codec = parts.value(1).split(QLatin1Char('/'));
            Section::Payload &payload = current->payload(parts.value(0).toInt());
            payload.name = codec.value(0);
            payload.clockrate = codec.value(1).toInt();
            payload.channels = codec.value(2).toInt();
        } else if (name == QLatin1String("fmtp")) {
            // "111 minptime=10;useinbandfec=1" adds two trimmed pairs to payload 111. A piece with
            // no '=', or with '=' first, is skipped.
            const qsizetype space = value.indexOf(QLatin1Char(' '));
            Section::Payload &payload = current->payload(value.left(space).toInt());
            for (const QString &pair : value.mid(space + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
                const qsizetype equals = pair.indexOf(QLatin1Char('='));
                if (equals > 0)
                    payload.parameters.append({pair.left(equals).trimmed(), pair.mid(equals + 1).trimmed()});
            }
        } else if (name == QLatin1String("rtcp-fb")) {
            // "111 nack pli" adds ("nack", "pli"), and "111 transport-cc" adds an empty subtype. A
            // '*' line names no payload and is skipped.
            const QStringList parts = value.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            if (parts.size() >= 2 && parts.first() != QLatin1String("*"))
                current->payload(parts.first().toInt()).feedback.append({parts.at(1), parts.value(2)});
        } else if (name == QLatin1String("ssrc")) {
            // "1234 cname:xyz" gives source 1234 the pair ("cname", "xyz"). The value keeps
            // everything after the first colon, spaces included. A line with no space, or no colon
            // after it, is skipped.
            const qsizetype space = value.indexOf(QLatin1Char(' '));
            const QString rest = value.mid(space + 1);
            const qsizetype split = rest.indexOf(QLatin1Char(':'));
            if (space > 0 && split > 0)
                current->source(value.left(space).toLongLong()).parameters.append({rest.left(split), rest.mid(split + 1)});
        }
    }
    return parsed;
}
} // namespace

// Writes one content per parsed section, in SDP order. Values come from the local SDP and are
// written without the checks that fromJingle applies.
std::vector<XmppStanza> JingleSdp::toJingle(const QString &sdp, bool ofInitiator,
                                            const QList<std::pair<int, QString>> &candidates)
{
    const ParsedSdp parsed = parseSdp(sdp);
    std::vector<XmppStanza> elements;
    for (const Section &section : parsed.sections) {
        // The content is named after the section's a=mid, which is empty when the section has
        // none.
        XmppStanza content(QStringLiteral("content"));
        content.setAttribute(QStringLiteral("creator"), QStringLiteral("initiator"))
            .setAttribute(QStringLiteral("name"), section.mid)
            .setAttribute(QStringLiteral("senders"), sendersOf(section.direction, ofInitiator));
        XmppStanza &description = content.addChild(XmppStanza(QStringLiteral("description"), XmppNs::JingleRtp));
        description.setAttribute(QStringLiteral("media"), section.media);
        // Payload types follow the m= line's order. A format with no payload entry from any
        // rtpmap, fmtp or rtcp-fb line is left out.
        for (const int format : section.formats) {
            const auto payload = std::find_if(section.payloads.cbegin(), section.payloads.cend(),
                                              [format](const Section::Payload &p) { return p.id == format; });
            if (payload == section.payloads.cend())
                continue;
            XmppStanza &type = description.addChild(XmppStanza(QStringLiteral("payload-type")));
            type.setAttribute(QStringLiteral("id"), QString::number(payload->id))
                .setAttribute(QStringLiteral("name"), payload->name)
                .setAttribute(QStringLiteral("clockrate"), QString::number(payload->clockrate));
            // A payload without a channel count writes no channels attribute.
            if (payload->channels > 0)
                type.setAttribute(QStringLiteral("channels"), QString::number(payload->channels));
            for (const auto &[name, value] : payload->parameters)
                type.addChild(XmppStanza(QStringLiteral("parameter")))
                    .setAttribute(QStringLiteral("name"), name)
                    .setAttribute(QStringLiteral("value"), value);
            for (const auto &[kind, subtype] : payload->feedback) {
                XmppStanza &feedback = type.addChild(XmppStanza(QStringLiteral("rtcp-fb"), XmppNs::JingleRtcpFb));
                feedback.setAttribute(QStringLiteral("type"), kind);
                if (!subtype.isEmpty())
                    feedback.setAttribute(QStringLiteral("subtype"), subtype);
            }
        }
        for (const Section::Source &source : section.sources) {
            XmppStanza &element = description.addChild(XmppStanza(QStringLiteral("source"), XmppNs::JingleSources));
            element.setAttribute(QStringLiteral("ssrc"), QString::number(source.ssrc));
            for (const auto &[name, value] : source.parameters)
                element.addChild(XmppStanza(QStringLiteral("parameter")))
                    .setAttribute(QStringLiteral("name"), name)
                    .setAttribute(QStringLiteral("value"), value);
        }
        if (section.rtcpMux)
            description.addChild(XmppStanza(QStringLiteral("rtcp-mux")));
        XmppStanza &transport = content.addChild(XmppStanza(QStringLiteral("transport"), XmppNs::JingleIceUdp));
        transport.setAttribute(QStringLiteral("ufrag"), section.ufrag).setAttribute(QStringLiteral("pwd"), section.pwd);
        transport.addChild(XmppStanza(QStringLiteral("fingerprint"), XmppNs::JingleDtls))
            .setAttribute(QStringLiteral("hash"), section.hash)
            .setAttribute(QStringLiteral("setup"), section.setup)
            .setText(section.fingerprint);
        // Only contents have been pushed so far, because the group comes after the loop. So this
        // is the section's zero-based m-line index, and a pair like (1, "candidate:…") lands in
        // the second content. A candidate that fails candidateToJingle is dropped.
        const int mline = int(elements.size());
        for (const auto &[line, candidate] : candidates) {
            if (line != mline)
                continue;
            if (const std::optional<XmppStanza> element = candidateToJingle(candidate))
                transport.addChild(*element);
        }
        elements.push_back(content);
    }
    // The group comes after every content, and only when the SDP named a BUNDLE.
    if (!parsed.bundle.isEmpty()) {
        XmppStanza group(QStringLiteral("group"), XmppNs::JingleGrouping);
        group.setAttribute(QStringLiteral("semantics"), QStringLiteral("BUNDLE"));
        for (const QString &name : parsed.bundle)
            group.addChild(XmppStanza(QStringLiteral("content"))).setAttribute(QStringLiteral("name"), name);
        elements.push_back(group);
    }
    return elements;
}

std::optional<JingleSdp::Description> JingleSdp::fromJingle(const XmppStanza &jingle, bool ofInitiator)
{
    // There must be one to four contents. Each content is checked in full before its lines are
    // written, and any failure refuses the whole description.
    const std::vector<XmppStanza> contents = jingle.childrenNamed(QStringLiteral("content"));
    if (contents.empty() || contents.size() > size_t(kMaxContents))
        return std::nullopt;
    // `media` builds the m= sections in content order, and result.contents keeps the names in the
    // same order.
    Description result;
    QString media;
    for (const XmppStanza &content : contents) {
        const QString name = content.attribute(QStringLiteral("name"));
        const XmppStanza &description = content.child(QStringLiteral("description"), XmppNs::JingleRtp);
        const XmppStanza &transport = content.child(QStringLiteral("transport"), XmppNs::JingleIceUdp);
        const XmppStanza &fingerprint = transport.child(QStringLiteral("fingerprint"), XmppNs::JingleDtls);
        const QString kind = description.attribute(QStringLiteral("media"));
        const QString ufrag = transport.attribute(QStringLiteral("ufrag"));
        const QString pwd = transport.attribute(QStringLiteral("pwd"));
        const QString hash = fingerprint.attribute(QStringLiteral("hash"));
        const QString setup = fingerprint.attribute(QStringLiteral("setup"));
        const QString digest = fingerprint.text().trimmed();
        // A name must be a token not yet used by an earlier content. The hash name is checked as a
        // token and written as sent.
        if (!isToken(name) || result.contents.contains(name)
            || (kind != QLatin1String("audio") && kind != QLatin1String("video")) || !isIceChars(ufrag, 4)
            || !isIceChars(pwd, 22) || !isToken(hash) || !isFingerprint(digest)
            || !matches(setup, "actpass|active|passive"))
            return std::nullopt;
        const std::vector<XmppStanza> types = description.childrenNamed(QStringLiteral("payload-type"));
        if (types.empty() || types.size() > size_t(kMaxPayloadTypes))
            return std::nullopt;
        // `formats` holds the payload ids as text, both for the m= line and for finding
        // duplicates. `lines` holds the section's payload and source attributes, written after its
        // header.
        QStringList formats;
        QString lines;
        for (const XmppStanza &type : types) {
            const std::optional<qint64> id = number(type.attribute(QStringLiteral("id")), 0, 127);
            const QString codec = type.attribute(QStringLiteral("name"));
            const std::optional<qint64> clockrate = number(type.attribute(QStringLiteral("clockrate")), 1, 1000000);
            const QString channelText = type.attribute(QStringLiteral("channels"));
            const std::optional<qint64> channels = channelText.isEmpty() ? std::optional<qint64>(0)
                                                                        : number(channelText, 1, 8);
            // A payload id that appears twice refuses the description.
            if (!id || !isToken(codec) || !clockrate || !channels || formats.contains(QString::number(*id)))
                return std::nullopt;
            formats.append(QString::number(*id));
            // Id 111, name opus, clockrate 48000 and 2 channels give "a=rtpmap:111 opus/48000/2".
            // Without channels the line stops after the clockrate.
            lines += QStringLiteral("a=rtpmap:%1 %2/%3").arg(*id).arg(codec).arg(*clockrate);
            if (*channels > 0)
                lines += QLatin1Char('/') + QString::number(*channels);
            lines += QStringLiteral("\r\n");
            const std::vector<XmppStanza> parameters = type.childrenNamed(QStringLiteral("parameter"));
            if (parameters.size() > size_t(kMaxParameters))
                return std::nullopt;
            QStringList pairs;
            for (const XmppStanza &parameter : parameters) {
                const QString key = parameter.attribute(QStringLiteral("name"));
                const QString value = parameter.attribute(QStringLiteral("value"));
                // Payload parameter values may not hold spaces, since fmtp pairs are separated by
                // ';' and the line by spaces.
                if (!isToken(key) || !isVisible(value, false))
                    return std::nullopt;
                pairs.append(key + QLatin1Char('=') + value);
            }
            // An fmtp line is written only when there are parameters, for example "a=fmtp:111
            // minptime=10;useinbandfec=1".
            if (!pairs.isEmpty())
                lines += QStringLiteral("a=fmtp:%1 %2\r\n").arg(*id).arg(pairs.join(QLatin1Char(';')));
            const std::vector<XmppStanza> feedback = type.childrenNamed(QStringLiteral("rtcp-fb"), XmppNs::JingleRtcpFb);
            if (feedback.size() > size_t(kMaxFeedback))
                return std::nullopt;
            for (const XmppStanza &entry : feedback) {
                const QString feedbackType = entry.attribute(QStringLiteral("type"));
                const QString subtype = entry.attribute(QStringLiteral("subtype"));
                if (!isToken(feedbackType) || (!subtype.isEmpty() && !isToken(subtype)))
                    return std::nullopt;
                // Type "nack" and subtype "pli" for payload 111 give "a=rtcp-fb:111 nack pli".
                // Without a subtype, no trailing space is written.
                lines += QStringLiteral("a=rtcp-fb:%1 %2").arg(*id).arg(feedbackType)
                    + (subtype.isEmpty() ? QString() : QLatin1Char(' ') + subtype) + QStringLiteral("\r\n");
            }
        }
        const std::vector<XmppStanza> sources = description.childrenNamed(QStringLiteral("source"), XmppNs::JingleSources);
        if (sources.size() > size_t(kMaxSources))
            return std::nullopt;
        for (const XmppStanza &source : sources) {
            // The bounds are the full unsigned 32-bit range of an SSRC.
            const std::optional<qint64> ssrc = number(source.attribute(QStringLiteral("ssrc")), 0, 4294967295LL);
            if (!ssrc)
                return std::nullopt;
            const std::vector<XmppStanza> parameters = source.childrenNamed(QStringLiteral("parameter"));
            if (parameters.size() > size_t(kMaxParameters))
                return std::nullopt;
            for (const XmppStanza &parameter : parameters) {
                const QString key = parameter.attribute(QStringLiteral("name"));
                const QString value = parameter.attribute(QStringLiteral("value"));
                // A source's values may hold spaces, since an a=ssrc value runs to the end of its
                // line. For example "a=ssrc:1234 cname:xyz". A source without parameters writes no
                // line.
                if (!isToken(key) || !isVisible(value, true))
                    return std::nullopt;
                lines += QStringLiteral("a=ssrc:%1 %2:%3\r\n").arg(*ssrc).arg(key, value);
            }
        }
        // The count of contents before this one is appended, so it is the zero-based index of the
        // m= section this content becomes. Candidate lines are returned beside the SDP, not inside
        // it. More than 32 refuse the description, while each unreadable one is only dropped.
        const int mline = int(result.contents.size());
        const std::vector<XmppStanza> candidates = transport.childrenNamed(QStringLiteral("candidate"));
        if (candidates.size() > size_t(kMaxCandidates))
            return std::nullopt;
        for (const XmppStanza &candidate : candidates) {
            const QString line = candidateFromJingle(candidate);
            if (!line.isEmpty())
                result.candidates.append({mline, line});
        }
        result.contents.append(name);
        // The header lists the format ids in payload order, as in "m=audio 9 UDP/TLS/RTP/SAVPF 111
        // 0". The connection line is fixed, and the addresses are given only by the candidate
        // lines.
        media += QStringLiteral("m=%1 9 UDP/TLS/RTP/SAVPF %2\r\n").arg(kind, formats.join(QLatin1Char(' ')));
        media += QStringLiteral("c=IN IP4 0.0.0.0\r\n");
        media += QStringLiteral("a=mid:%1\r\n").arg(name);
        media += QStringLiteral("a=ice-ufrag:%1\r\na=ice-pwd:%2\r\n").arg(ufrag, pwd);
        media += QStringLiteral("a=fingerprint:%1 %2\r\na=setup:%3\r\n").arg(hash, digest, setup);
        if (!description.child(QStringLiteral("rtcp-mux")).isNull())
            media += QStringLiteral("a=rtcp-mux\r\n");
        // The direction is read from the side that `ofInitiator` names. An absent senders
        // attribute writes "a=sendrecv".
        media += QStringLiteral("a=%1\r\n").arg(directionOf(content.attribute(QStringLiteral("senders")), ofInitiator));
        media += lines;
    }
    QStringList bundle;
    // A group with any other semantics, or none, leaves the SDP without a bundle line. Each BUNDLE
    // member must name a content read above and appear only once.
    const XmppStanza &group = jingle.child(QStringLiteral("group"), XmppNs::JingleGrouping);
    if (group.attribute(QStringLiteral("semantics")) == QLatin1String("BUNDLE")) {
        for (const XmppStanza &member : group.childrenNamed(QStringLiteral("content"))) {
            const QString name = member.attribute(QStringLiteral("name"));
            if (!result.contents.contains(name) || bundle.contains(name))
                return std::nullopt;
            bundle.append(name);
        }
    }
    // The origin's session id: a number of the session's own, the same for the same contents.
    const QByteArray digest = QCryptographicHash::hash(media.toUtf8(), QCryptographicHash::Sha256);
    // The first 8 bytes of the SHA-256 of the media sections are read big-endian and shifted right
    // by 2. So the origin is below 2^62 and never negative as a signed 64-bit number. The bundle
    // and header are not hashed.
    const quint64 origin = qFromBigEndian<quint64>(digest.constData()) >> 2;
    // The SDP is written as the session header, then the bundle line if any, then the media
    // sections in content order.
    result.sdp = QStringLiteral("v=0\r\no=- %1 2 IN IP4 0.0.0.0\r\ns=-\r\nt=0 0\r\n").arg(origin);
    if (!bundle.isEmpty())
        result.sdp += QStringLiteral("a=group:BUNDLE %1\r\n").arg(bundle.join(QLatin1Char(' ')));
    result.sdp += media;
    return result;
}

std::optional<XmppStanza> JingleSdp::candidateToJingle(const QString &candidate)
{
    // Accepts the line with or without "a=" and with surrounding whitespace; anything not starting
    // "candidate:" gives nothing.
    QString text = candidate.trimmed();
    if (text.startsWith(QLatin1String("a=")))
        text = text.mid(2);
    if (!text.startsWith(QLatin1String("candidate:")))
        return std::nullopt;
    // After "candidate:" the tokens are foundation, component, protocol, priority, address, port,
    // the word "typ" and the type. So at least 8 tokens are needed, the protocol must be UDP in
    // any case, and token 6 must be "typ".
    const QStringList parts = text.mid(10).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() < 8 || parts.at(2).compare(QLatin1String("udp"), Qt::CaseInsensitive) != 0
        || parts.at(6) != QLatin1String("typ"))
        return std::nullopt;
    XmppStanza element(QStringLiteral("candidate"));
    element.setAttribute(QStringLiteral("foundation"), parts.at(0))
        .setAttribute(QStringLiteral("component"), parts.at(1))
        .setAttribute(QStringLiteral("protocol"), QStringLiteral("udp"))
        .setAttribute(QStringLiteral("priority"), parts.at(3))
        .setAttribute(QStringLiteral("ip"), parts.at(4))
        .setAttribute(QStringLiteral("port"), parts.at(5))
        .setAttribute(QStringLiteral("type"), parts.at(7))
        .setAttribute(QStringLiteral("generation"), QStringLiteral("0"))
        .setAttribute(QStringLiteral("network"), QStringLiteral("0"))
        .setAttribute(QStringLiteral("id"), QUuid::createUuid().toString(QUuid::Id128).left(12));
    // From token 8 on, tokens are read as key and value pairs. raddr, rport and generation are
    // kept, and the generation replaces the "0" set above. Other keys such as tcptype are skipped,
    // and a trailing key with no value is ignored.
    for (int i = 8; i + 1 < parts.size(); i += 2) {
        if (parts.at(i) == QLatin1String("raddr"))
            element.setAttribute(QStringLiteral("rel-addr"), parts.at(i + 1));
        else if (parts.at(i) == QLatin1String("rport"))
            element.setAttribute(QStringLiteral("rel-port"), parts.at(i + 1));
        else if (parts.at(i) == QLatin1String("generation"))
            element.setAttribute(QStringLiteral("generation"), parts.at(i + 1));
    }
    // What leaves is what would be accepted coming in.
    if (candidateFromJingle(element).isEmpty())
        return std::nullopt;
    return element;
}

// Gives the SDP candidate line without "a=", or an empty string when any field fails.
QString JingleSdp::candidateFromJingle(const XmppStanza &candidate)
{
    const QString foundation = candidate.attribute(QStringLiteral("foundation"));
    // Component 1 to 256, priority within unsigned 32 bits, and port 1 to 65535. The foundation
    // may be 1 to 32 ICE characters, and the type one of the four ICE candidate types.
    const std::optional<qint64> component = number(candidate.attribute(QStringLiteral("component")), 1, 256);
    const std::optional<qint64> priority = number(candidate.attribute(QStringLiteral("priority")), 0, 4294967295LL);
    const QString ip = candidate.attribute(QStringLiteral("ip"));
    const std::optional<qint64> port = number(candidate.attribute(QStringLiteral("port")), 1, 65535);
    const QString type = candidate.attribute(QStringLiteral("type"));
    const QString protocol = candidate.attribute(QStringLiteral("protocol"));
    if (!matches(foundation, "[A-Za-z0-9+/]{1,32}") || !component || !priority || !isAddress(ip) || !port
        || !matches(type, "host|srflx|prflx|relay") || protocol.compare(QLatin1String("udp"), Qt::CaseInsensitive) != 0)
        return {};
    // The protocol is always written as "UDP", whatever case it arrived in. Foundation "1",
    // component 1, priority 2122260223, port 50000 and type host give "candidate:1 1 UDP
    // 2122260223 <ip> 50000 typ host".
    QString line = QStringLiteral("candidate:%1 %2 UDP %3 %4 %5 typ %6")
                       .arg(foundation)
                       .arg(*component)
                       .arg(*priority)
                       .arg(ip)
                       .arg(*port)
                       .arg(type);
    const QString relAddr = candidate.attribute(QStringLiteral("rel-addr"));
    const QString relPort = candidate.attribute(QStringLiteral("rel-port"));
    // A related address and port go together: if either is present, both must be valid or the
    // candidate is refused. A related port of 0 is allowed. The generation is never written into
    // the line.
    if (!relAddr.isEmpty() || !relPort.isEmpty()) {
        const std::optional<qint64> relatedPort = number(relPort, 0, 65535);
        if (!isAddress(relAddr) || !relatedPort)
            return {};
        line += QStringLiteral(" raddr %1 rport %2").arg(relAddr).arg(*relatedPort);
    }
    return line;
}
