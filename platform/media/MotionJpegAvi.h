#pragma once

#include <QByteArray>
#include <QList>
#include <QImage>

// A Motion JPEG AVI made of pictures, as a simple camera writes one: the sample data's video
// note and the movie player's tests play it.
class MotionJpegAvi {
public:
    // Empty when there are no frames or a frame cannot be encoded.
    static QByteArray encode(const QList<QImage> &frames, int framesPerSecond);
};
