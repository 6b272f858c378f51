/*
 * Builds an AVI file in memory from still pictures. Each frame is JPEG-encoded at the first
 * frame's size. The file is then nested from chunk() and list() calls: a main header, one video
 * stream header and format, the frames in a movi list, and an idx1 index that points back into
 * that list. Every number is written little-endian.
 */
#include "platform/media/MotionJpegAvi.h"

#include <QBuffer>
#include <QtEndian>

namespace {
void put32(QByteArray &out, quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

void put16(QByteArray &out, quint16 value)
{
    char bytes[2];
    qToLittleEndian(value, bytes);
    out.append(bytes, 2);
}

// A RIFF chunk is a four-byte id, the data's length without padding, the data, and one zero byte
// when the length is odd, so the next chunk starts on an even offset. For example, 5 bytes of data
// give 4 + 4 + 5 + 1 = 14 bytes.
QByteArray chunk(const char *id, const QByteArray &data)
{
    QByteArray out(id, 4);
    put32(out, quint32(data.size()));
    out += data;
    if (data.size() % 2)
        out.append('\0');
    return out;
}

QByteArray list(const char *type, const QByteArray &data)
{
    return chunk("LIST", QByteArray(type, 4) + data);
}
} // namespace

QByteArray MotionJpegAvi::encode(const QList<QImage> &frames, int framesPerSecond)
{
    if (frames.isEmpty() || framesPerSecond <= 0)
        return {};
    const QSize size = frames.first().size();
    QList<QByteArray> jpegs;
    for (const QImage &frame : frames) {
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        // Every frame is scaled to the first frame's size, so the single width and height in the
        // headers hold for all of them. A null frame or a failed JPEG encode makes the whole
        // result empty.
        if (frame.isNull() || !frame.scaled(size).save(&buffer, "JPG"))
            return {};
        jpegs.append(jpeg);
    }
    const auto count = quint32(jpegs.size());

    QByteArray avih;
    // Microseconds per frame, by integer division: 25 fps gives 40000 and 30 fps gives 33333.
    put32(avih, quint32(1000000 / framesPerSecond));
    put32(avih, 0);
    put32(avih, 0);
    put32(avih, 0x10); // an index follows the frames
    put32(avih, count);
    put32(avih, 0);
    put32(avih, 1); // one stream
    put32(avih, 0);
    put32(avih, quint32(size.width()));
    put32(avih, quint32(size.height()));
    for (int i = 0; i < 4; ++i)
        put32(avih, 0);

    QByteArray strh("vidsMJPG", 8);
    put32(strh, 0);
    put16(strh, 0);
    put16(strh, 0);
    put32(strh, 0);
    put32(strh, 1); // scale
    put32(strh, quint32(framesPerSecond)); // rate
    put32(strh, 0);
    put32(strh, count);
    put32(strh, 0);
    put32(strh, 0xFFFFFFFF);
    put32(strh, 0);
    put16(strh, 0);
    put16(strh, 0);
    put16(strh, quint16(size.width()));
    put16(strh, quint16(size.height()));

    QByteArray strf; // BITMAPINFOHEADER
    put32(strf, 40);
    put32(strf, quint32(size.width()));
    put32(strf, quint32(size.height()));
    put16(strf, 1);
    put16(strf, 24);
    strf += QByteArray("MJPG", 4);
    put32(strf, quint32(size.width() * size.height() * 3));
    for (int i = 0; i < 4; ++i)
        put32(strf, 0);

    QByteArray movi;
    QByteArray index;
    for (const QByteArray &jpeg : jpegs) {
        index += QByteArray("00dc", 4);
        put32(index, 0x10); // key frame
        // Offsets count from the "movi" type tag, hence 4 plus the movi data so far. The entry is
        // written before the chunk is appended, so it points at this frame's own chunk. For
        // example, the second frame after a 1000-byte JPEG sits at 4 + 1008 = 1012.
        put32(index, quint32(4 + movi.size()));
        put32(index, quint32(jpeg.size()));
        movi += chunk("00dc", jpeg);
    }
    return chunk("RIFF", QByteArray("AVI ", 4)
                             + list("hdrl", chunk("avih", avih) + list("strl", chunk("strh", strh) + chunk("strf", strf)))
                             + list("movi", movi) + chunk("idx1", index));
}
