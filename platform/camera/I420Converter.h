#pragma once

#include <QByteArray>
#include <QImage>

class QVideoFrame;

// Camera frames turned into what a call hands over: planar 4:2:0 (I420: the luma plane, then
// the blue-difference plane, then the red-difference plane), turned a quarter turn clockwise.
// Width and height must be even; an odd edge column or row is left out. Buffers are the
// caller's and grow or shrink to each frame's size, so one pair serves every frame.
class I420Converter {
public:
    static int frameBytes(int width, int height) { return width * height * 3 / 2; }

    // Bi-planar 4:2:0 (NV12: luma, then interleaved blue/red pairs) at the given row strides.
    static void fromNv12(const uchar *luma, int lumaStride, const uchar *chroma, int chromaStride, int width,
                         int height, QByteArray &i420);
    // Planar 4:2:0 at the given row strides.
    static void fromYuv420p(const uchar *const planes[3], const int strides[3], int width, int height, QByteArray &i420);
    // Packed 4:2:2 (Y0 U Y1 V); the chroma of two rows is averaged.
    static void fromYuyv(const uchar *data, int stride, int width, int height, QByteArray &i420);
    // Any picture, with the video-range coefficients cameras use (BT.601: white is Y 235,
    // black Y 16); the chroma of each 2 x 2 block is averaged.
    static void fromImage(const QImage &image, QByteArray &i420);

    // Turns an I420 picture of width x height a quarter turn clockwise: output row i is
    // source column i read from the bottom row up, for the luma and both chroma planes.
    static void rotateClockwise(const QByteArray &i420, int width, int height, QByteArray &rotated);

    // A camera frame into turned I420 through `planar`; false when it cannot be read (the
    // frame is dropped). `width` and `height` get the frame's even size, unturned.
    static bool convert(const QVideoFrame &frame, QByteArray &planar, QByteArray &rotated, int &width, int &height);
};
