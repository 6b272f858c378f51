/*
 * Draws a QR code into a white RGB32 image of the requested size. ZXing builds a matrix of one
 * cell per module, including a quiet zone of one module. Each black module is then painted as a
 * square of a whole number of pixels, with the code centred.
 */
#include "platform/qrcode/QRCodeGenerator.h"

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

#include <QDebug>
#include <QPainter>

#include <stdexcept>

QImage QRCodeGenerator::imageForText(const QString &text, const QSize &size)
{
    // A size with zero or negative width or height gives a null image.
    if (size.isEmpty())
        return {};
    QImage canvas(size, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    // An empty text gives a white image and never reaches ZXing.
    if (text.isEmpty())
        return canvas;

    ZXing::BitMatrix matrix;
    try {
        // Width and height 0: one pixel per module; the scaling below keeps modules whole.
        matrix = ZXing::MultiFormatWriter(ZXing::BarcodeFormat::QRCode)
                     .setEncoding(ZXing::CharacterSet::UTF8)
                     .setEccLevel(4)
                     .setMargin(1)
                     .encode(text.toStdString(), 0, 0);
    } catch (const std::exception &error) {
        // Encoding errors surface as exceptions, such as for text too long for any QR version; the
        // caller then gets the white canvas.
        qWarning() << "QR code not made:" << error.what();
        return canvas;
    }
    const int modules = matrix.width();
    if (modules <= 0)
        return canvas;

    // The largest whole-pixel module size that fits the shorter side. For example, 25 modules in
    // 300×200 gives scale 200/25 = 8, side 200 and origin (50, 0). A code wider than the size
    // keeps scale 1 and a negative origin, so it is clipped on both sides.
    const int scale = qMax(1, qMin(size.width(), size.height()) / modules);
    const int side = modules * scale;
    const QPoint origin((size.width() - side) / 2, (size.height() - side) / 2);
    QPainter painter(&canvas);
    for (int y = 0; y < matrix.height(); ++y) {
        for (int x = 0; x < modules; ++x) {
            // Only black modules are painted; the white ones come from the fill.
            if (matrix.get(x, y))
                painter.fillRect(origin.x() + x * scale, origin.y() + y * scale, scale, scale, Qt::black);
        }
    }
    return canvas;
}
