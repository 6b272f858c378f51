/*
 * Converts a call's description between CallDescription and Jingle XML in both directions.
 * toJingle writes each content's RTP description, its ICE-UDP transport with the DTLS fingerprint
 * and candidates, then one BUNDLE group. fromJingle reads them back through contentOf, payloadOf
 * and parametersOf, which check every field against the patterns and limits below and refuse on
 * the first failure. A refused content refuses the whole description. Single candidates go through
 * candidateToJingle and candidateFromJingle; a malformed one is only dropped. directionOf and
 * sendersOf translate between Jingle's party-based senders and SDP's side-based directions.
 */
#include "platform/messaging/xmpp/JingleDescription.h"

#include "platform/messaging/xmpp/XmppMessageCodec.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <QUuid>

namespace {
// Upper bounds on how many elements of each kind a peer may send. A count above its bound refuses
// the content or the description instead of being cut down.
constexpr int kMaxContents = 4;
constexpr int kMaxPayloadTypes = 16;
constexpr int kMaxParameters = 16;
constexpr int kMaxFeedback = 8;
constexpr int kMaxSources = 4;
constexpr int kMaxCandidates = 32;

// What each field may hold on its way into an SDP line.
bool jingleFieldMatches(const QString &value, const char *pattern)
{
    // The pattern is anchored, so the whole value must match, not just a part of it. Every pattern
    // used here needs at least one character, so an empty or absent attribute always fails.
    const QRegularExpression expression(QRegularExpression::anchoredPattern(QLatin1String(pattern)));
    return expression.match(value).hasMatch();
}
bool isToken(const QString &value)
{
    // One to 64 characters from the token set: letters, digits and the listed punctuation. There
    // are no spaces, colons or slashes, so "sha-256" and "nack" pass and "a b" fails.
    return jingleFieldMatches(value, "[A-Za-z0-9!#$%&'*+.^_`{|}~-]{1,64}");
}
bool isIceChars(const QString &value, int minimum)
{
    // `minimum` adds a lower length bound to the 1 to 256 the pattern allows. contentOf asks for 4
    // characters in a ufrag and 22 in a pwd, so a 3-character ufrag is refused.
    return value.size() >= minimum && jingleFieldMatches(value, "[A-Za-z0-9+/]{1,256}");
}
bool isFingerprint(const QString &value)
{
    // Two hex digits followed by 15 to 63 colon-led pairs, so 16 to 64 bytes in all. A 32-byte
    // digest written as 32 pairs like "AB:CD:…" passes, in either case. A bare hex string without
    // colons fails.
    return jingleFieldMatches(value, "[0-9A-Fa-f]{2}(:[0-9A-Fa-f]{2}){15,63}");
}
// Visible characters (and spaces where `spaces`), no separator of the format.
bool isVisible(const QString &value, bool spaces)
{
    // Accepts 1 to 256 characters from 0x20 to 0x7e. Control characters such as CR and LF are
    // refused, so a value can never end an SDP line. A space passes only when `spaces` is set, and
    // ';' never passes, since it joins fmtp pairs.
    if (value.isEmpty() || value.size() > 256)
        return false;
    for (const QChar c : value) {
        const ushort u = c.unicode();
        if (u > 0x7e || u < 0x20 || (u == 0x20 && !spaces) || u == ';')
            return false;
    }
    return true;
}
std::optional<qint64> jingleNumber(const QString &value, qint64 low, qint64 high)
{
    bool ok = false;
    // toLongLong takes a leading '+', so it is refused separately: "+5" gives nothing while "5"
    // gives 5. Both bounds are inclusive, so with 0 and 127 "127" passes and "128" fails.
    const qint64 n = value.toLongLong(&ok);
    if (!ok || n < low || n > high || value.startsWith(QLatin1Char('+')))
        return std::nullopt;
    return n;
}

QString directionOf(const QString &senders, bool ofInitiator)
{
    // Jingle names who sends by party, SDP by side. With senders "initiator", the initiator's own
    // description reads "sendonly" and the responder's reads "recvonly". Any other value,
    // including an absent attribute, means both send.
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
    // This is the inverse of directionOf. For the initiator's description "sendonly" becomes
    // "initiator"; any direction but the three named becomes "both". So directionOf(sendersOf(d,
    // x), x) gives d back for each of the four SDP directions.
    if (direction == QLatin1String("inactive"))
        return QStringLiteral("none");
    if (direction == QLatin1String("sendonly"))
        return ofInitiator ? QStringLiteral("initiator") : QStringLiteral("responder");
    if (direction == QLatin1String("recvonly"))
        return ofInitiator ? QStringLiteral("responder") : QStringLiteral("initiator");
    return QStringLiteral("both");
}

// The <parameter name= value=/> children of `parent`, checked; nothing when one fails or there
// are too many.
std::optional<CallDescription::Pairs> parametersOf(const XmppStanza &parent, bool spaces)
{
    // The count is checked before any value is read. A single bad name or value refuses the whole
    // list, and with it the payload or source that holds it.
    const std::vector<XmppStanza> parameters = parent.childrenNamed(QStringLiteral("parameter"));
    if (parameters.size() > size_t(kMaxParameters))
        return std::nullopt;
    CallDescription::Pairs pairs;
    for (const XmppStanza &parameter : parameters) {
        const QString key = parameter.attribute(QStringLiteral("name"));
        const QString value = parameter.attribute(QStringLiteral("value"));
        if (!isToken(key) || !isVisible(value, spaces))
            return std::nullopt;
        pairs.append({key, value});
    }
    return pairs;
}

void addParameters(XmppStanza &parent, const CallDescription::Pairs &pairs)
{
    // Writes the pairs in list order without checking them; the checks happen only when reading.
    for (const auto &[name, value] : pairs)
        parent.addChild(XmppStanza(QStringLiteral("parameter")))
            .setAttribute(QStringLiteral("name"), name)
            .setAttribute(QStringLiteral("value"), value);
}

std::optional<CallDescription::Payload> payloadOf(const XmppStanza &type)
{
    // Each field is checked on its own: id 0 to 127 and clockrate 1 to 1000000. An absent channels
    // attribute reads as 0, which toJingle then leaves out again. A present one must be 1 to 8, so
    // channels="0" refuses the payload.
    const std::optional<qint64> id = jingleNumber(type.attribute(QStringLiteral("id")), 0, 127);
    const QString codec = type.attribute(QStringLiteral("name"));
    const std::optional<qint64> clockrate = jingleNumber(type.attribute(QStringLiteral("clockrate")), 1, 1000000);
    const QString channelText = type.attribute(QStringLiteral("channels"));
    const std::optional<qint64> channels = channelText.isEmpty() ? std::optional<qint64>(0) : jingleNumber(channelText, 1, 8);
    const std::optional<CallDescription::Pairs> parameters = parametersOf(type, false);
    // Feedback is counted before its entries are read. Each entry needs a token type, and its
    // subtype may be absent but otherwise must be a token too.
    const std::vector<XmppStanza> feedback = type.childrenNamed(QStringLiteral("rtcp-fb"), XmppNs::JingleRtcpFb);
    if (!id || !isToken(codec) || !clockrate || !channels || !parameters || feedback.size() > size_t(kMaxFeedback))
        return std::nullopt;
    // The feedback list starts empty and is filled below, one checked entry at a time.
    CallDescription::Payload payload{int(*id), codec, int(*clockrate), int(*channels), *parameters, {}};
    for (const XmppStanza &entry : feedback) {
        const QString kind = entry.attribute(QStringLiteral("type"));
        const QString subtype = entry.attribute(QStringLiteral("subtype"));
        if (!isToken(kind) || (!subtype.isEmpty() && !isToken(subtype)))
            return std::nullopt;
        payload.feedback.append({kind, subtype});
    }
    return payload;
}

// One <content/>, checked whole.
std::optional<CallDescription::Content> contentOf(const XmppStanza &content, bool ofInitiator)
{
    const XmppStanza &description = content.child(QStringLiteral("description"), XmppNs::JingleRtp);
    const XmppStanza &transport = content.child(QStringLiteral("transport"), XmppNs::JingleIceUdp);
    const XmppStanza &fingerprint = transport.child(QStringLiteral("fingerprint"), XmppNs::JingleDtls);
    CallDescription::Content result;
    result.name = content.attribute(QStringLiteral("name"));
    result.media = description.attribute(QStringLiteral("media"));
    result.direction = directionOf(content.attribute(QStringLiteral("senders")), ofInitiator);
    result.ufrag = transport.attribute(QStringLiteral("ufrag"));
    result.pwd = transport.attribute(QStringLiteral("pwd"));
    // The hash name is lowered before its check, so "SHA-256" is kept as "sha-256". The
    // fingerprint text is trimmed of the whitespace around it in the element.
    result.hash = fingerprint.attribute(QStringLiteral("hash")).toLower();
    result.setup = fingerprint.attribute(QStringLiteral("setup"));
    result.fingerprint = fingerprint.text().trimmed();
    // rtcp-mux is looked up by name alone, without a namespace, and only its presence counts.
    // toJingle writes it the same way.
    result.rtcpMux = !description.child(QStringLiteral("rtcp-mux")).isNull();
    // The scalar fields are all checked before any list is read. Media must be audio or video, and
    // setup one of the three DTLS roles.
    if (!isToken(result.name) || (result.media != QLatin1String("audio") && result.media != QLatin1String("video"))
        || !isIceChars(result.ufrag, 4) || !isIceChars(result.pwd, 22) || !isToken(result.hash)
        || !isFingerprint(result.fingerprint) || !jingleFieldMatches(result.setup, "actpass|active|passive"))
        return std::nullopt;
    const std::vector<XmppStanza> types = description.childrenNamed(QStringLiteral("payload-type"));
    // A content needs at least one payload type and at most 16.
    if (types.empty() || types.size() > size_t(kMaxPayloadTypes))
        return std::nullopt;
    for (const XmppStanza &type : types) {
        const std::optional<CallDescription::Payload> payload = payloadOf(type);
        // Each payload is checked whole. A payload id seen twice, say two payload-types with id
        // 111, refuses the content.
        if (!payload || std::any_of(result.payloads.cbegin(), result.payloads.cend(),
                                    [&payload](const CallDescription::Payload &p) { return p.id == payload->id; }))
            return std::nullopt;
        result.payloads.append(*payload);
    }
    const std::vector<XmppStanza> sources = description.childrenNamed(QStringLiteral("source"), XmppNs::JingleSources);
    if (sources.size() > size_t(kMaxSources))
        return std::nullopt;
    for (const XmppStanza &source : sources) {
        // The bounds are the full unsigned 32-bit range, so the quint32 cast below cannot wrap.
        const std::optional<qint64> ssrc = jingleNumber(source.attribute(QStringLiteral("ssrc")), 0, 4294967295LL);
        const std::optional<CallDescription::Pairs> parameters = parametersOf(source, true);
        if (!ssrc || !parameters)
            return std::nullopt;
        result.sources.append(CallDescription::Source{quint32(*ssrc), *parameters});
    }
    const std::vector<XmppStanza> candidates = transport.childrenNamed(QStringLiteral("candidate"));
    // More than 32 candidates refuse the content, yet a single malformed one is skipped while the
    // rest are kept. A content with no candidates at all still passes.
    if (candidates.size() > size_t(kMaxCandidates))
        return std::nullopt;
    for (const XmppStanza &candidate : candidates) {
        if (const std::optional<CallCandidate> read = JingleDescription::candidateFromJingle(candidate))
            result.candidates.append(*read);
    }
    return result;
}
} // namespace

// Writes one content per description content, in order, with creator always "initiator". Values
// are written as held; only fromJingle checks them.
std::vector<XmppStanza> JingleDescription::toJingle(const CallDescription &description, bool ofInitiator)
{
    std::vector<XmppStanza> elements;
    for (const CallDescription::Content &content : description.contents) {
        XmppStanza element(QStringLiteral("content"));
        element.setAttribute(QStringLiteral("creator"), QStringLiteral("initiator"))
            .setAttribute(QStringLiteral("name"), content.name)
            .setAttribute(QStringLiteral("senders"), sendersOf(content.direction, ofInitiator));
        XmppStanza &rtp = element.addChild(XmppStanza(QStringLiteral("description"), XmppNs::JingleRtp));
        rtp.setAttribute(QStringLiteral("media"), content.media);
        for (const CallDescription::Payload &payload : content.payloads) {
            // A format the description never maps is not offered.
            if (payload.name.isEmpty())
                continue;
            XmppStanza &type = rtp.addChild(XmppStanza(QStringLiteral("payload-type")));
            type.setAttribute(QStringLiteral("id"), QString::number(payload.id))
                .setAttribute(QStringLiteral("name"), payload.name)
                .setAttribute(QStringLiteral("clockrate"), QString::number(payload.clockRate));
            // A channel count of 0 writes no attribute, which payloadOf reads back as 0.
            if (payload.channels > 0)
                type.setAttribute(QStringLiteral("channels"), QString::number(payload.channels));
            addParameters(type, payload.parameters);
            for (const auto &[kind, subtype] : payload.feedback) {
                XmppStanza &feedback = type.addChild(XmppStanza(QStringLiteral("rtcp-fb"), XmppNs::JingleRtcpFb));
                feedback.setAttribute(QStringLiteral("type"), kind);
                if (!subtype.isEmpty())
                    feedback.setAttribute(QStringLiteral("subtype"), subtype);
            }
        }
        for (const CallDescription::Source &source : content.sources) {
            XmppStanza &element = rtp.addChild(XmppStanza(QStringLiteral("source"), XmppNs::JingleSources));
            element.setAttribute(QStringLiteral("ssrc"), QString::number(source.ssrc));
            addParameters(element, source.parameters);
        }
        // Written without a namespace, as contentOf looks it up.
        if (content.rtcpMux)
            rtp.addChild(XmppStanza(QStringLiteral("rtcp-mux")));
        XmppStanza &transport = element.addChild(XmppStanza(QStringLiteral("transport"), XmppNs::JingleIceUdp));
        transport.setAttribute(QStringLiteral("ufrag"), content.ufrag).setAttribute(QStringLiteral("pwd"), content.pwd);
        transport.addChild(XmppStanza(QStringLiteral("fingerprint"), XmppNs::JingleDtls))
            .setAttribute(QStringLiteral("hash"), content.hash)
            .setAttribute(QStringLiteral("setup"), content.setup)
            .setText(content.fingerprint);
        // Each candidate sits inside its content's transport and gets a fresh random id from
        // candidateToJingle.
        for (const CallCandidate &candidate : content.candidates)
            transport.addChild(candidateToJingle(candidate));
        elements.push_back(element);
    }
    // The group is written only for a non-empty bundle and comes after all contents. So the vector
    // holds the contents first, in order, then at most one group.
    if (!description.bundle.isEmpty()) {
        XmppStanza group(QStringLiteral("group"), XmppNs::JingleGrouping);
        group.setAttribute(QStringLiteral("semantics"), QStringLiteral("BUNDLE"));
        for (const QString &name : description.bundle)
            group.addChild(XmppStanza(QStringLiteral("content"))).setAttribute(QStringLiteral("name"), name);
        elements.push_back(group);
    }
    return elements;
}

std::optional<CallDescription> JingleDescription::fromJingle(const XmppStanza &jingle, bool ofInitiator)
{
    // There must be one to four contents; an empty or larger jingle gives nothing.
    const std::vector<XmppStanza> contents = jingle.childrenNamed(QStringLiteral("content"));
    if (contents.empty() || contents.size() > size_t(kMaxContents))
        return std::nullopt;
    CallDescription result;
    for (const XmppStanza &element : contents) {
        const std::optional<CallDescription::Content> content = contentOf(element, ofInitiator);
        // A content that fails its checks refuses the whole description, and so does a second
        // content with a name already taken.
        if (!content || result.indexOf(content->name) >= 0)
            return std::nullopt;
        result.contents.append(*content);
    }
    const XmppStanza &group = jingle.child(QStringLiteral("group"), XmppNs::JingleGrouping);
    // Without a BUNDLE group the description keeps an empty bundle. Inside the group, each member
    // must name a content read above and appear only once; otherwise the whole description is
    // refused.
    if (group.attribute(QStringLiteral("semantics")) == QLatin1String("BUNDLE")) {
        for (const XmppStanza &member : group.childrenNamed(QStringLiteral("content"))) {
            const QString name = member.attribute(QStringLiteral("name"));
            if (result.indexOf(name) < 0 || result.bundle.contains(name))
                return std::nullopt;
            result.bundle.append(name);
        }
    }
    return result;
}

XmppStanza JingleDescription::candidateToJingle(const CallCandidate &candidate)
{
    XmppStanza element(QStringLiteral("candidate"));
    // The protocol is always written as "udp" and the network as "0". The id is the first 12 of
    // the 32 hex digits of a random UUID, new on every call.
    element.setAttribute(QStringLiteral("foundation"), candidate.foundation)
        .setAttribute(QStringLiteral("component"), QString::number(candidate.component))
        .setAttribute(QStringLiteral("protocol"), QStringLiteral("udp"))
        .setAttribute(QStringLiteral("priority"), QString::number(candidate.priority))
        .setAttribute(QStringLiteral("ip"), candidate.address)
        .setAttribute(QStringLiteral("port"), QString::number(candidate.port))
        .setAttribute(QStringLiteral("type"), candidate.type)
        .setAttribute(QStringLiteral("generation"), QString::number(candidate.generation))
        .setAttribute(QStringLiteral("network"), QStringLiteral("0"))
        .setAttribute(QStringLiteral("id"), QUuid::createUuid().toString(QUuid::Id128).left(12));
    // A relay candidate's related address is the member's own socket: the partner learns none
    // of it (as browsers do), or relaying would hide nothing.
    if (candidate.type == QLatin1String("relay"))
        element.setAttribute(QStringLiteral("rel-addr"), QHostAddress(candidate.address).protocol() == QAbstractSocket::IPv6Protocol
                                                             ? QStringLiteral("::")
                                                             : QStringLiteral("0.0.0.0"))
            .setAttribute(QStringLiteral("rel-port"), QStringLiteral("0"));
    else if (!candidate.relatedAddress.isEmpty())
        element.setAttribute(QStringLiteral("rel-addr"), candidate.relatedAddress)
            .setAttribute(QStringLiteral("rel-port"), QString::number(candidate.relatedPort));
    return element;
}

std::optional<CallCandidate> JingleDescription::candidateFromJingle(const XmppStanza &candidate)
{
    // The check ignores case, so "UDP" passes. A TCP or other candidate gives nothing before any
    // other field is looked at.
    const QString protocol = candidate.attribute(QStringLiteral("protocol"));
    if (protocol.compare(QLatin1String("udp"), Qt::CaseInsensitive) != 0)
        return std::nullopt;
    // Each field is read by its attribute name, and CallCandidate::fromFields makes the candidate
    // from them. Attributes not listed here, such as generation, network and id, are not read.
    const auto field = [&candidate](const char *name) { return candidate.attribute(QLatin1String(name)); };
    return CallCandidate::fromFields({field("foundation"), field("component"), field("priority"), field("ip"),
                                      field("port"), field("type"), field("rel-addr"), field("rel-port"), {}});
}
