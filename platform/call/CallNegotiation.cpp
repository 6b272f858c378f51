// GStreamer's headers first: GLib names a parameter "signals", which Qt defines as a keyword.
#include <gst/gst.h>
#include <gst/sdp/sdp.h>
#include <gst/webrtc/webrtc.h>

#include "platform/call/CallNegotiation.h"

#include "platform/call/CallCodecs.h"
#include "platform/call/CallDescription.h"
#include "platform/call/CallMediaBridge.h"
#include "platform/call/CallMediaChains.h"

#include <QCryptographicHash>
#include <QLoggingCategory>

#include <optional>

Q_DECLARE_LOGGING_CATEGORY(lcCallMedia)

namespace {
// How long an offer waits for the member's streams to take its payload numbers; they do with
// their next packet, within a frame.
constexpr int kRenumberWaitMs = 1000;

using NegotiationHook = CallMediaBridge::Hook<CallNegotiation>;
using SessionDescription = GstHandle<GstWebRTCSessionDescription, gst_webrtc_session_description_free>;

// What a promise of webrtcbin's is answered with: where to report, webrtcbin itself for the
// next step, and whether the description is an offer.
struct PromiseContext {
    NegotiationHook hook;
    GstHandle<GstElement> webrtc;
    bool isOffer = false;
};

void releasePromiseContext(gpointer data)
{
    delete static_cast<PromiseContext *>(data);
}

// Asks webrtcbin's `signal` (with `argument`), its answer going to `answered`.
void ask(const NegotiationHook &hook, GstElement *webrtc, const char *signal, gpointer argument, bool isOffer,
         GstPromiseChangeFunc answered)
{
    hook.bridge->ask(webrtc, signal, argument, answered, new PromiseContext{hook, gstRef(webrtc), isOffer},
                     releasePromiseContext);
}

// The promise's error, when it carries one.
QString promiseError(GstPromise *promise)
{
    if (gst_promise_wait(promise) != GST_PROMISE_RESULT_REPLIED)
        return QStringLiteral("no reply");
    const GstStructure *reply = gst_promise_get_reply(promise);
    if (!reply)
        return {};
    GError *raw = nullptr;
    gst_structure_get(reply, "error", G_TYPE_ERROR, &raw, nullptr);
    const GstHandle<GError> error(raw);
    return error ? QString::fromUtf8(error->message) : QString();
}

// The DER bytes of the first certificate in `pem`.
QByteArray derOf(const QString &pem)
{
    const qsizetype begin = pem.indexOf(QLatin1String("-----BEGIN CERTIFICATE-----"));
    const qsizetype end = pem.indexOf(QLatin1String("-----END CERTIFICATE-----"));
    if (begin < 0 || end <= begin)
        return {};
    const QByteArray body = pem.mid(begin + 27, end - begin - 27).toLatin1().simplified().replace(' ', "");
    const QByteArray::FromBase64Result der = QByteArray::fromBase64Encoding(body, QByteArray::AbortOnBase64DecodingErrors);
    return der ? *der : QByteArray();
}

// The hash functions a fingerprint may name: SHA-256 or stronger (SHA-1 and MD5 are broken).
std::optional<QCryptographicHash::Algorithm> fingerprintHash(const QString &name)
{
    if (name == QLatin1String("sha-256"))
        return QCryptographicHash::Sha256;
    if (name == QLatin1String("sha-384"))
        return QCryptographicHash::Sha384;
    if (name == QLatin1String("sha-512"))
        return QCryptographicHash::Sha512;
    return std::nullopt;
}
} // namespace

// --- what GStreamer's threads call: GStreamer work there, the rest handed over

struct CallNegotiation::Callbacks {
    static void failOnMain(const NegotiationHook &hook, const QString &why)
    {
        hook.post([why](CallNegotiation *negotiation) { negotiation->fail(CallMedia::Failure::Media, why); });
    }

    // webrtcbin writes its candidates as SDP lines; only UDP ones read (the partner is told of
    // ICE-UDP alone).
    static void onIceCandidate(GstElement *, guint mline, gchar *line, gpointer data)
    {
        const std::optional<CallCandidate> candidate = CallCandidate::fromSdp(QString::fromUtf8(line));
        if (!candidate)
            return;
        CallMediaBridge::hookOf<CallNegotiation>(data).post([mline, found = *candidate](CallNegotiation *negotiation) {
            Q_EMIT negotiation->localCandidate(int(mline), found);
        });
    }

    // webrtcbin has taken a stream's new caps.
    static void onSentCapsNotify(GstPad *, GParamSpec *, gpointer data)
    {
        CallMediaBridge::hookOf<CallNegotiation>(data).post(
            [](CallNegotiation *negotiation) { negotiation->applyHeldOffer(false); });
    }

    static void onLocalSet(GstPromise *promise, gpointer data)
    {
        const auto *context = static_cast<PromiseContext *>(data);
        const QString error = promiseError(promise);
        const SessionDescription description = gstProperty<GstWebRTCSessionDescription, gst_webrtc_session_description_free>(
            context->webrtc.get(), "local-description");
        const std::optional<CallDescription> own =
            description ? CallDescription::fromSdpMessage(description->sdp) : std::nullopt;
        if (!error.isEmpty() || !own) {
            failOnMain(context->hook, QStringLiteral("own description refused: ") + error);
            return;
        }
        context->hook.post([own = *own, isOffer = context->isOffer](CallNegotiation *negotiation) {
            Q_EMIT negotiation->localDescription(own, isOffer);
        });
    }

    static void onDescriptionCreated(GstPromise *promise, gpointer data)
    {
        const auto *context = static_cast<PromiseContext *>(data);
        const QString error = promiseError(promise);
        SessionDescription description;
        if (error.isEmpty()) {
            if (const GstStructure *reply = gst_promise_get_reply(promise)) {
                GstWebRTCSessionDescription *made = nullptr;
                gst_structure_get(reply, context->isOffer ? "offer" : "answer", GST_TYPE_WEBRTC_SESSION_DESCRIPTION,
                                  &made, nullptr);
                description.reset(made);
            }
        }
        if (!description) {
            failOnMain(context->hook, QStringLiteral("no description made: ") + error);
            return;
        }
        ask(context->hook, context->webrtc.get(), "set-local-description", description.get(), context->isOffer,
            onLocalSet);
    }

    static void onRemoteSet(GstPromise *promise, gpointer data)
    {
        const auto *context = static_cast<PromiseContext *>(data);
        const QString error = promiseError(promise);
        if (!error.isEmpty()) {
            failOnMain(context->hook, QStringLiteral("the partner's description was refused: ") + error);
            return;
        }
        if (context->isOffer)
            ask(context->hook, context->webrtc.get(), "create-answer", nullptr, false, onDescriptionCreated);
        context->hook.post([](CallNegotiation *negotiation) { negotiation->onRemoteApplied(); });
    }
};

// --- the negotiation

CallNegotiation::CallNegotiation(CallMediaChains &chains, std::shared_ptr<CallMediaBridge> bridge, QObject *parent)
    : QObject(parent)
    , m_chains(chains)
    , m_bridge(std::move(bridge))
{
    m_renumberDeadline.setSingleShot(true);
    m_renumberDeadline.setInterval(kRenumberWaitMs);
    connect(&m_renumberDeadline, &QTimer::timeout, this, [this] { applyHeldOffer(true); });
}

CallNegotiation::~CallNegotiation() = default;

void CallNegotiation::start()
{
    CallMediaBridge::connect(m_chains.webrtc(), "on-ice-candidate", Callbacks::onIceCandidate, m_bridge, this);
}

void CallNegotiation::stop()
{
    m_stopped = true;
    m_renumberDeadline.stop();
}

bool CallNegotiation::fail(CallMedia::Failure failure, const QString &why)
{
    Q_EMIT failed(failure, why);
    return false;
}

void CallNegotiation::createOffer()
{
    GstElement *webrtc = m_chains.webrtc();
    // A transport for each media line: a partner that does not bundle (as some XMPP clients do
    // not) can answer it, and one that does answers it the same way.
    g_object_set(webrtc, "bundle-policy", GST_WEBRTC_BUNDLE_POLICY_NONE, nullptr);
    ask(NegotiationHook{m_bridge, this}, webrtc, "create-offer", nullptr, true, Callbacks::onDescriptionCreated);
}

// What the partner's description must hold before webrtcbin sees it: each media line one of the
// call's codecs, and a fingerprint under a strong hash. Its payload types become the ones the
// member's streams are sent with: a description numbers what its writer receives, and an
// answerer may choose numbers of its own (RFC 3264).
bool CallNegotiation::checkRemote(const CallDescription &description, bool isOffer)
{
    bool hasVoice = false;
    QList<Fingerprint> fingerprints;
    for (const CallDescription::Content &content : description.contents) {
        const std::optional<int> payload = CallCodecs::agreedPayload(content);
        if (!payload)
            return fail(CallMedia::Failure::NoCommonCodec, QStringLiteral("no common codec for ") + content.media);
        hasVoice = hasVoice || content.media == QLatin1String("audio");
        const std::optional<QCryptographicHash::Algorithm> hash = fingerprintHash(content.hash);
        const QByteArray digest = QByteArray::fromHex(content.fingerprint.toLatin1());
        if (!hash || digest.size() != QCryptographicHash::hashLength(*hash))
            return fail(CallMedia::Failure::PartnerKey, QStringLiteral("a weak or malformed fingerprint: ") + content.hash);
        fingerprints.append(Fingerprint{content.hash, digest});
        const QByteArray media = content.media.toLatin1();
        const GstHandle<GstPad> sent = m_chains.sendUnder(media, *payload);
        // webrtcbin matches an offer against the caps its sink pad holds: answered before they
        // change, the stream would be answered as receive-only and never sent. An answer finds
        // the member's streams sent already.
        if (sent && isOffer) {
            m_renumbered.insert(media, *payload);
            CallMediaBridge::connect(sent.get(), "notify::caps", Callbacks::onSentCapsNotify, m_bridge, this);
        }
    }
    if (!hasVoice)
        return fail(CallMedia::Failure::NoCommonCodec, QStringLiteral("no voice"));
    m_fingerprints = fingerprints;
    return true;
}

bool CallNegotiation::setRemoteDescription(const CallDescription &description, bool isOffer)
{
    if (!checkRemote(description, isOffer))
        return false;
    // Its candidates are tried once it is in place, before any trickled later.
    QList<std::pair<int, CallCandidate>> candidates;
    for (int mline = 0; mline < description.contents.size(); ++mline) {
        for (const CallCandidate &candidate : description.contents.at(mline).candidates)
            candidates.append({mline, candidate});
    }
    m_pendingCandidates = candidates + m_pendingCandidates;
    if (m_renumbered.isEmpty()) {
        applyRemote(description, isOffer);
        return true;
    }
    m_heldOffer = description;
    m_renumberDeadline.start();
    applyHeldOffer(false);
    return true;
}

// The offer held until webrtcbin's sink pads carry its payload numbers, or until the deadline.
void CallNegotiation::applyHeldOffer(bool late)
{
    if (!m_heldOffer || m_stopped)
        return;
    if (!late) {
        for (auto it = m_renumbered.cbegin(); it != m_renumbered.cend(); ++it) {
            if (m_chains.sentPayload(it.key()) != it.value())
                return;
        }
    } else {
        qCWarning(lcCallMedia) << "the member's streams did not take the offer's payload types in time";
    }
    m_renumberDeadline.stop();
    m_renumbered.clear();
    applyRemote(*std::exchange(m_heldOffer, std::nullopt), true);
}

void CallNegotiation::applyRemote(const CallDescription &remote, bool isOffer)
{
    // The description takes the message over.
    const SessionDescription description(
        gst_webrtc_session_description_new(isOffer ? GST_WEBRTC_SDP_TYPE_OFFER : GST_WEBRTC_SDP_TYPE_ANSWER,
                                           remote.toSdpMessage()));
    GstElement *webrtc = m_chains.webrtc();
    ask(NegotiationHook{m_bridge, this}, webrtc, "set-remote-description", description.get(), isOffer,
        Callbacks::onRemoteSet);
}

void CallNegotiation::addRemoteCandidate(int mline, const CallCandidate &candidate)
{
    if (!m_remoteApplied) {
        m_pendingCandidates.append({mline, candidate});
        return;
    }
    g_signal_emit_by_name(m_chains.webrtc(), "add-ice-candidate", guint(mline), candidate.toSdp().toUtf8().constData());
}

void CallNegotiation::onRemoteApplied()
{
    if (m_stopped || m_remoteApplied)
        return;
    m_remoteApplied = true;
    Q_EMIT remoteApplied();
    for (const auto &[mline, candidate] : std::exchange(m_pendingCandidates, {}))
        addRemoteCandidate(mline, candidate);
}

bool CallNegotiation::partnerKeyMatches(QString *why) const
{
    using Receiver = GstHandle<GstWebRTCRTPReceiver, gst_object_unref>;
    using Transport = GstHandle<GstWebRTCDTLSTransport, gst_object_unref>;
    GArray *transceivers = nullptr;
    g_signal_emit_by_name(m_chains.webrtc(), "get-transceivers", &transceivers);
    const GstHandle<GArray> held(transceivers);
    int checked = 0;
    for (guint i = 0; transceivers && i < transceivers->len; ++i) {
        auto *transceiver = g_array_index(transceivers, GstWebRTCRTPTransceiver *, i);
        guint mline = G_MAXUINT;
        g_object_get(transceiver, "mlineindex", &mline, nullptr);
        const Receiver receiver = gstProperty<GstWebRTCRTPReceiver, gst_object_unref>(transceiver, "receiver");
        const Transport transport =
            receiver ? gstProperty<GstWebRTCDTLSTransport, gst_object_unref>(receiver.get(), "transport") : Transport();
        if (!transport || mline >= guint(m_fingerprints.size()))
            continue;
        const GstHandle<gchar> pem = gstProperty<gchar>(transport.get(), "remote-certificate");
        const Fingerprint &expected = m_fingerprints.at(int(mline));
        const QByteArray der = derOf(QString::fromUtf8(pem ? pem.get() : ""));
        const std::optional<QCryptographicHash::Algorithm> hash = fingerprintHash(expected.hash);
        if (der.isEmpty() || !hash || QCryptographicHash::hash(der, *hash) != expected.digest) {
            *why = QStringLiteral("the partner's certificate is not the one its description names (line %1)").arg(mline);
            return false;
        }
        ++checked;
    }
    if (checked == 0) {
        *why = QStringLiteral("no certificate of the partner's to check");
        return false;
    }
    return true;
}
