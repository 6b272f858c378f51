#pragma once

#include <QString>

// Voice notes in the format other messaging clients play: Ogg Opus, made from the recorder's
// AMR or WAV and read back to the players' WAV (8000 Hz, mono, 16-bit) through GStreamer's Ogg
// and Opus elements. A failed conversion leaves no target file. Blocking (a pipeline runs to
// its end): call off the UI thread.
class VoiceNoteCodec {
public:
    // Whether the file starts as an Ogg stream does ("OggS").
    static bool isOgg(const QString &path);
    static bool wavToOggOpus(const QString &wavPath, const QString &oggPath);
    // Through a WAV beside the target, removed afterwards.
    static bool amrToOggOpus(const QString &amrPath, const QString &oggPath);
    // At most MaxSeconds of it; false for anything but Ogg Opus.
    static bool oggOpusToWav(const QString &oggPath, const QString &wavPath);
    // A voice note of either kind, told by its first bytes, as the players' WAV.
    static bool toWav(const QString &path, const QString &wavPath);
    // The length of an Ogg Opus note in whole seconds (rounded up), from its first and last
    // pages; 0 when it cannot be read. Quick: reads a few kilobytes.
    static int oggOpusSeconds(const QString &path);

    // Longer than any voice note; what a peer's file may decode to.
    static constexpr int MaxSeconds = 30 * 60;
};
