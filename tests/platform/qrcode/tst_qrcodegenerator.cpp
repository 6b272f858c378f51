/*
 * Checks QRCodeGenerator::imageForText by reading its pictures back with the ZXing reader. The
 * decoded text must equal the input at several sizes, including a non-square one. Empty or
 * overlong text must give an all-white picture of the requested size, and an empty size must give
 * a null image.
 */
#include "platform/qrcode/QRCodeGenerator.h"

// text() as UTF-8.
#define ZX_USE_UTF8
#include <ZXing/DecodeHints.h>
#include <ZXing/ReadBarcode.h>

#include <QTest>

namespace {
// What a scanner reads from `image`: the text, or a null QString when it finds no QR code.
QString decode(const QImage &image)
{
    // Grayscale8 holds one byte per pixel, which is the layout the Lum view expects.
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    // bytesPerLine is passed as the row stride because QImage pads each row to a multiple of four
    // bytes; a 150-pixel row, for example, takes 152 bytes.
    const ZXing::ImageView view(grey.constBits(), grey.width(), grey.height(), ZXing::ImageFormat::Lum,
                                int(grey.bytesPerLine()));
    // Only QR codes are looked for, so no other barcode format can produce a result.
    const ZXing::Result result = ZXing::ReadBarcode(view, ZXing::DecodeHints().setFormats(ZXing::BarcodeFormat::QRCode));
    if (!result.isValid())
        return {};
    return QString::fromStdString(result.text());
}

bool allWhite(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // The comparison is exact, so any pixel that is not pure white fails, grey included.
            if (image.pixel(x, y) != qRgb(255, 255, 255))
                return false;
        }
    }
    return true;
}
} // namespace

class TestQRCodeGenerator : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void decodesToExactlyTheText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QSize>("size");
        QTest::newRow("login name") << QStringLiteral("13800000000") << QSize(200, 200);
        QTest::newRow("small view") << QStringLiteral("13800000000") << QSize(60, 60);
        // In a non-square view the picture must keep the requested 300 x 150 size and still
        // decode.
        QTest::newRow("wide view") << QStringLiteral("13800000000") << QSize(300, 150);
        QTest::newRow("Chinese") << QStringLiteral("牌友 Velmora") << QSize(200, 200);
        QTest::newRow("link") << QStringLiteral("https://example.com/a?b=c&d=e") << QSize(240, 240);
    }
    void decodesToExactlyTheText()
    {
        QFETCH(QString, text);
        QFETCH(QSize, size);
        const QImage image = QRCodeGenerator::imageForText(text, size);
        QCOMPARE(image.size(), size);
        QCOMPARE(decode(image), text);
    }

    void noTextGivesABlankPicture()
    {
        const QImage image = QRCodeGenerator::imageForText(QString(), QSize(120, 120));
        QCOMPARE(image.size(), QSize(120, 120));
        QVERIFY(allWhite(image));
    }

    void textTooLongGivesABlankPicture()
    {
        // 8000 bytes is more than the largest QR version holds in any mode, so no code can be
        // made.
        const QImage image = QRCodeGenerator::imageForText(QString(8000, QLatin1Char('x')), QSize(100, 100));
        QCOMPARE(image.size(), QSize(100, 100));
        QVERIFY(allWhite(image));
    }

    void emptySizeGivesNoPicture()
    {
        // QSize() is invalid (-1 x -1) and 0 x 80 has no area; both must give a null image.
        QVERIFY(QRCodeGenerator::imageForText(QStringLiteral("13800000000"), QSize()).isNull());
        QVERIFY(QRCodeGenerator::imageForText(QStringLiteral("13800000000"), QSize(0, 80)).isNull());
    }
};

QTEST_MAIN(TestQRCodeGenerator)
#include "tst_qrcodegenerator.moc"
