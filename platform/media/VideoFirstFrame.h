#pragma once

#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

// The first picture of a movie, decoded with GStreamer: what a movie's thumbnail shows.
class VideoFirstFrame {
public:
    // Decodes the first frame of the first of `paths` that has one, upright, no larger than
    // `maxSide` on its long side; null when none has. Blocks while it decodes: for worker threads.
    static QImage read(const QStringList &paths, int maxSide);
    // The same off the UI thread: `completion` gets the picture (null when there is none) on
    // `context`'s thread, unless `context` is gone by then.
    static void readLater(const QStringList &paths, int maxSide, QObject *context, std::function<void(const QImage &)> completion);
};
