#pragma once

#include <QPixmap>
#include <QSize>
#include <QString>
#include <QStringList>

// The app's bundled images by name ("组-3", "bj", or with extension "tc4_4@2x.jpg"), as screens
// ask for them.
class ImageLibrary {
public:
    // The image, or a null pixmap when the app has none of that name.
    static QPixmap named(const QString &name);
    // Drawn at `size` points (vector images stay sharp).
    static QPixmap named(const QString &name, const QSize &size);
    // Starts decoding `names` off the UI thread for a screen about to show them, at their own
    // size or at `size` points; named() asked the same then takes each picture ready, or waits
    // for it rather than decoding it twice.
    static void preload(const QStringList &names, const QSize &size = {});
};
