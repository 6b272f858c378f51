#include "platform/scanner/QrCodeReader.h"
#include "tests/home/QrTestImages.h"

#include <QTest>

// How long reading one 1280 x 720 camera frame takes, with a code in it and without. Reports
// the figures; asserts no time.
class TestQrDecodeBenchmark : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void decodeFrame_data()
    {
        QTest::addColumn<QImage>("frame");
        QTest::addColumn<int>("codes");
        QTest::newRow("with a code") << QrTestImages::inFrame(QrTestImages::code(QStringLiteral("13800000000")), 300) << 1;
        QTest::newRow("without a code") << QrTestImages::inFrame(QImage(), 0) << 0;
    }

    void decodeFrame()
    {
        QFETCH(QImage, frame);
        QFETCH(int, codes);
        QList<QrCodeResult> results;
        QBENCHMARK {
            results = QrCodeReader::read(frame);
        }
        QCOMPARE(results.size(), codes);
    }
};

QTEST_GUILESS_MAIN(TestQrDecodeBenchmark)
#include "tst_qrdecodebenchmark.moc"
