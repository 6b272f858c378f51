/*
 * Converts camera frames of several layouts into one I420 buffer and then turns it a quarter turn.
 * convert() maps the frame, trims its size to even numbers, picks the writer for the pixel format
 * to fill `planar`, and then rotateClockwise() fills `rotated` from it. Each writer first resizes
 * its target to frameBytes. It then lays out the luma plane, the blue-difference plane at offset
 * width*height, and the red-difference plane one chroma-plane size further.
 */
#include "platform/camera/I420Converter.h"

#include <QVideoFrame>

#include <algorithm>
#include <cstring>

namespace {
// Keeps each fixed-point result within a byte.
uchar clampByte(int value)
{
    return uchar(std::clamp(value, 0, 255));
}

// BT.601 video range, in 8-bit fixed point with rounding.
uchar lumaOf(int r, int g, int b)
{
    // White (255,255,255) gives (220*255+128)>>8 = 219, plus 16 is 235; black gives 0 + 16 = 16.
    return clampByte(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16);
}

uchar blueOf(int r, int g, int b)
{
    // The coefficients sum to zero, so every grey gives 128; pure blue (0,0,255) gives
    // (112*255+128)>>8 = 112, plus 128 is 240.
    return clampByte(((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128);
}

uchar redOf(int r, int g, int b)
{
    // These coefficients also sum to zero, so grey pixels carry no red difference and land at 128.
    return clampByte(((112 * r - 94 * g - 18 * b + 128) >> 8) + 128);
}

void rotatePlane(const uchar *src, int width, int height, uchar *dst)
{
    // Output row i (height bytes) is source column i from the bottom row up.
    for (int i = 0; i < width; ++i) {
        // Output rows are height bytes long because the turned picture is height wide; for a 4x2
        // source, output row 0 is src[4] then src[0].
        uchar *row = dst + qsizetype(i) * height;
        for (int j = 0; j < height; ++j)
            row[j] = src[qsizetype(height - 1 - j) * width + i];
    }
}
} // namespace

void I420Converter::fromNv12(const uchar *luma, int lumaStride, const uchar *chroma, int chromaStride, int width,
                             int height, QByteArray &i420)
{
    // Destination rows are packed at width bytes, while source rows advance by their stride, which
    // may include padding.
    i420.resize(frameBytes(width, height));
    auto *out = reinterpret_cast<uchar *>(i420.data());
    for (int row = 0; row < height; ++row)
        std::memcpy(out + qsizetype(row) * width, luma + qsizetype(row) * lumaStride, size_t(width));
    uchar *blue = out + qsizetype(width) * height;
    // Each chroma plane is (width/2)*(height/2) bytes: 640x480 gives 76800 per plane after the
    // 307200-byte luma plane.
    uchar *red = blue + qsizetype(width / 2) * (height / 2);
    for (int row = 0; row < height / 2; ++row) {
        const uchar *pairs = chroma + qsizetype(row) * chromaStride;
        for (int pair = 0; pair < width / 2; ++pair) {
            // NV12 stores U then V in each pair, so even bytes go to the blue plane and odd bytes
            // to the red plane.
            blue[qsizetype(row) * (width / 2) + pair] = pairs[2 * pair];
            red[qsizetype(row) * (width / 2) + pair] = pairs[2 * pair + 1];
        }
    }
}

void I420Converter::fromYuv420p(const uchar *const planes[3], const int strides[3], int width, int height,
                                QByteArray &i420)
{
    i420.resize(frameBytes(width, height));
    auto *out = reinterpret_cast<uchar *>(i420.data());
    for (int row = 0; row < height; ++row)
        std::memcpy(out + qsizetype(row) * width, planes[0] + qsizetype(row) * strides[0], size_t(width));
    uchar *plane = out + qsizetype(width) * height;
    // p = 1 writes the U plane and p = 2 the V plane, each on its own stride.
    for (int p = 1; p <= 2; ++p) {
        for (int row = 0; row < height / 2; ++row)
            std::memcpy(plane + qsizetype(row) * (width / 2), planes[p] + qsizetype(row) * strides[p], size_t(width / 2));
        plane += qsizetype(width / 2) * (height / 2);
    }
}

void I420Converter::fromYuyv(const uchar *data, int stride, int width, int height, QByteArray &i420)
{
    i420.resize(frameBytes(width, height));
    auto *out = reinterpret_cast<uchar *>(i420.data());
    uchar *blue = out + qsizetype(width) * height;
    uchar *red = blue + qsizetype(width / 2) * (height / 2);
    for (int row = 0; row < height; ++row) {
        const uchar *in = data + qsizetype(row) * stride;
        // Luma is every even byte of a Y0 U Y1 V group.
        for (int x = 0; x < width; ++x)
            out[qsizetype(row) * width + x] = in[2 * x];
    }
    for (int row = 0; row < height / 2; ++row) {
        const uchar *top = data + qsizetype(2 * row) * stride;
        const uchar *bottom = top + stride;
        for (int pair = 0; pair < width / 2; ++pair) {
            // U sits at offset 1 and V at offset 3 of each 4-byte group; the two rows are averaged
            // with rounding, so 100 and 101 give 101.
            blue[qsizetype(row) * (width / 2) + pair] = uchar((top[4 * pair + 1] + bottom[4 * pair + 1] + 1) / 2);
            red[qsizetype(row) * (width / 2) + pair] = uchar((top[4 * pair + 3] + bottom[4 * pair + 3] + 1) / 2);
        }
    }
}

void I420Converter::fromImage(const QImage &source, QByteArray &i420)
{
    // RGB32 makes each scan line a run of QRgb, whatever the source format.
    const QImage image = source.convertToFormat(QImage::Format_RGB32);
    // Drops an odd last column or row, so 641x481 is converted as 640x480.
    const int width = image.width() & ~1;
    const int height = image.height() & ~1;
    i420.resize(frameBytes(width, height));
    auto *out = reinterpret_cast<uchar *>(i420.data());
    uchar *blue = out + qsizetype(width) * height;
    uchar *red = blue + qsizetype(width / 2) * (height / 2);
    for (int row = 0; row < height; ++row) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(row));
        for (int x = 0; x < width; ++x)
            out[qsizetype(row) * width + x] = lumaOf(qRed(line[x]), qGreen(line[x]), qBlue(line[x]));
    }
    for (int row = 0; row < height / 2; ++row) {
        const auto *top = reinterpret_cast<const QRgb *>(image.constScanLine(2 * row));
        const auto *bottom = reinterpret_cast<const QRgb *>(image.constScanLine(2 * row + 1));
        for (int pair = 0; pair < width / 2; ++pair) {
            const QRgb block[4] = {top[2 * pair], top[2 * pair + 1], bottom[2 * pair], bottom[2 * pair + 1]};
            int r = 0, g = 0, b = 0;
            for (QRgb pixel : block) {
                r += qRed(pixel);
                g += qGreen(pixel);
                b += qBlue(pixel);
            }
            // Rounded mean of the 2x2 block: a sum of 0..1020, plus 2, divided by 4.
            r = (r + 2) / 4;
            g = (g + 2) / 4;
            b = (b + 2) / 4;
            blue[qsizetype(row) * (width / 2) + pair] = blueOf(r, g, b);
            red[qsizetype(row) * (width / 2) + pair] = redOf(r, g, b);
        }
    }
}

void I420Converter::rotateClockwise(const QByteArray &i420, int width, int height, QByteArray &rotated)
{
    // The byte count is unchanged because only the dimensions swap; the result reads as height x
    // width.
    rotated.resize(frameBytes(width, height));
    const auto *src = reinterpret_cast<const uchar *>(i420.constData());
    auto *dst = reinterpret_cast<uchar *>(rotated.data());
    rotatePlane(src, width, height, dst);
    const qsizetype lumaSize = qsizetype(width) * height;
    const qsizetype chromaSize = qsizetype(width / 2) * (height / 2);
    // The chroma planes turn at half size, and they keep the same offsets because a plane's size
    // does not change under rotation.
    rotatePlane(src + lumaSize, width / 2, height / 2, dst + lumaSize);
    rotatePlane(src + lumaSize + chromaSize, width / 2, height / 2, dst + lumaSize + chromaSize);
}

bool I420Converter::convert(const QVideoFrame &source, QByteArray &planar, QByteArray &rotated, int &width, int &height)
{
    // map() is not const, so a local handle to the frame is mapped.
    QVideoFrame frame = source;
    if (!frame.isValid() || !frame.map(QVideoFrame::ReadOnly))
        return false;
    width = frame.width() & ~1;
    height = frame.height() & ~1;
    // A frame 1 pixel wide or high trims to 0 and is reported as unreadable.
    bool converted = width > 0 && height > 0;
    if (converted) {
        switch (frame.pixelFormat()) {
        case QVideoFrameFormat::Format_NV12:
            fromNv12(frame.bits(0), frame.bytesPerLine(0), frame.bits(1), frame.bytesPerLine(1), width, height, planar);
            break;
        case QVideoFrameFormat::Format_YUV420P: {
            const uchar *planes[3] = {frame.bits(0), frame.bits(1), frame.bits(2)};
            const int strides[3] = {frame.bytesPerLine(0), frame.bytesPerLine(1), frame.bytesPerLine(2)};
            fromYuv420p(planes, strides, width, height, planar);
            break;
        }
        case QVideoFrameFormat::Format_YUYV:
            fromYuyv(frame.bits(0), frame.bytesPerLine(0), width, height, planar);
            break;
        case QVideoFrameFormat::Format_Jpeg: {
            const QImage decoded = QImage::fromData(frame.bits(0), frame.mappedBytes(0), "JPG");
            // The decoded picture must match the even size already taken from the frame, otherwise
            // the frame is dropped.
            converted = !decoded.isNull() && (decoded.width() & ~1) == width && (decoded.height() & ~1) == height;
            if (converted)
                fromImage(decoded, planar);
            break;
        }
        default: {
            // Unmapped before toImage(), which reads the frame itself; this branch returns on its
            // own and skips the unmap below.
            frame.unmap();
            const QImage image = frame.toImage();
            if (image.isNull())
                return false;
            fromImage(image, planar);
            rotateClockwise(planar, width, height, rotated);
            return true;
        }
        }
    }
    frame.unmap();
    if (converted)
        rotateClockwise(planar, width, height, rotated);
    return converted;
}
