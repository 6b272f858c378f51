#include "platform/ui/ImageLibrary.h"

#include <QDir>
#include <QPixmapCache>
#include <QTest>

// Screens ask for bundled images by name, sometimes with an extension the bundled file does
// not have; every such name still finds its picture.
class TestImageLibrary : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void named_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("sameAs");

        QTest::newRow("bare name of a vector image") << "callBg" << "callBg";
        QTest::newRow("png asked, svg bundled") << "callBg.png" << "callBg";
        QTest::newRow("upper-case extension") << "chatListCellHead.PNG" << "chatListCellHead";
        QTest::newRow("jpg asked, svg bundled") << "chatListCellHead.jpg" << "chatListCellHead";
        QTest::newRow("the exact file") << "tc4_4@2x.jpg" << "tc4_4@2x";
        QTest::newRow("png bundled, asked with it") << "messageSendFail.png" << "messageSendFail";
        QTest::newRow("unknown") << "noSuchImage.png" << "";
        QTest::newRow("empty") << "" << "";
    }

    void named()
    {
        QFETCH(QString, name);
        QFETCH(QString, sameAs);

        const QPixmap found = ImageLibrary::named(name);
        QCOMPARE(found.isNull(), sameAs.isEmpty());
        if (!sameAs.isEmpty()) {
            QCOMPARE(found.toImage(), ImageLibrary::named(sameAs).toImage());
            QVERIFY(!ImageLibrary::named(name, QSize(20, 20)).isNull());
        }
    }

    // A picture decoded ahead is the one decoded when asked for, at its own size or another.
    void preloadedIsTheSame_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QSize>("size");
        QTest::newRow("vector") << "bj" << QSize();
        QTest::newRow("vector at a size") << "bj" << QSize(100, 100);
        QTest::newRow("jpeg") << "tc4_4@2x.jpg" << QSize();
        QTest::newRow("png") << "messageSendFail.png" << QSize();
        QTest::newRow("png at a size") << "messageSendFail.png" << QSize(20, 20);
        QTest::newRow("unknown") << "noSuchImage.png" << QSize();
    }

    void preloadedIsTheSame()
    {
        QFETCH(QString, name);
        QFETCH(QSize, size);
        const auto named = [&] {
            return (size.isValid() ? ImageLibrary::named(name, size) : ImageLibrary::named(name)).toImage();
        };
        QPixmapCache::clear();
        const QImage decodedWhenAsked = named();
        QPixmapCache::clear();
        // The same name at another size ahead too: each call takes the picture of its own size.
        ImageLibrary::preload({name, name}, size);
        ImageLibrary::preload({name}, size.isValid() ? QSize() : QSize(30, 30));
        QCOMPARE(named(), decodedWhenAsked);
        // Once taken it is kept like any other; preloading it again finds it kept.
        ImageLibrary::preload({name}, size);
        QCOMPARE(named(), decodedWhenAsked);
    }

    // A vector image keeps its shape at any size asked, drawn for the screen's pixel ratio.
    void vectorSizes_data()
    {
        QTest::addColumn<QSize>("asked");
        QTest::addColumn<QSize>("drawn");
        QTest::newRow("its own size") << QSize() << QSize(375, 64);
        QTest::newRow("fitted in a square") << QSize(100, 100) << QSize(100, 17);
        QTest::newRow("fitted in a strip") << QSize(750, 32) << QSize(187, 32);
    }

    void vectorSizes()
    {
        QFETCH(QSize, asked);
        QFETCH(QSize, drawn);
        const QPixmap image = asked.isValid() ? ImageLibrary::named(QStringLiteral("bj"), asked) : ImageLibrary::named(QStringLiteral("bj"));
        QCOMPARE(image.deviceIndependentSize().toSize(), drawn);
        // The bar's background is one colour to its edges.
        const QImage pixels = image.toImage();
        QCOMPARE(pixels.pixelColor(0, 0), QColor(0x00, 0x9e, 0x6f));
        QCOMPARE(pixels.pixelColor(pixels.width() - 1, pixels.height() - 1), QColor(0x00, 0x9e, 0x6f));
    }

    // Last: the application ends with pictures still queued for decoding. Drawing them after it
    // has gone would crash; they are dropped first.
    void applicationEndsWhileDecoding()
    {
        const QStringList everyImage = QDir(QStringLiteral(":/resources/images")).entryList(QDir::Files);
        QVERIFY(everyImage.size() > 100);
        QPixmapCache::clear();
        ImageLibrary::preload(everyImage);
        QVERIFY(!ImageLibrary::named(everyImage.constFirst()).isNull());
    }
};

QTEST_MAIN(TestImageLibrary)
#include "tst_imagelibrary.moc"
