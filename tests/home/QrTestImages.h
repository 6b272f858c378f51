#pragma once

#include <QImage>
#include <QPainter>
#include <QString>
#include <QTransform>

#include <ZXing/BitMatrix.h>
#include <ZXing/CharacterSet.h>
#include <ZXing/MultiFormatWriter.h>

// QR codes for tests, written by ZXing's writer as UTF-8.
namespace QrTestImages {

inline QImage code(const QString &text, int size = 240)
{
    ZXing::MultiFormatWriter writer(ZXing::BarcodeFormat::QRCode);
    writer.setEncoding(ZXing::CharacterSet::UTF8);
    writer.setMargin(2);
    const ZXing::BitMatrix matrix = writer.encode(text.toStdWString(), size, size);
    QImage image(matrix.width(), matrix.height(), QImage::Format_Grayscale8);
    for (int y = 0; y < matrix.height(); ++y) {
        uchar *line = image.scanLine(y);
        for (int x = 0; x < matrix.width(); ++x)
            line[x] = matrix.get(x, y) ? 0 : 255;
    }
    return image;
}

// `picture` turned by `degrees` and placed, `side` points wide, in the middle of a light grey
// camera frame.
inline QImage inFrame(const QImage &picture, int side, qreal degrees = 0, const QSize &frame = QSize(1280, 720))
{
    QImage out(frame, QImage::Format_RGB32);
    out.fill(QColor(0xe8, 0xe8, 0xe8));
    if (picture.isNull())
        return out;
    QPainter painter(&out);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.translate(frame.width() / 2.0, frame.height() / 2.0);
    painter.rotate(degrees);
    painter.drawImage(QRectF(-side / 2.0, -side / 2.0, side, side), picture);
    return out;
}

} // namespace QrTestImages
