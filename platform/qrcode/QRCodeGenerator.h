#pragma once

#include <QImage>
#include <QSize>
#include <QString>

// QR codes as pictures, for the member's card: black modules on white, a quiet zone of one
// module, as large as whole pixels per module allow and centred in the size asked for.
class QRCodeGenerator {
public:
    // The QR code of `text` (UTF-8, mid-level error correction) drawn in an opaque image of
    // `size`. An empty text, or one too long for a QR code, gives a plain white image; an
    // empty size gives a null image.
    static QImage imageForText(const QString &text, const QSize &size);
};
