#pragma once

#include <QImage>
#include <QList>
#include <QPolygon>
#include <QString>

// One QR code read from a picture: its text (UTF-8 decoded), where it lies, and the picture.
struct QrCodeResult {
    QString text;
    QPolygon position;
    QImage image;
};

// Reads QR codes (and only QR codes) from a picture with ZXing. Pure and thread-safe: the
// scanner runs it away from the UI thread.
class QrCodeReader {
public:
    // Every QR code found, in ZXing's order; empty for a picture without one or a null image.
    static QList<QrCodeResult> read(const QImage &image);
};
