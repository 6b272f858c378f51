#pragma once

#include "platform/call/CallIceServer.h"
#include "platform/call/CallMedia.h"
#include "platform/media/GstHandle.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class CallMediaBridge;
class QVideoSink;

// The GStreamer pipeline of a call: webrtcbin with the member's voice (the microphone or a test
// tone, through the mute and the codec's encoder) and video (the frames handed over or a test
// pattern) going in, each behind a gate that opens once the partner's key is checked, and the
// partner's streams decoded towards the loudspeaker (or the test's ear) and the picture sinks,
// each picture cropped and scaled in GStreamer to the size its view fills.
class CallMediaChains : public QObject {
    Q_OBJECT
public:
    CallMediaChains(bool video, const CallMediaSettings &settings, std::shared_ptr<CallMediaBridge> bridge,
                    QObject *parent = nullptr);
    ~CallMediaChains() override;

    // Opens the devices and builds the pipeline (not yet playing); the failure when there is no
    // microphone, no sound output or an element is missing (`why` says which for the log).
    std::optional<CallMedia::Failure> build(QString *why);
    // Starts the pipeline; the failure when it does not start.
    std::optional<CallMedia::Failure> play();
    GstElement *pipeline() const { return m_pipeline.get(); }
    GstElement *webrtc() const { return m_webrtc.get(); }

    // The STUN and TURN servers webrtcbin asks: TURN over UDP where the server offers it, over
    // TCP only where it does not.
    void setIceServers(const QList<CallIceServer> &servers);
    // Where the call's own candidates are made, from the servers known by then (the messaging
    // server's, the STUN and TURN servers'); once, before anything is gathered.
    void chooseLocalAddresses();
    // Sends the member's `media` stream under `payload`: the webrtcbin pad that takes the new
    // caps, or null when the stream is sent so already (or there is none).
    GstHandle<GstPad> sendUnder(const QByteArray &media, int payload);
    // The payload number of the caps webrtcbin holds for the member's `media` stream; -1 before
    // it holds any.
    int sentPayload(const QByteArray &media) const;

    void setMuted(bool muted);
    void setRemoteVideoSink(QVideoSink *sink, QSize size);
    void setLocalVideoSink(QVideoSink *sink, QSize size);
    void pushVideoFrame(const QByteArray &i420, int width, int height);

Q_SIGNALS:
    // The pipeline failed (Device: in the member's own devices or the chains that send them), or
    // a stream of the partner's cannot be decoded (Media).
    void failed(CallMedia::Failure failure, const QString &why);
    void audioDecoded(const QByteArray &pcm, int sampleRate);
    // A picture of the partner's arrived, `width` x `height`.
    void partnerPicture(int width, int height);

private:
    // GStreamer's callbacks, which hand over to this object through the bridge.
    struct Callbacks;

    void onPictures();

    bool m_video;
    CallMediaSettings m_settings;
    std::shared_ptr<CallMediaBridge> m_bridge;
    GstHandle<GstElement> m_pipeline;
    GstHandle<GstElement> m_webrtc;
    GstHandle<GstElement> m_mute; // volume element of the voice
    GstHandle<GstElement> m_camera; // appsrc of the frames handed over
    QStringList m_serverHosts;
    QList<CallIceServer> m_relays; // the TURN servers webrtcbin was given
    bool m_addressesChosen = false;
    QPointer<QVideoSink> m_sink;
    QPointer<QVideoSink> m_localSink;
    int m_cameraWidth = 0;
    int m_cameraHeight = 0;
};
