#pragma once

#include <QByteArray>
#include <QString>

class QIODevice;

// Voice files between the recorder's WAV (8000 Hz, 16-bit, mono linear PCM) and the AMR-NB
// files voice messages travel as (RFC 4867 single-channel storage, 12.2 kbit/s frames).
//
// The conversions answer 0 on success and 1 on failure, the answer callers have always
// checked; `reason` (when given) says why. A failed conversion leaves no target file, and
// a successful one replaces it in one step, so a reader never sees a half-written file.
// Paths may be any text the file system takes. Both conversions stream frame by frame and
// may take a while on long notes: call them off the UI thread.
class EMVoiceConverter {
public:
    enum class Reason {
        None,
        CannotOpenInput,
        CannotWriteOutput,
        NotAmr, // no "#!AMR\n" magic
        NoAmrFrame, // the magic and nothing decodable after it
        UnknownFrameType, // the first frame's type has no size (types 8 to 15)
        NotWav, // no RIFF/WAVE header, or a chunk cut short
        UnsupportedWavFormat, // anything but PCM 8000 Hz mono 16-bit
        NoDataChunk,
        DataSizeTooLarge, // a data chunk larger than the file, or a WAV past 4 GiB
        NoWholeFrame, // fewer than 160 samples of sound
    };

    static int isAMRFile(const QString &path);
    static int isMP3File(const QString &path);
    static int amrToWav(const QString &amrPath, const QString &wavSavePath, Reason *reason = nullptr);
    static int wavToAmr(const QString &wavPath, const QString &amrSavePath, Reason *reason = nullptr);

    static QString reasonText(Reason reason);

    // The 48-byte header of the WAV files this app writes (format chunk of 20 bytes) for
    // `dataBytes` bytes of 8000 Hz mono 16-bit samples.
    static QByteArray wavHeader(quint32 dataBytes);

    // Where the samples of a WAV file lie, as read from its header.
    struct WavLayout {
        qint64 dataOffset = 0;
        qint64 dataBytes = 0; // as declared; may exceed what the file holds
        int sampleRate = 0;
        int channels = 0;
        int bitsPerSample = 0;
    };
    // Reads the RIFF chunks of `file` (at its start) up to the data chunk, refusing anything
    // but linear PCM 8000 Hz mono 16-bit. Shared by the encoder and the players.
    static Reason readWavLayout(QIODevice &file, WavLayout *layout);

    static constexpr int kSampleRate = 8000;
    static constexpr int kSamplesPerFrame = 160; // 20 ms
    static constexpr int kFrameBytes = kSamplesPerFrame * 2;
};
