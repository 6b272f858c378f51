#include "platform/call/CallCodecs.h"

#include <gst/gst.h>

namespace {
// The first element of a pipeline description.
QByteArray factoryOf(const char *description)
{
    return QByteArray(description).split(' ').value(0);
}
} // namespace

const QList<CallCodec> &CallCodecs::all()
{
    // Voice in 20 ms frames at 32 kbit/s, WebRTC's usual: 10 ms frames are heard a few ms sooner
    // but take twice the packets, and a packet costs the call more in SRTP, ICE and the RTP
    // sessions than its frame costs the codec. Video tuned for a phone's small picture:
    // real-time deadline, constant rate, a key frame at least every 2 s, resilient to lost packets.
    static const QList<CallCodec> codecs{
        {QStringLiteral("audio"), QStringLiteral("opus"), 48000, 2, 111,
         "opusenc bitrate=32000 audio-type=voice frame-size=20", "rtpopuspay", "rtpopusdepay", "opusdec plc=true"},
        {QStringLiteral("video"), QStringLiteral("VP8"), 90000, 0, 96,
         "vp8enc deadline=1 cpu-used=8 threads=1 end-usage=cbr target-bitrate=400000 keyframe-max-dist=30 "
         "error-resilient=default",
         "rtpvp8pay picture-id-mode=15-bit", "rtpvp8depay", "vp8dec"},
    };
    return codecs;
}

const CallCodec *CallCodecs::forMedia(const QString &media)
{
    for (const CallCodec &codec : all()) {
        if (codec.media == media)
            return &codec;
    }
    return nullptr;
}

std::optional<int> CallCodecs::agreedPayload(const CallDescription::Content &content)
{
    const CallCodec *codec = forMedia(content.media);
    if (!codec)
        return std::nullopt;
    for (const CallDescription::Payload &payload : content.payloads) {
        if (payload.name.compare(codec->name, Qt::CaseInsensitive) == 0 && payload.clockRate == codec->clockRate
            && (codec->channels == 0 || payload.channels == 0 || payload.channels == codec->channels))
            return payload.id;
    }
    return std::nullopt;
}

void CallCodecs::nameAsRegistered(CallDescription &description)
{
    for (CallDescription::Content &content : description.contents) {
        const CallCodec *codec = forMedia(content.media);
        for (CallDescription::Payload &payload : content.payloads) {
            if (codec && payload.name.compare(codec->name, Qt::CaseInsensitive) == 0)
                payload.name = codec->name;
        }
    }
}

QStringList CallCodecs::missingElements(bool video)
{
    QStringList missing;
    for (const CallCodec &codec : all()) {
        if (codec.media == QLatin1String("video") && !video)
            continue;
        for (const char *element : {codec.encoder, codec.payloader, codec.depayloader, codec.decoder}) {
            const QByteArray factory = factoryOf(element);
            if (GstElementFactory *found = gst_element_factory_find(factory.constData()))
                gst_object_unref(found);
            else
                missing.append(QString::fromLatin1(factory));
        }
    }
    return missing;
}
