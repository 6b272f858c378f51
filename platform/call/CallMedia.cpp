// GStreamer's headers first: GLib names a parameter "signals", which Qt defines as a keyword.
#include <gst/gst.h>
#include <gst/webrtc/webrtc.h>

#include "platform/call/CallMedia.h"

#include "platform/call/CallDescription.h"
#include "platform/call/CallMediaBridge.h"
#include "platform/call/CallMediaChains.h"
#include "platform/call/CallMonitor.h"
#include "platform/call/CallNegotiation.h"
#include "platform/call/CallTeardown.h"
#include "platform/media/GStreamerRuntime.h"

#include <QLoggingCategory>
#include <QMetaMethod>
#include <QThreadPool>

#include <mutex>

Q_LOGGING_CATEGORY(lcCallMedia, "velmora.call.media")

struct CallMedia::Callbacks {
    // Only posts onConnectionState through the bridge's hook; the property is read there.
    static void onConnectionStateNotify(GstElement *, GParamSpec *, gpointer data)
    {
        CallMediaBridge::hookOf<CallMedia>(data).post([](CallMedia *media) { media->onConnectionState(); });
    }
};

CallMedia::CallMedia(bool video, const CallMediaSettings &settings, QObject *parent)
    : QObject(parent)
    , m_video(video)
    , m_bridge(std::make_shared<CallMediaBridge>())
    , m_chains(std::make_unique<CallMediaChains>(video, settings, m_bridge))
    , m_negotiation(std::make_unique<CallNegotiation>(*m_chains, m_bridge))
    , m_monitor(std::make_unique<CallMonitor>(settings, m_bridge))
{
    connect(m_chains.get(), &CallMediaChains::failed, this, &CallMedia::fail);
    connect(m_chains.get(), &CallMediaChains::audioDecoded, this, &CallMedia::audioDecoded);
    connect(m_chains.get(), &CallMediaChains::partnerPicture, m_monitor.get(), &CallMonitor::countPicture);
    connect(m_negotiation.get(), &CallNegotiation::localDescription, this, &CallMedia::localDescription);
    connect(m_negotiation.get(), &CallNegotiation::localCandidate, this, &CallMedia::localCandidate);
    connect(m_negotiation.get(), &CallNegotiation::failed, this, &CallMedia::fail);
    // Running becomes Connecting once a remote description is applied. onConnectionState ignores
    // Running, so no key check runs before then.
    connect(m_negotiation.get(), &CallNegotiation::remoteApplied, this, [this] {
        if (m_stage == Stage::Running)
            m_stage = Stage::Connecting;
    });
    connect(m_monitor.get(), &CallMonitor::silent, this, [this](const QString &why) { fail(Failure::PartnerSilent, why); });
    connect(m_monitor.get(), &CallMonitor::sampled, this, &CallMedia::onSampled);
}

CallMedia::~CallMedia()
{
    // From here on GStreamer's reports are dropped; the parts go after, the chains last.
    m_bridge->drop();
    m_monitor.reset();
    m_negotiation.reset();
    m_chains.reset();
}

void CallMedia::prepare()
{
    // The warm-up runs once per process, on a pool thread, so making the elements does not hold up
    // the caller.
    static std::once_flag once;
    std::call_once(once, [] {
        QThreadPool::globalInstance()->start([] {
            if (!GStreamerRuntime::ready())
                return;
            // A DTLS element makes the process's key as it is made; webrtcbin loads ICE, DTLS,
            // SRTP and RTP.
            for (const char *factory : {"webrtcbin", "dtlsdec"}) {
                if (GstElement *made = gst_element_factory_make(factory, nullptr))
                    gst_object_unref(gst_object_ref_sink(made));
            }
        });
    });
}

bool CallMedia::start(QString *error)
{
    // A second start builds nothing: it reports true while the call goes on and false once it has
    // failed.
    if (m_stage != Stage::Idle)
        return m_stage != Stage::Failed;
    m_stage = Stage::Running;
    QString why;
    std::optional<Failure> failure = m_chains->build(&why);
    if (!failure) {
        m_negotiation->start();
        // The connection-state hook is connected before the pipeline plays.
        CallMediaBridge::connect(m_chains->webrtc(), "notify::connection-state", Callbacks::onConnectionStateNotify,
                                 m_bridge, this);
        failure = m_chains->play();
        if (failure)
            why = QStringLiteral("the call's pipeline does not start");
    }
    if (failure) {
        if (error)
            *error = why;
        fail(*failure, why);
        return false;
    }
    return true;
}

void CallMedia::setIceServers(const QList<CallIceServer> &servers)
{
    // Before start, or after a build that made no webrtcbin, the servers are dropped.
    if (m_chains->webrtc())
        m_chains->setIceServers(servers);
}

void CallMedia::createOffer()
{
    if (!m_chains->webrtc() || m_stage != Stage::Running)
        return;
    // Addresses are chosen before the offer is made, as they are before a remote description is
    // applied below.
    m_chains->chooseLocalAddresses();
    m_negotiation->createOffer();
}

void CallMedia::setRemoteDescription(const CallDescription &description, bool isOffer)
{
    // Only in Running: a remote description that comes after one was applied, or while the
    // negotiation holds an offer, is dropped.
    if (!m_chains->webrtc() || m_stage != Stage::Running || m_negotiation->isHoldingOffer())
        return;
    m_chains->chooseLocalAddresses();
    m_negotiation->setRemoteDescription(description, isOffer);
}

void CallMedia::addRemoteCandidate(int mline, const CallCandidate &candidate)
{
    // Candidates are taken at any stage after start and before a failure; a negative m-line index
    // is dropped.
    if (m_chains->webrtc() && mline >= 0 && m_stage != Stage::Idle && m_stage != Stage::Failed)
        m_negotiation->addRemoteCandidate(mline, candidate);
}

void CallMedia::connectNotify(const QMetaMethod &signal)
{
    // Qt calls this on each connection to a signal; heard is set only once something listens to
    // audioDecoded.
    if (signal == QMetaMethod::fromSignal(&CallMedia::audioDecoded))
        m_bridge->heard = true;
}

void CallMedia::setMuted(bool muted)
{
    m_muted = muted;
    m_chains->setMuted(muted);
}

void CallMedia::setRemoteVideoSink(QVideoSink *sink, QSize size)
{
    m_chains->setRemoteVideoSink(sink, size);
}

void CallMedia::setLocalVideoSink(QVideoSink *sink, QSize size)
{
    m_chains->setLocalVideoSink(sink, size);
}

void CallMedia::pushVideoFrame(const QByteArray &i420, int width, int height)
{
    // Frames pushed after a failure are dropped.
    if (m_stage != Stage::Failed)
        m_chains->pushVideoFrame(i420, width, height);
}

CallMediaStats CallMedia::stats() const
{
    return m_monitor->stats();
}

CallMedia::Path CallMedia::path() const
{
    return m_monitor->path();
}

bool CallMedia::awaitEnded(bool appQuits)
{
    return CallTeardown::awaitAll(appQuits);
}

bool CallMedia::fail(Failure failure, const QString &why)
{
    // Only the first failure is logged and emitted. The function returns false in every case.
    if (m_stage == Stage::Failed)
        return false;
    qCWarning(lcCallMedia) << "the call's media failed:" << failure << why;
    m_stage = Stage::Failed;
    m_failure = failure;
    // The negotiation and the monitor stop here; the chains keep running until the object is
    // destroyed.
    m_negotiation->stop();
    m_monitor->stop();
    Q_EMIT failed(failure);
    return false;
}

void CallMedia::onConnectionState()
{
    GstElement *webrtc = m_chains->webrtc();
    // The state matters only from Connecting on; notifications before a remote description is
    // applied are ignored.
    if (!webrtc || m_stage == Stage::Idle || m_stage == Stage::Running || m_stage == Stage::Failed)
        return;
    GstWebRTCPeerConnectionState state = GST_WEBRTC_PEER_CONNECTION_STATE_NEW;
    g_object_get(webrtc, "connection-state", &state, nullptr);
    if (state == GST_WEBRTC_PEER_CONNECTION_STATE_FAILED) {
        fail(Failure::Media, QStringLiteral("ICE or DTLS failed"));
        return;
    }
    // A FAILED state fails the call at any stage from Connecting on, but CONNECTED is acted on
    // only in Connecting, so the key is checked once.
    if (state != GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTED || m_stage != Stage::Connecting)
        return;
    // Every transport is up: the partner's certificate is known now, and nothing of its media
    // has been played yet.
    QString why;
    if (!m_negotiation->partnerKeyMatches(&why)) {
        fail(Failure::PartnerKey, why);
        return;
    }
    // Gates open only after the partner's key has been checked.
    m_bridge->openGates();
    m_stage = Stage::Verified;
    // Connected once the statistics name the candidate pair in use.
    m_monitor->watch(webrtc);
}

void CallMedia::onSampled()
{
    // Connected needs both a verified key and a settled path; each sample tries again, and
    // connected is emitted once because the stage moves on.
    if (m_stage != Stage::Verified || !m_monitor->pathSettled())
        return;
    m_stage = Stage::Connected;
    Q_EMIT connected(m_monitor->path());
}
