/*
 * Converts the picture to 8-bit grey and hands ZXing a view of those bytes. Only QR codes are
 * searched for, with its harder and rotated passes. Each valid code becomes a result holding its
 * text, its corner points and the unconverted picture.
 */
#include "platform/scanner/QrCodeReader.h"

#include <ZXing/ReadBarcode.h>

QList<QrCodeResult> QrCodeReader::read(const QImage &image)
{
    QList<QrCodeResult> found;
    if (image.isNull())
        return found;
    // ZXing's Lum format expects one byte per pixel.
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    // The row stride is passed because a QImage row may be padded beyond its width.
    const ZXing::ImageView view(grey.constBits(), grey.width(), grey.height(), ZXing::ImageFormat::Lum,
                                int(grey.bytesPerLine()));
    const auto hints = ZXing::DecodeHints().setFormats(ZXing::BarcodeFormat::QRCode).setTryHarder(true).setTryRotate(true);
    for (const ZXing::Result &result : ZXing::ReadBarcodes(view, hints)) {
        if (!result.isValid())
            continue;
        QPolygon position;
        for (const ZXing::PointI &corner : result.position())
            position.append(QPoint(corner.x, corner.y));
        const std::string text = result.text();
        // Each result holds the original picture, not the grey copy.
        found.append(QrCodeResult{QString::fromUtf8(text.data(), qsizetype(text.size())), position, image});
    }
    return found;
}
