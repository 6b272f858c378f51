/*
 * Converts between 8000 Hz mono 16-bit WAV and AMR-NB files through the opencore encoder and
 * decoder, one 20 ms frame (160 samples, 320 bytes) at a time. Both conversions write through a
 * QSaveFile. fail() handles errors found before the output opens by removing any old target.
 * finish() commits on success, or cancels and removes the target on failure, and sets the reason
 * either way. readWavLayout() parses the RIFF chunks, and wavHeader() builds the fixed 48-byte
 * header that the recorder and the decoder write.
 */
#include "platform/media/EMVoiceConverter.h"

#include <QFile>
#include <QSaveFile>
#include <QtEndian>

#include <opencore-amrnb/interf_dec.h>
#include <opencore-amrnb/interf_enc.h>

#include <array>
#include <cmath>
#include <memory>

namespace {
// The storage magic; only its six bytes are compared, without the array's terminating null.
constexpr char kAmrMagic[] = "#!AMR\n";
constexpr int kAmrMagicSize = 6;
// One header byte plus the 31 payload bytes of a 12.2 kbit/s frame, the largest speech frame type.
constexpr int kLargestAmrFrame = 32;
// Largest data chunk a RIFF size field can describe beside the header's other 40 bytes.
constexpr qint64 kMaxWavData = 0xFFFFFFFFLL - 40;

// Payload bytes of the frame types that carry speech: bit rate / 50 frames / 8 bits, halves up.
int amrPayloadBytes(int frameType)
{
    static constexpr std::array<int, 8> bitRates = {4750, 5150, 5900, 6700, 7400, 7950, 10200, 12200};
    // Example: 12200 / 50 / 8 = 30.5, rounded to 31; 4750 gives 11.875, rounded to 12. frameType
    // must be 0 to 7, which the caller checks.
    return int(double(bitRates[size_t(frameType)]) / 50.0 / 8.0 + 0.5);
}

int fileStartsWith(const QString &path, const QByteArray &prefix)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    // Answers 1 only when the file's first bytes equal the prefix; a shorter file, or one that
    // cannot be opened, answers 0.
    return file.read(prefix.size()) == prefix ? 1 : 0;
}

// Ends a conversion: keeps the target on success, leaves none on failure.
int finish(QSaveFile &output, EMVoiceConverter::Reason failure, EMVoiceConverter::Reason *reason)
{
    // The commit is tried only when no earlier failure was found, and a failed commit becomes a
    // failure too.
    if (failure == EMVoiceConverter::Reason::None && !output.commit())
        failure = EMVoiceConverter::Reason::CannotWriteOutput;
    if (failure != EMVoiceConverter::Reason::None) {
        output.cancelWriting();
        // cancelWriting leaves any older target in place, so it is removed as well: a failure
        // leaves no file at the path.
        QFile::remove(output.fileName());
    }
    if (reason)
        *reason = failure;
    return failure == EMVoiceConverter::Reason::None ? 0 : 1;
}

int fail(EMVoiceConverter::Reason failure, EMVoiceConverter::Reason *reason, const QString &target)
{
    // Used before any output is opened; removing the target keeps a file left from an earlier run
    // from passing as a result.
    QFile::remove(target);
    if (reason)
        *reason = failure;
    return 1;
}

// These let a unique_ptr end the codec state on every return path.
struct EncoderDeleter {
    void operator()(void *state) const { Encoder_Interface_exit(state); }
};
struct DecoderDeleter {
    void operator()(void *state) const { Decoder_Interface_exit(state); }
};
} // namespace

int EMVoiceConverter::isAMRFile(const QString &path)
{
    return fileStartsWith(path, QByteArray(kAmrMagic, kAmrMagicSize));
}

int EMVoiceConverter::isMP3File(const QString &path)
{
    return fileStartsWith(path, QByteArrayLiteral("ID3"));
}

QByteArray EMVoiceConverter::wavHeader(quint32 dataBytes)
{
    QByteArray header(48, '\0');
    char *h = header.data();
    // Every multi-byte field is little-endian, as RIFF requires.
    auto put32 = [h](int at, quint32 v) { qToLittleEndian<quint32>(v, h + at); };
    auto put16 = [h](int at, quint16 v) { qToLittleEndian<quint16>(v, h + at); };
    memcpy(h, "RIFF", 4);
    // The RIFF size counts everything after the first 8 bytes: 48 - 8 = 40 plus the data, so 320
    // data bytes give 360.
    put32(4, dataBytes + 40);
    memcpy(h + 8, "WAVEfmt ", 8);
    // Format chunk: a 20-byte body, PCM (1) and one channel; the byte rate of 16000 and block
    // align of 2 follow from 8000 Hz 16-bit mono.
    put32(16, 20);
    put16(20, 1);
    put16(22, 1);
    put32(24, kSampleRate);
    put32(28, kSampleRate * 2);
    put16(32, 2);
    put16(34, 16);
    // 36..39: an extension size of 0 and two zero bytes.
    memcpy(h + 40, "data", 4);
    put32(44, dataBytes);
    return header;
}

EMVoiceConverter::Reason EMVoiceConverter::readWavLayout(QIODevice &file, WavLayout *layout)
{
    const QByteArray riff = file.read(12);
    // The RIFF header is 12 bytes: "RIFF", a size this reader ignores, and "WAVE".
    if (riff.size() != 12 || !riff.startsWith("RIFF") || riff.mid(8, 4) != "WAVE")
        return Reason::NotWav;
    bool haveFormat = false;
    WavLayout found;
    for (;;) {
        const QByteArray chunk = file.read(8);
        if (chunk.size() != 8)
            return haveFormat ? Reason::NoDataChunk : Reason::NotWav;
        const QByteArray id = chunk.left(4);
        // Chunk sizes are unsigned 32-bit, widened to qint64 so the sums below cannot overflow.
        const qint64 size = qFromLittleEndian<quint32>(chunk.constData() + 4);
        if (id == "data") {
            // A data chunk that comes before any format chunk is refused.
            if (!haveFormat)
                return Reason::NotWav;
            // The file is left at the first sample, where callers read next; the declared size is
            // not checked against the file here.
            found.dataOffset = file.pos();
            found.dataBytes = size;
            *layout = found;
            return Reason::None;
        }
        // Only the first format chunk is read; a repeated one falls through and is skipped like
        // any other chunk.
        if (id == "fmt " && !haveFormat) {
            // 16 is the plain PCM body and 20 the body wavHeader() writes; in both, the fields
            // read here lie in the first 16 bytes.
            if (size != 16 && size != 20)
                return Reason::UnsupportedWavFormat;
            const QByteArray body = file.read(size);
            if (body.size() != size)
                return Reason::NotWav;
            const char *b = body.constData();
            const int format = qFromLittleEndian<quint16>(b);
            found.channels = qFromLittleEndian<quint16>(b + 2);
            found.sampleRate = int(qFromLittleEndian<quint32>(b + 4));
            found.bitsPerSample = qFromLittleEndian<quint16>(b + 14);
            if (format != 1 || found.channels != 1 || found.sampleRate != kSampleRate || found.bitsPerSample != 16)
                return Reason::UnsupportedWavFormat;
            haveFormat = true;
            continue;
        }
        // Any other chunk is skipped by its declared size (odd sizes carry a pad byte).
        const qint64 next = file.pos() + size + (size & 1);
        // A skip past the end counts as a chunk cut short.
        if (next > file.size() || !file.seek(next))
            return haveFormat ? Reason::NoDataChunk : Reason::NotWav;
    }
}

int EMVoiceConverter::wavToAmr(const QString &wavPath, const QString &amrSavePath, Reason *reason)
{
    QFile input(wavPath);
    if (!input.open(QIODevice::ReadOnly))
        return fail(Reason::CannotOpenInput, reason, amrSavePath);
    WavLayout layout;
    if (const Reason bad = readWavLayout(input, &layout); bad != Reason::None)
        return fail(bad, reason, amrSavePath);
    // Compared against the bytes left after the offset, so a huge declared size cannot overflow a
    // sum.
    if (layout.dataBytes > input.size() - layout.dataOffset)
        return fail(Reason::DataSizeTooLarge, reason, amrSavePath);

    QSaveFile output(amrSavePath);
    if (!output.open(QIODevice::WriteOnly))
        return fail(Reason::CannotWriteOutput, reason, amrSavePath);
    output.write(kAmrMagic, kAmrMagicSize);

    // 0 turns discontinuous transmission off, so every frame carries speech.
    std::unique_ptr<void, EncoderDeleter> encoder(Encoder_Interface_init(0));
    std::array<short, kSamplesPerFrame> samples {};
    std::array<unsigned char, kLargestAmrFrame> frame {};
    qint64 left = layout.dataBytes;
    int frames = 0;
    // A partial last frame is dropped.
    while (left >= kFrameBytes) {
        QByteArray pcm = input.read(kFrameBytes);
        if (pcm.size() != kFrameBytes)
            break;
        left -= kFrameBytes;
        for (int i = 0; i < kSamplesPerFrame; ++i)
            samples[size_t(i)] = qFromLittleEndian<qint16>(pcm.constData() + 2 * i);
        const int bytes = Encoder_Interface_Encode(encoder.get(), MR122, samples.data(), frame.data(), 0);
        // A size the frame buffer cannot hold ends the loop; the frames already written are kept.
        if (bytes <= 0 || bytes > kLargestAmrFrame)
            break;
        if (output.write(reinterpret_cast<const char *>(frame.data()), bytes) != bytes)
            return finish(output, Reason::CannotWriteOutput, reason);
        ++frames;
    }
    // Fewer than 320 usable bytes leave only the magic in the output, which counts as a failure.
    return finish(output, frames > 0 ? Reason::None : Reason::NoWholeFrame, reason);
}

int EMVoiceConverter::amrToWav(const QString &amrPath, const QString &wavSavePath, Reason *reason)
{
    QFile input(amrPath);
    if (!input.open(QIODevice::ReadOnly))
        return fail(Reason::CannotOpenInput, reason, wavSavePath);
    if (input.read(kAmrMagicSize) != QByteArray(kAmrMagic, kAmrMagicSize))
        return fail(Reason::NotAmr, reason, wavSavePath);

    // Every frame is taken to have the first frame's header byte and size; frames are found
    // again by scanning for that byte. This app's files hold 12.2 kbit/s frames only.
    char header = 0;
    if (!input.getChar(&header))
        return fail(Reason::NoAmrFrame, reason, wavSavePath);
    // The frame type sits in bits 3 to 6 of the header byte; type 7 is 12.2 kbit/s, with a 31-byte
    // payload.
    const int frameType = (quint8(header) >> 3) & 15;
    if (frameType > 7)
        return fail(Reason::UnknownFrameType, reason, wavSavePath);
    const int payload = amrPayloadBytes(frameType);
    std::array<unsigned char, kLargestAmrFrame> frame {};
    frame[0] = quint8(header);
    if (input.read(reinterpret_cast<char *>(frame.data()) + 1, payload) != payload)
        return fail(Reason::NoAmrFrame, reason, wavSavePath);

    QSaveFile output(wavSavePath);
    if (!output.open(QIODevice::WriteOnly))
        return fail(Reason::CannotWriteOutput, reason, wavSavePath);
    // A placeholder with zero size, rewritten with the real size after the last frame.
    output.write(wavHeader(0));

    std::unique_ptr<void, DecoderDeleter> decoder(Decoder_Interface_init());
    std::array<short, kSamplesPerFrame> samples {};
    QByteArray pcm(kFrameBytes, '\0');
    qint64 frames = 0;
    for (;;) {
        // The last argument 0 marks the frame as good, not lost.
        Decoder_Interface_Decode(decoder.get(), frame.data(), samples.data(), 0);
        for (int i = 0; i < kSamplesPerFrame; ++i)
            qToLittleEndian<qint16>(samples[size_t(i)], pcm.data() + 2 * i);
        if (output.write(pcm) != kFrameBytes)
            return finish(output, Reason::CannotWriteOutput, reason);
        ++frames;
        // Stops before one more frame would push the data size past what the header's size field
        // can state.
        if ((frames + 1) * kFrameBytes > kMaxWavData)
            return finish(output, Reason::DataSizeTooLarge, reason);

        frame.fill(0);
        char c = 0;
        bool found = false;
        // Skips bytes until the next copy of the first frame's header byte; reaching the end of
        // the input finishes the file.
        while (input.getChar(&c)) {
            if (c == header) {
                found = true;
                break;
            }
        }
        if (!found)
            break;
        frame[0] = quint8(header);
        // A frame cut short at the end is not decoded.
        if (input.read(reinterpret_cast<char *>(frame.data()) + 1, payload) != payload)
            break;
    }
    // Example: 50 frames give 16000 data bytes, one second of sound.
    if (!output.seek(0) || output.write(wavHeader(quint32(frames * kFrameBytes))) != 48)
        return finish(output, Reason::CannotWriteOutput, reason);
    return finish(output, Reason::None, reason);
}

QString EMVoiceConverter::reasonText(Reason reason)
{
    switch (reason) {
    case Reason::None: return QStringLiteral("converted");
    case Reason::CannotOpenInput: return QStringLiteral("cannot open the input file");
    case Reason::CannotWriteOutput: return QStringLiteral("cannot write the output file");
    case Reason::NotAmr: return QStringLiteral("not an AMR file");
    case Reason::NoAmrFrame: return QStringLiteral("no whole AMR frame");
    case Reason::UnknownFrameType: return QStringLiteral("AMR frame type without speech");
    case Reason::NotWav: return QStringLiteral("not a WAV file");
    case Reason::UnsupportedWavFormat: return QStringLiteral("not PCM 8000 Hz mono 16-bit");
    case Reason::NoDataChunk: return QStringLiteral("no data chunk");
    case Reason::DataSizeTooLarge: return QStringLiteral("data size beyond the file");
    case Reason::NoWholeFrame: return QStringLiteral("less than one frame of sound");
    }
    // Reached only for a value outside the enumeration.
    return {};
}
