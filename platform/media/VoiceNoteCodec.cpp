/*
 * Converts voice notes between the recorder's WAV or AMR and Ogg Opus using GStreamer pipelines.
 * Each pipeline reads a file through a filesrc named "in" and collects its output from an appsink
 * named "out", polling until end of stream, an error, a size cap or a two-minute deadline. Results
 * are written through QSaveFile, and every failure path removes the target. The length of an Ogg
 * Opus note is found without decoding, from the pre-skip in its OpusHead and the granule position
 * of its last page.
 */
#include "platform/media/VoiceNoteCodec.h"

#include "platform/media/EMVoiceConverter.h"
#include "platform/media/GStreamerRuntime.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QtEndian>

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <cmath>
#include <optional>

Q_LOGGING_CATEGORY(lcVoiceNote, "velmora.voicenote", QtWarningMsg)

namespace {
constexpr int kOpusRate = 48000; // Opus counts every stream's samples at 48 kHz
// The largest possible Ogg page: a 27-byte header, 255 segment entries and 255 segments of 255
// bytes, so 27 + 255 + 65025.
constexpr qint64 kMaxOggPage = 65307;
constexpr int kPipelineMs = 120000;

// The recorder's 8 kHz voice needs no more: Opus keeps speech clear at this rate.
const char *const kEncoder = "filesrc name=in ! wavparse ! audioconvert ! audioresample ! opusenc bitrate=24000 "
                             "! oggmux ! appsink name=out";
const char *const kDecoder = "filesrc name=in ! oggdemux ! opusdec ! audioconvert ! audioresample "
                             "! audio/x-raw,format=S16LE,rate=8000,channels=1,layout=interleaved ! appsink name=out";

// The first error the pipeline reported, if any.
std::optional<QString> pipelineError(GstElement *pipeline)
{
    const GstHandle<GstBus> bus(gst_element_get_bus(pipeline));
    // Pops without waiting, so only an error already on the bus is seen.
    const GstHandle<GstMessage> message(gst_bus_pop_filtered(bus.get(), GST_MESSAGE_ERROR));
    if (!message)
        return std::nullopt;
    GstHandle<GError> error;
    gst_message_parse_error(message.get(), gstOut(error), nullptr);
    return QString::fromUtf8(error ? error->message : "unknown");
}

// Runs `description` on the file `location` (its filesrc "in") and answers what reached its
// appsink "out", up to `limit` bytes; nothing when it fails, runs over or takes too long.
std::optional<QByteArray> run(const char *description, const QString &location, qint64 limit)
{
    QString why;
    const GstHandle<GstElement> pipeline = GStreamerRuntime::parse(description, GStreamerRuntime::Made::Pipeline, &why);
    if (!pipeline) {
        qCWarning(lcVoiceNote) << "no voice pipeline:" << why;
        return std::nullopt;
    }
    const GstHandle<GstElement> source(gst_bin_get_by_name(GST_BIN(pipeline.get()), "in"));
    const GstHandle<GstElement> sink(gst_bin_get_by_name(GST_BIN(pipeline.get()), "out"));
    g_object_set(source.get(), "location", QFile::encodeName(location).constData(), nullptr);
    // With sync off, the appsink takes buffers as fast as they are made instead of at playback
    // speed, so a conversion runs faster than real time.
    g_object_set(sink.get(), "sync", FALSE, nullptr);
    // An engaged array means the run is still going; resetting it both marks failure and ends the
    // loop.
    std::optional<QByteArray> output = QByteArray();
    if (gst_element_set_state(pipeline.get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
        output.reset();
    const QDeadlineTimer deadline(kPipelineMs);
    while (output) {
        // Polling in 100 ms steps lets the loop check end of stream, bus errors and the deadline
        // between samples.
        const GstHandle<GstSample> sample(gst_app_sink_try_pull_sample(GST_APP_SINK(sink.get()), 100 * GST_MSECOND));
        if (!sample) {
            if (gst_app_sink_is_eos(GST_APP_SINK(sink.get())))
                break;
            if (const std::optional<QString> failure = pipelineError(pipeline.get())) {
                qCInfo(lcVoiceNote) << "a voice note could not be converted:" << *failure;
                output.reset();
            } else if (deadline.hasExpired()) {
                output.reset();
            }
            continue;
        }
        GstBuffer *buffer = gst_sample_get_buffer(sample.get());
        GstMapInfo map;
        if (buffer && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
            output->append(reinterpret_cast<const char *>(map.data), qsizetype(map.size));
            gst_buffer_unmap(buffer, &map);
        }
        // Going over the limit fails the whole run; the output is not cut short at the limit.
        if (output->size() > limit)
            output.reset();
    }
    // An error posted after the last sample still fails a run that reached end of stream.
    if (output && pipelineError(pipeline.get()))
        output.reset();
    gst_element_set_state(pipeline.get(), GST_STATE_NULL);
    return output;
}

bool save(const QString &path, const QByteArray &data)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) {
        QFile::remove(path);
        return false;
    }
    return true;
}
} // namespace

bool VoiceNoteCodec::isOgg(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.read(4) == QByteArrayLiteral("OggS");
}

bool VoiceNoteCodec::wavToOggOpus(const QString &wavPath, const QString &oggPath)
{
    // Opus at 24 kbit/s: far below what an hour of the recorder's WAV would make.
    const std::optional<QByteArray> ogg = run(kEncoder, wavPath, qint64(MaxSeconds) * 3000 * 2);
    // The output must begin with an Ogg page, so an empty or foreign stream is rejected.
    if (!ogg || !ogg->startsWith("OggS")) {
        QFile::remove(oggPath);
        return false;
    }
    return save(oggPath, *ogg);
}

bool VoiceNoteCodec::amrToOggOpus(const QString &amrPath, const QString &oggPath)
{
    const QString wavPath = oggPath + QStringLiteral(".wav");
    // amrToWav reports success as 0, and the Ogg step runs only after it succeeds.
    const bool made = EMVoiceConverter::amrToWav(amrPath, wavPath) == 0 && wavToOggOpus(wavPath, oggPath);
    QFile::remove(wavPath);
    if (!made)
        QFile::remove(oggPath);
    return made;
}

bool VoiceNoteCodec::oggOpusToWav(const QString &oggPath, const QString &wavPath)
{
    // MaxSeconds of 16-bit samples at the converter's rate; at 8000 Hz that is 28,800,000 bytes.
    const qint64 limit = qint64(MaxSeconds) * EMVoiceConverter::kSampleRate * 2;
    const std::optional<QByteArray> samples = isOgg(oggPath) ? run(kDecoder, oggPath, limit) : std::nullopt;
    // Whole samples only.
    if (!samples || samples->size() < 2) {
        QFile::remove(wavPath);
        return false;
    }
    // An odd trailing byte is dropped: 10001 bytes become 10000, which is 5000 samples.
    const QByteArray pcm = samples->left(samples->size() & ~qsizetype(1));
    return save(wavPath, EMVoiceConverter::wavHeader(quint32(pcm.size())) + pcm);
}

bool VoiceNoteCodec::toWav(const QString &path, const QString &wavPath)
{
    if (isOgg(path))
        return oggOpusToWav(path, wavPath);
    return EMVoiceConverter::amrToWav(path, wavPath) == 0;
}

int VoiceNoteCodec::oggOpusSeconds(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    // The identification header of the first page: the samples the decoder skips first.
    const QByteArray head = file.read(4096);
    const qsizetype opusHead = head.indexOf("OpusHead");
    // The 12-byte bound keeps the two pre-skip bytes, at offsets 10 and 11 from "OpusHead", inside
    // what was read.
    if (!head.startsWith("OggS") || opusHead < 0 || opusHead + 12 > head.size())
        return 0;
    const quint16 preSkip = qFromLittleEndian<quint16>(head.constData() + opusHead + 10);
    // The last page that ends a packet carries the stream's last sample position.
    const qint64 tailStart = qMax<qint64>(0, file.size() - kMaxOggPage);
    if (!file.seek(tailStart))
        return 0;
    const QByteArray tail = file.read(kMaxOggPage);
    // Walks the "OggS" matches from the last one backwards. The at > 0 test stops the walk after a
    // match at offset 0.
    for (qsizetype at = tail.lastIndexOf("OggS"); at >= 0; at = at > 0 ? tail.lastIndexOf("OggS", at - 1) : -1) {
        // A match needs room for its 8-byte granule at offset 6 and a zero version byte, which
        // passes over "OggS" bytes that merely occur inside packet data.
        if (at + 14 > tail.size() || tail.at(at + 4) != 0)
            continue;
        const qint64 granule = qFromLittleEndian<qint64>(tail.constData() + at + 6);
        // A negative granule (-1) marks a page on which no packet ends, so an earlier page is
        // tried.
        if (granule < 0)
            continue;
        // The granule minus the pre-skip, at 48 kHz, rounded up. Granule 96,312 with pre-skip 312
        // gives 2 s; granule 96,313 gives 3 s.
        const double seconds = std::ceil(double(granule - preSkip) / kOpusRate);
        // The last usable page decides; a length out of range gives 0 instead of trying an earlier
        // page.
        return seconds > 0 && seconds <= MaxSeconds ? int(seconds) : 0;
    }
    return 0;
}
